// Imports a generated 50,000-row x 40-column workbook (shared-string headers and group labels,
// Likert codes, decimals, a few blank cells) and reports the time per import and the process's
// peak resident memory. The workbook is generated once in a child process so that the parent's
// peak reflects the import alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/import/xlsx_importer.h"
#include "tests/core/import/zip_test_support.h"

namespace {

// Data rows only. The header takes sheet row 1, so the last data row is number 50,001, and the
// import must report this count without the header.
constexpr int kRows = 50000;
constexpr int kColumns = 40;

// Spreadsheet letters have no zero digit, hence the n − 1 in each step: index 25 gives "Z", index
// 26 gives "AA", and the last column here, index 39, gives "AN".
std::string columnName(int index) {
    std::string name;
    for (int n = index + 1; n > 0; n = (n - 1) / 26) name.insert(name.begin(), char('A' + (n - 1) % 26));
    return name;
}

void writeWorkbook(const std::filesystem::path& path) {
    std::string strings = "<sst>";
    // Position in this list is the index that cells refer to: 0 to 39 are the headers, 40 is
    // "control" and 41 is "treatment". Adding a string before the labels would shift them.
    for (int c = 0; c < kColumns; ++c) strings += "<si><t>item_" + std::to_string(c + 1) + "</t></si>";
    strings += "<si><t>control</t></si><si><t>treatment</t></si></sst>";

    std::string sheet = "<worksheet><sheetData>";
    sheet += "<row r=\"1\">";
    for (int c = 0; c < kColumns; ++c) {
        sheet += "<c r=\"" + columnName(c) + "1\" t=\"s\"><v>" + std::to_string(c) + "</v></c>";
    }
    sheet += "</row>";
    unsigned state = 12345;
    // Unsigned arithmetic wraps by definition, so the sequence is the same on every run.
    const auto next = [&state] { return state = state * 1103515245u + 12345u; };
    for (int r = 2; r <= kRows + 1; ++r) {
        const std::string rowNumber = std::to_string(r);
        sheet += "<row r=\"" + rowNumber + "\">";
        for (int c = 0; c < kColumns; ++c) {
            // The low bits of a generator with a power-of-two modulus repeat after short periods,
            // so they are shifted away before the remainders are taken.
            const unsigned draw = next() >> 8;
            // A blank is a cell left out of the row altogether, so the importer has to place the
            // next ones by their reference.
            if (draw % 50 == 0) continue;  // about 2% blank cells
            const std::string ref = columnName(c) + rowNumber;
            if (c == 1) {
                // With t="s" the value is an index into the shared strings, here 40 or 41.
                sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(kColumns + draw % 2) + "</v></c>";
            } else if (c % 3 == 0) {
                // A draw of 1234 gives 234 and 70, written as "234.70"; the second part is not
                // padded.
                sheet += "<c r=\"" + ref + "\"><v>" + std::to_string(draw % 1000) + "." +
                         std::to_string(draw % 97) + "</v></c>";
            } else {
                sheet += "<c r=\"" + ref + "\"><v>" + std::to_string(1 + draw % 5) + "</v></c>";
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";

    using zentra::testsupport::zipEntry;
    // The sheet is found through its relationship: rId1 in the workbook part must match the Id in
    // the rels part, whose target names the sheet's entry.
    zentra::testsupport::writeBytes(
        path, zentra::testsupport::buildZip(
                  {zipEntry("xl/workbook.xml",
                            R"(<workbook xmlns:r="urn:r"><sheets><sheet name="Data" r:id="rId1"/></sheets></workbook>)"),
                   zipEntry("xl/_rels/workbook.xml.rels",
                            R"(<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>)"),
                   zipEntry("xl/sharedStrings.xml", strings),
                   zipEntry("xl/worksheets/sheet1.xml", sheet)}));
}

const std::filesystem::path& workbookPath() {
    // Runs once, on first use. The child holds the large XML strings, so they never enter the
    // parent's peak; _exit ends it without running the exit handlers and buffers copied from the
    // parent, and waitpid holds the parent until the child has finished writing.
    static const std::filesystem::path path = [] {
        auto p = std::filesystem::temp_directory_path() / "zentra-bench-50000x40.xlsx";
        const pid_t child = fork();
        if (child == 0) {
            writeWorkbook(p);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return p;
    }();
    return path;
}

void BM_ImportWorkbook50000x40(benchmark::State& state) {
    const auto& path = workbookPath();
    const zentra::XLSXImporter importer;
    for (auto _ : state) {
        auto data = importer.importXLSX(path);
        benchmark::DoNotOptimize(data.storedColumn(0));
        if (data.rowCount() != kRows) state.SkipWithError("wrong row count");
    }
    // RUSAGE_SELF leaves out the child that built the workbook. Linux gives ru_maxrss in KiB, as
    // the highest value over the whole life of the process, not per import.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["file_MiB"] =
        static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ImportWorkbook50000x40)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
