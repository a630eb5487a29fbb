#pragma once

// Imports an .xlsx workbook: unpacks it into a private temporary folder, reads the sheet list,
// relationships and shared strings, and takes the first worksheet (codebook sheets last) that
// has a header row and at least one data row. The folder is gone when the call returns.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/import/import_file.h"
#include "core/import/workbook_xml_parsers.h"
#include "core/model/imported_dataset.h"
#include "core/model/variable_classifier.h"

namespace zentra {

// Peak memory of a workbook import per byte of the unpacked parts it parses, the shared strings
// and one worksheet (tools/measure_import_memory.sh): the parsed rows, the rows brought to the
// header's width, the data set and its report, and the numbers of the columns of numbers. 7.1
// at most, for one-digit cells written without references; 4.1 with them. Per byte of the
// packed file that is 28 to 46 for ordinary sheets, so the file's own size is no guide.
inline constexpr std::uint64_t kXLSXMemoryPerPartByte = 8;
// An empty cell a row is filled with up to the header's width: its text object in the row, its
// place in the column and its share of the profiles.
inline constexpr std::uint64_t kXLSXMemoryPerFilledCell = 40;

struct XLSXImporter {
    VariableClassifier classifier{};
    // Where the work folder is made; empty means the system's temporary folder ($TMPDIR).
    std::filesystem::path temporaryDirectory{};

    // Throws XLSXImportError, or std::filesystem::filesystem_error when the work folder cannot
    // be made or a part cannot be read, or ImportFileError when the archive cannot be read (as
    // readImportFile says why) or changed while it was read, or when the archive, or the shared
    // strings with the worksheet about to be parsed, would need more memory than availableBytes
    // (kXLSXMemoryPerPartByte per unpacked byte).
    // Under an address-space limit the memory is the room left there (MemoryRoom), and a
    // refusal's need counts what the program takes besides the import.
    ImportedDataset importXLSX(const std::filesystem::path& file, std::uint64_t availableBytes = availableMemory()) const;

    // Sheets whose name does not contain "codebook" (any letter case) first, then the others,
    // each group in workbook order.
    static std::vector<WorkbookSheet> orderedWorksheetCandidates(const std::vector<WorkbookSheet>& sheets);

    // The rows of one sheet as a data set named "<sourceName> — <sheetName>". Throws noHeaderRow
    // or noDataRows when the sheet has no usable header or no data below it.
    // Gaps between cells are filled only up to the header's width; empty cells past it do not
    // count as extra values. Before any row is filled, the cells it will hold (rows times the
    // header's width) beyond the `cellsRead` already weighed in `neededBytes` take
    // kXLSXMemoryPerFilledCell each; past availableBytes ImportFileError::tooLarge (for a file of
    // `fileBytes`): a sheet of a few kilobytes whose header reaches column XFD would fill tens of
    // millions of empty cells.
    ImportedDataset dataset(const std::vector<WorksheetRow>& rows, const std::string& sourceName,
                            const std::string& sheetName, std::uint64_t availableBytes = UINT64_MAX,
                            std::uint64_t neededBytes = 0, std::uint64_t cellsRead = 0,
                            std::uint64_t fileBytes = 0) const;
    ImportedDataset dataset(std::vector<ImportSourceRow> rows, const std::string& sourceName,
                            const std::string& sheetName) const;

    // The file a relationship target names inside the unpacked package: absolute targets from
    // the package root, others from xl/, ".." resolved. nullopt when it would leave the folder.
    static std::optional<std::filesystem::path> worksheetPath(const std::filesystem::path& workFolder,
                                                              const std::string& target);
private:
    ImportedDataset importWithin(const std::filesystem::path& file, std::uint64_t availableBytes) const;
};

}  // namespace zentra
