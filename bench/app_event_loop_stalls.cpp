// How long a shown main window stops answering while it imports a 1,000,000-row × 12-column CSV
// (about 40 MB), opens the project saved from that data, and switches the Descriptives variable on
// it. A timer ticks every millisecond on the GUI thread; "longest_stall_ms" is the longest gap
// between two ticks from the start of the step until the window has settled (the data adopted
// and every screen redrawn), "step_ms" the whole step. Each step runs with the window's real
// background runner and, for comparison, with every run done inline on the GUI thread (as
// before the runner: the figure is then the whole step).
//
// Measured 2026-12-14, release build, on a shared 8-core machine under heavy load (load average
// 30-40, so the steps themselves took 2-4 times as long as on a quiet one); longest stall in ms:
//                                   inline on the GUI thread   background runner
//   import of the 1,000,000-row CSV                   28,142                 424
//   opening its project                               40,470                 228
//   two Descriptives switches                         14,753               1,767
// The background import first stalled 3,185 ms: the GUI thread's first larger allocation after
// the import had freed millions of small blocks consolidated them all (one heap for all threads);
// the application now has freed blocks merged at once. The classification of the columns runs
// with the import and the opening. What remains of the Descriptives switch is the copy of the data
// set handed to the background run and the redraw of the screen.
//
// The CSV is generated into a temporary folder at start (never committed): a row number, age,
// a gender text, education 1-5, six 1-6 items with about 2 % "NA", a score with two decimals
// and one of twenty group labels.
#include <benchmark/benchmark.h>

#include "app/kit/palette.h"
#include "app/platform/desktop_services.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"
#include "bench/stall_meter.h"
#include "bench/window_bench.h"
#include "core/model/project_archive.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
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

QString csvPath() { return dataFolder().filePath(QStringLiteral("large.csv")); }
QString projectPath() { return dataFolder().filePath(QStringLiteral("large.vtq")); }

void writeLargeCsv() {
    std::string text = "id,age,gender,education,A1,A2,A3,A4,A5,A6,score,group\n";
    text.reserve(64u << 20);
    static const char* const genders[] = {"female", "male", "diverse"};
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    for (int r = 1; r <= kRows; ++r) {
        text += std::to_string(r);
        text += ',' + std::to_string(18 + next() % 73);
        text += ',';
        text += genders[next() % 3];
        text += ',' + std::to_string(1 + next() % 5);
        for (int item = 0; item < 6; ++item) {
            const auto roll = next() % 100;
            text += ',';
            text += roll < 2 ? std::string("NA") : std::to_string(1 + roll % 6);
        }
        const auto score = next() % 10000;
        text += ',' + std::to_string(score / 100) + '.' + std::to_string(score % 100 / 10) + std::to_string(score % 10);
        text += ",g" + std::to_string(1 + next() % 20);
        text += '\n';
    }
    QFile file(csvPath());
    if (!file.open(QIODevice::WriteOnly)) std::abort();
    file.write(text.data(), static_cast<qint64>(text.size()));
}

std::unique_ptr<MainWindow> shownWindow(bool background) {
    auto window = std::make_unique<MainWindow>(zentra::bench::benchWindowPlatform(background));
    window->resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

bool loaded(const StudioState& state) { return !state.isComputing() && state.dataset().rowCount() == kRows; }

void report(benchmark::State& bench, const StallMeter& meter, bool background) {
    bench.SetLabel(background ? "background runner" : "inline on the GUI thread");
    bench.counters["longest_stall_ms"] = meter.longestMs();
    bench.counters["step_ms"] = meter.stepMs();
}

void BM_ImportCsv(benchmark::State& bench) {
    const bool background = bench.range(0) != 0;
    for (auto _ : bench) {
        auto window = shownWindow(background);
        StudioState& state = *window->state();
        StallMeter meter;
        meter.start();
        state.importData(csvPath());
        meter.runUntil([&] { return loaded(state); });
        report(bench, meter, background);
    }
}
BENCHMARK(BM_ImportCsv)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_OpenProject(benchmark::State& bench) {
    const bool background = bench.range(0) != 0;
    for (auto _ : bench) {
        auto window = shownWindow(background);
        StudioState& state = *window->state();
        StallMeter meter;
        meter.start();
        state.openProject(projectPath());
        meter.runUntil([&] { return loaded(state); });
        report(bench, meter, background);
    }
}
BENCHMARK(BM_OpenProject)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// From the Descriptives screen on "age" to "score", then to "A1" grouped by "group".
void BM_DescriptivesSwitch(benchmark::State& bench) {
    const bool background = bench.range(0) != 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        auto window = shownWindow(background);
        StudioState& state = *window->state();
        state.importData(csvPath());
        while (!loaded(state)) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        state.selectedDescriptiveVariableName.set(QStringLiteral("age"));
        window->bus().navigate(QStringLiteral("descriptives"));
        while (state.isComputing()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
        bench.ResumeTiming();
        StallMeter meter;
        meter.start();
        state.selectedDescriptiveVariableName.set(QStringLiteral("score"));
        meter.runUntil([&] { return !state.isComputing(); });
        const double first = meter.longestMs();
        meter.start();
        state.selectedDescriptiveVariableName.set(QStringLiteral("A1"));
        state.selectedDescriptiveGroupName.set(QStringLiteral("group"));
        meter.runUntil([&] { return !state.isComputing(); });
        report(bench, meter, background);
        bench.counters["longest_stall_ms"] = std::max(first, meter.longestMs());
    }
}
BENCHMARK(BM_DescriptivesSwitch)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void writeLargeProject() {
    StudioState state;
    state.importData(csvPath());
    const auto archive = ProjectArchive::fromDataset(state.dataset(), {}, {}, {}, {}, {}, {});
    const std::string bytes = ProjectArchive::encode(archive);
    QFile file(projectPath());
    if (!file.open(QIODevice::WriteOnly)) std::abort();
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    return zentra::bench::stallBenchMain(argc, argv, [] {
        writeLargeCsv();
        writeLargeProject();
    });
}
