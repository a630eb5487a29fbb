// How long a shown main window stops answering while survey estimates are computed on 1,000,000
// rows (20 strata, 50 PSUs in each, unequal weights), through the window state's background
// runner: the Survey Design screen's weighted mean, the compare-means t-test with survey weights
// on (the weighted two-group comparison beside the unweighted t-test) and the chi-square test with
// its Rao-Scott card. A 1 ms timer ticks on the GUI thread (bench/stall_meter.h) from the press
// of Run until the result has landed and the screen has redrawn; "<step>_longest_ms" is the
// longest gap between two ticks, "<step>_over_50ms" how many gaps were longer than 50 ms,
// "<step>_press_ms" how long the press itself held the GUI thread and "<step>_s" the whole step.
// The load average of the machine at the start and the end is reported beside them (the machine
// may be shared). Every gap over 50 ms is printed with the events that held the GUI thread.
//
// Measured 2026-12-15, release build, on a shared 8-core machine (load average 7.6 to 8.4),
// three runs. Before the unweighted chi-square was kept (the chi-square view computed it on
// every redraw): the Run press held the GUI thread 133 ms and the Rao-Scott result landing
// 124 ms (the redraw computing the unweighted test again on 1,000,000 rows). After: every press
// 2.3-3.0 ms and no gap over 50 ms; longest gap of the Survey Design estimate 18-27 ms (the step
// 0.24-0.28 s), of the weighted two-group comparison 18-23 ms (0.43-0.49 s), of the chi-square
// with its Rao-Scott card 16-24 ms (0.34-0.39 s).
//
// The CSV is generated into a temporary folder at start (never committed).
#include <benchmark/benchmark.h>

#include "bench/bench_random.h"
#include "app/platform/desktop_services.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"
#include "app/state/survey_fit.h"
#include "app/state/weighted_tests_fit.h"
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

constexpr int kStrata = 20;
constexpr int kPsusPerStratum = 50;
constexpr int kPerPsu = 1000;
constexpr int kRows = kStrata * kPsusPerStratum * kPerPsu;

QTemporaryDir& surveyFolder() {
    static QTemporaryDir dir;
    return dir;
}

QString surveyCsvPath() { return surveyFolder().filePath(QStringLiteral("survey.csv")); }

using SurveyRandom = zentra::bench::SplitMixRandom;

void writeSurveyCsv() {
    SurveyRandom random(20261215);
    std::string text = "y,g,r,w,stratum,psu\n";
    text.reserve(40u << 20);
    char buffer[32];
    auto put = [&](double value, int decimals) {
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
        text.append(buffer, written.ptr);
    };
    for (int h = 0; h < kStrata; ++h) {
        for (int j = 0; j < kPsusPerStratum; ++j) {
            const double effect = random.normal();
            for (int i = 0; i < kPerPsu; ++i) {
                const bool second = random.uniform() < 0.45;
                put(50 + 2 * effect + (second ? 1.5 : 0) + 8 * random.normal(), 2);
                text += second ? ",b," : ",a,";
                const double u = random.uniform();
                text += u < 0.5 ? "r1," : (u < 0.8 ? "r2," : "r3,");
                put(1 + 40 * random.uniform(), 3);
                text += ",s" + std::to_string(h) + ",p" + std::to_string(j) + '\n';
            }
        }
    }
    QFile file(surveyCsvPath());
    if (!file.open(QIODevice::WriteOnly)) std::abort();
    file.write(text.data(), static_cast<qint64>(text.size()));
}

double surveyLoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return -1;
    return file.readAll().split(' ').value(0).toDouble();
}

void surveyIdleFor(int ms) {
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// Presses Run (`press`, on the GUI thread) and meters the window until `done`.
void meterStep(benchmark::State& bench, const std::string& name, const std::function<void()>& press,
               const std::function<bool()>& done, StudioState& state) {
    StallMeter meter;
    meter.start();
    QElapsedTimer timer;
    timer.start();
    press();
    bench.counters[name + "_press_ms"] = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (!state.isComputing()) std::abort();  // 1,000,000 rows must run in the background
    meter.runUntil([&] { return !state.isComputing() && done(); });
    bench.counters[name + "_longest_ms"] = meter.longestMs();
    bench.counters[name + "_over_50ms"] = meter.over50();
    bench.counters[name + "_s"] = meter.stepMs() / 1000;
}

void BM_SurveyEstimatesWithTheWindowOpen(benchmark::State& bench) {
    for (auto _ : bench) {
        bench.PauseTiming();
        auto window = zentra::bench::windowWithData(surveyCsvPath(), kRows);
        StudioState& state = *window->state();
        state.selection.set(StudioScreen::survey);
        // The screen drawn and the autosave that follows the import (5 s after it) over, so the
        // figures below are the estimates'.
        surveyIdleFor(8000);
        using F = StudioState::SvField;
        state.svChoose(F::weight, QStringLiteral("w"));
        state.svChoose(F::strata, QStringLiteral("stratum"));
        state.svChoose(F::cluster, QStringLiteral("psu"));
        state.svChoose(F::variable, QStringLiteral("y"));
        state.svChoose(F::estimand, QStringLiteral("mean"));
        state.surveyWeightsActive.set(true);
        surveyIdleFor(500);
        bench.ResumeTiming();

        const double loadBefore = surveyLoadAverage();
        meterStep(
            bench, "estimate", [&] { state.runSurvey(); },
            [&] { return state.svShownFit() && state.svShownFit()->estimate; }, state);

        // The compare-means t-test with weights on: the weighted comparison of the two groups.
        bench.PauseTiming();
        state.selection.set(StudioScreen::inferential);
        state.cmTest.set(InferentialTest::tTest);
        state.cmOutcome.set(QStringLiteral("y"));
        state.cmGrouping.set(QStringLiteral("g"));
        state.cmGroup1.set(QStringLiteral("a"));
        state.cmGroup2.set(QStringLiteral("b"));
        surveyIdleFor(1500);
        bench.ResumeTiming();
        meterStep(
            bench, "comparison", [&] { state.cmHasRun.set(true); },
            [&] { return state.cmShownWeighted() && state.cmShownWeighted()->result; }, state);

        // The chi-square test with its Rao-Scott card.
        bench.PauseTiming();
        state.selection.set(StudioScreen::nonparametric);
        state.npTest.set(NPTest::chiSquare);
        state.npRowCat.set(QStringLiteral("r"));
        state.npColCat.set(QStringLiteral("g"));
        surveyIdleFor(1500);
        bench.ResumeTiming();
        meterStep(
            bench, "raoscott", [&] { state.npHasRun.set(true); },
            [&] { return state.npShownRaoScott() && state.npShownRaoScott()->result; }, state);
        bench.counters["load_before"] = loadBefore;
        bench.counters["load_after"] = surveyLoadAverage();
    }
}
BENCHMARK(BM_SurveyEstimatesWithTheWindowOpen)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return zentra::bench::stallBenchMain(argc, argv, writeSurveyCsv); }
