// How long the Descriptives & Explore screen holds the GUI thread when it refreshes over a wide
// data set: 200 numeric columns and a 10-label group column, 100,000 rows, in a shown main window
// of the default size on the offscreen platform.
//
// BM_ViewSetModel hands the screen's view a model worked out beforehand and then lets the event
// loop lay out and paint it; "refresh_ms" is that whole refresh on the GUI thread:
//   same        the model it already shows, presented again (a fresh report-item id, nothing else)
//   variable    another variable (the included-fields list stays as it is)
//   grouping    the same variable grouped by the group column
// BM_WindowRefresh goes through the window's state (the summaries of a data set this size are
// worked out by the background runner); a 1 ms timer on the GUI thread measures the longest gap
// between two ticks ("longest_stall_ms") until the screen has settled, "step_ms" the whole step:
//   same        the data set announced as changed without a change
//   variable    the selected variable switched
//
// Measured 2026-12-14, release preset, offscreen, on a shared 8-core machine (load average 7-8),
// before and after the view kept the widgets of the parts whose model did not change (it used to
// build the whole page, the demographics card included, on every refresh); mean (longest) in ms:
//                                       rebuilding the page    updating what changed
//   view refresh, same model                      246 (334)                0.3 (0.5)
//   view refresh, another variable                310 (420)                 32 (47)
//   view refresh, grouped                         315 (456)                 19 (32)
//   window, data set announced unchanged:
//     longest stall                                     948                       79
//     step                                              843                       60
//   window, another variable:
//     longest stall                                     349                      112
//     step                                              247                       77
// What remains in the window's steps is the rest of the window following the change (setup
// panel, snapshot and copy for the background run) and the redraw.
#include <benchmark/benchmark.h>

#include "app/kit/palette.h"
#include "app/platform/desktop_services.h"
#include "app/screens/descriptives/descriptives_view.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/screens/descriptives_presenter.h"
#include "app/state/studio_state.h"
#include "core/model/dataset_grid_editor.h"
#include "bench/stall_meter.h"
#include "bench/window_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace zentra;

constexpr int kRows = 100'000;
constexpr int kNumericColumns = 200;

ImportedDataset wideDataset() {
    ImportedDataset data;
    data.name = "Wide";
    std::vector<DatasetColumn> columns;
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int c = 1; c <= kNumericColumns; ++c) {
        data.headers.push_back(std::string("v").append(std::to_string(c)));
        DatasetColumn column;
        for (int r = 0; r < kRows; ++r) {
            const auto draw = next();
            column.append(draw % 50 == 0 ? std::string() : std::to_string(static_cast<double>(draw % 100000) / 100.0));
        }
        columns.push_back(std::move(column));
    }
    data.headers.push_back("group");
    DatasetColumn group;
    for (int r = 0; r < kRows; ++r) group.append(std::string("g").append(std::to_string(1 + next() % 10)));
    columns.push_back(std::move(group));
    data.setColumns(std::move(columns));
    // The variables and their classification, as an import works them out.
    DatasetGridEditor::refreshMetadata(data);
    return data;
}

void settle(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// One window on the Descriptives screen over the wide data set, made once for all benchmarks.
struct Fixture {
    std::unique_ptr<MainWindow> window;
    DescriptivesView* view = nullptr;

    static inline Fixture* instance = nullptr;

    static Fixture& get() {
        if (!instance) instance = new Fixture(make());
        return *instance;
    }

private:
    static Fixture make() {
        {
            Fixture made;
            made.window = std::make_unique<MainWindow>();
            made.window->resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
            made.window->show();
            StudioState& state = *made.window->state();
            state.adoptDataset(wideDataset(), QStringLiteral("Wide"), StudioScreen::descriptives, false);
            state.selectedDescriptiveVariableName.set(QStringLiteral("v1"));
            made.window->bus().navigate(QStringLiteral("descriptives"));
            settle([&state] { return !state.isComputing(); });
            made.view = made.window->findChild<DescriptivesView*>();
            if (!made.view) std::abort();
            return made;
        }
    }
};

DescriptivesScreenModel presented(StudioState& state, const QString& variable, const QString& group) {
    DescriptivesSnapshot snapshot = DescriptivesPresenter::snapshot(state);
    snapshot.selectedVariableName = variable;
    snapshot.groupingVariable.reset();
    for (const DataVariable& v : state.dataset().variables) {
        if (!group.isEmpty() && v.name == group.toStdString()) snapshot.groupingVariable = v;
    }
    return DescriptivesPresenter::present(snapshot);
}

void BM_ViewSetModel(benchmark::State& bench) {
    Fixture& f = Fixture::get();
    StudioState& state = *f.window->state();
    const int kind = static_cast<int>(bench.range(0));
    const DescriptivesScreenModel first = presented(state, QStringLiteral("v1"), {});
    const DescriptivesScreenModel second = kind == 0   ? presented(state, QStringLiteral("v1"), {})
                                           : kind == 1 ? presented(state, QStringLiteral("v2"), {})
                                                       : presented(state, QStringLiteral("v1"), QStringLiteral("group"));
    f.view->setModel(first);
    settle([] { return true; });
    bool toSecond = true;
    double longest = 0;
    QElapsedTimer clock;
    for (auto _ : bench) {
        clock.start();
        f.view->setModel(toSecond ? second : first);
        // The layout and the paint that follow on the GUI thread.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        bench.SetIterationTime(ms / 1e3);
        longest = std::max(longest, ms);
        toSecond = !toSecond;
    }
    static const char* const labels[] = {"same", "variable", "grouping"};
    bench.SetLabel(labels[kind]);
    bench.counters["longest_refresh_ms"] = longest;
}
BENCHMARK(BM_ViewSetModel)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

using zentra::bench::StallMeter;

void BM_WindowRefresh(benchmark::State& bench) {
    Fixture& f = Fixture::get();
    StudioState& state = *f.window->state();
    const bool switchVariable = bench.range(0) != 0;
    state.selectedDescriptiveGroupName.set(QString());
    state.selectedDescriptiveVariableName.set(QStringLiteral("v1"));
    settle([&state] { return !state.isComputing(); });
    bool toSecond = true;
    double longest = 0;
    double steps = 0;
    int count = 0;
    for (auto _ : bench) {
        StallMeter meter;
        meter.start();
        if (switchVariable) {
            state.selectedDescriptiveVariableName.set(toSecond ? QStringLiteral("v2") : QStringLiteral("v1"));
        } else {
            emit state.datasetChanged();
        }
        meter.runUntil([&state] { return !state.isComputing(); });
        longest = std::max(longest, meter.longestMs());
        steps += meter.stepMs();
        ++count;
        toSecond = !toSecond;
    }
    bench.SetLabel(switchVariable ? "variable" : "same");
    bench.counters["longest_stall_ms"] = longest;
    bench.counters["step_ms"] = steps / std::max(1, count);
}
BENCHMARK(BM_WindowRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(6)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Settings and autosaves of this run in a temporary folder, the agreement accepted.
    QTemporaryDir settings;
    zentra::bench::isolateWindowBench(settings);
    const int status = zentra::bench::runBenchmarks(argc, argv);
    // The window goes before the application object.
    delete Fixture::instance;
    return status;
}
