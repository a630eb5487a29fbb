// The SEM & CFA screen's model text and its background fit.

#include "app/state/sem_syntax_edits.h"
#include "app/state/studio_state.h"
#include "core/latent/structural_equation_model.h"

#include <algorithm>
#include <memory>

namespace zentra {

namespace {

QStringList semNumericNames(const std::vector<DataVariable>& variables) {
    QStringList names;
    for (const DataVariable& v : variables) names << QString::fromStdString(v.name);
    return names;
}

}  // namespace

bool StudioState::semFitRunning() const { return isScreenRunning(SemSyntax::runScreen); }

void StudioState::semInvalidate() {
    const AnnouncementBatch batch(*this);
    // A fit of the text that is no longer there is stopped and its result dropped.
    if (semFitRunning()) {
        std::erase_if(activeRuns_, [](const ActiveRun& active) {
            if (active.run.screen != SemSyntax::runScreen) return false;
            active.control->cancel();
            return true;
        });
        refreshBusyState();
    }
    semHasRun.set(false);
    semResult.set(std::nullopt);
    semMessage.set(std::nullopt);
}

void StudioState::setSemModel(const QString& text) {
    if (text == semModel()) return;
    const AnnouncementBatch batch(*this);
    semModel.set(text);
    semInvalidate();
}

void StudioState::semSeed() {
    if (!semModel().trimmed().isEmpty()) return;
    setSemModel(SemSyntax::seedText(semNumericNames(numericVariables())));
}

void StudioState::semInsert(const QString& name) {
    const SemEdit edit = SemSyntax::insert(semModel(), name);
    const AnnouncementBatch batch(*this);
    if (edit.refusal) {
        semMessage.set(edit.refusal);
        return;
    }
    if (edit.text) setSemModel(*edit.text);
    semInvalidate();
}

void StudioState::semApplyTemplate(const QString& key) {
    const SemEdit edit = SemSyntax::templateText(key, semNumericNames(numericVariables()));
    const AnnouncementBatch batch(*this);
    if (edit.refusal) {
        semMessage.set(edit.refusal);
        return;
    }
    if (edit.text) setSemModel(*edit.text);
    semInvalidate();
}

void StudioState::runSEM() {
    if (semFitRunning()) return;
    // Copied here: the fit reads only its own copies. Every numeric variable goes along; the
    // engine takes the ones the model names.
    const QString text = semModel();
    auto data = std::make_shared<NamedNumericColumns>(numericNamesAndColumns());
    auto names = std::make_shared<std::vector<std::string>>();
    for (const QString& name : data->names) names->push_back(name.toStdString());

    {
        const AnnouncementBatch batch(*this);
        semHasRun.set(true);
        semResult.set(std::nullopt);
        semMessage.set(std::nullopt);
    }
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.label = QStringLiteral("Fitting the model…");
    run.cancellable = true;
    run.screen = SemSyntax::runScreen;
    // A cancelled fit leaves nothing to show: back to the preview of the same text.
    run.cancelled = [this] { semHasRun.set(false); };
    startBackgroundRun(std::move(run), [this, text, data, names](RunControl& control) -> RunWriteBack {
        auto result = std::make_shared<std::optional<SEMResult>>(
            StructuralEquationModel::fit(text.toStdString(), data->columns, *names, control.cancelFlag()));
        if (control.isCancelled()) return nullptr;
        return [this, text, result] {
            // Only the text it was fitted to may show it (an edit stops the run, this is the
            // last guard).
            if (semModel() != text) return;
            semResult.set(*result);
        };
    });
}

}  // namespace zentra
