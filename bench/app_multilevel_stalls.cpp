// How long a shown main window stops answering while the multilevel screen fits a correlated
// random intercept and slope on 200,000 rows in 2,000 clusters (Satterthwaite df), through the
// window state's background runner. A 1 ms timer ticks on the GUI thread (bench/stall_meter.h)
// from the press of Run until the result has landed and the screen has redrawn;
// "longest_stall_ms" is the longest gap between two ticks, "stalls_over_50ms" how many gaps were
// longer than 50 ms, "run_button_ms" how long the press itself held the GUI thread (copying the
// columns), "fit_s" the whole run. The load average of the machine at the start and the end is
// reported beside them (the machine may be shared). Every gap over 50 ms is printed with the
// events that held the GUI thread.
//
// Measured 2026-12-14, release build, on a shared 8-core machine (load average 8 to 16).
// Before (the press copied the outcome, cluster and predictor columns on the GUI thread, and the
// setup panel rebuilt every control when the fit started and when it ended): Run held the GUI
// thread 23-36 ms; longest stall 60-98 ms: the press with the overlay's first paint, and the
// result landing (the window's repaint 24-72 ms after a 23 ms write-back).
// After (the press settles which columns to read and hands the fit a snapshot sharing the data
// set's cells; the columns are read off the GUI thread; the panel only enables its Run button):
// Run 2.6-4.5 ms; longest stall 17-38 ms in six runs, no gap over 50 ms; one run of seven had a
// 77 ms gap in which no GUI event ran longer than 5 ms (the thread waiting for the loaded
// machine). The fit itself takes 0.2-0.4 s.
//
// The CSV is generated into a temporary folder at start (never committed).
#include <benchmark/benchmark.h>

#include "bench/bench_random.h"
#include "app/platform/desktop_services.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"
#include "bench/stall_meter.h"
#include "bench/window_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

using namespace zentra;
using zentra::bench::StallMeter;

constexpr int kClusters = 2000;
constexpr int kPerCluster = 100;

QTemporaryDir& dataFolder() {
    static QTemporaryDir dir;
    return dir;
}

QString csvPath() { return dataFolder().filePath(QStringLiteral("growth.csv")); }

using StallRandom = zentra::bench::SplitMixRandom;

void writeSlopeCsv() {
    StallRandom random(20261214);
    std::string text = "y,x,g\n";
    text.reserve(8u << 20);
    char buffer[32];
    auto put = [&](double value) {
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
        text.append(buffer, written.ptr);
    };
    for (int c = 0; c < kClusters; ++c) {
        const double u0 = 1.2 * random.normal(), u1 = 0.4 * random.normal();
        for (int i = 0; i < kPerCluster; ++i) {
            const double x = random.normal();
            put(3 + 0.8 * x + u0 + u1 * x + random.normal());
            text += ',';
            put(x);
            text += ",c" + std::to_string(c) + '\n';
        }
    }
    QFile file(csvPath());
    if (!file.open(QIODevice::WriteOnly)) std::abort();
    file.write(text.data(), static_cast<qint64>(text.size()));
}

double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

void idleFor(int ms) {
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

void BM_RandomSlopeFitWithTheWindowOpen(benchmark::State& bench) {
    for (auto _ : bench) {
        bench.PauseTiming();
        auto window = zentra::bench::windowWithData(csvPath(), kClusters * kPerCluster);
        StudioState& state = *window->state();
        state.selection.set(StudioScreen::multilevel);
        // The screen drawn and the autosave that follows the import (5 s after it) over, so the
        // figures below are the fit's.
        idleFor(8000);
        MultilevelChoices choices = state.multilevel();
        choices.mlStructure = MultilevelStructureKind::nested;
        choices.mlOutcome = QStringLiteral("y");
        choices.mlCluster = QStringLiteral("g");
        choices.mlPredictors = {QStringLiteral("x")};
        choices.mlRandomSlope = QStringLiteral("x");
        choices.mlCorrelateRandom = true;
        choices.mlDFMethod = MultilevelDFMethod::satterthwaite;
        state.mlApplyEdit(choices);
        idleFor(500);
        bench.ResumeTiming();

        const double loadBefore = loadAverage();
        StallMeter meter;
        meter.start();
        QElapsedTimer press;
        press.start();
        state.runMultilevel();
        bench.counters["run_button_ms"] = static_cast<double>(press.nsecsElapsed()) / 1e6;
        if (!state.isComputing()) std::abort();
        meter.runUntil([&] { return !state.isComputing(); });
        if (!state.mlResult() || state.mlResult()->n != kClusters * kPerCluster || !state.mlResult()->randomEffectCorrelation)
            std::abort();
        bench.counters["longest_stall_ms"] = meter.longestMs();
        bench.counters["stalls_over_50ms"] = meter.over50();
        bench.counters["fit_s"] = meter.stepMs() / 1000;
        bench.counters["load_before"] = loadBefore;
        bench.counters["load_after"] = loadAverage();
    }
}
BENCHMARK(BM_RandomSlopeFitWithTheWindowOpen)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return zentra::bench::stallBenchMain(argc, argv, writeSlopeCsv); }
