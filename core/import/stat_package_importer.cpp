#include "core/import/stat_package_importer.h"

#include "core/model/usable_cores.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <new>
#include <span>

#include "core/import/import_file.h"
#include "core/import/import_test_hooks.h"
#include "core/import/ordo_field_reader.h"
#include "core/import/ordo_reader.h"
#include "core/import/package_json.h"
#include "core/import/spss_reader.h"
#include "core/import/stata_reader.h"
#include "core/import/zip_archive_reader.h"
#include "core/model/import_readiness_builder.h"

namespace zentra {
namespace {

// 1,000,000: thousands set off by commas, as the limits are read.
std::string groupedCount(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string packageLimitsText() {
    const PackageJson::Limits limits;
    return "at most " + groupedCount(limits.maxRows) + " cases, " + groupedCount(limits.maxColumns) + " variables, " +
           groupedCount(limits.maxCells) + " cells and " + byteCountText(limits.maxBytes) + " of text";
}

std::string describe(StatPackageImportError::Kind kind, const std::string& sentence, std::int64_t number) {
    using Kind = StatPackageImportError::Kind;
    switch (kind) {
        case Kind::ordoHasNoData: return sentence;
        case Kind::noDataRows: return "The file has " + std::to_string(number) + " variables but no data rows.";
        case Kind::unreadableSPSS:
            return "This .sav file could not be read. Re-export it from SPSS as a standard system file, then import it "
                   "again.";
        case Kind::unreadableStata:
            return "This .dta file could not be read. Veritrace Zentra reads Stata 13 and newer (releases 117, 118 and "
                   "119). Re-save it from a recent Stata, then import it again.";
        case Kind::damagedStata:
            return "This .dta file is damaged and could not be read. Save it again from Stata, then import it again.";
        case Kind::unreadableOrdo: return "This .ordo file could not be read as a Veritrace Tessel Studio survey package.";
        case Kind::unreadableOrdoField:
            return "This .ordofield file could not be read as a Veritrace Tessel Studio field-study package.";
        case Kind::unsupportedStataRelease:
            return "Stata release " + std::to_string(number) +
                   " is not supported. Veritrace reads .dta versions 117 (Stata 13), 118 (Stata 14-15), and 119 (Stata "
                   "15-18).";
        case Kind::zlibCompressedSPSS:
            return "This .sav file is zlib-compressed, which Veritrace Zentra does not read. In SPSS, save it again as "
                   "an uncompressed or a standard compressed .sav file (File > Save As, or SAVE OUTFILE with "
                   "/COMPRESSED), then import it again.";
        case Kind::ordoTooLarge:
            return "This .ordo file is too large to import: a survey package can hold " + packageLimitsText() + ".";
        case Kind::ordoFieldTooLarge:
            return "This .ordofield file is too large to import: a field-study package can hold " +
                   packageLimitsText() + ".";
    }
    return {};
}

// The map's entry for the source name, else for the repaired header; nothing for an empty map.
template <typename Map>
const typename Map::mapped_type* lookup(const Map& map, const std::string& source, const std::string& header) {
    if (map.empty()) return nullptr;
    if (const auto it = map.find(source); it != map.end()) return &it->second;
    if (const auto it = map.find(header); it != map.end()) return &it->second;
    return nullptr;
}

}  // namespace

StatPackageImportError::StatPackageImportError(Kind kind, std::string sentence, std::int64_t number)
    : kind_(kind), sentence_(std::move(sentence)), number_(number), message_(describe(kind_, sentence_, number_)) {}

StatPackageImportError StatPackageImportError::ordoHasNoData(std::string sentence) {
    return {Kind::ordoHasNoData, std::move(sentence), 0};
}
StatPackageImportError StatPackageImportError::noDataRows(std::int64_t columnCount) {
    return {Kind::noDataRows, {}, columnCount};
}
StatPackageImportError StatPackageImportError::unreadableSPSS() { return {Kind::unreadableSPSS, {}, 0}; }
StatPackageImportError StatPackageImportError::unreadableStata() { return {Kind::unreadableStata, {}, 0}; }
StatPackageImportError StatPackageImportError::damagedStata() { return {Kind::damagedStata, {}, 0}; }
StatPackageImportError StatPackageImportError::unreadableOrdo() { return {Kind::unreadableOrdo, {}, 0}; }
StatPackageImportError StatPackageImportError::unreadableOrdoField() { return {Kind::unreadableOrdoField, {}, 0}; }
StatPackageImportError StatPackageImportError::unsupportedStataRelease(std::int64_t release) {
    return {Kind::unsupportedStataRelease, {}, release};
}
StatPackageImportError StatPackageImportError::zlibCompressedSPSS() { return {Kind::zlibCompressedSPSS, {}, 0}; }
StatPackageImportError StatPackageImportError::ordoTooLarge() { return {Kind::ordoTooLarge, {}, 0}; }
StatPackageImportError StatPackageImportError::ordoFieldTooLarge() { return {Kind::ordoFieldTooLarge, {}, 0}; }

std::span<const std::uint8_t> asBytes(const std::string& content) {
    return {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()};
}

std::uint64_t spssCaseUnits(std::string_view head, std::uint64_t fileBytes) {
    // "$FL2", 60 bytes of product name, the layout code (2 or 3, which tells the byte order),
    // then the case size.
    if (head.size() < 72 || !head.starts_with("$FL")) return 0;
    const auto number = [&](std::size_t at, bool little) {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(head[at + (little ? i : 3 - i)]));
            value |= byte << (8 * i);
        }
        return static_cast<std::int32_t>(value);
    };
    const bool little = number(64, true) == 2 || number(64, true) == 3;
    const std::int32_t units = number(68, little);
    // Each unit has a record of 32 bytes in the dictionary: a case size the file cannot hold is
    // none to go by (-1 where the writer left it unset).
    if (units <= 0 || static_cast<std::uint64_t>(units) * 32 > fileBytes) return 0;
    return static_cast<std::uint64_t>(units);
}

std::uint64_t spssMemoryPerFileByte(std::string_view head) {
    // "$FL2" or "$FL3", 60 bytes of product name, layout code, case size, then compression.
    constexpr std::size_t compressionOffset = 72;
    if (head.size() < compressionOffset + 4 || !head.starts_with("$FL")) return kSPSSMemoryPerFileByte;
    const bool zero = head.substr(compressionOffset, 4) == std::string_view("\0\0\0\0", 4);
    return zero ? kUncompressedSPSSMemoryPerFileByte : kSPSSMemoryPerFileByte;
}

namespace {

// The file read after its guard, which weighs its size alone: its dictionary (and a .dta file's
// long strings) are weighed once it is read, and may need more. A refusal here states "at
// least" that, with `known` more that the head already tells.
template <typename Read>
ImportBuffer readBeforeWeighing(const MemoryRoom& room, Read&& read, std::uint64_t known = 0) {
    try {
        return read();
    } catch (const ImportFileError& error) {
        if (error.kind() != ImportFileError::Kind::tooLarge) throw;
        throw room.tooLarge(error.fileName(), error.sizeBytes(), error.neededBytes() + known, error.availableBytes(), true);
    }
}

// import(), where memory runs out part way under an address-space limit refused with what the
// file needs at least: the room it had, and its bytes at the importer's factor.
template <typename Import>
ImportedDataset refusedWhenRunOut(const std::filesystem::path& file, std::uint64_t availableBytes, std::uint64_t perFileByte,
                                  Import&& import) {
    try {
        return import();
    } catch (const std::bad_alloc&) {
        const std::uint64_t size = fileSize(file).value_or(0);
        const MemoryRoom room(size, availableBytes);
        if (!room.limited()) throw;
        throw room.ranOut(file.filename().string(), size, size > UINT64_MAX / perFileByte ? UINT64_MAX : size * perFileByte);
    }
}

}  // namespace

ImportedDataset StatPackageImporter::importSPSS(const std::filesystem::path& file, std::uint64_t availableBytes) const {
    // A file that changes while it is read is refused, whatever its reader made of it.
    if (!FileChangeWatch::active()) {
        return refusedWhenRunOut(file, availableBytes, kSPSSMemoryPerFileByte,
                                 [&] { return importUnchanged(file.filename().string(), [&] { return importSPSS(file, availableBytes); }); });
    }
    // Under an address-space limit the room must also hold the mapped file and what each thread
    // takes: let in where it fits on one thread, run on as many as leave room (MemoryRoom).
    const MemoryRoom room(fileSize(file).value_or(0), availableBytes);
    availableBytes = room.budget();
    // Mapped, or read into pages of its own, as the .dta reader's file: nothing is cleared first.
    const std::string head = readFileHead(file, 76);
    const std::uint64_t perFileByte = spssMemoryPerFileByte(head);
    ImportBuffer content = readBeforeWeighing(
        room, [&] { return readImportFileReleasable(file, availableBytes, perFileByte); },
        spssCaseUnits(head, fileSize(file).value_or(0)) * kSPSSDictionaryBytesPerUnit);
    // Counting the dictionary reads every variable's record: for 200,000 variables some 70 MB
    // of address space. The header's case size (8-byte units a case, a variable at least one)
    // weighs that before it is read.
    if (const std::uint64_t units = spssCaseUnits(head, content.size()); units > 0) {
        const std::uint64_t needed = content.size() * perFileByte + units * kSPSSDictionaryBytesPerUnit;
        if (needed > availableBytes) throw room.tooLarge(file.filename().string(), content.size(), needed, availableBytes);
    }
    const std::string_view text = content.bytes();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (SPSSReader::isZlibCompressed(bytes)) throw StatPackageImportError::zlibCompressedSPSS();
    // A small file can name many variables, or label sets that many variables take: weighed
    // from its dictionary before anything is built.
    const SPSSReader::DictionaryCounts counts = SPSSReader::dictionaryCounts(bytes);
    const std::uint64_t needed = spssMemoryNeed(text.size(), perFileByte, counts.variables, counts.valueLabels);
    if (needed > availableBytes) throw room.tooLarge(file.filename().string(), text.size(), needed, availableBytes);
    const CoreLimit cores(room.threadsFor(needed));
    // The dictionary is read again below, as the file now holds it: a file that changed since it
    // was weighed is refused as soon as that is seen, rather than read to its end.
    betweenImportPasses();
    const auto stopIfChanged = [&] {
        if (content.changed()) throw ImportFileError::changedWhileRead(file.filename().string());
    };
    auto result = SPSSReader::read(bytes, [&](std::size_t rows) {
        importWatchLooked(rows);
        stopIfChanged();
    });
    stopIfChanged();
    if (!result) throw StatPackageImportError::unreadableSPSS();
    content = ImportBuffer();  // the columns hold everything now; not both at the peak
    return build(file.filename().string(), result->variableNames, result->variableLabels, result->valueLabels,
                 result->userMissingSpecs, std::move(result->columns), result->rowCount, result->warnings);
}

std::uint64_t spssMemoryNeed(std::uint64_t fileBytes, std::uint64_t perFileByte, std::uint64_t variables,
                             std::uint64_t valueLabels) {
    return fileBytes * perFileByte + variables * kSPSSMemoryPerVariable + valueLabels * kMemoryPerValueLabel;
}

std::uint64_t stataMemoryNeed(std::uint64_t fileBytes, std::uint64_t strlBytes) {
    return fileBytes * kStataMemoryPerFileByte +
           static_cast<std::uint64_t>(std::ceil(static_cast<double>(strlBytes) * kStataMemoryPerStrlByte));
}

ImportedDataset StatPackageImporter::importStata(const std::filesystem::path& file, std::uint64_t availableBytes) const {
    if (!FileChangeWatch::active()) {
        return refusedWhenRunOut(file, availableBytes, kStataMemoryPerFileByte,
                                 [&] { return importUnchanged(file.filename().string(), [&] { return importStata(file, availableBytes); }); });
    }
    // Under an address-space limit, as the .sav importer (MemoryRoom).
    const MemoryRoom room(fileSize(file).value_or(0), availableBytes);
    availableBytes = room.budget();
    // Read through a buffer whose front is given back as the rows are taken: the file and all of
    // its columns are never held at once.
    ImportBuffer content = readBeforeWeighing(
        room, [&] { return readImportFileReleasable(file, availableBytes, kStataMemoryPerFileByte); });
    const std::string_view text = content.bytes();
    // Asked before the read, which gives back the pages it has passed.
    const bool knownHeader = StataReader::readsHeader(text);
    // Long strings are copied into every cell that names them: weighed before any is.
    const std::uint64_t strlBytes =
        StataReader::strlCellBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    const std::uint64_t needed = stataMemoryNeed(text.size(), strlBytes);
    if (strlBytes > 0 && needed > availableBytes) {
        throw room.tooLarge(file.filename().string(), text.size(), needed, availableBytes);
    }
    const CoreLimit cores(room.threadsFor(needed));
    // Read again below, as the file now holds it: a file that changed since it was weighed is
    // refused as soon as that is seen, rather than read to its end.
    betweenImportPasses();
    const auto stopIfChanged = [&] {
        if (content.changed()) throw ImportFileError::changedWhileRead(file.filename().string());
    };
    auto result = StataReader::read({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                                    [&](std::size_t offset, std::size_t rows) {
                                        importWatchLooked(rows);
                                        stopIfChanged();
                                        content.release(offset);
                                    });
    stopIfChanged();
    if (!result) {
        // A release this reader reads, named in a header that reads, is a file cut short or
        // damaged: saving it again from a newer Stata would not be the answer.
        if (knownHeader) throw StatPackageImportError::damagedStata();
        throw StatPackageImportError::unreadableStata();
    }
    content = ImportBuffer();  // the columns hold everything now
    // A release this reader does not read is the user's answer, not "0 variables".
    if (result->unsupportedRelease) throw StatPackageImportError::unsupportedStataRelease(*result->unsupportedRelease);
    return build(file.filename().string(), result->variableNames, result->variableLabels, result->valueLabels, {},
                 std::move(result->columns), result->rowCount);
}

ImportedDataset StatPackageImporter::importOrdo(const std::filesystem::path& file, std::uint64_t availableBytes) const {
    const std::string content = readImportFile(file, availableBytes, kOrdoMemoryPerFileByte);
    const auto package = OrdoReader::read(asBytes(content));
    if (!package) throw StatPackageImportError::unreadableOrdo();
    if (package->tooLarge) throw StatPackageImportError::ordoTooLarge();
    if (!package->hasEmbeddedData()) {
        throw StatPackageImportError::ordoHasNoData(
            !package->notes.empty() ? package->notes.front()
                                    : "This survey package has no embedded data. Import the matching data file to continue.");
    }
    return build(package->title.empty() ? file.filename().string() : package->title, package->headers, {}, package->rows,
                 package->warnings);
}

ImportedDataset StatPackageImporter::importOrdoField(const std::filesystem::path& file,
                                                     std::uint64_t availableBytes) const {
    const std::string content = readImportFile(file, availableBytes, kOrdoMemoryPerFileByte);
    // The manifest is packed: what it needs follows from the size it unpacks to.
    std::optional<std::int64_t> manifestSize;
    try {
        manifestSize = ZipArchiveReader::entrySize(asBytes(content), "manifest.json");
    } catch (const ZipArchiveReader::ZipError&) {
        // The reader refuses the archive.
    }
    if (manifestSize && static_cast<std::uint64_t>(*manifestSize) <= PackageJson::Limits{}.maxBytes) {
        const std::uint64_t needed = content.size() + static_cast<std::uint64_t>(*manifestSize) * kOrdoMemoryPerFileByte;
        if (needed > availableBytes)
            throw ImportFileError::tooLarge(file.filename().string(), content.size(), needed, availableBytes);
    }
    const auto package = OrdoFieldReader::read(asBytes(content));
    if (!package) throw StatPackageImportError::unreadableOrdoField();
    if (package->tooLarge) throw StatPackageImportError::ordoFieldTooLarge();
    if (!package->hasEmbeddedData()) {
        throw StatPackageImportError::ordoHasNoData(
            !package->notes.empty() ? package->notes.front() : "This field package has no quantitative data to import.");
    }
    ImportedDataset dataset = build(package->title.empty() ? file.filename().string() : package->title,
                                    package->headers, package->labels, package->rows);
    for (DataVariable& variable : dataset.variables) {
        if (variable.label && !variable.label->empty()) continue;
        if (const auto it = package->labels.find(variable.name); it != package->labels.end()) variable.label = it->second;
    }
    return dataset;
}

ImportedDataset StatPackageImporter::build(std::string name, const std::vector<std::string>& variableNames,
                                           const std::map<std::string, std::string>& variableLabels,
                                           const ValueLabelsByName& valueLabels,
                                           const std::map<std::string, std::string>& userMissingSpecs,
                                           std::vector<DatasetColumn> columns, std::size_t rowCount,
                                           const std::vector<std::string>& fileWarnings) const {
    if (rowCount == 0) throw StatPackageImportError::noDataRows(static_cast<std::int64_t>(variableNames.size()));
    ImportedDataset dataset;
    // The reader gives one column per variable it decoded; should that differ from the names,
    // the rows are as long as the columns and the report says so, as for any ragged file.
    for (DatasetColumn& column : columns) {
        if (column.size() < rowCount) column.appendBlanks(rowCount - column.size());
    }
    dataset.setColumns(std::move(columns));
    return assemble(std::move(dataset), std::move(name), variableNames, variableLabels, valueLabels, userMissingSpecs,
                    fileWarnings);
}

ImportedDataset StatPackageImporter::build(std::string name, const std::vector<std::string>& variableNames,
                                           const std::map<std::string, std::string>& variableLabels,
                                           const std::vector<std::vector<std::string>>& rows,
                                           const std::vector<std::string>& fileWarnings) const {
    if (rows.empty()) throw StatPackageImportError::noDataRows(static_cast<std::int64_t>(variableNames.size()));
    ImportedDataset dataset;
    dataset.setRows(rows);
    return assemble(std::move(dataset), std::move(name), variableNames, variableLabels, {}, {}, fileWarnings);
}

ImportedDataset StatPackageImporter::assemble(ImportedDataset dataset, std::string name,
                                              const std::vector<std::string>& variableNames,
                                              const std::map<std::string, std::string>& variableLabels,
                                              const ValueLabelsByName& valueLabels,
                                              const std::map<std::string, std::string>& userMissingSpecs,
                                              const std::vector<std::string>& fileWarnings) const {
    auto repaired = ImportReadinessBuilder::normalizedHeaders(variableNames);
    dataset.name = std::move(name);
    dataset.headers = repaired.headers;
    const std::vector<std::string>& headers = dataset.headers;

    const ImportReadinessBuilder::ProfiledColumns profiled = ImportReadinessBuilder::profileColumnsKeepingNumbers(dataset);
    std::vector<DataVariable> variables;
    variables.reserve(headers.size());
    for (std::size_t i = 0; i < headers.size(); ++i) {
        DataVariable variable = classifier.classify(headers[i], profiled.profiles[i]);
        const std::string& source = variableNames[i];
        if (!variable.label || variable.label->empty())
            if (const auto* label = lookup(variableLabels, source, headers[i]); label && !label->empty())
                variable.label = *label;
        if (const auto* labels = lookup(valueLabels, source, headers[i]); labels && !labels->empty())
            variable.valueLabels = *labels;
        if (const auto* spec = lookup(userMissingSpecs, source, headers[i]))
            variable.warnings.push_back("User-defined missing values (" + *spec + ") were imported as missing.");
        variables.push_back(std::move(variable));
    }

    std::vector<ImportReadinessIssue> issues;
    issues.reserve(fileWarnings.size() + repaired.issues.size());
    for (const std::string& warning : fileWarnings) issues.push_back(ImportReadinessBuilder::fileNoteIssue(warning));
    issues.insert(issues.end(), repaired.issues.begin(), repaired.issues.end());
    dataset.importMetadata = ImportReadinessBuilder::metadata(ImportSourceKind::unknown, std::nullopt, dataset, profiled,
                                                              ImportReadinessBuilder::rowReports(dataset), std::move(issues));
    dataset.variables = std::move(variables);
    return dataset;
}

}  // namespace zentra
