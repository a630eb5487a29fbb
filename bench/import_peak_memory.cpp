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
//
// The files of tools/make_dictionary_heavy_import_files.py on 2026-12-15 (release, taskset -c 6,7
// for both programs, load average about 30 of 8 cores); MB above the start of the import, then
// the import's peak over what the guard charged (guard_MB). The figures before the arrows are
// those of the build before the mends on files of the same shapes and sizes, as reported:
//   labels_1000x1000.sav (60 KB, one set of 1,000 labels named by 1,000 variables)
//       234 MB, 1,930x the guard -> 3.8 MB, 1.71x (1.8 MB of it the start-up any import takes)
//   labels_10000x1000.sav (204 KB, 10,000 labels)  2.25 GB -> 5.1 MB, 1.13x; whole process 18.8 MB,
//       haven's (read_sav) 253 MB; saved as a project and opened again 3.9 MB (process 17.5 MB)
//   labels_1000x1000.dta, labels_10000x1000.dta (662 and 788 KB)  234 MB and 2.25 GB -> 3.8 and
//       4.7 MB, 0.53x and 0.54x; whole process 18.8 MB, haven's (read_dta) 253 MB
//   wide_200000.sav (8 MB uncompressed, 200,000 numeric variables, one case)  373 MB, 22x ->
//       361 MB, 0.91x (the guard now charges the variables); whole process 366 MB, haven's 638 MB
//   strL columns, taking their copies at once: one 8 KB string in 25,000 cells 205 MB, 0.90x;
//       one of 40 bytes in 1,000,000 cells 136 MB, 1.02x; 100,000 strings of 200 bytes 83 MB,
//       0.30x; two columns (2,000 and 300 bytes, 20,000 cells) 52 MB, 0.93x (grown cell by cell
//       the columns stood 1.47-1.57x the guard)
//   survey_1000001.ordo (5 MB, one past the 1,000,000 cases)  161 MB and 5.3 s before the refusal
//       -> refused from the pass before parsing, 0.11 s of CPU, process 20.3 MB
// Opening a saved project: ZENTRA_IMPORT_FILE names a .vtq (decoded and classified as the window
// opens one); ZENTRA_SAVE_PROJECT saves the imported data set as one.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QCoreApplication>

#include <algorithm>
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
#include "core/import/spss_reader.h"
#include "core/import/stat_package_importer.h"
#include "core/import/stata_reader.h"
#include "core/import/zip_archive_reader.h"
#include "core/model/import_readiness_builder.h"
#include "core/model/project_archive.h"
#include "core/model/variable_classifier.h"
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

// What the statistical-package guards charge for the file; 0 for other kinds.
double statPackageGuardBytes(const std::filesystem::path& path) {
    const std::string extension = zentra::lowercasedExtension(path);
    const auto bytes = extension == "sav" || extension == "dta" ? wholeFile(path) : std::vector<std::uint8_t>();
    if (extension == "sav") {
        const std::string head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(76, bytes.size())));
        const auto counts = zentra::SPSSReader::dictionaryCounts(bytes);
        return static_cast<double>(zentra::spssMemoryNeed(bytes.size(), zentra::spssMemoryPerFileByte(head),
                                                          counts.variables, counts.valueLabels));
    }
    if (extension == "dta")
        return static_cast<double>(zentra::stataMemoryNeed(bytes.size(), zentra::StataReader::strlCellBytes(bytes)));
    return 0;
}

// Opening a saved project as the window does: the archive decoded, its rows laid out and every
// column classified, the saved states laid over the variables.
zentra::ImportedDataset openProject(const std::filesystem::path& path) {
    const auto bytes = wholeFile(path);
    zentra::ProjectArchive archive =
        zentra::ProjectArchive::decode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    zentra::ImportedDataset loaded;
    loaded.name = archive.datasetName;
    loaded.headers = archive.headers;
    loaded.setRows(archive.rows);
    archive.rows.clear();
    for (std::size_t i = 0; i < archive.headers.size(); ++i) {
        zentra::DataVariable variable = zentra::VariableClassifier::classify(
            archive.headers[i], zentra::ImportReadinessBuilder::columnProfile(loaded, static_cast<std::int64_t>(i)));
        if (i < archive.variableStates.size() && archive.variableStates[i].label) variable.label = archive.variableStates[i].label;
        loaded.variables.push_back(std::move(variable));
    }
    return loaded;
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
                zentra::lowercasedExtension(path) == "vtq"
                    ? openProject(path)
                    : budget ? importer.csvImporter.importCSV(path, std::strtoull(budget, nullptr, 10))
                             : importer.importData(path);
            importPeak = peakResidentBytes() - before;
            // ZENTRA_SAVE_PROJECT names where to save the imported data set as a project, to be
            // opened and measured in a process of its own.
            if (const char* save = std::getenv("ZENTRA_SAVE_PROJECT")) {
                const auto archive = zentra::ProjectArchive::fromDataset(dataset, {}, {}, {}, {}, {}, {});
                std::ofstream(save, std::ios::binary) << zentra::ProjectArchive::encode(archive);
            }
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
    if (const double guard = statPackageGuardBytes(path); guard > 0) {
        state.counters["guard_MB"] = guard / 1e6;
        state.counters["import_peak_per_guard"] = importPeak / guard;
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
