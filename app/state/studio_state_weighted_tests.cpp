// The design-weighted tests beside the unweighted ones, and the unweighted chi-square test: their
// keys, the kept results and their computation, at once for small data and on the thread pool for
// large.

#include "app/state/studio_state.h"

#include "app/state/weighted_tests_fit.h"

#include <memory>

namespace zentra {

WtDesignKey StudioState::wtDesignKey() const { return {svWeight(), svStrata(), svCluster()}; }

std::optional<NpRaoScottKey> StudioState::npRaoScottKey() const {
    if (!npHasRun() || npTest() != NPTest::chiSquare || !surveyWeightsApply()) return std::nullopt;
    if (npRowCat().isEmpty() || npColCat().isEmpty() || npRowCat() == npColCat()) return std::nullopt;
    return NpRaoScottKey{npRowCat(), npColCat(), wtDesignKey(), dataRevision_};
}

const NpRaoScottFit* StudioState::npShownRaoScott() const {
    const std::optional<NpRaoScottKey> key = npRaoScottKey();
    if (!key || !npRaoScottFit() || npRaoScottFit()->key != *key) return nullptr;
    return &*npRaoScottFit();
}

std::optional<NpChiSquareKey> StudioState::npChiSquareKey() const {
    if (!npHasRun() || npTest() != NPTest::chiSquare) return std::nullopt;
    if (npRowCat().isEmpty() || npColCat().isEmpty() || npRowCat() == npColCat()) return std::nullopt;
    return NpChiSquareKey{npRowCat(), npColCat(), dataRevision_};
}

const NpChiSquareFit* StudioState::npShownChiSquare() const {
    const std::optional<NpChiSquareKey> key = npChiSquareKey();
    if (!key || !npChiSquareFit() || npChiSquareFit()->key != *key) return nullptr;
    return &*npChiSquareFit();
}

std::optional<CmWeightedKey> StudioState::cmWeightedKey() const {
    if (cmTest() != InferentialTest::tTest || !cmHasRun() || !surveyWeightsApply()) return std::nullopt;
    if (cmOutcome().isEmpty() || cmGrouping().isEmpty() || cmGroup1() == cmGroup2()) return std::nullopt;
    return CmWeightedKey{cmOutcome(), cmGrouping(), cmGroup1(), cmGroup2(), wtDesignKey(), dataRevision_};
}

const CmWeightedFit* StudioState::cmShownWeighted() const {
    const std::optional<CmWeightedKey> key = cmWeightedKey();
    if (!key || !cmWeightedFit() || cmWeightedFit()->key != *key) return nullptr;
    return &*cmWeightedFit();
}

namespace {

// Computes `key` into `kept` unless it is kept already or a run of the screen is under way (that
// run computes the current key when it lands). `current` gives the key wanted now.
template <class Key, class Fit>
void wtRefresh(StudioState& state, Published<KeptResult<Fit>>& kept, const std::optional<Key>& key,
               std::function<std::optional<Key>()> current, std::function<void()> again, const QString& screen, QString label,
               std::function<void()> cancelled) {
    if (!key) return;
    if (kept() && kept()->key == *key) return;
    if (state.isScreenRunning(screen)) return;
    const ImportedDataset& data = state.dataset();
    if (data.rowCount() * WeightedTests::columnsRead(*key) < state.wtBackgroundCells) {
        kept.set(WeightedTests::compute(*key, data));
        return;
    }
    // The work reads its own copy, which shares the cells: the window's data may change meanwhile.
    auto copy = std::make_shared<const ImportedDataset>(data.withoutImportReport());
    BackgroundRun run;
    run.kind = RunKind::fit;
    run.screen = screen;
    run.label = std::move(label);
    // The engines have no stop points: Cancel drops the result when it lands and the screen goes
    // back to its set-up card.
    run.cancellable = true;
    run.cancelled = std::move(cancelled);
    const Key wanted = *key;
    state.startBackgroundRun(std::move(run), [&kept, copy, wanted, current, again](RunControl&) -> RunWriteBack {
        auto fit = std::make_shared<const Fit>(WeightedTests::compute(wanted, *copy));
        return [&kept, fit, current, again] {
            if (current() == fit->key) {
                kept.set(*fit);
                return;
            }
            // The choices or the data moved on while it ran: the result is dropped unseen.
            again();
        };
    });
}

}  // namespace

void StudioState::npRefreshRaoScott() {
    wtRefresh<NpRaoScottKey, NpRaoScottFit>(
        *this, npRaoScottFit, npRaoScottKey(), [this] { return npRaoScottKey(); }, [this] { npRefreshRaoScott(); }, kRaoScottScreen,
        QStringLiteral("Computing the Rao-Scott test…"), [this] { npHasRun.set(false); });
}

void StudioState::npRefreshChiSquare() {
    wtRefresh<NpChiSquareKey, NpChiSquareFit>(
        *this, npChiSquareFit, npChiSquareKey(), [this] { return npChiSquareKey(); }, [this] { npRefreshChiSquare(); }, kChiSquareScreen,
        QStringLiteral("Computing the chi-square test…"), [this] { npHasRun.set(false); });
}

void StudioState::cmRefreshWeighted() {
    wtRefresh<CmWeightedKey, CmWeightedFit>(
        *this, cmWeightedFit, cmWeightedKey(), [this] { return cmWeightedKey(); }, [this] { cmRefreshWeighted(); }, kCmWeightedScreen,
        QStringLiteral("Comparing the weighted means…"), [this] { cmHasRun.set(false); });
}

}  // namespace zentra
