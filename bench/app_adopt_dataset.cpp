// Adopting a 100,000-row × 50-column data set: into a bare window state, and into a shown main
// window whose chrome, router, inspector and current screen follow the state (the event loop is
// run until the window has caught up). Ten of the columns are five-point items, the rest whole
// numbers; the data set is read by the CSV importer beforehand, as a real import hands it over.
// The "signals" counter is the number of change signals one adoption sends.
//
// Measured 2026-12-14 on a shared 8-core machine (load average 1-4), ms per adoption, before and
// after the changes described below:
//                                   release before   release after   dev (ASan) before   dev (ASan) after
//   bare state                               1,128             444               7,436              1,542
//   window, from Overview                    1,113             423              12,407              1,745
//   window, from Import Data                 1,053             409              13,301              1,564
//   window, from Data Preview                1,848             437              10,255              2,016
//   window, from a blank grid                1,248             420              11,802              1,698
//   window, from Descriptives               14,871             960             160,769              9,110
// Before, the state copied every column out of the rows and cleaned each column twice to
// classify it (allocating a lower-cased copy of every cell), and each of the 122 field writes of
// an adoption sent its own change signal, so the window and the current screen refreshed dozens
// of times; Descriptives recomputed its summaries of all 50 columns on each of them. After:
// the classifier reads the rows in place into one reused buffer of views, lower-cases only the
// distinct values and compares short cells without a library call, and the adoption sends 6
// signals once it is done. What remains on Descriptives is the screen's own single refresh.
#include <benchmark/benchmark.h>

#include "bench/window_bench.h"

#include "app/kit/palette.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/screens/descriptives_presenter.h"
#include "app/state/studio_state.h"
#include "core/import/csv_importer.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

namespace {

using namespace zentra;

constexpr int kRows = 100000;
constexpr int kColumns = 50;

// Read by the CSV importer, so the variable records are there as after a real import.
const ImportedDataset& largeDataset() {
    static const ImportedDataset data = [] {
        std::string text;
        text.reserve(static_cast<size_t>(kRows) * kColumns * 3);
        for (int c = 0; c < kColumns; ++c) text += (c ? ",V" : "V") + std::to_string(c + 1);
        text += '\n';
        for (int r = 0; r < kRows; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                if (c) text += ',';
                text += std::to_string(c % 5 == 0 ? (r + c) % 5 + 1 : (r * 7 + c * 3) % 97);
            }
            text += '\n';
        }
        return CSVImporter{}.importCSV("panel.csv", text);
    }();
    return data;
}

void adoptOnce(StudioState& state, benchmark::State& bench) {
    bench.PauseTiming();
    ImportedDataset copy = largeDataset();
    bench.ResumeTiming();
    state.adoptDataset(std::move(copy), QStringLiteral("Imported panel"), StudioScreen::instrumentMap, false);
    QCoreApplication::processEvents();
}

void BM_AdoptIntoState(benchmark::State& bench) {
    StudioState state;
    // Every change signal the window and its screens would refresh on.
    std::int64_t signalsSent = 0;
    for (auto kind = 0u; kind < static_cast<unsigned>(StateChange::count); ++kind)
        QObject::connect(&state, StudioState::signalOf(static_cast<StateChange>(kind)), &state,
                         [&signalsSent] { ++signalsSent; });
    for (auto _ : bench) adoptOnce(state, bench);
    bench.counters["signals"] =
        benchmark::Counter(static_cast<double>(signalsSent), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AdoptIntoState)->Unit(benchmark::kMillisecond)->Iterations(3);

// The window shows the screen the import was started from (Overview, Import Data, Data Preview
// with the read-only preview or a blank grid, Descriptives) while the data set is adopted; the
// adoption then lands on the roles screen.
void BM_AdoptIntoWindow(benchmark::State& bench) {
    static const char* const screens[] = {"overview", "importData", "dataPreview", "dataPreview",
                                          "descriptives"};
    const char* from = screens[bench.range(0)];
    const bool fromGrid = bench.range(0) == 3;  // the editable grid of a blank data set
    bench.SetLabel(fromGrid ? "blank grid" : from);
    MainWindow window;
    window.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : bench) {
        bench.PauseTiming();
        if (fromGrid) window.state()->createBlankDataset(QStringLiteral("Grid"), 20, 10);
        window.bus().navigate(QString::fromUtf8(from));
        QCoreApplication::processEvents();
        bench.ResumeTiming();
        adoptOnce(*window.state(), bench);
    }
}
BENCHMARK(BM_AdoptIntoWindow)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(3);

// The Descriptives screen's refresh on the adopted data: the choice moves to the next of the 50
// columns and the screen model (tiles, sentence, histogram, normality lines) is built again, as
// the screen does on every change; then the same in a shown window on Descriptives, until the
// window has redrawn and no run is left.
void BM_DescriptivesRefreshInState(benchmark::State& bench) {
    StudioState state;
    ImportedDataset copy = largeDataset();
    state.adoptDataset(std::move(copy), QStringLiteral("Imported panel"), StudioScreen::instrumentMap, false);
    QCoreApplication::processEvents();
    int column = 0;
    for (auto _ : bench) {
        state.selectedDescriptiveVariableName.set(QStringLiteral("V%1").arg(column % kColumns + 1));
        benchmark::DoNotOptimize(DescriptivesPresenter::present(DescriptivesPresenter::snapshot(state)));
        ++column;
    }
}
BENCHMARK(BM_DescriptivesRefreshInState)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_DescriptivesRefreshInWindow(benchmark::State& bench) {
    MainWindow window;
    window.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
    window.show();
    ImportedDataset copy = largeDataset();
    window.state()->adoptDataset(std::move(copy), QStringLiteral("Imported panel"), StudioScreen::instrumentMap, false);
    window.bus().navigate(QStringLiteral("descriptives"));
    QCoreApplication::processEvents();
    StudioState& state = *window.state();
    int column = 0;
    for (auto _ : bench) {
        state.selectedDescriptiveVariableName.set(QStringLiteral("V%1").arg(column % kColumns + 1));
        QCoreApplication::processEvents();
        while (state.isComputing()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();
        ++column;
    }
}
BENCHMARK(BM_DescriptivesRefreshInWindow)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Settings of this run in a temporary folder, the agreement accepted.
    QTemporaryDir settings;
    zentra::bench::isolateWindowBench(settings);
    (void)largeDataset();
    return zentra::bench::runBenchmarks(argc, argv);
}
