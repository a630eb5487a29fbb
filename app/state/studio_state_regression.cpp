// The regression setup's setters and its assumption check.

#include "app/state/studio_state.h"

#include "core/regression/assumption_audit.h"

#include <QPointer>

#include <memory>

namespace zentra {

namespace {

// Cells above which the audit runs on the thread pool (the residual checks of a model over a
// few hundred thousand rows take a noticeable moment).
constexpr std::int64_t regressionAuditBackgroundCells = 250'000;

}  // namespace

void StudioState::setRegModel(RegressionModel model) {
    if (model == regModel()) return;
    regModel.set(model);
    regHasRun.set(false);
    regAssumptionFindings.set(std::nullopt);
}

void StudioState::setRegOutcome(const QString& name) {
    if (name == regOutcome()) return;
    regOutcome.set(name);
    regHasRun.set(false);
    regAssumptionFindings.set(std::nullopt);
}

void StudioState::toggleRegPredictor(const QString& name) {
    QSet<QString> ticked = regPredictors();
    if (!ticked.remove(name)) ticked.insert(name);
    regPredictors.set(std::move(ticked));
    regHasRun.set(false);
    regAssumptionFindings.set(std::nullopt);
}

void StudioState::checkRegressionAssumptions() {
    QStringList numeric;
    for (const DataVariable& variable : numericVariables()) numeric.append(QString::fromStdString(variable.name));
    const QStringList names = selectedPredictorNames(numeric, regOutcome(), regPredictors());
    std::vector<std::string> labels;
    for (const QString& name : names) labels.push_back(name.toStdString());
    const std::string outcome = regOutcome().toStdString();

    auto store = [this](std::vector<AssumptionFinding> findings) {
        bool anyNotPass = false;
        for (const AssumptionFinding& finding : findings) anyNotPass = anyNotPass || finding.severity != AssumptionSeverity::pass;
        regAssumptionFindings.set(std::move(findings));
        regAssumptionsExpanded.set(anyNotPass);
    };
    auto audit = [labels, outcome](const ImportedDataset& data) {
        std::vector<std::vector<std::optional<double>>> columns;
        for (const std::string& name : labels) columns.push_back(data.numericValues(name));
        return AssumptionAudit::regressionAudit(columns, labels, data.numericValues(outcome));
    };

    const ImportedDataset& data = dataset();
    if (data.rowCount() * static_cast<std::int64_t>(labels.size() + 1) < regressionAuditBackgroundCells) {
        store(audit(data));
        return;
    }
    // The work reads its own copy, which shares the cells: the window's data may change meanwhile.
    auto copy = std::make_shared<const ImportedDataset>(data.withoutImportReport());
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.label = QStringLiteral("Checking assumptions…");
    run.cancellable = true;
    QPointer<StudioState> self(this);
    const auto model = regModel();
    const QString outcomeName = regOutcome();
    const QSet<QString> ticked = regPredictors();
    startBackgroundRun(std::move(run), [copy, audit, store, self, model, outcomeName, ticked](RunControl&) -> RunWriteBack {
        auto findings = std::make_shared<std::vector<AssumptionFinding>>(audit(*copy));
        return [self, findings, store, model, outcomeName, ticked] {
            // Findings belong to the selection they were made for: a change meanwhile drops them.
            if (!self || self->regModel() != model || self->regOutcome() != outcomeName ||
                self->regPredictors() != ticked)
                return;
            store(std::move(*findings));
        };
    });
}

}  // namespace zentra
