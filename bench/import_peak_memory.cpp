// Peak memory of one import per byte of its file, which the importers' memory guards are set
// from. One file per process, named by ZENTRA_IMPORT_FILE; the import runs through the dispatcher
// as the window runs it, then every column's numbers are read, as the first analyses read them.
// Counters: the peak resident size above what the process held before the import, per byte of
// the file (with the numbers, and of the import alone) and, for packed files, per byte of what the importer unpacks and parses (a workbook's
// shared strings and worksheet; a Numbers document's object archives). Run by
// tools/measure_import_memory.sh over files written by tools/make_import_memory_files.py.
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
            const zentra::ImportedDataset dataset = importer.importData(path);
            importPeak = peakResidentBytes() - before;
            for (std::int64_t c = 0; c < dataset.columnCount(); ++c) benchmark::DoNotOptimize(dataset.numbers(c));
            benchmark::DoNotOptimize(dataset.rowCount());
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
    }
    const double peak = peakResidentBytes() - before;
    const double fileBytes = static_cast<double>(std::filesystem::file_size(path));
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_per_file_byte"] = peak / fileBytes;
    // The import's own peak, before any column's numbers are read: what the guards charge.
    state.counters["import_peak_per_file_byte"] = importPeak / fileBytes;
    if (unpacked > 0) state.counters["peak_per_unpacked_byte"] = peak / unpacked;
}

}  // namespace

BENCHMARK(ImportPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
