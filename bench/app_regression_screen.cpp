// How long a shown main window stops answering while the regression screen fits a model of a
// 1,000,000-row data set: Run pressed for a linear model of y on x1, x2, x3 and then for a
// logistic model of the 0/1 outcome b on the same predictors. A timer ticks every millisecond on
// the GUI thread; "longest_stall_ms" is the longest gap between two ticks from Run until the
// result is drawn, "step_ms" the whole step. Each step runs with the window's real background
// runner (the computing overlay shows, Cancel is offered) and, for comparison, with every run
// done inline on the GUI thread. Also: "assumption_stall_ms", the same for "Check assumptions".
//
// Measured 2026-12-14, release build, on a shared 8-core machine under load; in ms:
//                              longest stall, background   longest stall, inline   step, background
//   Check assumptions                                  13                     408
//   Run Linear regression                              19                     120                267
//   Run Logistic regression                            17                     504                574
// With the runner the window keeps answering (the remaining stall is the copy handed to the run
// and the redraw); inline, the whole fit is a stall.
//
// The CSV is generated into a temporary folder at start (never committed).
#include <benchmark/benchmark.h>

#include "app/kit/palette.h"
#include "app/platform/desktop_services.h"
#include "app/screens/regression/regression_views.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/screens/regression_fit_controller.h"
#include "app/state/studio_state.h"
#include "bench/stall_meter.h"
#include "bench/window_bench.h"
#include "core/regression/assumption_audit.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

namespace {

using namespace zentra;
using zentra::bench::StallMeter;

constexpr int kRows = 1'000'000;

QTemporaryDir& dataFolder() {
    static QTemporaryDir dir;
    return dir;
}

QString csvPath() { return dataFolder().filePath(QStringLiteral("regression.csv")); }

void writeCsv() {
    std::string text = "x1,x2,x3,y,b\n";
    text.reserve(48u << 20);
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int r = 0; r < kRows; ++r) {
        const int x1 = static_cast<int>(next() % 1000);
        const int x2 = static_cast<int>(next() % 50);
        const int x3 = static_cast<int>(next() % 7);
        const int noise = static_cast<int>(next() % 400);
        const int y = 3 * x1 / 10 + 2 * x2 + 5 * x3 + noise;
        const int b = (x1 + 8 * x2 + static_cast<int>(next() % 600)) > 800 ? 1 : 0;
        text += std::to_string(x1) + ',' + std::to_string(x2) + ',' + std::to_string(x3) + ',' + std::to_string(y) + ',' +
                std::to_string(b) + '\n';
    }
    QFile file(csvPath());
    if (!file.open(QIODevice::WriteOnly)) std::abort();
    file.write(text.data(), static_cast<qint64>(text.size()));
}

void BM_RegressionRun(benchmark::State& bench) {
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
        window.bus().navigate(QStringLiteral("regression"));
        QCoreApplication::processEvents();
        state.setRegOutcome(QStringLiteral("y"));
        state.regPredictors.set({QStringLiteral("x1"), QStringLiteral("x2"), QStringLiteral("x3")});
        auto* view = window.findChild<RegressionFamilyView*>();
        if (!view) std::abort();
        bench.ResumeTiming();

        StallMeter meter;
        meter.start();
        state.checkRegressionAssumptions();
        meter.runUntil([&] { return !state.isComputing() && state.regAssumptionFindings().has_value(); });
        const double assumptionStall = meter.longestMs();

        meter.start();
        state.runRegression();
        meter.runUntil([&] { return !state.isComputing() && view->controller().result().has_value(); });
        const double linearStall = meter.longestMs();
        const double linearStep = meter.stepMs();

        state.setRegModel(RegressionModel::logistic);
        state.setRegOutcome(QStringLiteral("b"));
        meter.start();
        state.runRegression();
        meter.runUntil([&] { return !state.isComputing() && view->controller().result().has_value(); });
        if (!view->controller().result()->item) std::abort();  // the logistic fit must land

        bench.SetLabel(background ? "background runner" : "inline on the GUI thread");
        bench.counters["assumption_stall_ms"] = assumptionStall;
        bench.counters["linear_stall_ms"] = linearStall;
        bench.counters["linear_step_ms"] = linearStep;
        bench.counters["logistic_stall_ms"] = meter.longestMs();
        bench.counters["logistic_step_ms"] = meter.stepMs();
    }
}
BENCHMARK(BM_RegressionRun)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return zentra::bench::stallBenchMain(argc, argv, writeCsv); }
