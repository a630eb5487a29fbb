// How long a shown main window stops answering while the data-reduction screen builds a Ward
// tree of 10,000 cases on five variables and cuts it into three clusters: Run pressed on the
// screen with the setup done. A timer ticks every millisecond on the GUI thread;
// "longest_stall_ms" is the longest gap between two ticks from Run until the result is drawn,
// "step_ms" the whole step. The step runs with the window's real background runner (the
// computing overlay shows, Cancel is offered) and, for comparison, with every run done inline on
// the GUI thread. Also "cancel_stall_ms": the longest gap from a second Run (Ward with average
// linkage) until Cancel pressed 200 ms later has taken the overlay down.
//
// Measured 2026-12-14, release build, on a shared 8-core machine under load (load average 13 to
// 14); in ms, three runs:
//                      longest stall, background   longest stall, inline   step, background
//   Run Ward, 10,000                     40, 64, 57                    3197         4372-7183
//   Cancel mid-run                       26, 11, 24
// With the runner no event of the GUI thread ran longer than 5 ms during the step
// (ZENTRA_TRACE_EVENT_MS=5 names none in the gaps over 50 ms): what is left is the thread waiting
// for a core on a loaded machine. Inline, the whole tree is one stall.
//
// The data are generated in memory at start (three blobs, a fixed seed).
//
// BM_ItemFitStep times the screen's whole fit step for the item methods (what
// DataReductionFits::compute does for principal components and factor analysis: reading the
// chosen columns and the engine's call) on 100 items x 100,000 rows, the items of
// bench/data_reduction.cpp written with six decimals into a data set whose columns already hold
// their numbers, as an imported data set's do. For comparison the same step with each column
// first copied into optional numbers. tools/data_reduction_bench_beside_r.sh times
// eigen(cor(x)) on the same items beside it.
#include <benchmark/benchmark.h>

#include "app/platform/desktop_services.h"
#include "app/shell/main_window.h"
#include "app/state/data_reduction_fit.h"
#include "app/state/studio_state.h"
#include "core/model/imported_dataset.h"
#include "bench/stall_meter.h"
#include "bench/window_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace zentra;
using zentra::bench::StallMeter;

constexpr int kCases = 10'000;

QTemporaryDir& clusterFolder() {
    static QTemporaryDir dir;
    return dir;
}

QString clusterCsvPath() { return clusterFolder().filePath(QStringLiteral("clusters.csv")); }

void writeClusterCsv() {
    std::string text = "v1,v2,v3,v4,v5\n";
    std::uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return static_cast<double>(seed % 100000) / 100000.0;
    };
    for (int r = 0; r < kCases; ++r) {
        const double centre = static_cast<double>(r % 3) * 4.0;
        for (int c = 0; c < 5; ++c) {
            // A sum of three uniforms: a rounded bump around the blob's centre.
            const double value = centre + (next() + next() + next() - 1.5) * 2.0;
            text += std::to_string(value);
            text += c == 4 ? '\n' : ',';
        }
    }
    QFile file(clusterCsvPath());
    if (!file.open(QIODevice::WriteOnly)) std::abort();
    file.write(text.data(), static_cast<qint64>(text.size()));
}

void BM_WardTreeRun(benchmark::State& bench) {
    const bool background = bench.range(0) != 0;
    for (auto _ : bench) {
        bench.PauseTiming();
        MainWindow window(zentra::bench::benchWindowPlatform(background));
        window.resize(MainWindow::defaultWidth, MainWindow::defaultHeight);
        window.show();
        StudioState& state = *window.state();
        state.importData(clusterCsvPath());
        zentra::bench::settleRuns(state);
        if (state.dataset().rowCount() != kCases) std::abort();
        window.bus().navigate(QStringLiteral("dataReduction"));
        QCoreApplication::processEvents();
        state.drEdit([](DataReductionChoices& c) {
            c.drMethod = DataReductionMethod::hierarchical;
            c.drItems = {"v1", "v2", "v3", "v4", "v5"};
            c.drK = 3;
        });
        QCoreApplication::processEvents();
        bench.ResumeTiming();

        StallMeter meter;
        meter.start();
        state.runDataReduction();
        meter.runUntil([&] { return !state.isComputing() && state.drShownFit() != nullptr; });
        const DrFit* fit = state.drShownFit();
        if (!fit || !fit->cut || fit->tree->caseCount != kCases) std::abort();
        bench.counters["longest_stall_ms"] = meter.longestMs();
        bench.counters["step_ms"] = meter.stepMs();
        bench.counters["stalls_over_50ms"] = meter.over50();

        if (background) {
            // A second tree, cancelled while it runs: the overlay goes and nothing lands.
            state.drEdit([](DataReductionChoices& c) { c.drLinkage = HierarchicalLinkage::average; });
            meter.start();
            state.runDataReduction();
            QElapsedTimer clock;
            clock.start();
            meter.runUntil([&] {
                if (clock.elapsed() >= 200 && state.isComputing()) state.cancelComputing();
                return !state.isComputing();
            });
            bench.counters["cancel_stall_ms"] = meter.longestMs();
        }
        bench.SetLabel(background ? "background runner" : "inline on the GUI thread");
    }
}
BENCHMARK(BM_WardTreeRun)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

constexpr int kItems = 100;
constexpr int kItemRows = 100'000;

// Item i loads 0.7 on factor i mod 5, as in bench/data_reduction.cpp.
const ImportedDataset& itemDataset() {
    static const ImportedDataset data = [] {
        ImportedDataset d;
        std::vector<DatasetColumn> columns(kItems);
        char text[32];
        for (int i = 0; i < kItems; ++i) {
            d.headers.push_back("item" + std::to_string(i + 1));
            const int f = i % 5;
            for (int r = 0; r < kItemRows; ++r) {
                const double value = 0.7 * std::sin(1.4142 * r * (f + 1) + f) + std::sin(2.2361 * r * (i + 1) + 0.11 * i);
                const int length = std::snprintf(text, sizeof text, "%.6f", value);
                columns[i].appendReading(std::string_view(text, static_cast<std::size_t>(length)));
            }
        }
        d.setColumns(std::move(columns));
        // An imported data set holds its columns' numbers: read them once here.
        for (int i = 0; i < kItems; ++i)
            if (!d.numbers(i)) std::abort();
        return d;
    }();
    return data;
}

// range(0): 0 principal components, 1 factor analysis (5 factors); range(1): 1 the columns read
// in place (the fit step), 0 copied into optional numbers first.
void BM_ItemFitStep(benchmark::State& bench) {
    const ImportedDataset& data = itemDataset();
    DrFitKey key;
    key.method = bench.range(0) == 0 ? DataReductionMethod::pca : DataReductionMethod::efa;
    key.factorCount = 5;
    for (int i = 0; i < kItems; ++i) key.names << QStringLiteral("item%1").arg(i + 1);
    const bool inPlace = bench.range(1) != 0;
    for (auto _ : bench) {
        if (inPlace) {
            const DrFit fit = DataReductionFits::compute(key, data);
            if (!fit.pca && !fit.efa) std::abort();
            benchmark::DoNotOptimize(fit);
        } else {
            std::vector<std::vector<std::optional<double>>> copied;
            copied.reserve(kItems);
            for (const QString& name : key.names) copied.push_back(data.numericValues(name.toStdString()));
            if (key.method == DataReductionMethod::pca) {
                auto result = PrincipalComponentsAnalyzer::analyze(copied, false);
                if (!result) std::abort();
                benchmark::DoNotOptimize(result);
            } else {
                auto result = FactorAnalyzer::analyze(copied, key.factorCount);
                if (!result) std::abort();
                benchmark::DoNotOptimize(result);
            }
        }
    }
    bench.SetLabel(std::string(key.method == DataReductionMethod::pca ? "principal components" : "factor analysis") +
                   (inPlace ? ", columns read in place" : ", columns copied first"));
}
BENCHMARK(BM_ItemFitStep)
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return zentra::bench::stallBenchMain(argc, argv, writeClusterCsv); }
