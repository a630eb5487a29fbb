#pragma once

#include "core/import/csv_parser.h"
#include "core/import/import_file.h"
#include "core/model/imported_dataset.h"
#include "core/model/variable_classifier.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zentra {

// Why a delimited file or text could not become a data set; what() is the sentence shown to the user.
class CSVImportError : public std::exception {
public:
    enum class Kind { unsupportedFileType, noDataRows, unreadableTextEncoding };

    static CSVImportError unsupportedFileType(std::string lowercasedExtension);
    static CSVImportError noDataRows(std::int64_t columnCount);
    static CSVImportError unreadableTextEncoding();

    Kind kind() const noexcept { return kind_; }
    const std::string& extension() const noexcept { return extension_; }  // unsupportedFileType
    std::int64_t columnCount() const noexcept { return columnCount_; }    // noDataRows
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const CSVImportError& a, const CSVImportError& b) {
        return a.kind_ == b.kind_ && a.extension_ == b.extension_ && a.columnCount_ == b.columnCount_;
    }

private:
    CSVImportError(Kind kind, std::string extension, std::int64_t columnCount, std::string message)
        : kind_(kind), extension_(std::move(extension)), columnCount_(columnCount), message_(std::move(message)) {}

    Kind kind_;
    std::string extension_;
    std::int64_t columnCount_ = 0;
    std::string message_;
};

// Peak memory of a delimited-text import per byte of its file (tools/measure_import_memory.sh):
// the file, its cells with where each ends, the profiles and report, and the numbers of the
// columns of numbers. What a cell costs hardly depends on its length, so the peak follows the
// cells per byte: the costliest shape is the smallest cell, an empty one (15.0 bytes per byte of
// file); one-digit cells take 7.9, a survey 7.2 (8.6 read as Latin-1), long free text 3.1. A
// large file is read in parts side by side, so it is held whole until every part is read. This
// is the factor of that costliest shape. Columns of plain numbers now keep digits instead of
// texts and numbers (one-digit cells 5.7, mostly empty rows 11.2, a survey 5.4 and 5.5 as
// Latin-1, free text 3.2), but blank cells in a column of texts still cost what they did. The
// file is now given back once its parts are read, before they are joined: measured again
// 2026-12-15 (60 MB files, every column's numbers read after), one-digit cells 5.65, mostly
// empty rows 11.1, a survey 5.5 and 5.5 as Latin-1, free text 2.6.
inline constexpr std::uint64_t kCSVMemoryPerFileByte = 16;

// The guard's factor for a file whose head is `head`: 4.4 bytes per byte for the file itself plus
// 11 per cell, rounded up, with the cells counted as the separators and line ends of the most
// frequent delimiter. A file of long cells is then not refused for the cost of empty ones (a
// table of decimal numbers needs a few times its size, not 16), and the shapes measured above
// stay covered. A head whose data cells are all blank or plain numbers (a table the columns of
// digits hold) is charged what such an import was measured to need, as a fraction: the file,
// 1.1 times the bytes its columns will keep for their digits and decimals (each row at the
// header's width), and 56 bytes a row (1.72 for 1,000,000 x 50 numbers with four decimals,
// measured 1.51-1.61). A head of columns of numbers beside columns of texts charges the numbers
// so and the texts their bytes and an end of four bytes a cell (and a number's nine bytes a cell
// where most of a column's values are numbers), when that is less than the cells' factor. An
// empty head gives the costliest factor.
// Blank lines count as bytes of file only; a row after them begins a run of rows, 32 bytes more.
// Rows narrower than the header row add, beyond the factor of their shape, kPaddedCellBytes per
// cell they are padded with and kWidenedRowBytes each (their summary, and their share of the
// report's sentences): memory no byte of the file stands for, so it is not bounded by
// kCSVMemoryPerFileByte. What the rows past the head hold is weighed as they arrive (importCSV).
double csvMemoryPerFileByte(std::string_view head);
inline constexpr double kPaddedCellBytes = 11;
inline constexpr double kWidenedRowBytes = 48;

// Turns a delimited text file (.csv, .txt, .tsv or no extension), or text already in memory, into
// a data set: decodes the bytes, parses the records, repairs the headers, builds the readiness
// report and classifies every column.
struct CSVImporter {
    CSVParser parser;
    VariableClassifier classifier;

    // Refuses other extensions before reading; reads the whole file (ImportFileError when it
    // cannot be read, or when its import would need more memory than availableBytes: judged by
    // the file's head before it is read, and by what its rows hold as they are read); names the
    // data set after the file name with its extension. A .tsv file is always split at tabs.
    // A file that is not UTF-8 and was read in a single-byte encoding says so in its report.
    ImportedDataset importCSV(const std::filesystem::path& file, std::uint64_t availableBytes = availableMemory()) const;

    // The data set of the given text, named exactly as given. `delimiter` forces the delimiter;
    // without it the parser finds it. Throws CSVParserError or CSVImportError::noDataRows.
    ImportedDataset importCSV(std::string name, std::string content,
                              std::optional<char> delimiter = std::nullopt) const;
};

}  // namespace zentra
