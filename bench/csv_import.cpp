// Imports a generated 100 MB delimited file (1,000,000 rows x 12 columns of numbers, text answers
// and missing markers) from disk to a classified data set, and reports throughput and the peak
// resident memory of the import. The file is written to a temporary folder when the benchmark
// starts and removed at the end; it is never part of the repository.
#include <benchmark/benchmark.h>

#include "core/import/csv_importer.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 1'000'000;

// Small deterministic generator, so every run imports the same bytes.
struct Lcg {
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    std::uint32_t next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::uint32_t>(state >> 33);
    }
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

std::uint64_t generateFile(const fs::path& path) {
    static const char* groups[] = {"Control", "Treatment A", "Treatment B", "Waitlist"};
    static const char* sites[] = {"North", "South", "East", "West", "Online"};
    static const char* markers[] = {"NA", "", "n/a", "-", "missing"};
    static const char* words[] = {"helpful", "slow", "clear", "friendly", "confusing", "quick", "noisy",
                                  "calm",    "good", "late",  "fair",     "excellent", "tired", "fine"};
    Lcg random;
    std::ofstream out(path, std::ios::binary);
    std::string line;
    out << "respondent_id,age,q1,q2,q3,q4,q5,total_score,group,site,comments,start_date\n";
    for (int r = 1; r <= kRows; ++r) {
        line.clear();
        line += std::to_string(100000 + r);
        line += ',';
        line += std::to_string(18 + random.below(60));
        for (int q = 0; q < 5; ++q) {
            line += ',';
            if (random.below(40) == 0) {
                line += markers[random.below(5)];
            } else {
                line += static_cast<char>('1' + random.below(5));
            }
        }
        line += ',';
        line += std::to_string(random.below(100)) + "." + std::to_string(10 + random.below(90));
        line += ',';
        line += groups[random.below(4)];
        line += ',';
        line += sites[random.below(5)];
        line += ',';
        if (random.below(10) == 0) {
            line += "NA";
        } else {
            // Quoted answers with commas and, now and then, a doubled quote.
            line += '"';
            const int count = 4 + static_cast<int>(random.below(6));
            for (int w = 0; w < count; ++w) {
                if (w > 0) line += ", ";
                line += words[random.below(14)];
            }
            if (random.below(20) == 0) line += " \"\"really\"\"";
            line += '"';
        }
        line += ',';
        line += "2024-";
        const unsigned month = 1 + random.below(12);
        const unsigned day = 1 + random.below(28);
        line += static_cast<char>('0' + month / 10);
        line += static_cast<char>('0' + month % 10);
        line += '-';
        line += static_cast<char>('0' + day / 10);
        line += static_cast<char>('0' + day % 10);
        line += '\n';
        out << line;
    }
    out.close();
    return fs::file_size(path);
}

// Peak resident set since the last reset (VmHWM), in bytes.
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

// Writing 5 to clear_refs resets the peak so the next reading covers only what follows.
void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_ImportGeneratedCSV(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("zentra-bench-csv-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "survey.csv";
    const std::uint64_t fileBytes = generateFile(file);

    const zentra::CSVImporter importer{zentra::CSVParser{}, zentra::VariableClassifier{}};
    std::uint64_t peak = 0;
    for (auto _ : state) {
        resetPeakResident();
        {
            zentra::ImportedDataset dataset = importer.importCSV(file);
            benchmark::DoNotOptimize(dataset.rows.data());
            if (dataset.rows.size() != static_cast<std::size_t>(kRows)) state.SkipWithError("wrong row count");
        }
        peak = std::max(peak, peakResidentBytes());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(fileBytes) * state.iterations());
    state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peak) / 1e6;
    state.counters["peak_per_file_size"] = static_cast<double>(peak) / static_cast<double>(fileBytes);
    fs::remove_all(folder);
}

}  // namespace

BENCHMARK(BM_ImportGeneratedCSV)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
