// The decoder's speed on text that is not UTF-8, and the import of a table of numbers whose
// header holds one ISO-8859-1 byte beside the same file in UTF-8. The files (about 100 MB) are
// written to a temporary folder when the benchmark starts and removed at its end.
//   BM_DecodeSingleByte       the single-byte decoder on 100 MB of Windows-1252 text
//   BM_ImportNumbers/0 and /1 the import of the UTF-8 file and of the one with the Latin-1 byte
// Run on one core and on four with taskset; bytes per second in Google Benchmark's MB (2^20).
//
// Measured 2026-12-16 (release; taskset -c 4-7 and -c 4 while other builds ran, load average 7-9
// of 8 cores; the build before = the ICU converter on one thread over a copy of the file, this
// one = a table of each byte's UTF-8 made from ICU, in parts side by side, from the mapped file;
// two rounds each, taking turns; wall ms):
//                                  before                after
//   decoder, 4 cores               444-486 MB/s          713-910 MB/s
//   decoder, 1 core                358-406 MB/s          540-653 MB/s
//   import, 4 cores: UTF-8         397-559 ms            421-424 ms
//                    one Latin-1   864-1,098 ms          665-724 ms
//   import, 1 core:  UTF-8         575-796 ms            804-812 ms
//                    one Latin-1   1,137-1,269 ms        805-1,356 ms
// On this machine ICU's converter ran far faster on text this close to ASCII than the 78-96
// MB/s seen on accented text; what is left of the Latin-1 file's extra time is the decoded copy
// of the file (its pages cleared and touched once) and the pass that looks for UTF-8 in it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/import/csv_importer.h"
#include "core/import/text_decoding.h"

namespace {

namespace fs = std::filesystem;

// 12 columns of numbers with two decimals, ~100 MB; the header's first name "café" in Latin-1
// or UTF-8.
const std::string& numbersText(bool latin1) {
    static const std::string body = [] {
        std::string text;
        text.reserve(std::size_t{105} << 20);
        char cell[32];
        for (std::uint64_t r = 0; text.size() < std::size_t{100} << 20; ++r) {
            for (int c = 0; c < 12; ++c) {
                const std::uint64_t v = (r * 2654435761u + static_cast<std::uint64_t>(c) * 40503u) % 100000;
                const int n = std::snprintf(cell, sizeof cell, "%llu.%02llu", static_cast<unsigned long long>(v / 100),
                                            static_cast<unsigned long long>(v % 100));
                text.append(cell, static_cast<std::size_t>(n));
                text += c + 1 < 12 ? ',' : '\n';
            }
        }
        return text;
    }();
    static const std::string utf8 = "caf\xC3\xA9,b,c,d,e,f,g,h,i,j,k,l\n" + body;
    static const std::string latin = "caf\xE9,b,c,d,e,f,g,h,i,j,k,l\n" + body;
    return latin1 ? latin : utf8;
}

const fs::path& scratchFolder() {
    static const fs::path folder = fs::temp_directory_path() / "zentra-bench-decoding";
    // Removed when the program ends.
    static const struct Removal {
        ~Removal() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } removal;
    return folder;
}

fs::path writtenFile(bool latin1) {
    const fs::path& folder = scratchFolder();
    fs::create_directories(folder);
    const fs::path file = folder / (latin1 ? "numbers_latin1.csv" : "numbers_utf8.csv");
    if (!fs::exists(file) || fs::file_size(file) != numbersText(latin1).size()) {
        std::ofstream(file, std::ios::binary) << numbersText(latin1);
    }
    return file;
}

void BM_DecodeSingleByte(benchmark::State& state) {
    const std::string& text = numbersText(true);
    for (auto _ : state) {
        auto decoded = zentra::TextDecoding::decodeWindows1252(text);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeSingleByte)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ImportNumbers(benchmark::State& state) {
    const bool latin1 = state.range(0) == 1;
    const fs::path file = writtenFile(latin1);
    const zentra::CSVImporter importer{zentra::CSVParser{}, zentra::VariableClassifier{}};
    for (auto _ : state) {
        auto dataset = importer.importCSV(file);
        benchmark::DoNotOptimize(dataset);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
    state.SetLabel(latin1 ? "one ISO-8859-1 byte in the header" : "UTF-8");
}
BENCHMARK(BM_ImportNumbers)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
