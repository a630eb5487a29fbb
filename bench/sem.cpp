// Structural equation model fits, whole calls (parse, build, covariance, BFGS, standard errors,
// fit indices with the RMSEA interval, standardized solution): the three-factor CFA of the
// Holzinger-Swineford data (301 rows, 9 indicators, 21 free parameters) and an 8-factor CFA
// with 40 indicators on 10,000 generated rows (108 free parameters).
//
// With ZENTRA_BENCH_FILES set, the generated data set is also written there as
// sem_eight_factor.csv, so that tools/sem_bench_beside_r.sh can time lavaan on the same rows.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/latent/structural_equation_model.h"
#include "core/numerics/split_mix64.h"

namespace {

using Column = std::vector<std::optional<double>>;

// names[k] labels columns[k], and row r of the data is entry r of every column; an empty optional
// marks a missing value.
struct SemBenchData {
    std::vector<std::string> names;
    std::vector<Column> columns;
};

// The indicator names must match the header of the fixture file. The 21 free parameters are 9
// loadings, 9 residual variances and 6 factor variances and covariances, less 3 because each
// factor needs one constraint to fix its scale.
const char* const kHolzingerModel = "visual =~ x1 + x2 + x3\ntextual =~ x4 + x5 + x6\nspeed =~ x7 + x8 + x9";

// A file that cannot be opened raises no error here: the header line stays empty, so no names and
// no columns result, and runSemFit reports "no data".
SemBenchData readHolzinger() {
    const auto path = std::filesystem::path(ZENTRA_FIXTURES_DIR) / "sem" / "holzinger_swineford.csv";
    std::ifstream in(path);
    SemBenchData data;
    std::string line;
    std::getline(in, line);
    std::stringstream header(line);
    for (std::string cell; std::getline(header, cell, ',');) data.names.push_back(cell);
    data.columns.resize(data.names.size());
    while (std::getline(in, line)) {
        std::stringstream row(line);
        size_t k = 0;
        // Cells are matched to columns by position, and cells beyond the header's width are
        // dropped.
        for (std::string cell; std::getline(row, cell, ',') && k < data.columns.size(); ++k) {
            double value = 0;
            const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), value);
            // An empty cell or one that starts with text fails to parse and becomes a missing
            // value, so a text column still gets one entry per row.
            data.columns[k].push_back(error == std::errc() ? std::optional<double>(value) : std::nullopt);
        }
    }
    return data;
}

// 8 x 5 gives 40 indicators. The 108 free parameters are 40 loadings, 40 residual variances and 36
// factor variances and covariances, less 8 for the factor scales.
constexpr int kFactors = 8;
constexpr int kPerFactor = 5;

// Writes one line per factor over consecutive indicators: f = 1 gives "F2 =~ v6 + v7 + v8 + v9 +
// v10". The v names must stay the same as those makeEightFactor gives its columns.
std::string eightFactorModel() {
    std::string text;
    for (int f = 0; f < kFactors; ++f) {
        text.append("F").append(std::to_string(f + 1)).append(" =~ ");
        for (int i = 0; i < kPerFactor; ++i) {
            if (i > 0) text += " + ";
            text.append("v").append(std::to_string(f * kPerFactor + i + 1));
        }
        text += "\n";
    }
    return text;
}

// Factors correlated 0.3 through one common part; loadings 0.5 to 0.8, unit-variance items.
SemBenchData makeEightFactor(std::size_t rows) {
    // The fixed seed makes each run fit the same rows, so timings and iteration counts stay
    // comparable.
    zentra::SplitMix64 g(20261214);
    // Box-Muller transform, keeping only the cosine half, so each normal value takes two uniform
    // draws. Taking 1 - u for the first one turns a draw of 0 into 1, as log(0) would give an
    // infinite value.
    const auto normal = [&] {
        const double u1 = 1.0 - g.nextUnitDouble();
        const double u2 = g.nextUnitDouble();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    };
    SemBenchData data;
    for (int v = 0; v < kFactors * kPerFactor; ++v) data.names.push_back(std::string("v").append(std::to_string(v + 1)));
    data.columns.assign(data.names.size(), Column(rows));
    for (std::size_t r = 0; r < rows; ++r) {
        const double common = normal();
        for (int f = 0; f < kFactors; ++f) {
            // The squared weights 0.3 + 0.7 add to 1, so each factor has unit variance, and two
            // factors share only the common part, which gives their correlation of 0.3.
            const double factor = std::sqrt(0.3) * common + std::sqrt(0.7) * normal();
            for (int i = 0; i < kPerFactor; ++i) {
                // The residual weight fills each item's variance up to 1: for i = 4 the loading is
                // 0.8 and the residual weight sqrt(1 - 0.64) = 0.6.
                const double loading = 0.5 + 0.075 * i;
                const double value = loading * factor + std::sqrt(1.0 - loading * loading) * normal();
                // Rounded before storing, not just when written, so the fit here and a program
                // reading the file work on the same four-decimal values.
                data.columns[static_cast<size_t>(f * kPerFactor + i)][r] = std::round(value * 1e4) / 1e4;
            }
        }
    }
    if (const char* folder = std::getenv("ZENTRA_BENCH_FILES")) {
        std::ofstream out(std::filesystem::path(folder) / "sem_eight_factor.csv");
        for (size_t k = 0; k < data.names.size(); ++k) out << (k ? "," : "") << data.names[k];
        out << "\n";
        char buffer[32];
        for (std::size_t r = 0; r < rows; ++r) {
            for (size_t k = 0; k < data.columns.size(); ++k) {
                // to_chars without a precision writes the shortest text that reads back as the
                // same double, which fits well within 32 characters. The dereference relies on the
                // generator having filled every cell.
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

void runSemFit(benchmark::State& state, const std::string& model, const SemBenchData& data) {
    if (data.columns.empty() || data.columns[0].empty()) {
        state.SkipWithError("no data");
        return;
    }
    std::int64_t iterations = 0;
    for (auto _ : state) {
        auto result = zentra::StructuralEquationModel::fit(model, data.columns, data.names);
        // A failed or unconverged fit is reported as an error, since its time would not be that of
        // a full fit.
        if (!result || !result->converged) {
            state.SkipWithError("the fit did not converge");
            return;
        }
        iterations = result->iterations;
        benchmark::DoNotOptimize(result);
    }
    state.counters["bfgs_iterations"] = static_cast<double>(iterations);
}

void BM_SemHolzingerSwinefordCFA(benchmark::State& state) {
    // Static, so the file is read once even though the library may call this function several
    // times to settle the iteration count; reading stays outside the timed loop.
    static const SemBenchData data = readHolzinger();
    runSemFit(state, kHolzingerModel, data);
}
BENCHMARK(BM_SemHolzingerSwinefordCFA)->Unit(benchmark::kMillisecond);

void BM_SemEightFactorCFA(benchmark::State& state) {
    static const SemBenchData data = makeEightFactor(10'000);
    runSemFit(state, eightFactorModel(), data);
}
BENCHMARK(BM_SemEightFactorCFA)->Unit(benchmark::kMillisecond);

}  // namespace
