// The weighted cards' kept results: one per screen, computed for the screen's current choices
// when it asks, at once for small data and on the thread pool for large data.

#include "app/state/studio_state.h"

#include "app/state/weighted_cards_fit.h"

#include <memory>

namespace zentra {

namespace {

// Computes `key` into `field` unless it holds it already or a run of `screen` is on its way (its
// write-back redraws the screen, which then asks again for the choices of that moment).
template <class Fit, class Key, class Compute>
void requestWeighted(StudioState& state, Published<std::shared_ptr<const Fit>>& field, const Key& key, const QString& screen,
                     std::int64_t variableColumns, const QString& label, Compute compute) {
    if (field() && field()->key == key) return;
    if (state.isScreenRunning(screen)) return;
    const ImportedDataset& data = state.dataset();
    if (WeightedCardFits::cellsRead(key.design, variableColumns, data.rowCount()) < state.wcBackgroundCells) {
        field.set(std::make_shared<const Fit>(compute(key, data)));
        return;
    }
    // The work reads its own copy, which shares the cells: the window's data may change meanwhile.
    auto copy = std::make_shared<const ImportedDataset>(data.withoutImportReport());
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.screen = screen;
    run.label = label;
    // The estimators have no stop points; they take seconds at most on a million rows.
    run.cancellable = false;
    state.startBackgroundRun(std::move(run), [&field, copy, key, compute](RunControl&) -> RunWriteBack {
        auto fit = std::make_shared<const Fit>(compute(key, *copy));
        return [&field, fit] { field.set(fit); };
    });
}

}  // namespace

WcDesign StudioState::wcDesign() const { return {svWeight(), svStrata(), svCluster()}; }

WdFitKey StudioState::wdFitKey(const QString& variable) const { return {wcDesign(), variable, dataRevision_}; }

WcorrFitKey StudioState::wcorrFitKey() const { return {wcDesign(), corrX(), corrY(), dataRevision_}; }

WregFitKey StudioState::wregFitKey(const QStringList& predictors) const {
    return {wcDesign(), regModel(), regOutcome(), predictors, dataRevision_};
}

const WdFit* StudioState::wdShownFit(const WdFitKey& key) const {
    const WdFit* fit = wdFit().get();
    return fit && fit->key == key ? fit : nullptr;
}

const WcorrFit* StudioState::wcorrShownFit(const WcorrFitKey& key) const {
    const WcorrFit* fit = wcorrFit().get();
    return fit && fit->key == key ? fit : nullptr;
}

const WregFit* StudioState::wregShownFit(const WregFitKey& key) const {
    const WregFit* fit = wregFit().get();
    return fit && fit->key == key ? fit : nullptr;
}

void StudioState::requestWeightedDescriptives(const WdFitKey& key) {
    requestWeighted(*this, wdFit, key, kWdFitScreen, 1, QStringLiteral("Weighting ") + key.variable + QStringLiteral("…"),
                    WeightedCardFits::computeDescriptives);
}

void StudioState::requestWeightedCorrelation(const WcorrFitKey& key) {
    requestWeighted(*this, wcorrFit, key, kWcorrFitScreen, 2, QStringLiteral("Weighting the correlation…"),
                    WeightedCardFits::computeCorrelation);
}

void StudioState::requestWeightedRegression(const WregFitKey& key) {
    requestWeighted(*this, wregFit, key, kWregFitScreen, 1 + key.predictors.size(), QStringLiteral("Fitting the weighted model…"),
                    WeightedCardFits::computeRegression);
}

}  // namespace zentra
