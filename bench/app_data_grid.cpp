// The spreadsheet grid over a 100,000-row × 50-column data set on the offscreen platform: opening
// it (building the view and painting the first screen), jumping to the last row and column and
// painting there, and paging through the whole data set. Each paint reads only the cells it
// shows, so none of these grows with the data set's length. Also the cost of one committed cell
// edit on the largest grid the table inspector makes.
#include <benchmark/benchmark.h>

#include "app/kit/palette.h"
#include "app/screens/grid/dataset_spreadsheet_view.h"
#include "app/state/studio_state.h"

#include <QApplication>
#include <QScrollBar>

#include <memory>
#include <string>

namespace {

using namespace zentra;

constexpr int kRows = 100000;
constexpr int kColumns = 50;

StudioState& largeState() {
    static StudioState* state = [] {
        auto* s = new StudioState();
        ImportedDataset data;
        data.name = "Panel";
        for (int c = 0; c < kColumns; ++c) data.headers.push_back("V" + std::to_string(c + 1));
        data.rows.assign(kRows, {});
        for (int r = 0; r < kRows; ++r) {
            auto& cells = data.rows[static_cast<size_t>(r)];
            for (int c = 0; c < kColumns; ++c) cells.push_back(std::to_string((r * 7 + c * 3) % 97));
        }
        // Installed as it stands: the grid reads cells only.
        s->dataset.set(std::move(data));
        s->isDatasetEditable.set(true);
        return s;
    }();
    return *state;
}

void BM_OpenAndPaintFirstScreen(benchmark::State& bench) {
    StudioState& state = largeState();
    for (auto _ : bench) {
        DatasetSpreadsheetView view(state);
        view.resize(1280, 800);
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BM_OpenAndPaintFirstScreen)->Unit(benchmark::kMillisecond);

void BM_ScrollToEndAndPaint(benchmark::State& bench) {
    StudioState& state = largeState();
    DatasetSpreadsheetView view(state);
    view.resize(1280, 800);
    benchmark::DoNotOptimize(view.grab());
    for (auto _ : bench) {
        view.table()->scrollToTop();
        view.table()->scrollToBottom();
        view.table()->horizontalScrollBar()->setValue(view.table()->horizontalScrollBar()->maximum());
        benchmark::DoNotOptimize(view.grab());
    }
}
BENCHMARK(BM_ScrollToEndAndPaint)->Unit(benchmark::kMillisecond);

// One page down and its paint, anywhere in the data set.
void BM_PageDownAndPaint(benchmark::State& bench) {
    StudioState& state = largeState();
    DatasetSpreadsheetView view(state);
    view.resize(1280, 800);
    benchmark::DoNotOptimize(view.grab());
    QScrollBar* bar = view.table()->verticalScrollBar();
    int value = 0;
    for (auto _ : bench) {
        value += bar->pageStep();
        if (value > bar->maximum()) value = 0;
        bar->setValue(value);
        benchmark::DoNotOptimize(view.table()->viewport()->grab());
    }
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
