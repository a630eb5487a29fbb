// The spreadsheet grid over a 100,000-row × 50-column data set on the offscreen platform: opening
// it (building the view and painting the first screen), jumping to the last row and column and
// painting there, and paging through the whole data set. Each paint reads only the cells it
// shows, so none of these grows with the data set's length. Also the cost of one committed cell
// edit on the largest grid the table inspector makes. The "data_calls" counter is the number of
// the model's data() calls per iteration, i.e. per paint of the 1280 × 800 view.
//
// Measured 2026-12-14, release preset, offscreen, on a shared 8-core machine at load average
// 2.7-3.0 (median of three repetitions, wall time):
//   opening the grid and painting its first screen   11.9 ms (10.0 ms CPU), 288 data() calls
//   jumping to the last row and column and painting    9.7 ms ( 7.9 ms CPU), 288 data() calls
//   one page down and its paint, anywhere             2.1 ms, 290 data() calls on average
//   one committed cell edit, 10,000 × 200 grid        120 ms
#include <benchmark/benchmark.h>

#include "app/kit/palette.h"
#include "app/screens/data_preview/dataset_spreadsheet_view.h"
#include "app/state/screens/dataset_grid_model.h"
#include "app/state/studio_state.h"

#include <QApplication>
#include <QScrollBar>

#include <cstdint>
#include <memory>
#include <string>

namespace {

using namespace zentra;

constexpr int kRows = 100000;
constexpr int kColumns = 50;

// The grid's model, counting the cells the view reads.
class CountingGridModel final : public DatasetGridModel {
public:
    using DatasetGridModel::DatasetGridModel;
    QVariant data(const QModelIndex& index, int role) const override {
        ++calls;
        return DatasetGridModel::data(index, role);
    }
    mutable std::int64_t calls = 0;
};

StudioState& largeState() {
    static StudioState* state = [] {
        auto* s = new StudioState();
        ImportedDataset data;
        data.name = "Panel";
        // Appended, not "V" + text: GCC 12 warns falsely (-Wrestrict) on that form at -O2.
        for (int c = 0; c < kColumns; ++c) data.headers.push_back(std::string("V").append(std::to_string(c + 1)));
        std::vector<DatasetColumn> columns(kColumns);
        for (int c = 0; c < kColumns; ++c) {
            for (int r = 0; r < kRows; ++r) columns[static_cast<size_t>(c)].append(std::to_string((r * 7 + c * 3) % 97));
        }
        data.setColumns(std::move(columns));
        // Installed as it stands: the grid reads cells only.
        s->dataset.set(std::move(data));
        s->isDatasetEditable.set(true);
        return s;
    }();
    return *state;
}

void BM_OpenAndPaintFirstScreen(benchmark::State& bench) {
    StudioState& state = largeState();
    std::int64_t calls = 0;
    for (auto _ : bench) {
        auto* model = new CountingGridModel(state);
        DatasetSpreadsheetView view(state, nullptr, model);
        view.resize(1280, 800);
        benchmark::DoNotOptimize(view.grab());
        calls += model->calls;
    }
    bench.counters["data_calls"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenAndPaintFirstScreen)->Unit(benchmark::kMillisecond);

void BM_ScrollToEndAndPaint(benchmark::State& bench) {
    StudioState& state = largeState();
    auto* model = new CountingGridModel(state);
    DatasetSpreadsheetView view(state, nullptr, model);
    view.resize(1280, 800);
    benchmark::DoNotOptimize(view.grab());
    model->calls = 0;
    for (auto _ : bench) {
        view.table()->scrollToTop();
        view.table()->scrollToBottom();
        view.table()->horizontalScrollBar()->setValue(view.table()->horizontalScrollBar()->maximum());
        benchmark::DoNotOptimize(view.grab());
    }
    bench.counters["data_calls"] =
        benchmark::Counter(static_cast<double>(model->calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ScrollToEndAndPaint)->Unit(benchmark::kMillisecond);

// One page down and its paint, anywhere in the data set.
void BM_PageDownAndPaint(benchmark::State& bench) {
    StudioState& state = largeState();
    auto* model = new CountingGridModel(state);
    DatasetSpreadsheetView view(state, nullptr, model);
    view.resize(1280, 800);
    benchmark::DoNotOptimize(view.grab());
    model->calls = 0;
    QScrollBar* bar = view.table()->verticalScrollBar();
    int value = 0;
    for (auto _ : bench) {
        value += bar->pageStep();
        if (value > bar->maximum()) value = 0;
        bar->setValue(value);
        benchmark::DoNotOptimize(view.table()->viewport()->grab());
    }
    bench.counters["data_calls"] =
        benchmark::Counter(static_cast<double>(model->calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PageDownAndPaint)->Unit(benchmark::kMicrosecond);

// One committed cell edit on the largest grid the inspector makes (10,000 rows × 200 columns):
// the state re-classifies every column, which is why the grid commits a cell when its editor
// closes rather than on every keystroke.
void BM_CommitCellOnLargestGrid(benchmark::State& bench) {
    StudioState state;
    state.createBlankDataset(QStringLiteral("Largest"), 10000, 200);
    int k = 0;
    for (auto _ : bench) {
        state.updateDatasetCell(k % 10000, k % 200, QString::number(k % 7));
        ++k;
    }
}
BENCHMARK(BM_CommitCellOnLargestGrid)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setPalette(zentra::Palette::widgetPalette(zentra::Appearance::light));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
