#pragma once

#include "core/model/import_readiness.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

struct CSVParseResult {
    std::vector<std::string> headers;             // first record, byte-order marks and outer spaces removed
    std::vector<std::vector<std::string>> rows;  // each exactly as wide as headers; cells untrimmed
    std::vector<ImportRowNormalizationReport> rowReports;  // one per row, same order

    friend bool operator==(const CSVParseResult&, const CSVParseResult&) = default;
};

// The text holds no records, ends inside a quoted field, or has a record with more fields than
// a data set can have columns. Nothing scanned before the failure is returned.
class CSVParserError : public std::exception {
public:
    enum class Kind { emptyFile, unterminatedQuote, tooManyColumns };

    explicit CSVParserError(Kind kind, std::int64_t line = 0, std::size_t offset = 0);
    static CSVParserError emptyFile() { return CSVParserError(Kind::emptyFile); }
    static CSVParserError unterminatedQuote() { return CSVParserError(Kind::unterminatedQuote); }
    // `line` is the 1-based line of the text on which the record starts, `offset` the byte of
    // the text where it starts.
    static CSVParserError tooManyColumns(std::int64_t line, std::size_t offset = 0) {
        return CSVParserError(Kind::tooManyColumns, line, offset);
    }

    Kind kind() const noexcept { return kind_; }
    std::int64_t line() const noexcept { return line_; }
    // tooManyColumns: where the record starts in the text scanned. The scanner counts its line
    // from the start of that text: a reader that gave back the text before it counts again.
    std::size_t offset() const noexcept { return offset_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const CSVParserError& a, const CSVParserError& b) {
        return a.kind_ == b.kind_ && a.line_ == b.line_;
    }

private:
    Kind kind_;
    std::int64_t line_ = 0;
    std::size_t offset_ = 0;
    std::string message_;
};

// Turns the whole text of a delimited file into headers and rows of text cells. Accepts any mix
// of CR, LF and CR LF line ends, quoted fields with doubled quotes, and finds the delimiter
// (comma, tab or semicolon) itself unless told. A delimiter or quote followed by a combining
// mark is part of that character, not a delimiter or quote.
struct CSVParser {
    // Most fields a record may have: the widest sheet a spreadsheet can hold. A wider record is
    // refused as soon as its fields pass this, before they take memory.
    static constexpr std::size_t maxColumnCount = 16384;

    // `text` is UTF-8. `delimiter` forces the delimiter (',' '\t' or ';'), as for files that
    // declare it by their extension; without it the delimiter is detected.
    CSVParseResult parse(std::string text, std::optional<char> delimiter = std::nullopt) const;

    // The delimiter of a text: the candidate (comma, tab, semicolon) that splits every one of
    // the first eight non-empty lines into the same number of fields, more than one; else the
    // one met most often outside quotes, ties going to the earlier candidate, and comma when
    // none occurs.
    static char detectDelimiter(std::string_view text);

    // Receives one record (its cells, which it may take) and the bytes of the text consumed so far.
    using RecordHandler = std::function<void(std::vector<std::string>& cells, std::size_t consumed)>;

    // Reads the text record by record, handing each that is not blank over as soon as it ends,
    // so a caller can build its rows without all records held at once and let go of the text
    // it has passed. Throws CSVParserError::unterminatedQuote when the text ends inside quotes.
    static void scan(std::string_view text, char delimiter, const RecordHandler& onRecord);

    // scan() handing over views of the cells instead, valid while the handler runs: into the
    // text where a field is one stretch of it.
    using ViewRecordHandler = std::function<void(std::vector<std::string_view>& cells, std::size_t consumed)>;
    static void scanViews(std::string_view text, char delimiter, const ViewRecordHandler& onRecord);

    // Takes records straight from the text from `from`, where a record begins outside quotes,
    // as many as it can, each as onRecord would have taken its cells; returns where the first
    // record it left begins (`from` for none), which the scanner then reads as usual, or
    // `noMoreRecords` where it took none and will take none further on.
    using RecordReader = std::function<std::size_t(std::string_view text, std::size_t from)>;
    static constexpr std::size_t noMoreRecords = static_cast<std::size_t>(-1);
    // scanViews offering `reader` every record that begins after a record's end.
    static void scanViews(std::string_view text, char delimiter, const ViewRecordHandler& onRecord,
                          const RecordReader& reader);

    // More than the records the text can hold: its line ends plus one.
    static std::size_t recordCountBound(std::string_view text);
    // The line ends of a text: LF, and CR not followed by LF (a CR at its very end counts).
    static std::size_t lineEndCount(std::string_view text) { return recordCountBound(text) - 1; }

    // A header cell as the headers list holds it: byte-order marks and outer white space removed.
    static std::string cleanedHeader(std::string cell);
};

}  // namespace zentra
