#include "app/state/screens/regression_fit_controller.h"

#include "app/state/studio_state.h"
#include "core/regression/assumption_audit.h"

#include <QPointer>

#include <memory>

namespace zentra {

RegressionFitController::RegressionFitController(StudioState& state, QObject* parent) : QObject(parent), state_(state) {
    connect(&state_, &StudioState::datasetChanged, this, [this] { refresh(true); });
    connect(&state_, &StudioState::regressionChanged, this, [this] { refresh(false); });
    refresh(true);
}

void RegressionFitController::refresh(bool dataChanged) {
    RegressionScreenInputs inputs;
    inputs.model = state_.regModel();
    for (const DataVariable& variable : state_.numericVariables())
        inputs.numericNames.append(QString::fromStdString(variable.name));
    inputs.outcome = state_.regOutcome();
    inputs.predictors = state_.regPredictors();
    inputs.hasRun = state_.regHasRun();
    inputs.hasAssumptionFindings = state_.regAssumptionFindings().has_value();
    RegressionScreenModel next = presentRegressionScreen(inputs);

    if (next.stage != RegressionStage::result) {
        fittedKey_.reset();
        result_.reset();
        fitting_ = false;
        screen_ = std::move(next);
        emit changed();
        return;
    }
    const FitKey key{inputs.model, inputs.outcome, next.names};
    const bool sameFit = !dataChanged && fittedKey_ == key;
    screen_ = std::move(next);
    if (sameFit) {
        emit changed();
        return;
    }
    fittedKey_ = key;
    const ImportedDataset& data = state_.dataset();
    const QStringList names = screen_.names;
    if (data.rowCount() * (names.size() + 1) < backgroundCells) {
        fitting_ = false;
        result_ = regressionResultBlock(inputs.model, inputs.outcome, names,
                                        fitRegression(inputs.model, data, names, inputs.outcome));
        emit changed();
        return;
    }
    // The work reads its own copy, which shares the cells; a result for data or choices that
    // changed meanwhile is dropped (the runner checks the data, the key the choices).
    auto copy = std::make_shared<const ImportedDataset>(data.withoutImportReport());
    result_.reset();
    fitting_ = true;
    emit changed();
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.label = QStringLiteral("Fitting ") + regressionModelName(inputs.model).toLower() + QStringLiteral(" regression…");
    run.cancellable = true;
    QPointer<RegressionFitController> self(this);
    run.cancelled = [self] {
        if (!self) return;
        // Cancelled: back to the set-up card; Run asks again.
        self->fitting_ = false;
        self->fittedKey_.reset();
        self->state_.regHasRun.set(false);
    };
    const RegressionModel model = inputs.model;
    const QString outcome = inputs.outcome;
    runToken_ = state_.startBackgroundRun(std::move(run), [copy, model, outcome, names, key, self](RunControl&) -> RunWriteBack {
        auto block = std::make_shared<RegressionResultBlock>(
            regressionResultBlock(model, outcome, names, fitRegression(model, *copy, names, outcome)));
        return [self, block, key] {
            if (!self || self->fittedKey_ != key) return;
            self->fitting_ = false;
            self->result_ = std::move(*block);
            emit self->changed();
        };
    });
}

}  // namespace zentra
