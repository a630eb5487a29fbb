// How long a shown main window stops answering while the imputation card runs the chained
// equations (m = 20 data sets, 10 iterations, predictive mean matching) over 100,000 rows x 20
// numeric variables with about 15 % of the cells missing, through the window state's background
// runner. A 1 ms timer ticks on the GUI thread (bench/stall_meter.h) from the press of Run until
// the result has landed (the pooled analysis included) and the window has settled;
// "longest_stall_ms" is the longest gap between two ticks, "stalls_over_50ms" how many gaps were
// longer than 50 ms, "run_s" the whole run. The load average of the machine at the start and the
// end is reported beside them (the machine may be shared). The card's two other buttons are timed
// the same way from the press until their background run has landed ("pooled_stall_ms" and
// "pooled_s", "exploratory_stall_ms" and "exploratory_s"), and so is the autosave that follows
// the import ("autosave_stall_ms"). Every gap over 50 ms is printed with the events that held the
// GUI thread.
//
// Measured 2026-12-14, release build, on a shared 8-core machine with other builds and test runs.
// Before (load average 28 at the start, 20 at the end):
//   m = 20: run 949 s wall (251 s CPU); longest stall 1,042 ms, 372 gaps over 50 ms; pooled
//   analysis button 583 ms and exploratory columns 5,712 ms, both on the GUI thread; the autosave
//   snapshot 1-1.4 s; the write-back 190 ms at m = 2.
// After (the buttons' work and the autosave's rows off the GUI thread, the data quality cards'
// diagnostics and duplicate rows worked out in the background and only when their cells change):
//   load 8.5 -> 11.3: run 224 s wall; longest stall 87 ms, 2 gaps over 50 ms (the overlay drawn
//   at the press, 29 ms of it painting, and 60 ms as the result landed); pooled 78 ms longest
//   stall, 0.3 s in all; autosave 110 ms (a layout and a 58 ms repaint of the window, not the
//   autosave); exploratory columns 2.9 s in all with one 1,457 ms stall: the window redrawing
//   after 20 columns arrive (the data quality view's per-variable evidence lines, about 15 events
//   of 20-100 ms each, and a 399 ms repaint).
//   load 9.8 -> 10.2, the build before the data quality view stopped redrawing for log lines:
//   run 261 s; longest stall 141 ms, 3 gaps over 50 ms; pooled 111 ms; exploratory 1,382 ms.
// What remains over 50 ms is the widgets redrawing, not work on the data.
// Then (the data quality screen's cards, flags and variable rows kept while what they show is
// unchanged, lists filled before they are shown, the outlier fences kept per column, card
// shadows filling only their bottom strip), load 4.9 -> 2.1: run 200 s wall; longest stall
// 35 ms, no gap over 50 ms (Run: the panel's 160 variable rows were each shown on their own,
// 37 ms of a 57 ms gap); pooled 19 ms; autosave 4 ms; exploratory columns 112 ms and 99 ms, the
// two window repaints and the 20 new quality flags being laid out (750 ms at load 11-12).
// ZENTRA_TRACE_EVENT_MS=0 names every event of a gap, summed by kind.
//
// The CSV is generated into a temporary folder at start (never committed).
#include <benchmark/benchmark.h>

#include "app/kit/palette.h"
#include "app/platform/desktop_services.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"
#include "bench/stall_meter.h"
#include "bench/window_bench.h"
#include "core/prep/multiple_imputation.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>

namespace {

using namespace zentra;
using zentra::bench::StallMeter;

constexpr int kRows = 100'000;
constexpr int kColumns = 20;

QTemporaryDir& dataFolder() {
    static QTemporaryDir dir;
    return dir;
}

QString csvPath() { return dataFolder().filePath(QStringLiteral("survey.csv")); }

QString columnName(int column) { return QStringLiteral("m%1").arg(column + 1); }

// Two latent factors behind twenty measures; 15 % of the cells of m2..m20 left empty at random.
void writeSurveyCsv() {
    std::mt19937_64 gen(2026);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> uniform;
    std::string text;
    text.reserve(24u << 20);
    for (int c = 0; c < kColumns; ++c) {
        if (c) text += ',';
        text += columnName(c).toStdString();
    }
    text += '\n';
    char buffer[32];
    for (int r = 0; r < kRows; ++r) {
        const double f1 = normal(gen);
        const double f2 = normal(gen);
        for (int c = 0; c < kColumns; ++c) {
            if (c) text += ',';
            if (c > 0 && uniform(gen) < 0.15) continue;
            const double loading = 0.3 + 0.03 * c;
            const double value = 50 + 10 * (loading * f1 + (0.9 - loading) * f2 + 0.5 * normal(gen));
            const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
            text.append(buffer, written.ptr);
        }
        text += '\n';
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

void BM_ChainedImputationWithTheWindowOpen(benchmark::State& bench) {
    for (auto _ : bench) {
        bench.PauseTiming();
        auto window = zentra::bench::windowWithData(csvPath(), kRows);
        StudioState& state = *window->state();
        QElapsedTimer idle;
        idle.start();
        state.selection.set(StudioScreen::dataQuality);
        while (idle.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        // The autosave follows the import 5 s after it: measured on its own (the screen has
        // been drawn by now), and over before the imputation starts, so the figures below are
        // the imputation's.
        StallMeter meter;
        meter.start();
        meter.runUntil([&] { return idle.elapsed() >= 8000; });
        bench.counters["autosave_stall_ms"] = meter.longestMs();
        QSet<QString> all;
        for (int c = 0; c < kColumns; ++c) all.insert(columnName(c));
        state.impMethod.set(QStringLiteral("mice"));
        // ZENTRA_BENCH_M: fewer imputations for a quick look at where the window stalls.
        state.impM.set(qEnvironmentVariableIntValue("ZENTRA_BENCH_M") > 0 ? qEnvironmentVariableIntValue("ZENTRA_BENCH_M") : 20);
        state.impTargets.set(all);
        state.impPredictors.set(all);
        state.impSeed();  // the pooled analysis's choices
        bench.ResumeTiming();

        const double loadBefore = loadAverage();
        meter.start();
        QElapsedTimer press;
        press.start();
        state.runImputation();
        bench.counters["run_button_ms"] = static_cast<double>(press.nsecsElapsed()) / 1e6;
        if (!state.isComputing()) std::abort();
        meter.runUntil([&] { return !state.isComputing(); });
        if (!state.impResult() || state.impResult()->m != state.impM() || state.impPooledCoefs().empty()) std::abort();

        bench.counters["longest_stall_ms"] = meter.longestMs();
        bench.counters["stalls_over_50ms"] = meter.over50();
        bench.counters["run_s"] = meter.stepMs() / 1000;
        bench.counters["load_before"] = loadBefore;
        bench.counters["load_after"] = loadAverage();

        // The card's two buttons over the kept result: the pooled analysis again, and the
        // exploratory completed columns (one per target), each from the press until it landed.
        meter.start();
        state.runPooledAnalysis();
        meter.runUntil([&] { return !state.isComputing(); });
        if (state.impPooledCoefs().empty()) std::abort();
        bench.counters["pooled_stall_ms"] = meter.longestMs();
        bench.counters["pooled_s"] = meter.stepMs() / 1000;
        const auto columnsBefore = state.dataset().columnCount();
        meter.start();
        state.addExploratoryCompletedColumns();
        meter.runUntil([&] { return !state.isComputing(); });
        if (state.dataset().columnCount() <= columnsBefore) std::abort();
        bench.counters["exploratory_stall_ms"] = meter.longestMs();
        bench.counters["exploratory_s"] = meter.stepMs() / 1000;
    }
}
BENCHMARK(BM_ChainedImputationWithTheWindowOpen)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return zentra::bench::stallBenchMain(argc, argv, writeSurveyCsv); }
