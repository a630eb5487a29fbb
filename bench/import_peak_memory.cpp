// Peak memory of one import per byte of its file, which the importers' memory guards are set
// from. One file per process, named by ZENTRA_IMPORT_FILE; the import runs through the dispatcher
// as the window runs it, then every column's numbers are read, as the first analyses read them.
// Counters: the peak resident size above what the process held before the import (and, for
// delimited text, the need its guard states), per byte of the file (with the numbers, and of the
// import alone) and, for packed files, per byte of what the importer unpacks and parses (a workbook's
// shared strings and worksheet; a Numbers document's object archives). Run by
// tools/measure_import_memory.sh over files written by tools/make_import_memory_files.py.
//
// The hostile files of tools/make_hostile_import_files.py, measured by
// tools/measure_hostile_imports.sh on 2026-12-15 (release, taskset -c 4-7, load average 22-28 of 8
// cores, so the times are rough), the build before and after the mends; MB above the start,
// seconds per import, and the guard's stated need for delimited text:
//   short_rows_800k.csv (200,000 rows of 2 fields under 8 headers)   90.8 MB 1.21 s -> 26.0 MB 0.41 s (guard 28.8)
//   short_rows_4m.csv (1,000,000 such rows)                         444.8 MB 3.39 s -> 124.6 MB 1.20 s (guard 144.0);
//                                  fread 0.61-1.5 s inside R, its process 114-139 MB (66 MB of it
//                                  R with data.table loaded); ours 1.2-6.1 s and 124-125 MB in the
//                                  same runs, the base 3.4-31 s and 444 MB (load 22-35)
//   header_only.csv (one line of 100 MB; refused either way)        604 MB 5.3 s -> 112 MB 0.7 s (the mapped file)
//   blank_lines_wide.csv (2,000 headers, 9,000,000 blank lines)      19.9 MB 2.06 s -> 15.6 MB 0.36 s (guard 9.0)
//   quoted_block.csv (a 20 MB quoted field across the parts)         216 MB 4.06 s -> 197 MB 2.52 s (guard 350)
//   strl.dta, shared_strings.xlsx: unchanged with memory to spare (204 and 305 MB), each weighed first;
//   xfd.xlsx under ulimit -v 800000: ran out of memory after 10.6 s at 751 MB -> refused at once,
//                                    "needs about 997 MB ... 753 MB available" (20 MB, 0.5 s)
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/import/csv_importer.h"
#include "core/import/import_file.h"
#include "core/import/numbers_importer.h"
#include "core/import/spreadsheet_importer.h"
#include "core/import/zip_archive_reader.h"
#include "core/numbers_script/numbers_script_converter.h"

namespace {

double peakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

std::vector<std::uint8_t> wholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the importer parses after unpacking, for packed kinds; 0 for the others.
double unpackedBytes(const std::filesystem::path& path) {
    const std::string extension = zentra::lowercasedExtension(path);
    if (extension == "xlsx") {
        const auto bytes = wholeFile(path);
        double total = 0;
        for (const char* part : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"})
            total += static_cast<double>(zentra::ZipArchiveReader::entrySize(bytes, part).value_or(0));
        return total;
    }
    if (extension == "numbers") {
        const auto bytes = wholeFile(path);
        return static_cast<double>(
            zentra::NumbersImporter::checkedPackage(bytes, path.filename().string(), std::uint64_t{1} << 40).size());
    }
    return 0;
}

void ImportPeakMemory(benchmark::State& state) {
    const char* named = std::getenv("ZENTRA_IMPORT_FILE");
    if (!named) {
        state.SkipWithError("set ZENTRA_IMPORT_FILE to the file to import");
        return;
    }
    const std::filesystem::path path(named);
    static int argc = 1;
    static char name[] = "bench_import_peak_memory";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);  // the Numbers script's engine needs one

    const double unpacked = unpackedBytes(path);
    const double before = peakResidentBytes();
    double importPeak = 0;
    for (auto _ : state) {
        zentra::SpreadsheetImporter importer;
        importer.numbersImporter.converter = zentra::NumbersScriptConverter::shared();
        try {
            // ZENTRA_IMPORT_BUDGET (bytes) imports delimited text under that budget instead of the
            // memory available, to find the smallest budget the import's running charge passes.
            const char* budget = std::getenv("ZENTRA_IMPORT_BUDGET");
            const zentra::ImportedDataset dataset =
                budget ? importer.csvImporter.importCSV(path, std::strtoull(budget, nullptr, 10)) : importer.importData(path);
            importPeak = peakResidentBytes() - before;
            // ZENTRA_IMPORT_ONLY leaves the numbers unread (a file of very many cells).
            if (!std::getenv("ZENTRA_IMPORT_ONLY")) {
                for (std::int64_t c = 0; c < dataset.columnCount(); ++c) benchmark::DoNotOptimize(dataset.numbers(c));
            }
            benchmark::DoNotOptimize(dataset.rowCount());
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    const double peak = peakResidentBytes() - before;
    const double fileBytes = static_cast<double>(std::filesystem::file_size(path));
    // What the delimited-text guard states the import needs, for the peak to be held against.
    if (const std::string extension = zentra::lowercasedExtension(path);
        extension == "csv" || extension == "txt" || extension == "tsv") {
        state.counters["guard_MB"] =
            fileBytes * static_cast<double>(zentra::csvMemoryPerFileByte(zentra::readFileHead(path, std::size_t{1} << 20))) / 1e6;
    }
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_per_file_byte"] = peak / fileBytes;
    // The import's own peak, before any column's numbers are read: what the guards charge.
    state.counters["import_peak_per_file_byte"] = importPeak / fileBytes;
    if (unpacked > 0) state.counters["peak_per_unpacked_byte"] = peak / unpacked;
}

}  // namespace

BENCHMARK(ImportPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
