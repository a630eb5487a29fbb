#include "core/import/xlsx_importer.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <span>
#include <system_error>

#include "core/import/xlsx_import_error.h"
#include "core/import/xml_event_parser.h"
#include "core/import/zip_archive_reader.h"
#include "core/model/import_readiness_builder.h"
#include "core/model/text.h"

namespace zentra {

namespace fs = std::filesystem;

namespace {

// The import's private work folder (mode 0700 from mkdtemp), removed on every way out.
// remove_all deletes links themselves and never descends through them.
class WorkFolder {
public:
    explicit WorkFolder(const fs::path& parent) {
        std::string pattern = (parent / "Veritrace-XLSX-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            throw fs::filesystem_error("cannot create the temporary folder", parent,
                                       std::error_code(errno, std::generic_category()));
        }
        path_ = pattern;
    }
    ~WorkFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

bool isInside(const fs::path& candidate, const fs::path& root) {
    const std::string rootText = root.string();
    const std::string prefix = rootText.ends_with('/') ? rootText : rootText + "/";
    return candidate.string().starts_with(prefix);
}

bool isRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(path, ec));
}

// What the parts the import holds at once declare they unpack to, from the archive's
// directory (read from the file's end, nothing else of it): the shared strings and the largest
// worksheet. Nothing where the directory cannot be found or is not small; a declared size may
// lie, so this only tells a refusal made before unpacking how much more than the archive the
// import needs at least.
std::optional<std::uint64_t> declaredPartBytes(const fs::path& archive, std::uint64_t archiveBytes) {
    constexpr std::uint64_t kEndRecord = 22, kLongestComment = 0xFFFF, kLargestDirectory = std::uint64_t{4} << 20;
    std::ifstream in(archive, std::ios::binary);
    const std::uint64_t tailBytes = std::min(archiveBytes, kEndRecord + kLongestComment);
    if (!in || tailBytes < kEndRecord) return std::nullopt;
    std::string tail(tailBytes, '\0');
    in.seekg(static_cast<std::streamoff>(archiveBytes - tailBytes));
    if (!in.read(tail.data(), static_cast<std::streamsize>(tailBytes))) return std::nullopt;
    const auto number = [](std::string_view bytes, std::size_t at, int width) {
        std::uint64_t value = 0;
        for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return value;
    };
    const std::size_t end = tail.rfind(std::string("PK\x05\x06", 4));
    if (end == std::string::npos || end + kEndRecord > tail.size()) return std::nullopt;
    const std::uint64_t directoryBytes = number(tail, end + 12, 4), directoryAt = number(tail, end + 16, 4);
    if (directoryBytes > kLargestDirectory || directoryAt + directoryBytes > archiveBytes) return std::nullopt;
    std::string directory(directoryBytes, '\0');
    in.seekg(static_cast<std::streamoff>(directoryAt));
    if (!in.read(directory.data(), static_cast<std::streamsize>(directoryBytes))) return std::nullopt;
    std::uint64_t strings = 0, largestSheet = 0;
    for (std::size_t at = 0; at + 46 <= directory.size() && directory.compare(at, 4, "PK\x01\x02") == 0;) {
        const std::uint64_t unpacked = number(directory, at + 24, 4);
        const std::size_t nameBytes = number(directory, at + 28, 2);
        const std::size_t skipped = nameBytes + number(directory, at + 30, 2) + number(directory, at + 32, 2);
        if (at + 46 + nameBytes > directory.size()) break;
        const std::string_view name = std::string_view(directory).substr(at + 46, nameBytes);
        if (name == "xl/sharedStrings.xml") strings = unpacked;
        if (name.starts_with("xl/worksheets/") && name.ends_with(".xml")) largestSheet = std::max(largestSheet, unpacked);
        at += 46 + skipped;
    }
    return strings + largestSheet;
}

}  // namespace

std::vector<WorkbookSheet> XLSXImporter::orderedWorksheetCandidates(
    const std::vector<WorkbookSheet>& sheets) {
    std::vector<WorkbookSheet> ordinary;
    std::vector<WorkbookSheet> codebooks;
    for (const auto& sheet : sheets) {
        const bool codebook = Text::lowercased(sheet.name).find("codebook") != std::string::npos;
        (codebook ? codebooks : ordinary).push_back(sheet);
    }
    ordinary.insert(ordinary.end(), codebooks.begin(), codebooks.end());
    return ordinary;
}

std::optional<fs::path> XLSXImporter::worksheetPath(const fs::path& workFolder,
                                                    const std::string& target) {
    const fs::path root = workFolder.lexically_normal();
    const fs::path joined = target.starts_with('/') ? root / target.substr(1) : root / "xl" / target;
    const fs::path resolved = joined.lexically_normal();
    // A crafted target such as "../../../home/user/x.xml" must not make us read outside files.
    if (!isInside(resolved, root)) return std::nullopt;
    return resolved;
}

ImportedDataset XLSXImporter::dataset(std::vector<ImportSourceRow> rows, const std::string& sourceName,
                                      const std::string& sheetName) const {
    std::vector<WorksheetRow> sparse;
    sparse.reserve(rows.size());
    for (ImportSourceRow& row : rows) {
        WorksheetRow cells{row.sourceRowNumber, {}};
        for (std::size_t c = 0; c < row.values.size(); ++c)
            cells.cells.emplace_back(static_cast<std::int64_t>(c), std::move(row.values[c]));
        sparse.push_back(std::move(cells));
    }
    return dataset(sparse, sourceName, sheetName);
}

ImportedDataset XLSXImporter::dataset(const std::vector<WorksheetRow>& rows,
                                      const std::string& sourceName,
                                      const std::string& sheetName, std::uint64_t availableBytes,
                                      std::uint64_t neededBytes, std::uint64_t cellsRead,
                                      std::uint64_t fileBytes) const {
    if (rows.empty()) throw XLSXImportError::noHeaderRow();
    // The header row is the first with two or more values: one-value rows above it are titles
    // and notes. A sheet whose rows all hold one value is a single column, headed by its first.
    const auto firstRowWith = [&rows](std::int64_t moreThan) {
        std::size_t index = 0;
        while (index < rows.size() && rows[index].meaningfulValueCount() <= moreThan) ++index;
        return index;
    };
    std::size_t headerIndex = firstRowWith(1);
    if (headerIndex == rows.size()) headerIndex = firstRowWith(0);
    if (headerIndex == rows.size()) throw XLSXImportError::noHeaderRow();

    auto header = ImportReadinessBuilder::normalizedHeaders(rows[headerIndex].values());
    if (header.headers.empty()) throw XLSXImportError::noHeaderRow();
    const auto columnCount = static_cast<std::int64_t>(header.headers.size());
    if (availableBytes != UINT64_MAX) {
        std::uint64_t keptRows = 0;
        for (std::size_t r = headerIndex + 1; r < rows.size(); ++r) keptRows += rows[r].meaningfulValueCount() > 0;
        const std::uint64_t cells = keptRows * static_cast<std::uint64_t>(columnCount);
        const std::uint64_t needed = neededBytes + (cells > cellsRead ? cells - cellsRead : 0) * kXLSXMemoryPerFilledCell;
        if (needed > availableBytes) throw ImportFileError::tooLarge(sourceName, fileBytes, needed, availableBytes);
    }

    // Rows are filled out to the header's width only, never to their last cell's column: a row
    // with cells in A and XFD under three headers becomes three cells.
    ImportReadinessBuilder::NormalizedRows normalized;
    for (std::size_t r = headerIndex + 1; r < rows.size(); ++r) {
        const WorksheetRow& row = rows[r];
        if (row.meaningfulValueCount() == 0) continue;
        if (static_cast<std::int64_t>(normalized.rows.size() + 1) * columnCount > WorksheetParser::maxCellCount) {
            throw XLSXImportError::unzipFailed(ZipArchiveReader::ZipError::corruptArchive(
                "The worksheet would hold more than " + Text::formatInteger(WorksheetParser::maxCellCount) +
                " cells.").what());
        }
        // Past the header, only cells with text count toward the row's width: an empty cached
        // formula value there is no value that was left out.
        std::int64_t width = row.width();
        if (width > columnCount) {
            width = columnCount;
            for (const auto& [column, text] : row.cells)
                if (column >= columnCount && !text.empty()) width = column + 1;
        }
        std::vector<std::string> values = row.values(columnCount);
        values.resize(static_cast<std::size_t>(columnCount));
        normalized.rows.push_back(std::move(values));
        normalized.reports.emplace_back(row.sourceRowNumber, width, columnCount);
    }
    if (normalized.rows.empty()) throw XLSXImportError::noDataRows(columnCount);

    ImportedDataset result;
    result.name = sourceName + " \xE2\x80\x94 " + sheetName;
    result.headers = std::move(header.headers);
    result.setRows(normalized.rows);
    normalized.rows.clear();
    normalized.rows.shrink_to_fit();

    const ImportReadinessBuilder::ProfiledColumns profiled = ImportReadinessBuilder::profileColumnsKeepingNumbers(result);
    std::vector<DataVariable> variables;
    variables.reserve(result.headers.size());
    for (std::size_t column = 0; column < result.headers.size(); ++column) {
        variables.push_back(classifier.classify(result.headers[column], profiled.profiles[column]));
    }
    result.importMetadata = ImportReadinessBuilder::metadata(ImportSourceKind::xlsx, sheetName, result, profiled,
                                                             normalized.reports, std::move(header.issues));
    result.variables = std::move(variables);
    return result;
}

ImportedDataset XLSXImporter::importXLSX(const fs::path& file, std::uint64_t availableBytes) const {
    // A workbook that changes while it is read is refused, whatever was made of it.
    if (!FileChangeWatch::active()) {
        return importUnchanged(file.filename().string(), [&] { return importXLSX(file, availableBytes); });
    }
    const MemoryRoom room(fileSize(file).value_or(0), availableBytes);
    return room.guarded([&] { return importWithin(file, room.budget()); });
}

ImportedDataset XLSXImporter::importWithin(const fs::path& file, std::uint64_t availableBytes) const {
    const std::string sourceName = file.filename().string();
    // The archive is read whole before it is unpacked; its parts are parsed one at a time.
    const std::uint64_t archiveBytes = fileSize(file).value_or(0);
    // The archive, the shared strings and the worksheet they are parsed with are each checked
    // before they are held; what the worksheet's cells expand to is known only as they are
    // read. Those checks' figures are floors of the need, said "at least".
    const auto partsNeed = [](std::uint64_t partBytes) {
        return partBytes > UINT64_MAX / kXLSXMemoryPerPartByte ? UINT64_MAX : partBytes * kXLSXMemoryPerPartByte;
    };
    if (archiveBytes > availableBytes) {
        // Refused unread: the parts it declares tell how much more it needs at least.
        const std::uint64_t needed = std::max(archiveBytes, partsNeed(declaredPartBytes(file, archiveBytes).value_or(0)));
        throw ImportFileError::tooLarge(sourceName, archiveBytes, needed, availableBytes, true);
    }
    try {
        ZipArchiveReader::checkArchiveSize(archiveBytes);
    } catch (const ZipArchiveReader::ZipError& error) {
        throw XLSXImportError::unzipFailed(error.what());
    }
    const auto checkMemory = [&](std::uint64_t partBytes) {
        const std::uint64_t needed = partsNeed(partBytes);
        if (needed > availableBytes) throw ImportFileError::tooLarge(sourceName, archiveBytes, needed, availableBytes, true);
    };
    const auto partSize = [](const fs::path& part) -> std::uint64_t {
        std::error_code ec;
        const auto size = fs::file_size(part, ec);
        return ec ? 0 : static_cast<std::uint64_t>(size);
    };

    const WorkFolder work(temporaryDirectory.empty() ? fs::temp_directory_path()
                                                     : temporaryDirectory);
    const fs::path& root = work.path();

    try {
        // Read as every import file is, its size and times compared once it is read, and refused
        // when another program is writing it: the parts unpacked are then of one file. Held only
        // while it is unpacked.
        const std::string archive = readImportFile(file, availableBytes, 1);
        ZipArchiveReader::extract(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(archive.data()), archive.size()), root);
    } catch (const ZipArchiveReader::ZipError& error) {
        throw XLSXImportError::unzipFailed(error.what());
    }

    const fs::path workbookPart = root / "xl" / "workbook.xml";
    if (!isRegularFile(workbookPart)) throw XLSXImportError::missingWorkbook();
    WorkbookSheetParser workbook;
    if (auto failure = XmlEventParser::parseFile(workbookPart, workbook)) {
        throw XLSXImportError::xmlParseFailed(failure->empty() ? "Workbook XML parse failed."
                                                               : *failure);
    }
    if (workbook.parseError) throw *workbook.parseError;

    const auto relationships =
        WorkbookRelationshipsParser::parse(root / "xl" / "_rels" / "workbook.xml.rels");

    std::vector<std::string> sharedStrings;
    const fs::path stringsPart = root / "xl" / "sharedStrings.xml";
    const std::uint64_t stringsBytes = isRegularFile(stringsPart) ? partSize(stringsPart) : 0;
    checkMemory(stringsBytes);
    if (isRegularFile(stringsPart)) {
        SharedStringsParser strings;
        if (auto failure = XmlEventParser::parseFile(stringsPart, strings)) {
            throw XLSXImportError::xmlParseFailed(
                failure->empty() ? "Shared strings XML parse failed." : *failure);
        }
        sharedStrings = std::move(strings.strings);
    }

    // A sheet of one column (every row holds one value) is taken only when no sheet has a header
    // of several columns: notes and read-me sheets look just like it.
    std::optional<ImportedDataset> singleColumn;
    for (const WorkbookSheet& sheet : orderedWorksheetCandidates(workbook.sheets)) {
        const auto target = relationships.find(sheet.relationshipID);
        if (target == relationships.end()) continue;
        const auto part = worksheetPath(root, target->second);
        if (!part || !isRegularFile(*part)) continue;

        checkMemory(stringsBytes + partSize(*part));
        WorksheetParser worksheet(sharedStrings);
        // The cells are weighed as they are read, at what they expand to.
        const std::uint64_t held = archiveBytes + stringsBytes * kXLSXMemoryPerPartByte;
        worksheet.memoryBase = held;
        worksheet.memoryBudget = availableBytes;
        const auto failure = XmlEventParser::parseFile(*part, worksheet);
        if (worksheet.overBudget) {
            throw ImportFileError::tooLarge(sourceName, archiveBytes, worksheet.neededBytes(), availableBytes);
        }
        if (worksheet.stopReason) {
            // A sheet too wide or too large for memory is treated like any archive over its caps.
            throw XLSXImportError::unzipFailed(
                ZipArchiveReader::ZipError::corruptArchive(*worksheet.stopReason).what());
        }
        if (failure) {
            throw XLSXImportError::xmlParseFailed(failure->empty() ? "Worksheet XML parse failed."
                                                                   : *failure);
        }
        const bool oneColumn = std::none_of(worksheet.rows.begin(), worksheet.rows.end(),
                                            [](const WorksheetRow& row) { return row.meaningfulValueCount() > 1; });
        if (oneColumn && singleColumn) continue;
        try {
            if (!oneColumn) {
                return dataset(worksheet.rows, sourceName, sheet.name, availableBytes, worksheet.neededBytes(),
                               worksheet.cellsSeen(), archiveBytes);
            }
            singleColumn = dataset(worksheet.rows, sourceName, sheet.name, availableBytes, worksheet.neededBytes(),
                                   worksheet.cellsSeen(), archiveBytes);
        } catch (const XLSXImportError& error) {
            // No header or no data rows here: the next sheet may have them.
            if (error.kind() != XLSXImportError::Kind::noHeaderRow &&
                error.kind() != XLSXImportError::Kind::noDataRows) {
                throw;
            }
        }
    }
    if (singleColumn) return std::move(*singleColumn);
    throw XLSXImportError::noReadableWorksheet();
}

}  // namespace zentra
