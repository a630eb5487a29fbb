// The latent profile class-count comparison as the application runs it: fits of 2 to 6 classes,
// each with 12 seeded starts of at most 200 EM iterations, on 10,000 generated cases x 10
// continuous indicators (three profiles of unequal size with class-specific spreads). Timed on
// the machine's threads (the default) and on one.
//
// With ZENTRA_BENCH_FILES set, the generated data set is also written there as
// latent_profiles.csv, so that tools/mixture_bench_beside_r.sh can time mclust on the same rows.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/latent/latent_class_analysis.h"
#include "core/numerics/split_mix64.h"

namespace {

using Column = std::vector<std::optional<double>>;

struct ProfileBenchData {
    std::vector<std::string> names;
    std::vector<Column> columns;
};

constexpr int kProfileIndicators = 10;

ProfileBenchData makeProfiles(std::size_t rows) {
    zentra::SplitMix64 g(20261214);
    const auto normal = [&] {
        const double u1 = 1.0 - g.nextUnitDouble();
        const double u2 = g.nextUnitDouble();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    };
    ProfileBenchData data;
    for (int v = 0; v < kProfileIndicators; ++v) data.names.push_back(std::string("y").append(std::to_string(v + 1)));
    data.columns.assign(kProfileIndicators, Column(rows));
    for (std::size_t r = 0; r < rows; ++r) {
        const double u = g.nextUnitDouble();
        const int profile = u < 0.5 ? 0 : (u < 0.8 ? 1 : 2);
        for (int v = 0; v < kProfileIndicators; ++v) {
            const double mean = profile == 0 ? 0.0 : (profile == 1 ? 1.0 + 0.1 * v : 2.0 - 0.15 * v);
            const double spread = 0.6 + 0.2 * profile;
            data.columns[static_cast<size_t>(v)][r] = std::round((mean + spread * normal()) * 1e4) / 1e4;
        }
    }
    if (const char* folder = std::getenv("ZENTRA_BENCH_FILES")) {
        std::ofstream out(std::filesystem::path(folder) / "latent_profiles.csv");
        for (size_t k = 0; k < data.names.size(); ++k) out << (k ? "," : "") << data.names[k];
        out << "\n";
        char buffer[32];
        for (std::size_t r = 0; r < rows; ++r) {
            for (size_t k = 0; k < data.columns.size(); ++k) {
                const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, *data.columns[k][r]);
                (void)error;
                if (k) out << ',';
                out.write(buffer, end - buffer);
            }
            out << "\n";
        }
    }
    return data;
}

const ProfileBenchData& profileData() {
    static const ProfileBenchData data = makeProfiles(10'000);
    return data;
}

void runProfileSweep(benchmark::State& state, std::int64_t threads) {
    const auto& data = profileData();
    double iterations = 0.0;
    for (auto _ : state) {
        iterations = 0.0;
        for (std::int64_t k = 2; k <= 6; ++k) {
            auto result = zentra::LatentClassModel::fitProfile(
                data.columns, data.names, k, zentra::LatentClassModel::kDefaultMaxIterations,
                zentra::LatentClassModel::kDefaultRandomStarts, zentra::LatentClassModel::kDefaultSeed, nullptr, threads);
            if (!result) {
                state.SkipWithError("the fit gave nothing");
                return;
            }
            iterations += static_cast<double>(result->iterations);
            benchmark::DoNotOptimize(result);
        }
    }
    state.counters["best_start_em_iterations"] = iterations;
}

void BM_LatentProfileSweep(benchmark::State& state) { runProfileSweep(state, 0); }
BENCHMARK(BM_LatentProfileSweep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LatentProfileSweepOneThread(benchmark::State& state) { runProfileSweep(state, 1); }
BENCHMARK(BM_LatentProfileSweepOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
