#pragma once
// Turns what a statistical-package reader read (SPSS, Stata, survey and field packages) into a data set: reads the file,
// asks the reader, and assembles headers, classified variables with their labels, value labels
// and user-missing warnings, and the import readiness report.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/import/import_file.h"
#include "core/model/imported_dataset.h"
#include "core/model/variable_classifier.h"

namespace zentra {

class StatPackageImportError : public std::exception {
public:
    enum class Kind {
        ordoHasNoData,
        noDataRows,
        unreadableSPSS,
        unreadableStata,
        damagedStata,
        unreadableOrdo,
        unreadableOrdoField,
        unsupportedStataRelease,
        zlibCompressedSPSS,
        ordoTooLarge,
        ordoFieldTooLarge,
    };

    static StatPackageImportError ordoHasNoData(std::string sentence);
    static StatPackageImportError noDataRows(std::int64_t columnCount);
    static StatPackageImportError unreadableSPSS();
    static StatPackageImportError unreadableStata();
    // A .dta of a release this reader reads whose sections are short or out of place.
    static StatPackageImportError damagedStata();
    static StatPackageImportError unreadableOrdo();
    static StatPackageImportError unreadableOrdoField();
    static StatPackageImportError unsupportedStataRelease(std::int64_t release);
    static StatPackageImportError zlibCompressedSPSS();
    // The package holds more than a package may (PackageJson::Limits).
    static StatPackageImportError ordoTooLarge();
    static StatPackageImportError ordoFieldTooLarge();

    Kind kind() const { return kind_; }
    // The held sentence (ordoHasNoData), column count (noDataRows) or release (unsupportedStataRelease).
    const std::string& sentence() const { return sentence_; }
    std::int64_t number() const { return number_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const StatPackageImportError& a, const StatPackageImportError& b) {
        return a.kind_ == b.kind_ && a.sentence_ == b.sentence_ && a.number_ == b.number_;
    }

private:
    StatPackageImportError(Kind kind, std::string sentence, std::int64_t number);
    Kind kind_;
    std::string sentence_;
    std::int64_t number_ = 0;
    std::string message_;
};

// Peak memory of each import per byte of its file (tools/measure_import_memory.sh): the file,
// what the reader builds from it, the data set and its report, and each column's numbers (or
// the digits a column of plain numbers keeps instead). The costliest shape is a cell that takes
// one byte of file: a bytecode-compressed .sav of small codes (10.8; uncompressed, 1.4), a .dta
// of byte variables (10.8; of doubles, 1.6).
inline constexpr std::uint64_t kSPSSMemoryPerFileByte = 11;
inline constexpr std::uint64_t kUncompressedSPSSMemoryPerFileByte = 2;
// The .sav guard's factor from the file's first bytes: an uncompressed file (its header's
// compression field 0, in either byte order) costs 1.4 per byte, so a large uncompressed file is
// not charged the bytecode's 10.8; anything else, or a head too short to tell, the costliest.
std::uint64_t spssMemoryPerFileByte(std::string_view head);
// The 8-byte units of a case the header of a .sav of fileBytes states (a numeric variable takes
// one, a long string several); 0 when it states none the file could hold.
std::uint64_t spssCaseUnits(std::string_view head, std::uint64_t fileBytes);
// Per unit of a case, what counting the dictionary takes before the guard weighs its variables
// (200,000 numeric variables: some 70 MB of address space, 350 bytes a variable).
inline constexpr std::uint64_t kSPSSDictionaryBytesPerUnit = 400;
// Per variable of a .sav whatever its cases: the dictionary's, the reader's and the assembly's
// records of it, its column, profile and report (200,000 numeric variables of one case: 1.72 KB
// a variable; 20,000: 1.82 KB).
inline constexpr std::uint64_t kSPSSMemoryPerVariable = 1900;
// Per value label held, in the tables the variables share: one table for the variables that
// name the same label set, not one copy each (the map entry, its two texts and the reader's
// record of the label).
inline constexpr std::uint64_t kMemoryPerValueLabel = 220;
// The .sav guard's need once the dictionary is read: the file at its factor, and its variables
// and value labels (SPSSReader::dictionaryCounts).
std::uint64_t spssMemoryNeed(std::uint64_t fileBytes, std::uint64_t perFileByte, std::uint64_t variables,
                             std::uint64_t valueLabels);
inline constexpr std::uint64_t kStataMemoryPerFileByte = 11;
// A .dta's strL cells each hold a copy of the long string they name; per byte of those copies,
// which each column takes at once (the files of tools/make_dictionary_heavy_import_files.py: one
// 8 KB string named by 25,000 cells peaked at 0.90 of the guard's need with this factor, one of
// 40 bytes named by 1,000,000 cells at 1.02, 100,000 strings of their own at 0.30, two columns at
// 0.93; grown cell by cell, a column stood up to half as large again as its copies).
inline constexpr double kStataMemoryPerStrlByte = 1.125;
// The .dta guard's need: the file at kStataMemoryPerFileByte and its strL copies.
std::uint64_t stataMemoryNeed(std::uint64_t fileBytes, std::uint64_t strlBytes);
// The JSON parser's values for each byte of text, then the rows of texts, then the data set:
// 31.2 for rows of one-digit numbers, 21.6 for a survey with texts.
inline constexpr std::uint64_t kOrdoMemoryPerFileByte = 32;

struct StatPackageImporter {
    VariableClassifier classifier{};

    // Each reads the whole file, refusing it unread when its import would need more memory than
    // availableBytes; its ImportFileError reaches the caller unchanged.
    ImportedDataset importSPSS(const std::filesystem::path& file, std::uint64_t availableBytes = availableMemory()) const;
    ImportedDataset importStata(const std::filesystem::path& file, std::uint64_t availableBytes = availableMemory()) const;
    // Survey (.ordo) and field-study (.ordofield) packages; a package without data throws
    // ordoHasNoData with the package's own sentence, one past the size limits ordoTooLarge or
    // ordoFieldTooLarge. What the reader changed on the way in is among the report's issues.
    ImportedDataset importOrdo(const std::filesystem::path& file, std::uint64_t availableBytes = availableMemory()) const;
    ImportedDataset importOrdoField(const std::filesystem::path& file,
                                    std::uint64_t availableBytes = availableMemory()) const;

    // The assembly shared by every statistical-package route. Rows are kept exactly as given
    // (never padded or cut); maps are consulted by source name first, then by repaired header.
    // The reader's warnings about the file come first among the report's issues.
    ImportedDataset build(std::string name, const std::vector<std::string>& variableNames,
                          const std::map<std::string, std::string>& variableLabels,
                          const ValueLabelsByName& valueLabels,
                          const std::map<std::string, std::string>& userMissingSpecs,
                          std::vector<DatasetColumn> columns, std::size_t rowCount,
                          const std::vector<std::string>& fileWarnings = {}) const;
    // The same from rows of cells, each of any width: a short row stays short, and the report
    // shows its missing cells as padded.
    ImportedDataset build(std::string name, const std::vector<std::string>& variableNames,
                          const std::map<std::string, std::string>& variableLabels,
                          const std::vector<std::vector<std::string>>& rows,
                          const std::vector<std::string>& fileWarnings = {}) const;

private:
    ImportedDataset assemble(ImportedDataset dataset, std::string name, const std::vector<std::string>& variableNames,
                             const std::map<std::string, std::string>& variableLabels,
                             const ValueLabelsByName& valueLabels,
                             const std::map<std::string, std::string>& userMissingSpecs,
                             const std::vector<std::string>& fileWarnings) const;
};

}  // namespace zentra
