// The mediation and moderation screen's choices and its background fit.

#include "app/state/studio_state.h"
#include "core/regression/mediation_analysis.h"

#include <algorithm>
#include <memory>

namespace zentra {

namespace {

// A list and not a set, because medSeed picks its defaults by column position.
QStringList medNumericNames(const std::vector<DataVariable>& variables) {
    QStringList names;
    for (const DataVariable& v : variables) names << QString::fromStdString(v.name);
    return names;
}

// An empty choice counts as stale, so seeding fills roles that were not yet set as well as those
// whose column is gone.
bool medChoiceIsStale(const QString& choice, const QStringList& names) { return choice.isEmpty() || !names.contains(choice); }

QString medFirstNameExcept(const QStringList& names, const QString& a, const QString& b) {
    for (const QString& name : names) {
        if (name != a && name != b) return name;
    }
    // Empty when each name is one of the two excluded, for instance with only two numeric columns.
    return {};
}

}  // namespace

void StudioState::medSeed() {
    const QStringList names = medNumericNames(numericVariables());
    // The roles are settled in the order X, Y, then M and W, because each later default avoids the
    // earlier ones. With columns a, b, c, d and nothing chosen, X is a, Y is d, and M and W are
    // both b.
    if (medChoiceIsStale(medX(), names)) medX.set(names.isEmpty() ? QString() : names.front());
    if (medChoiceIsStale(medY(), names)) {
        QString last;
        // Searched from the end, so that the outcome defaults to the last column that is not X.
        // With a single numeric column nothing is left, Y becomes empty and medSelectionValid
        // refuses the run.
        for (auto it = names.crbegin(); it != names.crend(); ++it) {
            if (*it != medX()) {
                last = *it;
                break;
            }
        }
        medY.set(last);
    }
    if (medChoiceIsStale(medM(), names)) medM.set(medFirstNameExcept(names, medX(), medY()));
    // W may hold the same column as M, since a run uses only one of them. A choice that is still a
    // numeric column is kept even when it equals X or Y; medSelectionValid catches that clash.
    if (medChoiceIsStale(medW(), names)) medW.set(medFirstNameExcept(names, medX(), medY()));
    QSet<QString> kept;
    for (const QString& name : medCovariates()) {
        if (names.contains(name)) kept.insert(name);
    }
    if (kept != medCovariates()) medCovariates.set(kept);
}

bool StudioState::medSelectionValid() const {
    // The mode decides which of M and W is the third role. The idle one is not tested, so it may
    // be empty or repeat another role without blocking the run.
    const QString third = medMode() == MediationScreenMode::mediation ? medM() : medW();
    return !medX().isEmpty() && !third.isEmpty() && !medY().isEmpty() && medX() != third && medX() != medY() &&
           third != medY();
}

void StudioState::medInvalidate() {
    const AnnouncementBatch batch(*this);
    // Both results are cleared whatever the mode, because the mode may itself be what was changed.
    medHasRun.set(false);
    medResult.set(std::nullopt);
    modResult.set(std::nullopt);
}

void StudioState::runMediationScreen() {
    medSeed();
    if (!medSelectionValid()) return;

    // Covariates in ascending name order, without any name that holds one of the four roles.
    QStringList covariateNames;
    // The idle role is left out as well: in mediation with M = b and W = c, the covariates c and e
    // come down to e alone.
    for (const QString& name : medCovariates()) {
        if (name != medX() && name != medM() && name != medW() && name != medY()) covariateNames << name;
    }
    // A QSet has no fixed order; sorting gives the engine the same column order for the same
    // selection.
    std::sort(covariateNames.begin(), covariateNames.end());

    // The columns are copied here: the fit reads only its own copies.
    const ImportedDataset& data = dataset();
    auto columns = std::make_shared<std::vector<std::vector<std::optional<double>>>>();
    // Built from the same sorted list as the covariate names below, so position i in one belongs
    // to position i in the other.
    for (const QString& name : covariateNames) columns->push_back(data.numericValues(name.toStdString()));
    // Read once and captured, so that the column copied as the third role, the engine and the
    // result slot agree even if the mode changes during the fit.
    const bool mediation = medMode() == MediationScreenMode::mediation;
    auto x = std::make_shared<std::vector<std::optional<double>>>(data.numericValues(medX().toStdString()));
    auto y = std::make_shared<std::vector<std::optional<double>>>(data.numericValues(medY().toStdString()));
    auto third = std::make_shared<std::vector<std::optional<double>>>(
        data.numericValues((mediation ? medM() : medW()).toStdString()));
    const std::string xName = medX().toStdString();
    const std::string wName = medW().toStdString();
    std::vector<std::string> covariates;
    for (const QString& name : covariateNames) covariates.push_back(name.toStdString());

    {
        const AnnouncementBatch batch(*this);
        medHasRun.set(true);
        medResult.set(std::nullopt);
        modResult.set(std::nullopt);
    }
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.label = mediation ? QStringLiteral("Bootstrapping the indirect effect…") : QStringLiteral("Estimating the interaction…");
    // With no way to cancel, there is no handler to set, and the job ignores its RunControl.
    run.cancellable = false;
    startBackgroundRun(std::move(run), [this, mediation, x, y, third, columns, covariates, xName,
                                        wName](RunControl&) -> RunWriteBack {
        if (mediation) {
            // The third column goes in between x and y here and in the moderation call; all three
            // have the same type, so a swapped order would still compile.
            auto result = std::make_shared<std::optional<MediationResult>>(MediationAnalysis::simpleMediation(
                *x, *third, *y, *columns, MediationAnalysis::kDefaultBootstrapSamples,
                MediationAnalysis::kDefaultConfidenceLevel, MediationAnalysis::kDefaultSeed));
            // Fills one result and clears the other, so the two do not stand side by side after a
            // run.
            return [this, result] {
                medResult.set(*result);
                modResult.set(std::nullopt);
            };
        }
        // Moderation also takes the names of the covariates, X and W, which the mediation call has
        // no use for.
        auto result = std::make_shared<std::optional<ModerationResult>>(
            MediationAnalysis::moderation(*x, *third, *y, *columns, covariates, xName, wName));
        return [this, result] {
            medResult.set(std::nullopt);
            modResult.set(*result);
        };
    });
}

}  // namespace zentra
