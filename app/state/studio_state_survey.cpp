// The survey estimate screen's design choices, its default filler and its run: estimates kept by
// their choices and data revision, large data computed off the GUI thread.

#include "app/state/studio_state.h"

#include "app/state/survey_fit.h"

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace zentra {

void StudioState::svSeed() {
    const AnnouncementBatch batch(*this);
    const std::vector<DataVariable> numeric = numericVariables();
    if (svWeight().isEmpty()) {
        // Only a column the design accepts as weights can be seeded: one whose every present value
        // is finite and positive. Seeding any other would block the first Run.
        std::vector<const DataVariable*> usable;
        for (const DataVariable& v : numeric) {
            const std::vector<std::optional<double>> values = dataset().numericValues(v.name);
            bool any = false;
            bool positive = true;
            for (const std::optional<double>& value : values) {
                if (!value) continue;
                any = true;
                if (!std::isfinite(*value) || *value <= 0.0) {
                    positive = false;
                    break;
                }
            }
            if (any && positive) usable.push_back(&v);
        }
        if (!usable.empty()) {
            QString weight = QString::fromStdString(usable.front()->name);
            for (const DataVariable* v : usable) {
                const QString lower = QString::fromStdString(v->name).toLower();
                if (lower.contains(QLatin1String("weight")) || lower.contains(QLatin1String("wt"))) {
                    weight = QString::fromStdString(v->name);
                    break;
                }
            }
            svWeight.set(weight);
        }
    }
    if (svVar().isEmpty()) {
        for (const DataVariable& v : numeric) {
            const QString name = QString::fromStdString(v.name);
            if (name != svWeight()) {
                svVar.set(name);
                break;
            }
        }
    }
}

std::vector<DataVariable> StudioState::svDesignVariables() const {
    // A design with many PSUs, or an ID-like cluster column, must be declarable: no upper bound
    // on the number of distinct values, unlike the grouping factors of the group comparisons.
    std::vector<DataVariable> out;
    for (const DataVariable& variable : dataset().variables) {
        if (variable.uniqueCount >= 2) out.push_back(variable);
    }
    return out;
}

void StudioState::svChoose(SvField field, const QString& value) {
    const AnnouncementBatch batch(*this);
    const QString before = field == SvField::weight     ? svWeight()
                           : field == SvField::strata   ? svStrata()
                           : field == SvField::cluster  ? svCluster()
                           : field == SvField::variable ? svVar()
                                                        : svEstimand();
    if (before == value) return;
    switch (field) {
    case SvField::weight: svWeight.set(value); break;
    case SvField::strata: svStrata.set(value); break;
    case SvField::cluster: svCluster.set(value); break;
    case SvField::variable: svVar.set(value); break;
    case SvField::estimand: svEstimand.set(value); break;
    }
    // The kept estimate stays: running the same choices again shows it without computing.
    svHasRun.set(false);
}

SvFitKey StudioState::svFitKey() const {
    SvFitKey key;
    key.weight = svWeight();
    key.strata = svStrata();
    key.cluster = svCluster();
    key.variable = svVar();
    key.estimand = svEstimand();
    key.dataRevision = dataRevision_;
    return key;
}

const SvFit* StudioState::svShownFit() const {
    const SvFit* fit = svFit().get();
    if (!svHasRun() || !fit || fit->key != svFitKey()) return nullptr;
    return fit;
}

void StudioState::runSurvey() {
    // The flag and an estimate computed at once reach the screens as one change.
    const AnnouncementBatch batch(*this);
    svHasRun.set(true);
    const SvFitKey key = svFitKey();
    if (svFit() && svFit()->key == key) return;
    // A run in flight for other choices computes the current ones when it lands.
    if (svFitRunning()) return;
    const ImportedDataset& data = dataset();
    if (data.rowCount() * SurveyFits::columnsRead(key) < svBackgroundCells) {
        svFit.set(std::make_shared<const SvFit>(SurveyFits::compute(key, data)));
        return;
    }
    // The work reads its own copy, which shares the cells: the window's data may change meanwhile.
    auto copy = std::make_shared<const ImportedDataset>(data.withoutImportReport());
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.screen = kSurveyFitScreen;
    run.label = QStringLiteral("Estimating the weighted ") +
                (key.estimand == QLatin1String("total") ? QStringLiteral("total")
                 : key.estimand == QLatin1String("proportion") ? QStringLiteral("proportion")
                                                                 : QStringLiteral("mean")) +
                QStringLiteral("…");
    // The estimators have no stop points: Cancel drops the estimate when it lands and the screen
    // goes back to "Ready to run" at once.
    run.cancellable = true;
    run.cancelled = [this] { svHasRun.set(false); };
    startBackgroundRun(std::move(run), [this, copy, key](RunControl&) -> RunWriteBack {
        auto fit = std::make_shared<const SvFit>(SurveyFits::compute(key, *copy));
        return [this, fit] {
            svFit.set(fit);
            // The choices moved on while it ran, and a Run asked for the new ones: compute those.
            if (svHasRun() && svFitKey() != fit->key) runSurvey();
        };
    });
}

}  // namespace zentra
