// Counting the categories of a grouping column, as the nonparametric and Compare Means setups do
// each time they are drawn: a 1,000,000-row column of six labels (survey-style texts, a
// missing-value marker, some blank and space-only cells), counted through the window state.
//
// - BM_NonparametricCategories: StudioState::npCategories on that column.
// - BM_CompareMeansCategories: StudioState::cmCategories with that column as its grouping.
//
// Both read the cells in place: one hash look-up per row, no text copied or converted but the
// first cell of each distinct text.
//
// Measured 2026-12-14, release build, on a shared 8-core machine under load (ms per count):
//   npCategories, cells read in place                                   21-23
//   cmCategories, the same                                              24-26
//   npCategories before, every cell copied to a std::string and a QString 62-85
#include <benchmark/benchmark.h>

#include "app/state/studio_state.h"
#include "core/model/dataset_column.h"
#include "core/model/imported_dataset.h"

#include <QCoreApplication>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace zentra;

constexpr std::size_t kRows = 1'000'000;

const ImportedDataset& dataset() {
    static const ImportedDataset data = [] {
        static constexpr std::array<const char*, 8> labels{"Strongly agree", "Agree", "Neutral", "Disagree",
                                                          "Strongly disagree", "NA", "", " "};
        ImportedDataset built;
        built.headers = {"response"};
        std::vector<DatasetColumn> columns(1);
        std::uint64_t state = 0x9E3779B97F4A7C15ULL;
        for (std::size_t r = 0; r < kRows; ++r) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            columns[0].append(labels[(state >> 33) % labels.size()]);
        }
        built.setColumns(std::move(columns));
        return built;
    }();
    return data;
}

StudioState& stateWithData() {
    static StudioState* state = [] {
        auto* made = new StudioState;
        made->dataset.set(dataset());
        made->cmGrouping.set(QStringLiteral("response"));
        return made;
    }();
    return *state;
}

void BM_NonparametricCategories(benchmark::State& state) {
    const StudioState& studio = stateWithData();
    for (auto _ : state) benchmark::DoNotOptimize(studio.npCategories(QStringLiteral("response")));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_NonparametricCategories)->Unit(benchmark::kMillisecond);

void BM_CompareMeansCategories(benchmark::State& state) {
    const StudioState& studio = stateWithData();
    for (auto _ : state) benchmark::DoNotOptimize(studio.cmCategories());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_CompareMeansCategories)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
