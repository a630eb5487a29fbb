// Reading a data set's columns as numbers, as every analysis does.
//
// - BM_ColumnNumbersFirstTime / BM_ColumnNumbersAgain: one column of 1,000,000 cells read as
//   numbers on the first request, and every request after it (which must parse nothing and
//   allocate nothing: it hands back the numbers kept from the first).
// - BM_ColumnNumbersAsOptionals: the same column as a list of optionals (numericValues, the
//   form every analysis read before the columns kept their numbers: the texts parsed again and
//   16 bytes allocated per cell on every call).
// - BM_SummariesOfFiftyColumnsReadingTexts / ...KeptNumbers: n, mean, SD, minimum and maximum of
//   each of the 50 columns of a 100,000-row data set, first by reading every cell's text again
//   (the old way), then from the columns' kept numbers.
// - BM_ImportAndSummariseTenMillionRows: only with ZENTRA_BENCH_HUGE=1. Writes a 10,000,000 x 50
//   numeric CSV to the temporary folder (about 3.9 GB; never kept), imports it, summarises
//   every column, and reports the time of each step and the peak resident memory.
#include <benchmark/benchmark.h>

#include "core/describe/descriptive_statistics.h"
#include "core/import/csv_importer.h"
#include "core/model/imported_dataset.h"
#include "core/model/missing_value.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    std::uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
};

// A cell as survey exports write them: mostly numbers with one or two decimals, some codes,
// now and then a missing marker.
std::string cellText(Random& random) {
    const std::uint32_t pick = random.next() % 100;
    if (pick < 3) return "NA";
    if (pick < 40) return std::to_string(1 + random.next() % 7);
    return std::to_string(random.next() % 1000) + "." + std::to_string(10 + random.next() % 90);
}

zentra::ImportedDataset generated(std::size_t rows, std::size_t columns) {
    Random random;
    zentra::ImportedDataset data;
    std::vector<zentra::DatasetColumn> stored(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        data.headers.push_back(std::string("v").append(std::to_string(c + 1)));
        for (std::size_t r = 0; r < rows; ++r) stored[c].append(cellText(random));
    }
    data.setColumns(std::move(stored));
    return data;
}

struct Summary {
    std::int64_t n = 0;
    double mean = 0;
    double sd = 0;
    double minimum = 0;
    double maximum = 0;
};

// n, mean, SD (two passes), minimum and maximum of the present values; nothing allocated.
Summary summarise(std::span<const double> values, std::span<const std::uint8_t> missing) {
    Summary s;
    double sum = 0;
    s.minimum = std::numeric_limits<double>::infinity();
    s.maximum = -s.minimum;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (missing[i]) continue;
        ++s.n;
        sum += values[i];
        s.minimum = std::min(s.minimum, values[i]);
        s.maximum = std::max(s.maximum, values[i]);
    }
    if (s.n == 0) return s;
    s.mean = sum / static_cast<double>(s.n);
    double squares = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!missing[i]) squares += (values[i] - s.mean) * (values[i] - s.mean);
    }
    s.sd = s.n > 1 ? std::sqrt(squares / static_cast<double>(s.n - 1)) : 0;
    return s;
}

const zentra::ImportedDataset& millionRows() {
    static const zentra::ImportedDataset data = generated(1'000'000, 1);
    return data;
}

const zentra::ImportedDataset& fiftyColumns() {
    static const zentra::ImportedDataset data = generated(100'000, 50);
    return data;
}

void BM_ColumnNumbersFirstTime(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        zentra::ImportedDataset copy = millionRows();
        copy.setCell(0, 0, copy.cell(0, 0));  // its own column, numbers not yet read
        state.ResumeTiming();
        benchmark::DoNotOptimize(copy.numbers(0)->numbers().data());
    }
}
BENCHMARK(BM_ColumnNumbersFirstTime)->Unit(benchmark::kMillisecond);

void BM_ColumnNumbersAgain(benchmark::State& state) {
    const auto& data = millionRows();
    const auto first = data.numbers(0);
    for (auto _ : state) {
        const auto again = data.numbers(0);
        if (again.get() != first.get()) state.SkipWithError("the numbers were read again");
        benchmark::DoNotOptimize(again->numbers().data());
    }
}
BENCHMARK(BM_ColumnNumbersAgain)->Unit(benchmark::kNanosecond);

void BM_ColumnNumbersAsOptionals(benchmark::State& state) {
    const auto& data = millionRows();
    // The texts parsed on every call, as before the columns kept their numbers.
    for (auto _ : state) {
        std::vector<std::optional<double>> numbers;
        numbers.reserve(static_cast<std::size_t>(data.rowCount()));
        for (std::int64_t r = 0; r < data.rowCount(); ++r) numbers.push_back(zentra::MissingValue::numberIn(data.cell(r, 0)));
        benchmark::DoNotOptimize(numbers.data());
    }
}
BENCHMARK(BM_ColumnNumbersAsOptionals)->Unit(benchmark::kMillisecond);

void BM_SummariesOfFiftyColumnsReadingTexts(benchmark::State& state) {
    const auto& data = fiftyColumns();
    for (auto _ : state) {
        for (std::int64_t c = 0; c < data.columnCount(); ++c) {
            // As every analysis read a column: optionals from the texts, then the present values.
            std::vector<std::optional<double>> cells;
            cells.reserve(static_cast<std::size_t>(data.rowCount()));
            for (std::int64_t r = 0; r < data.rowCount(); ++r) cells.push_back(zentra::MissingValue::numberIn(data.cell(r, c)));
            std::vector<double> values;
            for (const auto& cell : cells) {
                if (cell) values.push_back(*cell);
            }
            benchmark::DoNotOptimize(zentra::DescriptiveStatistics::mean(values));
            benchmark::DoNotOptimize(zentra::DescriptiveStatistics::standardDeviation(values, true));
            benchmark::DoNotOptimize(std::minmax_element(values.begin(), values.end()));
        }
    }
}
BENCHMARK(BM_SummariesOfFiftyColumnsReadingTexts)->Unit(benchmark::kMillisecond);

void BM_SummariesOfFiftyColumnsKeptNumbers(benchmark::State& state) {
    const auto& data = fiftyColumns();
    for (std::int64_t c = 0; c < data.columnCount(); ++c) data.numbers(c);  // read once, as the first analysis does
    for (auto _ : state) {
        for (std::int64_t c = 0; c < data.columnCount(); ++c) {
            const auto column = data.numbers(c);
            benchmark::DoNotOptimize(summarise(column->numbers(), column->missingMask()));
        }
    }
}
BENCHMARK(BM_SummariesOfFiftyColumnsKeptNumbers)->Unit(benchmark::kMillisecond);

std::uint64_t peakResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            std::uint64_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

void BM_ImportAndSummariseTenMillionRows(benchmark::State& state) {
    const char* huge = std::getenv("ZENTRA_BENCH_HUGE");
    if (!huge || std::string(huge) != "1") {
        state.SkipWithError("set ZENTRA_BENCH_HUGE=1 to write and import the 10,000,000 x 50 file");
        for (auto _ : state) {
        }
        return;
    }
    constexpr std::size_t kRows = 10'000'000;
    constexpr std::size_t kColumns = 50;
    const fs::path folder = fs::temp_directory_path() / ("zentra-bench-huge-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "national_survey.csv";
    {
        Random random;
        std::ofstream out(file, std::ios::binary);
        std::string line;
        for (std::size_t c = 0; c < kColumns; ++c) line += (c ? ",v" : "v") + std::to_string(c + 1);
        out << line << '\n';
        for (std::size_t r = 0; r < kRows; ++r) {
            line.clear();
            for (std::size_t c = 0; c < kColumns; ++c) {
                if (c) line += ',';
                line += cellText(random);
            }
            line += '\n';
            out << line;
        }
    }
    const double fileBytes = static_cast<double>(fs::file_size(file));
    const zentra::CSVImporter importer;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        zentra::ImportedDataset data;
        std::thread([&] { data = importer.importCSV(file); }).join();
        const auto imported = std::chrono::steady_clock::now();
        fs::remove_all(folder);
        double checksum = 0;
        for (std::int64_t c = 0; c < data.columnCount(); ++c) {
            const auto column = data.numbers(c);
            checksum += summarise(column->numbers(), column->missingMask()).mean;
        }
        const auto summarised = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(checksum);
        state.counters["rows"] = static_cast<double>(data.rowCount());
        state.counters["file_GB"] = fileBytes / 1e9;
        state.counters["import_s"] = std::chrono::duration<double>(imported - start).count();
        state.counters["summarise_all_s"] = std::chrono::duration<double>(summarised - imported).count();
        state.counters["peak_GB"] = static_cast<double>(peakResidentBytes()) / 1e9;
    }
    fs::remove_all(folder);
}
BENCHMARK(BM_ImportAndSummariseTenMillionRows)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
