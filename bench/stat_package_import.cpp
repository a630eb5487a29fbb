// Import of large statistical-package files: a generated 200,000-case x 100-variable SPSS system
// file (bytecode-compressed) and a Stata release-118 file of the same shape, each read by its
// reader alone and through the whole import (reader, header repair, classifier, readiness report).
// Peak memory is the process's peak resident size, reported as a counter; run one benchmark at a
// time (--benchmark_filter) to read it per case.
//
// Beside R (tools/bench_beside_r.sh, 2026-12-14, load average 16-20 of 8 cores, one run), with the
// columns of plain numbers kept as digits instead of texts and numbers:
//   .sav  before 1.66 s, peak 478 MB; after 1.50 s, 252 MB; haven::read_sav 3.75 s, 412 MB
//   .dta  before 1.24 s, peak 596 MB; after 0.98 s, 362 MB; haven::read_dta 3.61 s, 413 MB
// The .dta import then gave the file's pages back as its rows were taken (2026-12-15, release,
// load 6-8, BM_ImportStata alone, two runs each; the process also holds the 88 MB generated file):
//   .dta  before 0.80 s, peak 267 MB; after 0.76 s, 223 MB
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/import/spss_reader.h"
#include "core/import/stata_reader.h"
#include "core/import/stat_package_importer.h"

namespace {

constexpr int kCases = 200'000;
constexpr int kNumeric = 80;  // 60 small codes, 20 doubles
constexpr int kStrings = 20;  // 12-byte strings

struct Out {
    std::vector<std::uint8_t> b;
    void i32(std::int32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    }
    void u(std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void f64(double d) { u(std::bit_cast<std::uint64_t>(d), 8); }
    void text(const std::string& s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) b.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : ' ');
    }
    void raw(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
};

std::uint64_t nextRandom(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::vector<std::uint8_t> makeSav() {
    Out o;
    o.raw("$FL2");
    o.text("@(#) benchmark", 60);
    o.i32(2);
    o.i32(0);
    o.i32(1);  // bytecode-compressed
    o.i32(0);
    o.i32(kCases);
    o.f64(100.0);
    o.text("14 Dec 26", 9);  // creation date and time, as other readers insist on
    o.text("05:31:00", 8);
    o.text("", 67);
    for (int v = 0; v < kNumeric + kStrings; ++v) {
        const bool isString = v >= kNumeric;
        o.i32(2);
        o.i32(isString ? 12 : 0);
        o.i32(0);
        o.i32(0);
        const std::int32_t format = isString ? (1 << 16) | (12 << 8) : (5 << 16) | (8 << 8) | (v < 60 ? 0 : 2);
        o.i32(format);
        o.i32(format);
        // Appended, not "V" + text: GCC 12 warns falsely (-Wrestrict) on that form at -O2.
        o.text(std::string("V").append(std::to_string(v)), 8);
        if (isString) {
            o.i32(2), o.i32(-1), o.i32(0), o.i32(0), o.i32(0), o.i32(0);
            o.text("", 8);
        }
    }
    o.i32(999);
    o.i32(0);
    std::uint64_t state = 42;
    std::vector<std::uint8_t> codes;
    std::vector<std::vector<std::uint8_t>> literals;
    auto flush = [&] {
        while (codes.size() < 8) codes.push_back(0);
        o.b.insert(o.b.end(), codes.begin(), codes.end());
        for (const auto& l : literals) o.b.insert(o.b.end(), l.begin(), l.end());
        codes.clear();
        literals.clear();
    };
    auto emit = [&](std::uint8_t code, std::vector<std::uint8_t> literal = {}) {
        codes.push_back(code);
        if (!literal.empty()) literals.push_back(std::move(literal));
        if (codes.size() == 8) flush();
    };
    for (int c = 0; c < kCases; ++c) {
        for (int v = 0; v < kNumeric; ++v) {
            const std::uint64_t r = nextRandom(state);
            if (r % 50 == 0) {
                emit(255);
            } else if (v < 60) {
                emit(static_cast<std::uint8_t>(101 + r % 5));
            } else {
                const double d = static_cast<double>(r % 1'000'000) / 100.0;
                emit(253, std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&d),
                                                    reinterpret_cast<const std::uint8_t*>(&d) + 8));
            }
        }
        for (int v = 0; v < kStrings; ++v) {
            const std::string s = "text" + std::to_string(nextRandom(state) % 1000) + "        ";
            emit(253, std::vector<std::uint8_t>(s.begin(), s.begin() + 8));
            emit(254);
        }
    }
    emit(252);
    if (!codes.empty()) flush();
    return o.b;
}

std::vector<std::uint8_t> makeDta() {
    Out o;
    const int k = kNumeric + kStrings;
    o.raw("<stata_dta><header><release>118</release><byteorder>LSF</byteorder><K>");
    o.u(static_cast<std::uint64_t>(k), 2);
    o.raw("</K><N>");
    o.u(kCases, 8);
    o.raw("</N><label>");
    o.u(0, 2);
    o.raw("</label><timestamp>");
    o.u(0, 1);
    o.raw("</timestamp></header><map>");
    const std::size_t mapAt = o.b.size();
    o.b.resize(o.b.size() + 14 * 8);
    o.raw("</map>");
    std::vector<std::uint64_t> offsets(14, 0);
    offsets[2] = o.b.size();
    o.raw("<variable_types>");
    for (int v = 0; v < k; ++v) o.u(v < 60 ? 65530 : v < kNumeric ? 65526 : 12, 2);
    o.raw("</variable_types>");
    offsets[3] = o.b.size();
    o.raw("<varnames>");
    for (int v = 0; v < k; ++v) {
        // Appended, not "V" + text: GCC 12 warns falsely (-Wrestrict) on that form at -O2.
        const std::string name = std::string("v").append(std::to_string(v));
        o.raw(name);
        o.b.resize(o.b.size() + 129 - name.size());
    }
    o.raw("</varnames>");
    // The sections a full reader insists on, empty: no sort order, the default display format,
    // no value or variable labels, no characteristics.
    offsets[4] = o.b.size();
    o.raw("<sortlist>");
    o.b.resize(o.b.size() + 2 * (static_cast<std::size_t>(k) + 1));
    o.raw("</sortlist>");
    offsets[5] = o.b.size();
    o.raw("<formats>");
    for (int v = 0; v < k; ++v) {
        const std::string format = v < kNumeric ? "%9.0g" : "%12s";
        o.raw(format);
        o.b.resize(o.b.size() + 57 - format.size());
    }
    o.raw("</formats>");
    offsets[6] = o.b.size();
    o.raw("<value_label_names>");
    o.b.resize(o.b.size() + 129 * static_cast<std::size_t>(k));
    o.raw("</value_label_names>");
    offsets[7] = o.b.size();
    o.raw("<variable_labels>");
    o.b.resize(o.b.size() + 321 * static_cast<std::size_t>(k));
    o.raw("</variable_labels>");
    offsets[8] = o.b.size();
    o.raw("<characteristics></characteristics>");
    offsets[9] = o.b.size();
    o.raw("<data>");
    std::uint64_t state = 7;
    for (int c = 0; c < kCases; ++c) {
        for (int v = 0; v < k; ++v) {
            const std::uint64_t r = nextRandom(state);
            if (v < 60) {
                o.u(r % 50 == 0 ? 101 : 1 + r % 5, 1);
            } else if (v < kNumeric) {
                o.f64(r % 50 == 0 ? 0x1p1023 : static_cast<double>(r % 1'000'000) / 100.0);
            } else {
                std::string s = "text" + std::to_string(r % 1000);
                s.resize(12, '\0');
                o.raw(s);
            }
        }
    }
    o.raw("</data>");
    offsets[10] = o.b.size();
    o.raw("<strls></strls>");
    offsets[11] = o.b.size();
    o.raw("<value_labels></value_labels>");
    offsets[12] = o.b.size();
    offsets[1] = mapAt - 5;  // "<map>"
    o.raw("</stata_dta>");
    offsets[13] = o.b.size();
    for (int i = 0; i < 14; ++i)
        for (int j = 0; j < 8; ++j)
            o.b[mapAt + static_cast<std::size_t>(i * 8 + j)] = static_cast<std::uint8_t>(offsets[static_cast<std::size_t>(i)] >> (8 * j));
    return o.b;
}

const std::vector<std::uint8_t>& savBytes() {
    static const auto bytes = makeSav();
    return bytes;
}
const std::vector<std::uint8_t>& dtaBytes() {
    static const auto bytes = makeDta();
    return bytes;
}

// Into ZENTRA_BENCH_FILES when set (kept there, for reading with other programs in the same
// run), else into the temporary folder (removed after).
std::filesystem::path writeTemp(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    const char* kept = std::getenv("ZENTRA_BENCH_FILES");
    const auto path = (kept ? std::filesystem::path(kept) : std::filesystem::temp_directory_path()) / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

void reportPeak(benchmark::State& state, std::size_t fileBytes) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["file_MB"] = static_cast<double>(fileBytes) / (1024.0 * 1024.0);
}

void BM_SPSSReader(benchmark::State& state) {
    const auto& bytes = savBytes();
    for (auto _ : state) {
        auto result = zentra::SPSSReader::read(bytes);
        benchmark::DoNotOptimize(result);
        if (!result || result->rowCount != kCases) state.SkipWithError("unexpected result");
    }
    reportPeak(state, bytes.size());
}
BENCHMARK(BM_SPSSReader)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StataReader(benchmark::State& state) {
    const auto& bytes = dtaBytes();
    for (auto _ : state) {
        auto result = zentra::StataReader::read(bytes);
        benchmark::DoNotOptimize(result);
        if (!result || result->rowCount != kCases) state.SkipWithError("unexpected result");
    }
    reportPeak(state, bytes.size());
}
BENCHMARK(BM_StataReader)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportSPSS(benchmark::State& state) {
    const auto path = writeTemp(savBytes(), "zentra_bench.sav");
    const zentra::StatPackageImporter importer{};
    for (auto _ : state) {
        auto dataset = importer.importSPSS(path);
        benchmark::DoNotOptimize(dataset);
    }
    reportPeak(state, savBytes().size());
    if (!std::getenv("ZENTRA_BENCH_FILES")) std::filesystem::remove(path);
}
BENCHMARK(BM_ImportSPSS)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportStata(benchmark::State& state) {
    const auto path = writeTemp(dtaBytes(), "zentra_bench.dta");
    const zentra::StatPackageImporter importer{};
    for (auto _ : state) {
        auto dataset = importer.importStata(path);
        benchmark::DoNotOptimize(dataset);
    }
    reportPeak(state, dtaBytes().size());
    if (!std::getenv("ZENTRA_BENCH_FILES")) std::filesystem::remove(path);
}
BENCHMARK(BM_ImportStata)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
