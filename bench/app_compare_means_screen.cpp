// How long a shown main window stops answering while the Compare Means screen works on a
// 1,000,000-row data set (outcome y, a four-level group g, a two-level arm a, a covariate x):
// the one-way ANOVA of y by g with its post hoc and Bayes factor as the choices are made, coming
// back to the screen and switching tabs (which must not compute again), the one-way assumption
// check, and Run for an independent t-test of y by arm and an ANCOVA of y by g adjusting for x.
// A timer ticks every millisecond on the GUI thread; "*_stall_ms" is the longest gap between two
// ticks from the action until the result is drawn and 300 ms after it (bench/stall_meter.h; the
// figures below were taken when the meter stopped at the drawing), "*_step_ms" that whole time
// up to the drawing. Each step runs
// with the window's real background runner (the computing overlay shows, Cancel is offered) and,
// for comparison, with every run done inline on the GUI thread.
//
// Measured 2026-12-14, release build, on a shared 8-core machine under load; in ms:
//                                        longest stall, background   longest stall, inline   step, background
//   One-way ANOVA (choices made)                                23                     532                467
//   Back to the screen (kept result)                            41                      28
//   Check assumptions (one-way)                                 20                      77
//   Run t-test                                                  14                      39                 54
//   Diagnostics tab (kept result)                                3                       4
//   Run ANCOVA                                                  13                     146                217
// With the runner the window keeps answering (what is left is the copy handed to the run, the
// setup's redraw and the result's); inline, the whole computation is a stall. Coming back and
// switching tabs compute nothing in either.
//
// The CSV is generated into a temporary folder at start (never committed).
#include <benchmark/benchmark.h>

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/platform/desktop_services.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/compare_means_fit.h"
#include "app/state/studio_state.h"
#include "bench/stall_meter.h"
#include "bench/window_bench.h"
#include "core/regression/assumption_audit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>

namespace {

using namespace zentra;

constexpr int kRows = 1'000'000;

QTemporaryDir& dataFolder() {
    static QTemporaryDir dir;
    return dir;
}

QString csvPath() { return dataFolder().filePath(QStringLiteral("groups.csv")); }

void writeCsv() {
    std::string text = "y,g,a,x\n";
    text.reserve(24u << 20);
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    static const char* groups[] = {"north", "south", "east", "west"};
    for (int r = 0; r < kRows; ++r) {
        const int g = static_cast<int>(next() % 4);
        const int arm = static_cast<int>(next() % 2);
        const int x = static_cast<int>(next() % 100);
        const int y = 200 + 7 * g + 3 * arm + x / 4 + static_cast<int>(next() % 90);
        text += std::to_string(y) + ',' + groups[g] + ',' + (arm ? "treated" : "control") + ',' + std::to_string(x) + '\n';
    }
    QFile file(csvPath());
    if (!file.open(QIODevice::WriteOnly)) std::abort();
    file.write(text.data(), static_cast<qint64>(text.size()));
}

using zentra::bench::StallMeter;

// Pages replaced by a navigation or a new data set linger hidden until their deferred delete.
QWidget* screenOf(MainWindow& window) {
    for (QWidget* page : window.findChildren<QWidget*>(QStringLiteral("screen_inferential"))) {
        if (page->isVisibleTo(&window)) return page;
    }
    return nullptr;
}

void press(QWidget* root, const QString& name) {
    if (!root) std::abort();
    for (QPushButton* button : root->findChildren<QPushButton*>(name)) {
        if (button->isVisibleTo(root)) {
            button->click();
            return;
        }
    }
    std::abort();
}

// The result card of the current choices is on screen.
bool drawn(MainWindow& window, const QString& title) {
    const StudioState& state = *window.state();
    if (state.isComputing() || !state.cmFit() || state.cmFit()->key != state.cmFitKey()) return false;
    QWidget* screen = screenOf(window);
    if (!screen) return false;
    for (StudioCard* card : screen->findChildren<StudioCard*>()) {
        if (card->title() == title && card->isVisibleTo(screen)) return true;
    }
    return false;
}

void BM_CompareMeans(benchmark::State& bench) {
    const bool background = bench.range(0) != 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        MainWindow window(zentra::bench::benchWindowPlatform(background));
        window.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
        window.show();
        StudioState& state = *window.state();
        state.importData(csvPath());
        zentra::bench::settleRuns(state);
        if (state.dataset().rowCount() != kRows) std::abort();
        window.bus().navigate(QStringLiteral("inferential"));
        QCoreApplication::processEvents();
        bench.ResumeTiming();

        StallMeter meter;
        // One-way ANOVA: the test is chosen on the screen, then the dependent variable and the
        // group in the setup; the result follows the choices.
        meter.start();
        press(screenOf(window), QStringLiteral("cmTest_anova"));
        state.selectedANOVAOutcomeName.set(QStringLiteral("y"));
        state.selectedANOVAGroupName.set(QStringLiteral("g"));
        meter.runUntil([&] { return drawn(window, QStringLiteral("y by g")); });
        bench.counters["anova_stall_ms"] = meter.longestMs();
        bench.counters["anova_step_ms"] = meter.stepMs();

        // Back from another screen: the kept result is drawn again, nothing is computed.
        const CmFit* kept = state.cmFit().get();
        window.bus().navigate(QStringLiteral("descriptives"));
        zentra::bench::settleRuns(state);
        meter.start();
        window.bus().navigate(QStringLiteral("inferential"));
        meter.runUntil([&] { return drawn(window, QStringLiteral("y by g")); });
        if (state.cmFit().get() != kept) std::abort();
        bench.counters["anova_redraw_stall_ms"] = meter.longestMs();

        meter.start();
        state.cmCheckAssumptions();
        meter.runUntil([&] { return !state.isComputing() && state.cmAssumptionFindings().has_value(); });
        bench.counters["anova_check_stall_ms"] = meter.longestMs();

        // Independent t-test of y by arm, pressed Run.
        press(screenOf(window), QStringLiteral("cmTest_tTest"));
        state.cmOutcome.set(QStringLiteral("y"));
        state.cmGrouping.set(QStringLiteral("a"));
        state.cmSeedDefaults();
        QCoreApplication::processEvents();
        meter.start();
        state.cmHasRun.set(true);
        meter.runUntil([&] { return drawn(window, QStringLiteral("y by a")); });
        bench.counters["ttest_stall_ms"] = meter.longestMs();
        bench.counters["ttest_step_ms"] = meter.stepMs();
        meter.start();
        press(screenOf(window), QStringLiteral("cmTab_diag"));
        meter.runUntil([&] { return drawn(window, QStringLiteral("Diagnostics")); });
        bench.counters["ttest_tab_stall_ms"] = meter.longestMs();

        // ANCOVA of y by g adjusting for x.
        press(screenOf(window), QStringLiteral("cmTest_ancova"));
        state.cmAncovaOutcome.set(QStringLiteral("y"));
        state.cmAncovaGroup.set(QStringLiteral("g"));
        state.cmAncovaCovariates.set({QStringLiteral("x")});
        QCoreApplication::processEvents();
        meter.start();
        state.cmHasRun.set(true);
        meter.runUntil([&] { return drawn(window, QStringLiteral("Adjusted group means")); });
        bench.counters["ancova_stall_ms"] = meter.longestMs();
        bench.counters["ancova_step_ms"] = meter.stepMs();

        bench.SetLabel(background ? "background runner" : "inline on the GUI thread");
    }
}
BENCHMARK(BM_CompareMeans)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    zentra::bench::isolateWindowBench(settings);
    writeCsv();
    return zentra::bench::runBenchmarks(argc, argv);
}
