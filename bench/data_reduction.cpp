// Data reduction on large generated data, whole calls: k-means (1,000,000 rows x 10 columns,
// k = 8, at most 100 passes), Ward clustering of 10,000 cases (5 columns), exploratory factor
// analysis of 100 items x 100,000 rows (5 factors, varimax) and principal components and omega
// of the same items.
//
// Every value is a closed formula of its row and column (sines of incommensurate frequencies),
// so that tools/data_reduction_bench_beside_r.sh builds the same data in R without a file.
// With ZENTRA_BENCH_FILES set, the k-means seed rows are written there (kmeans_seeds.txt,
// 1-based), so that R's Lloyd k-means starts from the same centroids.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "core/latent/exploratory_factor_analysis.h"
#include "core/latent/hierarchical_clustering.h"
#include "core/latent/k_means_clustering.h"
#include "core/latent/omega_reliability.h"
#include "core/latent/principal_components.h"

namespace {

// Cluster c = row mod 8 sits at 3 on columns c and (c + 3) mod 10; the rest is spread in [-1, 1].
std::vector<std::vector<double>> clusterRows(int rows, int columns) {
    std::vector<std::vector<double>> out(static_cast<std::size_t>(rows), std::vector<double>(static_cast<std::size_t>(columns)));
    for (int r = 0; r < rows; ++r) {
        const int c = r % 8;
        for (int j = 0; j < columns; ++j) {
            const double centre = (j == c || j == (c + 3) % columns) ? 3.0 : 0.0;
            out[r][j] = centre + std::sin(0.7071 * (r + 1) * (j + 1) + 0.37 * j);
        }
    }
    return out;
}

// Item i loads 0.7 on factor i mod 5, whose score in row r is sin(1.4142 r (f + 1) + f), plus
// item noise sin(2.2361 r (i + 1) + 0.11 i).
std::vector<std::vector<std::optional<double>>> factorItems(int items, int rows) {
    std::vector<std::vector<std::optional<double>>> out(static_cast<std::size_t>(items));
    for (int i = 0; i < items; ++i) {
        auto& column = out[i];
        column.reserve(static_cast<std::size_t>(rows));
        const int f = i % 5;
        for (int r = 0; r < rows; ++r) {
            column.emplace_back(0.7 * std::sin(1.4142 * r * (f + 1) + f) + std::sin(2.2361 * r * (i + 1) + 0.11 * i));
        }
    }
    return out;
}

void BM_KMeansMillionByTen(benchmark::State& state) {
    const auto rows = clusterRows(1'000'000, 10);
    if (const char* dir = std::getenv("ZENTRA_BENCH_FILES")) {
        std::vector<double> flat;
        flat.reserve(rows.size() * 10);
        for (const auto& row : rows) flat.insert(flat.end(), row.begin(), row.end());
        std::ofstream out(std::filesystem::path(dir) / "kmeans_seeds.txt");
        for (const auto seed : zentra::ClusterAnalysis::kMeansPlusPlusSeedRows(flat, 1'000'000, 10, 8,
                                                                                 zentra::ClusterAnalysis::kDefaultSeed)) {
            out << seed + 1 << '\n';
        }
    }
    std::int64_t iterations = 0;
    for (auto _ : state) {
        auto result = zentra::ClusterAnalysis::kMeans(rows, 8, false, 100, zentra::ClusterAnalysis::kDefaultSeed);
        iterations = result ? result->iterations : -1;
        benchmark::DoNotOptimize(result);
    }
    state.counters["passes"] = static_cast<double>(iterations);
}
BENCHMARK(BM_KMeansMillionByTen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WardTenThousand(benchmark::State& state) {
    const auto rows = clusterRows(10'000, 5);
    for (auto _ : state) {
        auto result = zentra::ClusterAnalysis::hierarchical(rows, zentra::HierarchicalLinkage::ward, false);
        benchmark::DoNotOptimize(result);
    }
    state.counters["matrix_bytes"] = static_cast<double>(zentra::ClusterAnalysis::hierarchicalMemoryNeeded(10'000));
}
BENCHMARK(BM_WardTenThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EfaHundredItemsHundredThousandRows(benchmark::State& state) {
    const auto items = factorItems(100, 100'000);
    std::int64_t iterations = 0;
    for (auto _ : state) {
        auto result = zentra::FactorAnalyzer::analyze(items, 5);
        iterations = result ? result->iterations : -1;
        benchmark::DoNotOptimize(result);
    }
    state.counters["pa_iterations"] = static_cast<double>(iterations);
}
BENCHMARK(BM_EfaHundredItemsHundredThousandRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrincipalComponentsHundredItems(benchmark::State& state) {
    const auto items = factorItems(100, 100'000);
    for (auto _ : state) {
        auto result = zentra::PrincipalComponentsAnalyzer::analyze(items, false);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_PrincipalComponentsHundredItems)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OmegaHundredItems(benchmark::State& state) {
    const auto items = factorItems(100, 100'000);
    for (auto _ : state) {
        auto result = zentra::OmegaReliabilityAnalyzer::analyze(items);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_OmegaHundredItems)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
