#include "core/import/csv_importer.h"

#include "core/import/import_charge.h"
#include "core/import/import_file.h"
#include "core/import/import_test_hooks.h"
#include "core/import/text_decoding.h"
#include "core/model/column_profile.h"
#include "core/model/import_readiness_builder.h"
#include "core/model/large_pages.h"
#include "core/model/missing_value.h"
#include "core/model/parallel_work.h"
#include "core/model/text.h"
#include "core/model/usable_cores.h"

#include <malloc.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <fstream>
#include <cstring>
#include <iterator>
#include <exception>
#include <mutex>
#include <limits>
#include <new>
#include <optional>
#include <vector>

namespace zentra {


CSVImportError CSVImportError::unsupportedFileType(std::string lowercasedExtension) {
    std::string message = "Veritrace Studio currently imports CSV or plain text files, not ." + lowercasedExtension + " files.";
    return {Kind::unsupportedFileType, std::move(lowercasedExtension), 0, std::move(message)};
}

CSVImportError CSVImportError::noDataRows(std::int64_t columnCount) {
    std::string message = "The file has " + Text::formatInteger(columnCount) +
                          " column headers but no data rows. Export the worksheet as a normal CSV with one header "
                          "row followed by respondent rows.";
    return {Kind::noDataRows, {}, columnCount, std::move(message)};
}

CSVImportError CSVImportError::unreadableTextEncoding() {
    return {Kind::unreadableTextEncoding, {}, 0,
            "The file could not be read as a text-based CSV. Try exporting it as UTF-8 CSV."};
}

namespace {

enum class DecimalShape { none, comma, point };

// Whether a cell is a number written with a decimal comma ("-2,25", "1,5e3") or a decimal point
// ("2.25", ".5"); anything else, whole numbers and "1.234,5" among them, has neither shape.
DecimalShape decimalShape(std::string_view cell) {
    if (cell.find_first_of(",.") == std::string_view::npos) return DecimalShape::none;
    std::string_view s = Text::trimmedView(cell);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    const auto digits = [&s]() {
        std::size_t n = 0;
        while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
        s.remove_prefix(n);
        return n;
    };
    const std::size_t whole = digits();
    if (s.empty() || (s.front() != ',' && s.front() != '.')) return DecimalShape::none;
    const bool comma = s.front() == ',';
    s.remove_prefix(1);
    const std::size_t fraction = digits();
    if (comma ? (whole == 0 || fraction == 0) : whole + fraction == 0) return DecimalShape::none;
    if (!s.empty() && (s.front() == 'e' || s.front() == 'E')) {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
        if (digits() == 0) return DecimalShape::none;
    }
    if (!s.empty()) return DecimalShape::none;
    return comma ? DecimalShape::comma : DecimalShape::point;
}

// Which columns of a semicolon-separated text write their numbers with a decimal comma: every
// data cell of the column is looked at, and a column qualifies when some cell has a decimal
// comma and none has a decimal point. `mixed` gets the columns that have both.
std::vector<bool> decimalCommaColumns(std::string_view text, std::vector<bool>& mixed) {
    std::vector<bool> comma, point;
    bool header = true;
    CSVParser::scan(text, ';', [&](std::vector<std::string>& cells, std::size_t) {
        if (header) {
            header = false;
            comma.assign(cells.size(), false);
            point.assign(cells.size(), false);
            return;
        }
        for (std::size_t c = 0; c < cells.size() && c < comma.size(); ++c) {
            const DecimalShape shape = decimalShape(cells[c]);
            if (shape == DecimalShape::comma) comma[c] = true;
            if (shape == DecimalShape::point) point[c] = true;
        }
    });
    std::vector<bool> chosen(comma.size());
    mixed.assign(comma.size(), false);
    for (std::size_t c = 0; c < comma.size(); ++c) {
        chosen[c] = comma[c] && !point[c];
        mixed[c] = comma[c] && point[c];
    }
    return chosen;
}

// "a, b and c", or the first five and how many more.
std::string nameList(const std::vector<std::string>& names) {
    constexpr std::size_t kShown = 5;
    const std::size_t shown = names.size() > kShown + 1 ? kShown : names.size();
    std::string text;
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) text += (i + 1 == shown && shown == names.size()) ? " and " : ", ";
        text += names[i];
    }
    if (shown < names.size()) text += " and " + Text::formatInteger(static_cast<std::int64_t>(names.size() - shown)) + " more";
    return text;
}

// Runs work(c) for every column on up to all cores, each column on one thread.
template <typename Work>
void onEveryColumn(std::size_t count, Work work) {
    ParallelWork::forEach(count, usableCores(), work);
}

// Bytes the table of a column's cells written otherwise (numbers in exponent form, markers)
// takes beside its digits.
double oddCellBytes(const DatasetColumn& column) {
    return static_cast<double>(column.oddCells().capacity() * sizeof(DatasetColumn::OddCell));
}

// Bytes a column's cells take as kept now: digits and decimals with the cells written
// otherwise, or texts and where each ends.
double heldBytes(const DatasetColumn& column) {
    if (!column.holdsNumbers()) return static_cast<double>(column.textBytes() + 4 * column.size());
    double width = 0;
    column.visitDigits([&](const auto* digits, auto) { width = sizeof *digits; });
    return static_cast<double>(column.size()) * (width + (column.sharesDecimals() ? 0 : 1)) + oddCellBytes(column);
}

// Bytes of text the cells of a column kept as numbers take once it turns to texts.
double textBytesOfNumbers(const DatasetColumn& column) {
    if (!column.holdsNumbers()) return 0;
    double bytes = 0;
    char written[DatasetColumn::kLongestPlainText];
    const std::vector<DatasetColumn::OddCell>& odd = column.oddCells();
    column.visitDigits([&](const auto* all, auto none) {
        for (std::size_t r = 0; r < column.size(); ++r) {
            if (all[r] != none) bytes += static_cast<double>(DatasetColumn::writePlainNumber(all[r], column.decimalsAt(r), written));
        }
        // Cells written otherwise are their own texts, a marker's among them (its digits are a blank's).
        for (const DatasetColumn::OddCell& cell : odd) {
            bytes += static_cast<double>(cell.text.size());
            if (all[cell.row] != none) {
                bytes -= static_cast<double>(DatasetColumn::writePlainNumber(all[cell.row], column.decimalsAt(cell.row), written));
            }
        }
    });
    return bytes;
}

// The stretches a mapped file is copied in to be checked and read (isUtf8WithoutNul,
// readCopied), and the pieces a text's line ends are counted in: in the cache while looked at.
constexpr std::size_t kCopiedStretch = std::size_t{256} << 10;

// The line ends of a text before byte `at`, counted as it was checked to be UTF-8: the rows'
// reading sizes its columns and names the lines of errors from these, with no pass of its own.
struct LineMark {
    std::size_t at;
    std::size_t lineEnds;
};

// Builds the data set while the scanner reads: every record is brought to the header width, its
// cells appended to their columns and profiled column by column one record later, while they
// are still in the cache, and the text behind it is given back. No list of all records, no
// string object per cell and no second pass over the columns.
class DatasetAssembler {
public:
    // `text` is what the scanner reads (empty for an assembler that takes no records of its
    // own); `buffer`, when given, holds it at `textOffset` and is given back as it is read.
    DatasetAssembler(std::string_view text, ImportBuffer* buffer, std::size_t textOffset,
                     std::vector<bool> decimalComma = {}, std::vector<bool> mixedDecimals = {},
                     ImportCharge* charge = nullptr)
        : text_(text), buffer_(buffer), textOffset_(textOffset), decimalComma_(std::move(decimalComma)),
          mixedDecimals_(std::move(mixedDecimals)), charge_(charge) {}

    // More than the records a text can hold: its line ends plus one, and never more than half
    // its bytes plus one, since a record that is not blank takes a byte and its line end.
    // Reserves sized by line ends alone made a file of blank lines reserve gigabytes.
    static std::size_t recordBound(std::string_view text) {
        if (text.empty()) return 0;
        return std::min(CSVParser::recordCountBound(text), text.size() / 2 + 1);
    }

    // recordBound over the whole text, counted in stretches that look at the watch first (the
    // text may be a mapped file's: TextDecoding::BytesChanged once it has changed) and whose
    // pages are given back once counted: read again by the rows' reading, a file's pages are not
    // all held at once before it. A stretch ends after a carriage return's next byte, which
    // tells whether the return ends a line: the count is recordBound's. A mapped file's text is
    // counted from copies of it instead, a piece at a time, as its rows are read (readCopied):
    // its pages are then mapped only where the rows are read through the mapping. A piece ends
    // before a carriage return, which the next one counts.
    // `scratch`, when given, has room for the copies (kCopiedStretch).
    std::size_t recordBoundWatched(char* scratch = nullptr) const {
        if (text_.empty()) return 0;
        std::size_t lineEnds = 0;
        const ImportBuffer* const source = copies_ ? copies_ : buffer_ && buffer_->mapped() ? buffer_ : nullptr;
        const std::size_t sourceOffset = copies_ ? copiesOffset_ : textOffset_;
        std::unique_ptr<char[]> made;
        if (source && !scratch) made = std::make_unique_for_overwrite<char[]>(kCopiedStretch);
        char* const copy = scratch ? scratch : made.get();
        passWatched(
            FileChangeWatch::innermost(), 0, text_.size(),
            [&](std::size_t from, std::size_t to) {
                if (!source) {
                    lineEnds += CSVParser::recordCountBound(text_.substr(from, to - from)) - 1;
                    if (buffer_) buffer_->giveBackMapped(textOffset_ + from, textOffset_ + to);
                    return true;
                }
                for (std::size_t piece = from; piece < to;) {
                    std::size_t size = std::min(kCopiedStretch, to - piece);
                    if (!source->readMapped(sourceOffset + piece, copy, size)) throw TextDecoding::BytesChanged();
                    if (piece + size < to && copy[size - 1] == '\r' && size > 1) --size;
                    lineEnds += CSVParser::recordCountBound(std::string_view(copy, size)) - 1;
                    piece += size;
                }
                return true;
            },
            [] { throw TextDecoding::BytesChanged(); },
            [&](std::size_t at) {
                while (at < text_.size() && text_[at - 1] == '\r') ++at;
                return at;
            });
        return std::min(lineEnds + 1, text_.size() / 2 + 1);
    }

    // The line ends of the text, counted before it is read (each mark's lines before its byte,
    // the last mark at the text's end): spares the counts of recordBoundWatched and of the text
    // given back.
    void knowLines(std::vector<LineMark> marks) {
        if (!marks.empty() && marks.back().at == text_.size()) lineMarks_ = std::move(marks);
    }

    // An assembler that takes the header row of `text` and then the rows of its parts.
    static DatasetAssembler forHeader(std::string_view text, std::vector<bool> decimalComma,
                                      std::vector<bool> mixedDecimals, ImportCharge* charge = nullptr) {
        DatasetAssembler assembler({}, nullptr, 0, std::move(decimalComma), std::move(mixedDecimals), charge);
        assembler.text_ = text;
        return assembler;
    }

    // An assembler for a part of the text after the header row: every record it takes is data.
    static DatasetAssembler forPart(const DatasetAssembler& whole, std::string_view part) {
        DatasetAssembler assembler(part, nullptr, 0, whole.decimalComma_, whole.mixedDecimals_, whole.charge_);
        assembler.recordCount_ = 1;
        assembler.part_ = true;
        assembler.sumsNumbers_ = false;
        assembler.start_ = static_cast<std::size_t>(part.data() - whole.text_.data());
        assembler.width_ = whole.width_;
        assembler.headers_.headers = whole.headers_.headers;
        return assembler;
    }

    // This assembler reads the first rows: it sums its columns' numbers as it reads them.
    void takesFirstRows() { sumsNumbers_ = true; }

    // The text is that of a mapped file, which `buffer` holds at `offset`: it is counted from
    // copies (recordBoundWatched), as its rows are read (readCopied).
    void countsCopiesOf(const ImportBuffer* buffer, std::size_t offset) {
        copies_ = buffer;
        copiesOffset_ = offset;
    }
    // Counts the records its text may hold, for its columns to be made with, before any is
    // read from `scratch`, room for kCopiedStretch: the count's copies then take no memory of
    // their own.
    void countRecordsBefore(char* scratch) {
        if (copies_ && !recordBound_ && rowCount_ == 0) recordBound_ = recordBoundWatched(scratch);
    }

    // The rows of parts read side by side, in the order of the text; `this` took the header row.
    void takeParts(std::vector<DatasetAssembler>& parts) {
        std::size_t rows = 0;
        for (const DatasetAssembler& part : parts) rows += part.rowCount_;
        if (rows > 0) {
            columns_.resize(headers_.headers.size());
            makeTallies();
            std::vector<std::size_t> bytes(columns_.size(), 0);
            for (DatasetAssembler& part : parts) {
                part.makeTallies();
                for (std::size_t c = 0; c < part.columns_.size(); ++c) bytes[c] += part.columns_[c].textBytes();
            }
            onEveryColumn(columns_.size(), [&](std::size_t c) {
                columns_[c].reserve(rows, bytes[c]);
                for (DatasetAssembler& part : parts) {
                    if (c >= part.columns_.size()) continue;
                    std::optional<NumberTally>& tally = part.tallyColumn(c);
                    const std::size_t partRows = part.columns_[c].size();
                    columns_[c].appendColumn(part.columns_[c]);
                    part.columns_[c] = DatasetColumn();
                    if (tallies_[c] && tally && columns_[c].holdsNumbers()) {
                        tallies_[c]->join(std::move(*tally), columns_[c], partRows);
                    } else {
                        tallies_[c].reset();
                    }
                    tally.reset();
                }
                // Rows a part left untallied, and those after (a column that is no longer of
                // one-byte whole numbers once joined), are tallied here, side by side.
                tallyColumn(c);
            });
        }
        // A part counts its records from 2 and its rows from 1; the rows' summaries are made
        // once the columns are profiled (finish), from the runs and odd widths noted here.
        for (DatasetAssembler& part : parts) {
            const std::int64_t recordsBefore = recordCount_ - 1;
            const std::size_t rowsBefore = rowCount_;
            for (const RecordRun& run : part.runs_) noteRun(rowsBefore + run.row, recordsBefore + run.sourceRow);
            for (const OddWidth& odd : part.oddWidths_) {
                oddWidths_.push_back({rowsBefore + odd.row, recordsBefore + odd.sourceRow, odd.width});
            }
            recordCount_ += part.recordCount_ - 1;
            rowCount_ += part.rowCount_;
            part.runs_ = {};
            part.oddWidths_ = {};
        }
    }

    // The data rows taken so far.
    std::size_t rowCount() const { return rowCount_; }

    template <typename Cell>
    void take(std::vector<Cell>& cells, std::size_t consumed) {
        ++recordCount_;
        if (recordCount_ == 1) {
            // A header with nothing but blank lines after it is all there is: refused before
            // its cells are copied (a one-line file of 100 MB would be copied several times).
            if (!text_.empty() && isBlank(text_.substr(std::min(consumed, text_.size())))) {
                throw CSVImportError::noDataRows(static_cast<std::int64_t>(cells.size()));
            }
            std::vector<std::string> texts(cells.begin(), cells.end());
            takeHeaders(texts);
        } else {
            takeRecord(cells);
            afterRecord(consumed);
        }
        releaseRead(consumed);
    }

    // Takes records straight from `text` from `from` (CSVParser::RecordReader), at most `most`,
    // while every column keeps plain numbers whose cells fit it as it is: each cell's number is
    // read where it stands, the next byte the delimiter or, after the last column, the line
    // end. A record with anything else (a quote, a marker, a lone CR, a cell too wide for its
    // column, fewer or more cells, no value at all, a cell within a few bytes of the end of
    // the text) has its cells taken back and is left to the scanner, which reads it as ever. `text`
    // begins `offset` bytes into this assembler's; `taken` gets the records taken.
    std::size_t takeDirectly(std::string_view text, std::size_t from, char delimiter, std::size_t offset,
                             std::size_t most, std::size_t& taken) {
        taken = 0;
        if (rowCount_ == 0) return from;  // the columns are made with the first row
        // Where most records are left to the scanner anyway (a quoted comment in every row), trying
        // them first only doubles the work: the scanner is left to read them all.
        if (directFallbacks_ >= 64 && directFallbacks_ * 4 > directTries_) return CSVParser::noMoreRecords;
        const std::size_t n = columns_.size();
        if (n == 0) return CSVParser::noMoreRecords;
        DatasetColumn* const columns = columns_.data();
        // Known once a call: no column turns to texts here (a cell that would is left to the
        // scanner), nor changes how it keeps its numbers (each writer knows).
        for (std::size_t c = 0; c < n; ++c) {
            if (columns[c].keepsTexts()) {
                // A column of texts never holds numbers again; one whose decimal commas become
                // points is left to the scanner, which makes them so.
                if (c < decimalComma_.size() && decimalComma_[c]) return CSVParser::noMoreRecords;
                continue;
            }
            if (!columns[c].readsPlainly()) return from;
        }
        // The columns of numbers are written through writers, their state read once here and
        // written back before anything else looks at them (and on the way out of an error).
        writers_.resize(n);
        DatasetColumn::PlainWriter* const writers = writers_.data();
        refusals_.assign(n, 0);
        std::uint32_t* const refusals = refusals_.data();
        struct Writers {
            DatasetColumn* columns;
            DatasetColumn::PlainWriter* writers;
            std::size_t n;
            char delimiter;
            void open() {
                for (std::size_t c = 0; c < n; ++c) writers[c] = columns[c].openPlain(c + 1 == n ? '\n' : delimiter);
            }
            void close() {
                for (std::size_t c = 0; c < n; ++c) columns[c].closePlain(writers[c]);
            }
            ~Writers() { close(); }
        } open{columns, writers, n, delimiter};
        open.open();
        const char* const begin = text.data();
        const char* const end = begin + text.size();
        const char* p = begin + from;
        while (taken < most) {
            const char* q = p;
            bool held = false;
            std::size_t c = 0;
            for (;; ++c) {
                if (c == n) break;
                // The commonest cells: short numbers, each one's end found as it is read (not by
                // a writer closed for the call).
                if (writers[c].digitsStop) {
                    c = takeNumbers(writers, c, n, q, end, held);
                    if (c == n) break;
                }
                DatasetColumn::PlainWriter& writer = writers[c];
                if (writer.kind == DatasetColumn::PlainWriter::texts) {
                    const bool last = c + 1 == n;
                    std::size_t length;
                    std::size_t skip;
                    if (!textCellLength(q, end, delimiter, last, c == 0, length, skip)) break;
                    const std::string_view cell(q, length);
                    columns[c].append(cell);
                    // A record of nothing but blanks and markers is left out (takeRecord).
                    if (!held && length != 0) held = !MissingValue::isMissing(cell);
                    q += skip;
                    continue;
                }
                // Any other cell is appended to the column itself, and its writer opened again
                // after it, with the room the cell made: closed for the rest of the call at the
                // first marker, a column with a marker in every few dozen cells had most of its
                // cells read here. A column whose writer leaves many of its cells
                // (more than a few dozen, and more than one in four records) keeps it closed for
                // the rest of the call, leaving each cell to this path: opened again after every
                // cell, a column of such cells took a third longer than without writers.
                const bool roomOut = writer.digits && writer.digits >= writer.digitsStop;
                const bool longCells = writer.longCells;
                const bool longerCells = writer.longerCells;
                const bool open = writer.digitsStop != nullptr;
                columns[c].closePlain(writer);
                writer.digitsStop = nullptr;
                if (!appendOtherCell(columns[c], q, end, writer.stop, c + 1 == n, held)) break;
                if (roomOut || (open && ++refusals[c] <= kRefusalsKeptOpen + taken / 4)) {
                    writer = columns[c].openPlain(writer.stop);
                    writer.longCells = longCells;
                    writer.longerCells = longerCells;
                }
            }
            ++directTries_;
            if (c < n || !held) {
                ++directFallbacks_;
                open.close();
                while (c > 0) {
                    --c;
                    if (columns[c].holdsNumbers()) {
                        columns[c].dropPlainCell();
                    } else {
                        columns[c].dropTextCell();
                    }
                }
                break;
            }
            p = q;
            ++taken;
            ++recordCount_;
            cellsSinceWeighed_ += n + 8;
            noteRun(rowCount_, recordCount_);
            ++rowCount_;
            const std::size_t consumed = offset + static_cast<std::size_t>(p - begin);
            if (dueAfterRows(consumed)) [[unlikely]] {
                open.close();
                afterRows(consumed);
                open.open();
            }
            releaseRead(consumed);
        }
        return static_cast<std::size_t>(p - begin);
    }

private:
    // takeDirectly for the cells from column `c` on that the writers take, up to the first
    // they leave (a text column's, or any other cell); returns that column, or `n` past the
    // last. Apart, so that a cell's work has the registers to itself.
    [[gnu::noinline]] static std::size_t takeNumbers(DatasetColumn::PlainWriter* writers, std::size_t c, std::size_t n,
                                                     const char*& q, const char* end, bool& held) {
        const char* at = q;
        // A cell is read as a word and a byte: it begins nine bytes before the end or more.
        const char* const stop = end - q < 9 ? q : end - 8;
        DatasetColumn::PlainWriter* writer = writers + c;
        DatasetColumn::PlainWriter* const last = writers + n;
        for (; writer != last; ++writer) {
            // Columns of long cells skip the word's reader, which would refuse most of them.
            bool refused = false;
            if (writer->longCells) {
                writer = takeLongCells(writer, last, at, end, refused);
                if (writer == last) break;
            }
            if (writer->kind == DatasetColumn::PlainWriter::texts) break;
            std::ptrdiff_t length = writer->kind == DatasetColumn::PlainWriter::shares
                                        ? DatasetColumn::appendSharedAt(*writer, at, stop)
                                        : DatasetColumn::appendOwnAt(*writer, at, stop);
            if (length < 0) {
                // Longer cells: numbers of many digits, or of more decimals than a word holds.
                if (refused || (length = DatasetColumn::appendLongAt(*writer, at, end)) < 0) break;
                writer->longCells = true;
            }
            at += length + 1;
        }
        const auto taken = static_cast<std::size_t>(writer - writers);
        // A cell not blank took more than its end's byte.
        held |= static_cast<std::size_t>(at - q) != taken - c;
        q = at;
        return taken;
    }
    // takeNumbers for the cells of columns of long cells from `writer` on, up to the first
    // column of other cells, or the first cell the long reader refuses (`refused` then set);
    // returns that column's writer, or `last`. Apart, and in one call for such a run of columns,
    // so that each cell costs no call of its own.
    [[gnu::noinline]] static DatasetColumn::PlainWriter* takeLongCells(DatasetColumn::PlainWriter* writer,
                                                                     DatasetColumn::PlainWriter* const last,
                                                                     const char*& at, const char* end, bool& refused) {
        const char* p = at;
        for (; writer != last && writer->longCells; ++writer) {
            // A column of cells longer than the long reader looks at goes to the longer one
            // first: the long one would read such a cell only to pass it on.
            std::ptrdiff_t length = writer->longerCells ? DatasetColumn::longerAt(*writer, p, end) : -1;
            if (length < 0) length = DatasetColumn::longAt(*writer, p, end);
            if (length < 0) {
                refused = true;
                break;
            }
            p += length + 1;
        }
        at = p;
        return writer;
    }
    // takeDirectly for a cell the writers leave: a plain number of other decimals or more
    // digits, or a missing-value marker. Appends it and moves `q` past it and its end, `held`
    // set if it holds a value; false, nothing appended, for any cell the scanner must read.
    [[gnu::always_inline]] static bool appendOtherCell(DatasetColumn& column, const char*& q, const char* end, char stop,
                                                       bool last, bool& held) {
        std::size_t length;
        if (!cellLength(q, end, stop, length)) return false;
        std::string_view cell(q, length);
        if (last && length != 0 && q[length - 1] == '\r') cell.remove_suffix(1);  // a CR LF
        if (!column.appendPlainly(cell)) {
            if (!column.appendMarkerPlainly(cell)) return false;
            q += length + 1;
            return true;
        }
        held |= !cell.empty();
        q += length + 1;
        return true;
    }

    // The bytes of a text cell from `p`: up to the delimiter, or after the last column the line
    // end (LF or CR LF); `skip` gets them and the end's bytes. False where the scanner must
    // decide: a quote, a lone CR, a NUL, the other end first, a delimiter beside a byte past
    // ASCII (it may join a mark and be no delimiter), fewer than 16 bytes left to look at.
    [[gnu::always_inline]] static bool textCellLength(const char* p, const char* end, char delimiter, bool last,
                                                      bool first, std::size_t& length, std::size_t& skip) {
        const bool loneDelimiter = delimiter != '\t';
        if (end - p < 16 || (loneDelimiter && !first && !beginsApart(p))) return false;
        const char* q = p;
        for (;;) {
            if (end - q < 16) return false;
            unsigned hits;
#if defined(__SSE2__)
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
            const __m128i special =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(delimiter)), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                             _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\r'))),
                                          _mm_cmpeq_epi8(v, _mm_setzero_si128())));
            hits = static_cast<unsigned>(_mm_movemask_epi8(special));
#else
            hits = 0;
            for (unsigned k = 0; k < 16; ++k) {
                const char b = q[k];
                if (b == delimiter || b == '\n' || b == '"' || b == '\r' || b == '\0') hits |= 1u << k;
            }
#endif
            if (hits == 0) {
                q += 16;
                continue;
            }
            q += std::countr_zero(hits);
            break;
        }
        if (end - q < 2) return false;
        length = static_cast<std::size_t>(q - p);
        const char b = *q;
        if (last) {
            if (b == '\n') {
                skip = length + 1;
                return true;
            }
            if (b == '\r' && q[1] == '\n') {
                skip = length + 2;
                return true;
            }
            return false;
        }
        if (b != delimiter) return false;
        if (loneDelimiter && ((length != 0 && !endsApart(p, q)) || !beginsApart(q + 1))) return false;
        skip = length + 1;
        return true;
    }

    // Whether the character at `p` (at least four bytes before the end) surely joins no
    // delimiter before it: ASCII, or a letter of the ranges that hold no combining mark
    // (U+0080-U+02FF, U+0400-U+047F, U+4000-U+9FFF). Others are left to the scanner.
    [[gnu::always_inline]] static bool beginsApart(const char* p) {
        const auto lead = static_cast<unsigned char>(*p);
        return lead < 0x80 || (lead >= 0xC2 && lead <= 0xCB) || lead == 0xD0 || lead == 0xD1 ||
               (lead >= 0xE4 && lead <= 0xE9);
    }
    // Whether the last character of the cell from `p` ending before `q` (not empty) surely
    // joins no delimiter after it: ASCII, or one of U+0080-U+05FF or U+4000-U+9FFF, where no
    // character is written before the one it belongs to.
    [[gnu::always_inline]] static bool endsApart(const char* p, const char* q) {
        const auto lastByte = static_cast<unsigned char>(q[-1]);
        if (lastByte < 0x80) return true;
        if (q - p >= 2) {
            const auto lead = static_cast<unsigned char>(q[-2]);
            if (lead >= 0xC2 && lead <= 0xD7) return true;
        }
        if (q - p >= 3) {
            const auto lead = static_cast<unsigned char>(q[-3]);
            if (lead >= 0xE4 && lead <= 0xE9) return true;
        }
        return false;
    }

    // The bytes from `p` up to the first `stop`, if it comes within the few bytes a plain
    // number can take and the text holds that many from `p`; read eight bytes at a time.
    [[gnu::always_inline]] static bool cellLength(const char* p, const char* end, char stop, std::size_t& length) {
        const std::uint64_t pattern = 0x0101010101010101ULL * static_cast<unsigned char>(stop);
        for (std::size_t at = 0; at < 24; at += 8) {
            if (end - p < static_cast<std::ptrdiff_t>(at + 8)) return false;
            std::uint64_t word;
            std::memcpy(&word, p + at, 8);
            word ^= pattern;
            // The lowest byte that was `stop` is the lowest that shows.
            const std::uint64_t hits = (word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL;
            if (hits != 0) {
                length = at + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
                return true;
            }
        }
        return false;
    }

    // After each record that was not the header: what is done every so many rows, out of the
    // rows' loop.
    void afterRecord(std::size_t consumed) {
        if (dueAfterRows(consumed)) [[unlikely]] afterRows(consumed);
    }
    bool dueAfterRows(std::size_t consumed) const {
        return (rowCount_ - talliedRows_) * columns_.size() >= kTallyCells || (!textSized_ && consumed >= kSizingBytes) ||
               (charge_ && cellsSinceWeighed_ >= kWeighedEvery);
    }
    [[gnu::noinline]] void afterRows(std::size_t consumed) {
        if ((rowCount_ - talliedRows_) * columns_.size() >= kTallyCells) tallyNumbers();
        if (!textSized_ && consumed >= kSizingBytes) sizeTextColumns(consumed);
        if (charge_ && cellsSinceWeighed_ >= kWeighedEvery) weigh(consumed);
    }

    // Gives back the text read, a step at a time.
    void releaseRead(std::size_t consumed) {
        if (buffer_ && consumed >= released_ + kReleaseStep) [[unlikely]] releaseReadSoFar(consumed);
    }
    [[gnu::noinline]] void releaseReadSoFar(std::size_t consumed) {
        // The scanner never looks back more than a few bytes past the end of the last record.
        released_ = consumed;
        std::size_t keep = consumed - 64;
        if (!lineMarks_.empty()) {
            // Counted before: the text is given back up to the last mark at or before `keep`,
            // none of which stands between a CR and its LF. The text is not looked at: a mapped
            // file's rows may be read from copies of it, its pages never mapped.
            while (nextMark_ < lineMarks_.size() && lineMarks_[nextMark_].at <= keep) ++nextMark_;
            if (nextMark_ == 0 || lineMarks_[nextMark_ - 1].at <= countedTo_) return;
            countedTo_ = lineMarks_[nextMark_ - 1].at;
            linesCounted_ = lineMarks_[nextMark_ - 1].lineEnds;
            buffer_->release(textOffset_ + countedTo_);
            return;
        }
        if (text_[keep - 1] == '\r') --keep;  // a CR LF is counted whole
        // The lines of the text given back are counted first: an error further on names its line.
        linesCounted_ += CSVParser::lineEndCount(text_.substr(countedTo_, keep - countedTo_));
        countedTo_ = keep;
        buffer_->release(textOffset_ + keep);
    }

public:
    // Weighs what the rows taken so far hold, `consumed` bytes of the text read, against what
    // the head set aside for those bytes, and charges the difference (ImportCharge).
    void weigh(std::size_t consumed) {
        cellsSinceWeighed_ = 0;
        if (!charge_) return;
        if (plainCells_.size() < columns_.size()) plainCells_.resize(columns_.size(), 0);
        RowsHeld rows;
        rows.rows = static_cast<double>(rowCount_);
        rows.otherBytes = static_cast<double>(oddWidths_.size() * sizeof(OddWidth) + runs_.size() * sizeof(RecordRun));
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            const DatasetColumn& column = columns_[c];
            rows.cellBytes += heldBytes(column);
            rows.cells += static_cast<double>(column.size());
            // A column turned from numbers to texts keeps every cell's number as well when most
            // of its cells are numbers: those it held as numbers are, at least.
            if (column.holdsNumbers()) {
                plainCells_[c] = column.size();
            } else if (plainCells_[c] > 0 && static_cast<double>(plainCells_[c]) >= 0.85 * static_cast<double>(column.size())) {
                rows.keptNumberCells += static_cast<double>(column.size());
            }
        }
        const double held = rows.weighed(part_);
        // The head's charge for these bytes already counts what they were expected to keep.
        const double charged = charge_->perFileByte() * static_cast<double>(consumed);
        const double surplus = held - charged;
        const auto beyond = static_cast<std::uint64_t>(std::max(0.0, surplus));
        const std::uint64_t before = chargedBeyond_;
        chargedBeyond_ = beyond;
        // The rest of the text is judged by the rows weighed since the last weighing, unless
        // they reach back into the head (whose rows the guard's charge already fits) or, read
        // in parts, some column holds texts, which the join may make of other parts' numbers.
        ImportCharge::Outlook outlook;
        const std::size_t step = consumed > weighedAt_ ? consumed - weighedAt_ : 0;
        outlook.growth = step > 0 ? (surplus - lastSurplus_) / static_cast<double>(step) : 0;
        outlook.judged = start_ + weighedAt_ >= kJudgedHeadBytes &&
                         !(part_ && std::any_of(columns_.begin(), columns_.end(),
                                                [](const DatasetColumn& c) { return !c.holdsNumbers(); }));
        charge_->progress(step);
        weighedAt_ = std::max(weighedAt_, consumed);
        lastSurplus_ = surplus;
        charge_->change(before, beyond, outlook);
    }

    // Takes back what weigh() charged: for a part whose rows are thrown away.
    void withdrawCharge() {
        if (!charge_ || chargedBeyond_ == 0) return;
        charge_->change(chargedBeyond_, 0);
        chargedBeyond_ = 0;
    }

    // What joining the parts' columns adds: a column some of whose parts hold texts and others
    // numbers becomes texts whole, its numbers' cells written out as texts with their ends, and
    // keeps every cell's number too when most of its cells are numbers. A column of numbers
    // keeps every cell at the widest of its parts' digit widths (one 15-digit number in the last
    // part makes every cell eight bytes). Charged before the join.
    void chargeJoin(const std::vector<DatasetAssembler>& parts) const {
        if (!charge_) return;
        double added = 0;
        for (std::size_t c = 0; c < headers_.headers.size(); ++c) {
            std::size_t numberCells = 0, allCells = 0;
            double digitBytes = 0, textBytes = 0, oddBytes = 0;
            bool anyText = false;
            std::size_t widest = 0;
            bool decimalsVary = false;
            for (const DatasetAssembler& part : parts) {
                if (c >= part.columns_.size()) continue;
                const DatasetColumn& column = part.columns_[c];
                allCells += column.size();
                if (column.holdsNumbers()) {
                    numberCells += column.size();
                    digitBytes += heldBytes(column);
                    oddBytes += oddCellBytes(column);
                    column.visitDigits([&](const auto* digits, auto) { widest = std::max(widest, sizeof *digits); });
                    decimalsVary = decimalsVary || !column.sharesDecimals();
                } else if (column.size() > 0) {
                    anyText = true;
                }
            }
            if (!anyText) {
                const double joined =
                    static_cast<double>(numberCells) * static_cast<double>(widest + (decimalsVary ? 1 : 0)) + oddBytes;
                added += std::max(0.0, joined - digitBytes);
                continue;
            }
            if (numberCells == 0) continue;
            for (const DatasetAssembler& part : parts) {
                if (c < part.columns_.size()) textBytes += textBytesOfNumbers(part.columns_[c]);
            }
            added += textBytes + 4 * static_cast<double>(numberCells) - digitBytes;
            if (static_cast<double>(numberCells) >= 0.85 * static_cast<double>(allCells)) {
                added += kKeptNumberBytes * static_cast<double>(allCells);
            }
        }
        if (added > 0) charge_->change(0, static_cast<std::uint64_t>(added));
    }

    // The 1-based line on which the byte at `offset` of the text stands, also once the text
    // before it was given back.
    std::int64_t lineOf(std::size_t offset) const {
        offset = std::clamp(offset, countedTo_, text_.size());
        return 1 + static_cast<std::int64_t>(linesCounted_ +
                                             CSVParser::lineEndCount(text_.substr(countedTo_, offset - countedTo_)));
    }

    // The charge the rows are weighed against; none when nothing is charged.
    ImportCharge* charge() const { return charge_; }

    ImportedDataset finish(std::string name, std::vector<std::string> fileNotes = {}) {
        if (recordCount_ == 0) throw CSVParserError::emptyFile();
        if (rowCount_ == 0) throw CSVImportError::noDataRows(width_);

        ImportedDataset dataset;
        dataset.name = std::move(name);
        dataset.headers = std::move(headers_.headers);
        tallyNumbers();
        dataset.setColumns(std::move(columns_));
        // The columns are profiled once, side by side on all cores, when every cell is in, from
        // the figures their numbers were tallied to as they were read.
        const ImportReadinessBuilder::ProfiledColumns profiled =
            ImportReadinessBuilder::profileColumnsKeepingNumbers(dataset, &tallies_);
        std::vector<ImportRowSummary> rowSummaries = summarizeRows(profiled.rowMissing);

        std::vector<DataVariable> variables;
        std::vector<ImportColumnSummary> columnSummaries;
        variables.reserve(profiled.profiles.size());
        columnSummaries.reserve(profiled.profiles.size());
        for (std::size_t c = 0; c < profiled.profiles.size(); ++c) {
            variables.push_back(VariableClassifier::classify(dataset.headers[c], profiled.profiles[c]));
            columnSummaries.push_back(ImportReadinessBuilder::columnSummary(static_cast<std::int64_t>(c),
                                                                            dataset.headers[c], profiled.profiles[c]));
        }

        std::vector<ImportReadinessIssue> issues;
        for (std::string& note : fileNotes) issues.push_back(ImportReadinessBuilder::fileNoteIssue(std::move(note)));
        std::vector<ImportReadinessIssue> decimals = decimalIssues(dataset.headers);
        issues.insert(issues.end(), std::make_move_iterator(decimals.begin()), std::make_move_iterator(decimals.end()));
        issues.insert(issues.end(), std::make_move_iterator(headers_.issues.begin()),
                      std::make_move_iterator(headers_.issues.end()));
        ImportReadinessBuilder::RowWidthIssues widthIssues;
        for (const OddWidth& odd : oddWidths_) widthIssues.add(ImportRowNormalizationReport(odd.sourceRow, odd.width, width_));
        std::vector<ImportReadinessIssue> rowIssues = widthIssues.issues();
        issues.insert(issues.end(), std::make_move_iterator(rowIssues.begin()), std::make_move_iterator(rowIssues.end()));

        dataset.importMetadata = ImportReadinessBuilder::metadata(ImportSourceKind::csv, std::nullopt, width_,
                                                                  std::move(rowSummaries), std::move(columnSummaries),
                                                                  std::move(issues));
        dataset.variables = std::move(variables);
        return dataset;
    }

private:
    static constexpr std::size_t kReleaseStep = std::size_t{1} << 20;
    // Numbers are tallied this many cells at a time (a few hundred kilobytes of digits at most),
    // while the rows just read are still in the cache.
    static constexpr std::size_t kTallyCells = std::size_t{1} << 16;

    // A tally for every column, each from its first row.
    void makeTallies() {
        tallies_.reserve(columns_.size());
        while (tallies_.size() < columns_.size()) tallies_.emplace_back(std::in_place, sumsNumbers_);
    }
    // Column c's tally of every row taken, or nothing where the column holds texts.
    std::optional<NumberTally>& tallyColumn(std::size_t c) {
        std::optional<NumberTally>& tally = tallies_[c];
        if (tally && !columns_[c].holdsNumbers()) tally.reset();
        if (tally) tally->add(columns_[c], columns_[c].size());
        return tally;
    }
    // Every column's numbers tallied up to the last row taken.
    void tallyNumbers() {
        talliedRows_ = rowCount_;
        makeTallies();
        for (std::size_t c = 0; c < columns_.size(); ++c) tallyColumn(c);
    }
    static constexpr std::size_t kSizingBytes = std::size_t{1} << 20;

    // Once the first megabyte is read, each column of texts is given room for as many bytes as
    // its share of it promises for the whole text, and an eighth more: grown a half at a time
    // from nothing, the survey's answers were copied over and over (a fifth of an import on
    // one core), each copy into fresh pages.
    void sizeTextColumns(std::size_t consumed) {
        textSized_ = true;
        if (text_.size() < 2 * consumed) return;
        const double scale = static_cast<double>(text_.size()) / static_cast<double>(consumed) * 1.125;
        for (DatasetColumn& column : columns_) {
            if (column.holdsNumbers() || column.textBytes() == 0) continue;
            column.reserve(column.reservedCells(),
                           static_cast<std::size_t>(static_cast<double>(column.textBytes()) * scale) + 4096);
        }
    }

    // Rows from `row` on come from one record after another, the first of them `sourceRow`,
    // up to the next run: a new run begins only after records that made no row.
    struct RecordRun {
        std::size_t row;
        std::int64_t sourceRow;
    };
    // A row whose record had `width` fields, not the header's.
    struct OddWidth {
        std::size_t row;
        std::int64_t sourceRow;
        std::int64_t width;
    };

    void noteRun(std::size_t row, std::int64_t sourceRow) {
        if (runs_.empty() || runs_.back().sourceRow + static_cast<std::int64_t>(row - runs_.back().row) != sourceRow) {
            runs_.push_back({row, sourceRow});
        }
    }

    // Every row's summary, from the runs of records, the rows of other widths and the missing
    // cells the profiles counted. Rows are summed up here, once, rather than as they are read:
    // parts read side by side then wrote forty bytes a row that had to be copied again when
    // they were joined, which cost a file of short rows as much as its cells did.
    std::vector<ImportRowSummary> summarizeRows(const std::vector<std::int64_t>& rowMissing) const {
        std::vector<ImportRowSummary> summaries;
        summaries.reserve(rowCount_);
        adviseLargePages(summaries.data(), summaries.capacity() * sizeof(ImportRowSummary));
        populatePages(summaries.data(), summaries.capacity() * sizeof(ImportRowSummary));
        // Calls put(r, summary) for the rows [first, end) in order.
        const auto summarize = [&](std::size_t first, std::size_t end, auto put) {
            if (first >= end) return;
            // The run the rows begin in, and the first row of another width from there on.
            auto run = std::prev(std::upper_bound(runs_.begin(), runs_.end(), first,
                                                  [](std::size_t row, const RecordRun& r) { return row < r.row; }));
            auto odd = std::lower_bound(oddWidths_.begin(), oddWidths_.end(), first,
                                        [](const OddWidth& o, std::size_t row) { return o.row < row; });
            for (std::size_t r = first; r < end; ++r) {
                if (std::next(run) != runs_.end() && std::next(run)->row == r) ++run;
                std::int64_t width = width_;
                if (odd != oddWidths_.end() && odd->row == r) width = (odd++)->width;
                const std::int64_t source = run->sourceRow + static_cast<std::int64_t>(r - run->row);
                put(r, ImportReadinessBuilder::rowSummary(static_cast<std::int64_t>(r) + 1,
                                                          ImportRowNormalizationReport(source, width, width_),
                                                          rowMissing[r], width_));
            }
        };
        // On one core the rows are written once, in order: made first and then filled, as the
        // blocks read side by side need them, each row was written twice after its page's zeroing.
        if (usableCores() == 1) {
            summarize(0, rowCount_, [&summaries](std::size_t, const ImportRowSummary& row) { summaries.push_back(row); });
            return summaries;
        }
        summaries.resize(rowCount_);
        constexpr std::size_t kBlockRows = std::size_t{1} << 16;
        onEveryColumn((rowCount_ + kBlockRows - 1) / kBlockRows, [&](std::size_t block) {
            const std::size_t first = block * kBlockRows;
            summarize(first, std::min(rowCount_, first + kBlockRows),
                      [&summaries](std::size_t r, const ImportRowSummary& row) { summaries[r] = row; });
        });
        return summaries;
    }

    // Only white space and line ends: the lines the scanner drops as blank.
    static bool isBlank(std::string_view text) {
        return std::all_of(text.begin(), text.end(), [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
        });
    }

    // What the import did with decimal commas, so the user knows why "1,5" shows as 1.5.
    std::vector<ImportReadinessIssue> decimalIssues(const std::vector<std::string>& headers) const {
        std::vector<std::string> converted, mixed;
        for (std::size_t c = 0; c < headers.size(); ++c) {
            if (c < decimalComma_.size() && decimalComma_[c]) converted.push_back(headers[c]);
            if (c < mixedDecimals_.size() && mixedDecimals_[c]) mixed.push_back(headers[c]);
        }
        std::vector<ImportReadinessIssue> issues;
        if (!converted.empty()) {
            issues.push_back(ImportReadinessBuilder::fileNoteIssue(
                "Detected decimal commas: numbers such as 1,5 were imported as 1.5 in " +
                std::string(converted.size() == 1 ? "column " : "columns ") + nameList(converted) + "."));
        }
        if (!mixed.empty()) {
            issues.push_back(ImportReadinessBuilder::fileNoteIssue(
                std::string(mixed.size() == 1 ? "Column " : "Columns ") + nameList(mixed) +
                (mixed.size() == 1 ? " mixes" : " mix") +
                " decimal commas and decimal points, so its numbers were kept as written: only those with a "
                "decimal point read as numbers."));
        }
        return issues;
    }

    void takeHeaders(std::vector<std::string>& cells) {
        std::vector<std::string> cleaned;
        cleaned.reserve(cells.size());
        for (std::string& cell : cells) cleaned.push_back(CSVParser::cleanedHeader(std::move(cell)));
        headers_ = ImportReadinessBuilder::normalizedHeaders(cleaned);
        width_ = static_cast<std::int64_t>(headers_.headers.size());
    }

    // Columns are made with the first data row: a file of headers alone never needs them. A
    // record of the full width takes a byte per cell at least, so no more cells are reserved
    // than the text has bytes; rows padded past that grow the columns as they come.
    void makeColumns() {
        columns_.resize(headers_.headers.size());
        const std::size_t records =
            recordBound_         ? *recordBound_
            : lineMarks_.empty() ? recordBoundWatched()
                                 : std::min(lineMarks_.back().lineEnds + 1, text_.size() / 2 + 1);
        const std::size_t cells =
            columns_.empty() ? 0 : std::min(records, text_.size() / columns_.size() + 1);
        for (DatasetColumn& column : columns_) column.reserve(cells, 0);
    }

    template <typename Cell>
    void takeRecord(std::vector<Cell>& cells) {
        // A record without any value, even past the header width, is left out; it still had
        // its line, so later rows keep their source row numbers.
        // No missing marker begins with a digit: a record whose first cell does, the common
        // case, is not looked at further.
        const bool firstHeld = !cells.empty() && !cells[0].empty() && static_cast<unsigned>(cells[0][0] - '0') < 10;
        if (!firstHeld &&
            std::all_of(cells.begin(), cells.end(), [](const Cell& cell) { return MissingValue::isMissing(cell); })) {
            return;
        }
        if (rowCount_ == 0) makeColumns();
        const auto originalWidth = static_cast<std::int64_t>(cells.size());
        const std::size_t present = std::min(cells.size(), columns_.size());
        DatasetColumn* const columns = columns_.data();
        if (decimalComma_.empty()) {
            for (std::size_t c = 0; c < present; ++c) columns[c].appendReading(cells[c]);
        } else {
            for (std::size_t c = 0; c < present; ++c) {
                const std::string_view cell = cells[c];
                if (c < decimalComma_.size() && decimalComma_[c] && decimalShape(cell) == DecimalShape::comma) {
                    converted_.assign(cell);
                    converted_[converted_.find(',')] = '.';
                    columns[c].appendReading(converted_);
                } else {
                    columns[c].appendReading(cell);
                }
            }
        }
        for (std::size_t c = present; c < columns_.size(); ++c) columns_[c].appendReading(std::string_view());
        cellsSinceWeighed_ += columns_.size() + 8;
        // The header record is source row 1. The row is summed up in summarizeRows, its missing
        // cells with the columns' profiles.
        noteRun(rowCount_, recordCount_);
        if (originalWidth != width_) oddWidths_.push_back({rowCount_, recordCount_, originalWidth});
        ++rowCount_;
    }

    std::string_view text_;
    ImportBuffer* buffer_;
    const ImportBuffer* copies_ = nullptr;  // the mapped file a part's text is copied from, if any
    std::size_t copiesOffset_ = 0;          // where the text begins in it
    std::optional<std::size_t> recordBound_;  // counted before the rows (countRecordsBefore)
    std::size_t textOffset_;
    std::size_t countedTo_ = 0;     // the lines of the text before this byte are counted
    std::size_t linesCounted_ = 0;  // its line ends
    std::vector<LineMark> lineMarks_;  // counted before the text was read (knowLines), if it was
    std::size_t nextMark_ = 0;         // the first of them past the text given back
    std::vector<bool> decimalComma_;  // columns whose decimal commas become points
    std::vector<bool> mixedDecimals_;
    std::size_t released_ = 0;
    std::int64_t recordCount_ = 0;
    std::int64_t width_ = 0;
    ImportReadinessBuilder::NormalizedHeaders headers_;
    std::size_t rowCount_ = 0;
    // Records offered to takeDirectly, and those of them left to the scanner.
    std::size_t directTries_ = 0;
    std::size_t directFallbacks_ = 0;
    // takeDirectly's writers, one a column, kept for the next call.
    std::vector<DatasetColumn::PlainWriter> writers_;
    // The cells of each column its writer left in this call (takeDirectly), and how many of them
    // it is opened again after in any case.
    std::vector<std::uint32_t> refusals_;
    static constexpr std::uint32_t kRefusalsKeptOpen = 32;
    std::vector<DatasetColumn> columns_;
    std::vector<RecordRun> runs_;
    std::vector<OddWidth> oddWidths_;
    std::string converted_;  // a cell with its decimal comma made a point
    bool textSized_ = false;  // sizeTextColumns has run
    ImportCharge* charge_ = nullptr;
    bool part_ = false;  // one of several parts read side by side, joined after
    // Each column's figures of its numbers, taken up to row talliedRows_ (nothing: texts).
    std::vector<std::optional<NumberTally>> tallies_;
    std::size_t talliedRows_ = 0;
    bool sumsNumbers_ = true;
    // Rows are weighed every so many cells (a row counts its cells and eight more).
    static constexpr std::size_t kWeighedEvery = std::size_t{1} << 20;
    std::size_t cellsSinceWeighed_ = 0;
    std::uint64_t chargedBeyond_ = 0;  // what weigh() last added to the charge
    std::size_t start_ = 0;            // where a part's text begins in the whole text
    std::size_t weighedAt_ = 0;        // the bytes read at the last weighing
    double lastSurplus_ = 0;           // what was held past the head's charge then (may be less than none)
    // The guard judges a file by its first MiB (csvMemoryPerFileByte).
    static constexpr std::size_t kJudgedHeadBytes = std::size_t{1} << 20;
    std::vector<std::size_t> plainCells_;  // per column, its cells while it last held numbers
};

// Thrown by the handler to stop a scan after the header row.
struct HeaderRead {};

// Thrown by a part's handler once another part has failed.
struct PartStopped {};

// Thrown where a text that was to be checked as it is read holds bytes that are no UTF-8, or a
// NUL: it is then decoded and read again (CSVImporter::importCSV).
struct NotUtf8 {};

// Thrown by a handler to stop a scan at the end of a record: where the next record begins.
struct PartRead {
    std::size_t end;
};

// Reads [begin, end) of the text of a mapped file, which `buffer` holds at `textOffset`, from
// copies of it in `copy`, room for kCopiedStretch used again for each stretch: read through the
// mapping, each page of the file is mapped and given back, which on a virtual machine costs
// several times the copy. `begin` is a record's start. A stretch ends after its last line end,
// where a record ends unless a quote came before it: a stretch without a quote is checked
// (`check`, false for bytes that are no UTF-8: the reading stops and npos comes back) and
// read, `read(stretch, at)` for the stretch that begins at byte `at` of the text. At the first
// stretch with a quote or without a line end the copies stop, and where they stopped comes
// back: the rest is read through the mapping.
template <typename Check, typename Read>
std::size_t readCopied(std::size_t begin, std::size_t end, const ImportBuffer& buffer, std::size_t textOffset,
                       char* copy, const std::string& fileName, Check&& check, Read&& read) {
    std::size_t at = begin;
    while (at < end) {
        const std::size_t wanted = std::min(kCopiedStretch, end - at);
        if (!buffer.readMapped(textOffset + at, copy, wanted)) throw ImportFileError::changedWhileRead(fileName);
        std::string_view stretch(copy, wanted);
        bool whole = at + wanted == end;
        if (!whole) {
            if (const void* lineEnd = memrchr(stretch.data(), '\n', stretch.size())) {
                stretch = stretch.substr(0, static_cast<std::size_t>(static_cast<const char*>(lineEnd) - stretch.data()) + 1);
                whole = true;
            }
        }
        if (whole && std::memchr(stretch.data(), '"', stretch.size()) == nullptr) {
            if (!check(stretch)) return std::string_view::npos;
            read(stretch, at);
            at += stretch.size();
        } else {
            break;
        }
    }
    return at;
}

// Whether the bytes hold no NUL and are well-formed UTF-8.
bool wellFormedUtf8(std::string_view bytes) {
    return TextDecoding::isValidUtf8WithoutNul(bytes);
}
bool isUtf8WithoutNul(std::string_view bytes, const std::string& fileName, ImportBuffer* buffer = nullptr,
                      std::size_t bufferOffset = 0, std::vector<LineMark>* lines = nullptr);

// Reads the records after the header row in parts side by side, each part beginning at a line
// start. Where a part began inside a quoted field (a line end within quotes), the part before
// it ends inside quotes: the parts are then of no use and false comes back, as it does for any
// failure, for the text to be read from the start in one piece, which reports it properly.
// Every cell is copied out of the text as it is read: `release`, when given, is called once all
// parts are read, before their columns are joined, so that the text and the joined columns are
// never held at once.
// With `checkUtf8`, each part is checked before it is read (on the thread that reads it, while
// the other parts are read): a part that is no UTF-8 stops every part and throws NotUtf8.
// `mapped`, when given, holds the text of the file `fileName` mapped, at `textOffset`: should it
// change, the next part to begin stops every part and changedWhileRead is thrown, rather than
// read the rest of it. Each part's pages are given back by the thread that read it, once read.
template <typename Release>
bool takeInParts(DatasetAssembler& whole, std::string_view text, std::size_t headerEnd, char delimiter,
                 const Release& release, bool checkUtf8, ImportBuffer* mapped, std::size_t textOffset,
                 const std::string& fileName) {
    const std::size_t threads = usableCores();
    const std::size_t body = text.size() - headerEnd;
    // Four parts a thread, each of 256 KiB at least, and a whole number of parts a thread: a
    // thread that ends its last part early then waits less for the others (a 6 MB file on four
    // cores took a tenth longer in six parts of a megabyte than in sixteen, and longer in four).
    const std::size_t wanted = body / (std::size_t{256} << 10) + 1;
    const std::size_t partCount = std::min<std::size_t>(threads * 4, (wanted + threads - 1) / threads * threads);
    std::vector<std::size_t> starts{headerEnd};
    for (std::size_t k = 1; k < partCount; ++k) {
        const std::size_t target = std::max(starts.back(), headerEnd + body / partCount * k);
        const void* lineEnd = std::memchr(text.data() + target, '\n', text.size() - target);
        if (!lineEnd) break;
        const auto next = static_cast<std::size_t>(static_cast<const char*>(lineEnd) - text.data()) + 1;
        if (next > starts.back() && next < text.size()) starts.push_back(next);
    }
    starts.push_back(text.size());
    const std::size_t parts = starts.size() - 1;
    // The parts' assemblers are made here, not on the threads that fill them: made there, the
    // peak of an import whose numbers are then read was measured 3-10 % higher (the memory those
    // threads take and free is not what the joined columns and numbers reuse).
    std::vector<DatasetAssembler> assemblers;
    assemblers.reserve(parts);
    for (std::size_t k = 0; k < parts; ++k) {
        assemblers.push_back(DatasetAssembler::forPart(whole, text.substr(starts[k], starts[k + 1] - starts[k])));
    }
    const ImportBuffer* const copied = mapped && mapped->mapped() ? mapped : nullptr;
    // Each thread owns a run of consecutive parts and reads them in order into one assembler,
    // whose columns are sized once from the run's bytes: an assembler a part made each of its
    // columns in blocks of their own, mapped afresh and unmapped after the join (some 800 on a
    // file of 50 columns on four cores, each unmapping a round of interrupts to the other cores).
    // A thread done with its own run takes the last part left of the run with the most parts
    // left, read on its own, so that the threads still end together.
    const std::size_t threadCount = std::min<std::size_t>(threads, parts);
    struct Run {
        std::size_t next, end;
    };
    std::vector<Run> runs(threadCount);
    for (std::size_t t = 0; t < threadCount; ++t) runs[t] = {parts * t / threadCount, parts * (t + 1) / threadCount};
    ImportCharge* const charge = whole.charge();
    // Under an address-space limit the room reserved counts as much as the room written, and the
    // charge weighs what is written: unless the room was judged ample, a run's columns then start
    // at the size of its first part, as a part's did, and grow as the run goes on.
    const bool sizeRuns = !(charge && charge->addressSpaceLimited() && !charge->roomAmple());
    for (std::size_t t = 0; t < threadCount && sizeRuns; ++t) {
        if (runs[t].next == runs[t].end) continue;
        assemblers[runs[t].next] = DatasetAssembler::forPart(
            whole, text.substr(starts[runs[t].next], starts[runs[t].end] - starts[runs[t].next]));
    }
    for (std::size_t k = 0; k < parts && copied; ++k) assemblers[k].countsCopiesOf(copied, textOffset + starts[k]);
    if (!assemblers.empty()) assemblers.front().takesFirstRows();
    std::mutex runsMutex;
    std::atomic<std::size_t> nextThread{0};
    std::atomic<bool> failed{false};
    std::atomic<bool> notUtf8{false};
    std::exception_ptr refused;
    std::mutex refusedMutex;
    if (charge) charge->readingInParts(true);
    std::atomic<std::size_t> rowsTaken{0};  // by the parts read to their end
    // Records taken straight from the text between looks at whether another part failed.
    constexpr std::size_t kRecordsBetweenStops = 1024;
    // Reads part k into `into`, whose text begins `offset` bytes before the part's.
    // `copy` has room for a stretch (readCopied): a thread's, for all the parts it reads (made
    // afresh for each part, its pages were taken again every time).
    const auto readPart = [&](std::size_t k, DatasetAssembler& into, std::size_t offset, char* copy) {
        if (mapped) importWatchLooked(rowsTaken.load());
        if (mapped && mapped->changed()) {
            {
                const std::lock_guard lock(refusedMutex);
                if (!refused) refused = std::make_exception_ptr(ImportFileError::changedWhileRead(fileName));
            }
            failed.store(true);
            return;
        }
        // A part begins after a line end: where the text is UTF-8, at the start of a character.
        // Each stretch is checked before it is read.
        const auto checked = [&](std::string_view bytes) {
            if (!checkUtf8 || wellFormedUtf8(bytes)) return true;
            notUtf8.store(true);
            failed.store(true);
            return false;
        };
        const std::size_t rowsBefore = into.rowCount();
        try {
            // Reads [at, text's `at` + piece's size) from `piece`. Once a part has failed the
            // others are of no use: each stops at its next record rather than build rows from
            // text that may lie inside a quoted field.
            const auto read = [&](std::string_view piece, std::size_t at) {
                const std::size_t pieceOffset = offset + (at - starts[k]);
                CSVParser::scanViews(
                    piece, delimiter,
                    [&](std::vector<std::string_view>& cells, std::size_t consumed) {
                        if (failed.load(std::memory_order_relaxed)) throw PartStopped{};
                        into.take(cells, pieceOffset + consumed);
                    },
                    [&](std::string_view part, std::size_t from) {
                        if (failed.load(std::memory_order_relaxed)) throw PartStopped{};
                        std::size_t taken = 0;
                        return into.takeDirectly(part, from, delimiter, pieceOffset, kRecordsBetweenStops, taken);
                    });
            };
            std::size_t at = starts[k];
            if (copied) {
                into.countRecordsBefore(copy);
                at = readCopied(starts[k], starts[k + 1], *copied, textOffset, copy, fileName, checked, read);
                if (at == std::string_view::npos) return;
            }
            if (at < starts[k + 1]) {
                const std::string_view rest = text.substr(at, starts[k + 1] - at);
                if (!checked(rest)) return;
                read(rest, at);
            }
            into.weigh(offset + starts[k + 1] - starts[k]);
            rowsTaken.fetch_add(into.rowCount() - rowsBefore);
            // Side by side, as the parts end: given back whole after the last, the pages of a
            // file of a few hundred megabytes took one thread 10-15 ms while the others waited,
            // and were all held as the last part ended (386 MB as fwrite writes them, on four
            // cores: a peak of 650 MB, 460 MB given back part by part). The bytes stay
            // readable, should the text be read again in one piece.
            if (mapped) mapped->giveBackMapped(textOffset + starts[k], textOffset + starts[k + 1]);
        } catch (const ImportFileError&) {
            // Past the memory budget: reading the text again in one piece would only say so later.
            {
                const std::lock_guard lock(refusedMutex);
                if (!refused) refused = std::current_exception();
            }
            failed.store(true);
        } catch (const std::bad_alloc&) {
            // Memory ran out: reading the text again in one piece would need as much. The
            // exception reaches the caller once every part's thread has ended.
            failed.store(true);
            throw;
        } catch (...) {
            // A part that began inside quotes, or a charge that leaves room for fewer threads
            // (ImportCharge::PartsTooMany): the text is read again in one piece.
            failed.store(true);
        }
    };
    auto worker = [&](const std::atomic<bool>& thrown) {
        std::unique_ptr<char[]> copy;
        if (copied) copy = std::make_unique_for_overwrite<char[]>(kCopiedStretch);
        const std::size_t own = nextThread.fetch_add(1);
        const std::size_t first = parts * own / threadCount;
        while (!failed.load() && !thrown.load(std::memory_order_relaxed)) {
            std::size_t k = parts;
            bool mine = false;
            {
                const std::lock_guard lock(runsMutex);
                if (own < threadCount && runs[own].next < runs[own].end) {
                    k = runs[own].next++;
                    mine = true;
                } else {
                    Run* most = nullptr;
                    for (Run& run : runs) {
                        if (run.next < run.end && (!most || run.end - run.next > most->end - most->next)) most = &run;
                    }
                    if (most) k = --most->end;
                }
            }
            if (k == parts) return;
            if (mine) {
                readPart(k, assemblers[first], starts[k] - starts[first], copy.get());
            } else {
                readPart(k, assemblers[k], 0, copy.get());
            }
        }
    };
    ParallelWork::run(threadCount, worker);
    if (charge) charge->readingInParts(false);
    if (refused) {
        assemblers.clear();
        std::rethrow_exception(refused);
    }
    if (failed.load()) {
        // What the parts built is handed back to the system before the text is read in one piece,
        // and no longer charged.
        for (DatasetAssembler& assembler : assemblers) assembler.withdrawCharge();
        assemblers.clear();
        assemblers.shrink_to_fit();
        malloc_trim(0);
        if (notUtf8.load()) throw NotUtf8{};
        return false;
    }
    release();
    whole.chargeJoin(assemblers);
    // The join may leave room for fewer threads than read the parts.
    std::optional<CoreLimit> joinCores;
    if (charge) joinCores.emplace(charge->threads());
    whole.takeParts(assemblers);
    return true;
}

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Texts from this size on are read in parts side by side, where there are cores for them: from
// a few megabytes the parts' threads and the joining of their columns cost less than the
// reading they share (a 6 MB table of numbers on four cores took about half the time).
constexpr std::size_t kPartsFrom = std::size_t{2} << 20;

// `buffer`, when given, holds the text at `textOffset` and is given back as the text is read.
// `fileNotes` come first among the report's issues.
// With `checkUtf8` the text is checked to be UTF-8 without NUL, by each part as it is read where
// it is read in parts (a pass over the whole text less), else before it is read; where it is
// not, NotUtf8 is thrown before any of it was released (a mapped file's pages given back as its
// parts are read stay readable).
ImportedDataset assemble(std::string name, std::string_view text, std::optional<char> delimiter,
                         ImportBuffer* buffer = nullptr, std::size_t textOffset = 0,
                         std::vector<std::string> fileNotes = {}, ImportCharge* charge = nullptr,
                         bool checkUtf8 = false) {
    if (charge) charge->startText(text.size());
    // On no more threads than the charge leaves room for, which it may lower as rows arrive.
    std::optional<CoreLimit> cores;
    const auto fitCores = [&] {
        if (charge) cores.emplace(charge->threads());
    };
    fitCores();
    const char chosen = delimiter ? *delimiter : CSVParser::detectDelimiter(text);
    // Files split at semicolons are what spreadsheets write where the comma is the decimal mark.
    std::vector<bool> decimalComma, mixedDecimals;
    if (chosen == ';') decimalComma = decimalCommaColumns(text, mixedDecimals);
    // A large text is read in parts side by side, after its header row.
    if (text.size() >= kPartsFrom && usableCores() > 1) {
        DatasetAssembler whole = DatasetAssembler::forHeader(text, decimalComma, mixedDecimals, charge);
        std::size_t headerEnd = 0;
        try {
            CSVParser::scanViews(text, chosen, [&](std::vector<std::string_view>& cells, std::size_t consumed) {
                whole.take(cells, consumed);
                headerEnd = consumed;
                throw HeaderRead{};
            });
        } catch (const HeaderRead&) {
        }
        const auto release = [&] {
            if (buffer) buffer->release(textOffset + text.size());
        };
        if (checkUtf8 && headerEnd > 0 && !wellFormedUtf8(text.substr(0, headerEnd))) throw NotUtf8{};
        if (headerEnd > 0 && headerEnd < text.size() &&
            takeInParts(whole, text, headerEnd, chosen, release, checkUtf8, buffer, textOffset, name)) {
            cores.reset();
            fitCores();
            return whole.finish(std::move(name), std::move(fileNotes));
        }
    }
    // The lines are counted with the check, while its bytes are in the cache: a pass less.
    std::vector<LineMark> lines;
    if (checkUtf8 && !isUtf8WithoutNul(text, name, buffer, textOffset, &lines)) throw NotUtf8{};
    if (charge) charge->startText(text.size());  // the parts' reading, if any, was of no use
    DatasetAssembler assembler(text, buffer, textOffset, std::move(decimalComma), std::move(mixedDecimals), charge);
    assembler.knowLines(std::move(lines));
    // A file that changes while it is read, such as one being added to, stops the reading at the
    // next block of rows, rather than be read to its end and then refused.
    constexpr std::size_t kRecordsBetweenLooks = std::size_t{1} << 14;
    std::size_t records = 0;
    try {
        const auto look = [&] {
            if (records % kRecordsBetweenLooks == 0 && FileChangeWatch::active()) {
                importWatchLooked(assembler.rowCount());
                if (FileChangeWatch::changedSoFar()) throw ImportFileError::changedWhileRead(name);
            }
        };
        // Reads the records of `part`, which begins `offset` bytes into the text at a record's
        // start, up to its end or, with `stopAt`, up to the end of the first record that ends at
        // or past that byte of the text: returns where the reading stopped.
        const auto scanPart = [&](std::string_view part, std::size_t offset,
                                  std::size_t stopAt = std::numeric_limits<std::size_t>::max()) {
            try {
                CSVParser::scanViews(
                    part, chosen,
                    [&](std::vector<std::string_view>& cells, std::size_t consumed) {
                        assembler.take(cells, offset + consumed);
                        ++records;
                        look();
                        if (offset + consumed >= stopAt) throw PartRead{offset + consumed};
                    },
                    [&](std::string_view scanned, std::size_t from) {
                        std::size_t taken = 0;
                        const std::size_t next = assembler.takeDirectly(
                            scanned, from, chosen, offset, kRecordsBetweenLooks - records % kRecordsBetweenLooks, taken);
                        records += taken;
                        if (taken > 0) look();
                        if (taken > 0 && next != CSVParser::noMoreRecords && offset + next >= stopAt) {
                            throw PartRead{offset + next};
                        }
                        return next;
                    });
            } catch (const PartRead& read) {
                return read.end;
            } catch (const CSVParserError& error) {
                // The scanner counts the part's bytes and lines from the part's start.
                if (offset == 0 || error.kind() != CSVParserError::Kind::tooManyColumns) throw;
                throw CSVParserError::tooManyColumns(error.line(), offset + error.offset());
            }
            return offset + part.size();
        };
        // Read from copies of a mapped file (readCopied); the UTF-8 check came before.
        std::size_t at = 0;
        if (buffer && buffer->mapped() && text.size() > kCopiedStretch) {
            const auto copy = std::make_unique_for_overwrite<char[]>(kCopiedStretch);
            const auto readFrom = [&](std::size_t from) {
                return readCopied(
                    from, text.size(), *buffer, textOffset, copy.get(), name, [](std::string_view) { return true; },
                    [&](std::string_view stretch, std::size_t start) { scanPart(stretch, start); });
            };
            at = readFrom(0);
            // Headers quoted as R writes them stop the copies at once: the text is read through
            // the mapping to the end of the first record past a stretch, and copied from there.
            if (at == 0) at = readFrom(scanPart(text, 0, kCopiedStretch));
        }
        if (at < text.size()) scanPart(text.substr(at), at);
        assembler.weigh(text.size());
    } catch (const TextDecoding::BytesChanged&) {
        throw ImportFileError::changedWhileRead(name);
    } catch (const CSVParserError& error) {
        // The scanner counts lines over the text from its start, which may have been given back.
        if (error.kind() != CSVParserError::Kind::tooManyColumns) throw;
        throw CSVParserError::tooManyColumns(assembler.lineOf(error.offset()), error.offset());
    }
    cores.reset();
    fitCores();
    return assembler.finish(std::move(name), std::move(fileNotes));
}

// What the user should know when the bytes were not UTF-8 and a single-byte encoding read them:
// its letters may be wrong, and surely are where part of the file was UTF-8 after all.
// A file that begins with the UTF-8 mark but is not UTF-8 says so: the mark promised otherwise.
std::vector<std::string> encodingNotes(TextEncodingKind encoding, bool holdsUtf8, bool markedUtf8) {
    const char* name = nullptr;
    if (encoding == TextEncodingKind::windows1252) name = "Windows-1252";
    if (encoding == TextEncodingKind::latin1) name = "ISO-8859-1";
    if (!name) return {};
    if (markedUtf8 && !holdsUtf8) {
        return {std::string("The file is marked as UTF-8 but is not valid UTF-8, so it was read as ") + name +
                "; check for wrong letters."};
    }
    if (holdsUtf8) {
        return {std::string("The file mixes UTF-8 text with text in another encoding, so it could not be read as UTF-8 "
                            "and was read as ") +
                name +
                "; its UTF-8 letters show as pairs of wrong characters (\xC3\xBC as \xC3\x83\xC2\xBC). Save the "
                "file as UTF-8, then import it again."};
    }
    return {std::string("The file could not be read as UTF-8 and was read as ") + name + "; check for wrong letters."};
}

// Whether the bytes hold no NUL and are well-formed UTF-8; a large text is looked at in parts side
// by side, and every part in stretches, each beginning where a character begins. Before each
// stretch the watch is looked at (passWatched): where the bytes are those of the file
// `fileName`, mapped, and it has changed, changedWhileRead is thrown. Where they lie in
// `buffer`, mapped, at `bufferOffset`, each stretch's pages are given back once checked: read
// again from the file's cache by the rows' reading, they are not all held at once before it.
// With `lines`, the text's line ends are counted too, a piece at a time as it is checked.
bool isUtf8WithoutNul(std::string_view bytes, const std::string& fileName, ImportBuffer* buffer,
                      std::size_t bufferOffset, std::vector<LineMark>* lines) {
    // A mapped file's pieces are copied from the file into memory of the part's own, used again
    // for each piece: looked at through the mapping, each page was mapped for the check, given
    // back, and mapped again for the rows' reading (on a virtual machine, 2,000,000 rows of ten
    // doubles then took a tenth to a third longer on one core). The bytes where pieces end are
    // read from the file too: looked at through the mapping, each mapped the pages around it,
    // held until the rows' reading passed them.
    const bool copied = buffer && buffer->mapped();
    const auto byteAt = [&](std::size_t at) {
        char byte = 0;
        if (!copied) return bytes[at];
        if (!buffer->readMapped(bufferOffset + at, &byte, 1)) throw ImportFileError::changedWhileRead(fileName);
        return byte;
    };
    // A continuation byte (10xxxxxx) never begins a character. Where lines are counted, no
    // stretch ends between a CR and its LF either: each stretch's count is then that of the text.
    const auto characterStart = [&](std::size_t at) {
        while (at < bytes.size() && (static_cast<unsigned char>(byteAt(at)) & 0xC0) == 0x80) ++at;
        if (lines && at > 0 && at < bytes.size() && byteAt(at - 1) == '\r' && byteAt(at) == '\n') ++at;
        return at;
    };
    const std::size_t partCount = bytes.size() < kPartsFrom || usableCores() <= 1 ? 1 : usableCores() * std::size_t{4};
    std::vector<std::size_t> starts{0};
    for (std::size_t k = 1; k < partCount; ++k) {
        const std::size_t at = characterStart(std::max(starts.back(), bytes.size() / partCount * k));
        if (at > starts.back() && at < bytes.size()) starts.push_back(at);
    }
    starts.push_back(bytes.size());
    const FileChangeWatch* const watch = FileChangeWatch::innermost();
    std::atomic<bool> bad{false};
    // Each part's marks, with the line ends of the piece before each alone.
    std::vector<std::vector<LineMark>> partLines(lines ? starts.size() - 1 : 0);
    // Lines are counted a piece at a time after its check, while the piece is still in the cache.
    constexpr std::size_t kPiece = kCopiedStretch;
    // A copied piece ends within its memory: a character, or a CR LF, continues past kPiece by
    // three bytes at most.
    constexpr std::size_t kPastPiece = 4;
    onEveryColumn(starts.size() - 1, [&](std::size_t k) {
        std::unique_ptr<char[]> copy;
        if (copied) copy = std::make_unique_for_overwrite<char[]>(kPiece + kPastPiece);
        passWatched(
            watch, starts[k], starts[k + 1],
            [&](std::size_t from, std::size_t to) {
                if (bad.load(std::memory_order_relaxed)) return false;
                for (std::size_t piece = from; piece < to;) {
                    std::size_t pieceEnd = (lines || copied) && to - piece > kPiece ? characterStart(piece + kPiece) : to;
                    if (pieceEnd <= piece || pieceEnd > to) pieceEnd = to;
                    std::string_view checked = bytes.substr(piece, pieceEnd - piece);
                    if (copied) {
                        if (checked.size() > kPiece + kPastPiece) {
                            // More than three continuation bytes in a row are no UTF-8: the
                            // piece ends at kPiece, and the next, which begins with one, fails.
                            pieceEnd = piece + kPiece;
                            checked = checked.substr(0, kPiece);
                        }
                        if (!buffer->readMapped(bufferOffset + piece, copy.get(), checked.size())) {
                            throw ImportFileError::changedWhileRead(fileName);
                        }
                        checked = std::string_view(copy.get(), checked.size());
                    }
                    if (!wellFormedUtf8(checked)) {
                        bad.store(true);
                        return false;
                    }
                    if (lines) partLines[k].push_back({pieceEnd, CSVParser::lineEndCount(checked)});
                    piece = pieceEnd;
                }
                if (buffer && !copied) buffer->giveBackMapped(bufferOffset + from, bufferOffset + to);
                return true;
            },
            [&] { throw ImportFileError::changedWhileRead(fileName); }, characterStart);
    });
    if (bad.load()) return false;
    if (lines) {
        lines->clear();
        std::size_t lineEnds = 0;
        for (const std::vector<LineMark>& part : partLines) {
            for (const LineMark& mark : part) {
                lineEnds += mark.lineEnds;
                lines->push_back({mark.at, lineEnds});
            }
        }
    }
    return true;
}

// What a head's number column shows of the numbers it will keep: the largest magnitude of its
// digits, whether they ascend (ids) and whether its decimals vary.
struct HeadNumbers {
    std::uint64_t largest = 0;
    std::int64_t previous = std::numeric_limits<std::int64_t>::min();
    bool ascending = true;
    int decimals = -1;
    bool decimalsVary = false;

    void take(const PlainNumber& number) {
        const std::int64_t digits = number.digits;
        largest = std::max(largest, static_cast<std::uint64_t>(digits < 0 ? -digits : digits));
        ascending = ascending && digits > previous;
        previous = digits;
        decimalsVary = decimalsVary || (decimals >= 0 && decimals != number.decimals);
        decimals = number.decimals;
    }
    // Bytes a cell keeps: its digits' width with room for four times the head's largest number
    // (eight for ascending ids, which grow past any head), and a byte more where decimals vary.
    int keptBytesPerCell() const {
        const std::uint64_t room = largest * 4;
        const int digitBytes = ascending && previous != std::numeric_limits<std::int64_t>::min() ? 8
                               : room < 0x7F                                                  ? 1
                               : room < 0x7FFF                                                ? 2
                               : room < 0x7FFF'FFFF                                           ? 4
                                                                                              : 8;
        return digitBytes + (decimalsVary ? 1 : 0);
    }
};


// The import's need for a table of plain numbers, per byte of file: the file itself, the bytes
// of digits and decimals its columns keep (see plainNumbersShape), and bytes per line.
constexpr double kPlainFileShare = 1.0;
constexpr double kPlainStoredShare = 1.15;
constexpr double kPlainLineBytes = 56.0;
// A row after a blank line begins a new run of rows, which the report keeps apart.
constexpr double kRunBytes = 32.0;

// What a file's head says about a table of plain numbers: per byte of its data lines (the
// complete lines after the first), the bytes the columns will keep for its digits and decimals,
// and its lines. Nothing when some data cell is quoted or not blank and not a plain number.
struct PlainNumbersShape {
    double storedPerByte = 0;
    double linesPerByte = 0;
    double textPerByte = 0;  // bytes and ends of columns of texts (mixedColumnsShape)
};

std::optional<PlainNumbersShape> plainNumbersShape(std::string_view head, char delimiter) {
    if (head.find('"') != std::string_view::npos) return std::nullopt;
    const std::size_t headerEnd = head.find('\n');
    const std::size_t lastEnd = head.rfind('\n');
    if (headerEnd == std::string_view::npos || lastEnd == headerEnd) return std::nullopt;
    // Every row is brought to the header's width: short rows are padded with blank cells, which
    // cost their column's width as any other.
    const std::string_view header = head.substr(0, headerEnd);
    const auto width = static_cast<std::size_t>(std::count(header.begin(), header.end(), delimiter)) + 1;
    using Column = HeadNumbers;
    std::vector<Column> columns(width);
    std::size_t lines = 0;
    std::string_view rest = head.substr(headerEnd + 1, lastEnd - headerEnd);
    const std::size_t bytes = rest.size();
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        bool anyValue = false;
        // Cells are short: looked for a byte at a time, not by a call a cell, and a cell of one
        // digit (answers on a scale) read as it stands.
        const char* at = line.data();
        const char* const lineEnd = at + line.size();
        for (std::size_t c = 0;; ++c) {
            const char* cellEnd = at;
            while (cellEnd != lineEnd && *cellEnd != delimiter) ++cellEnd;
            const std::string_view cell(at, static_cast<std::size_t>(cellEnd - at));
            if (!cell.empty()) {
                const unsigned digit = static_cast<unsigned>(cell[0] - '0');
                const auto number = cell.size() == 1 && digit < 10
                                        ? std::optional<PlainNumber>(PlainNumber{static_cast<std::int64_t>(digit), 0})
                                        : DatasetColumn::plainNumber(cell);
                if (!number) return std::nullopt;
                anyValue = true;
                if (c < width) {
                    columns[c].take(*number);
                }
            }
            if (cellEnd == lineEnd) break;
            at = cellEnd + 1;
        }
        // A line without any value is left out, as its record is.
        if (anyValue) ++lines;
    }
    if (bytes == 0) return PlainNumbersShape{};
    // A column keeps the fewest bytes that hold its digits: from the head's largest magnitude
    // with room for four times as much further on, and eight for a column whose numbers ascend
    // (ids), which grow past any head. Decimals that vary cost a byte a cell more.
    double perLine = 0;
    for (const Column& column : columns) {
        perLine += column.keptBytesPerCell();
    }
    return PlainNumbersShape{perLine * static_cast<double>(lines) / static_cast<double>(bytes),
                             static_cast<double>(lines) / static_cast<double>(bytes)};
}

// What a head of columns of numbers and columns of texts says the columns will keep, per byte
// of its data lines: a column of plain numbers its digits as plainNumbersShape weighs them, a
// column of texts its cells' bytes and an end of four bytes a cell, and a double and a mark a
// cell more when most of its values are numbers (the numbers its profile keeps). Nothing when
// the head has no column of each kind, or its records cannot be read.
std::optional<PlainNumbersShape> mixedColumnsShape(std::string_view head, char delimiter) {
    const std::size_t lastEnd = head.rfind('\n');
    if (lastEnd == std::string_view::npos) return std::nullopt;
    head = head.substr(0, lastEnd + 1);
    struct Column : HeadNumbers {
        bool text = false;
        double bytes = 0;
        double numbers = 0;
        double values = 0;
    };
    std::vector<Column> columns;
    std::size_t lines = 0;
    std::size_t dataStart = 0;
    bool header = true;
    try {
        CSVParser::scanViews(head, delimiter, [&](std::vector<std::string_view>& cells, std::size_t consumed) {
            if (header) {
                header = false;
                columns.resize(cells.size());
                dataStart = consumed;
                return;
            }
            if (std::all_of(cells.begin(), cells.end(), [](std::string_view c) { return MissingValue::isMissing(c); })) return;
            ++lines;
            for (std::size_t c = 0; c < cells.size() && c < columns.size(); ++c) {
                Column& column = columns[c];
                const std::string_view cell = cells[c];
                column.bytes += static_cast<double>(cell.size());
                if (cell.empty()) continue;
                // A plain number has a digit, which no marker has, and is a finite number: a
                // value and a number without looking further (most cells of a head, also in
                // columns of texts where a marker made them texts).
                if (const auto number = DatasetColumn::plainNumber(cell)) {
                    column.values += 1;
                    column.numbers += 1;
                    if (!column.text) column.take(*number);
                    continue;
                }
                column.text = true;
                if (!MissingValue::isMissing(cell)) {
                    column.values += 1;
                    if (Text::parseFiniteNumber(Text::trimmedView(cell))) column.numbers += 1;
                }
            }
        });
    } catch (const CSVParserError&) {
        return std::nullopt;
    }
    const std::size_t bytes = head.size() - std::min(dataStart, head.size());
    const bool anyText = std::any_of(columns.begin(), columns.end(), [](const Column& c) { return c.text; });
    const bool anyNumbers = std::any_of(columns.begin(), columns.end(), [](const Column& c) { return !c.text; });
    if (lines == 0 || bytes == 0 || !anyText || !anyNumbers) return std::nullopt;
    double perLine = 0;
    double textPerLine = 0;
    for (const Column& column : columns) {
        if (column.text) {
            textPerLine += column.bytes / static_cast<double>(lines) + 4;
            if (column.numbers > 0 && column.numbers >= 0.85 * column.values) textPerLine += 9;
            continue;
        }
        perLine += column.keptBytesPerCell();
    }
    return PlainNumbersShape{perLine * static_cast<double>(lines) / static_cast<double>(bytes),
                             static_cast<double>(lines) / static_cast<double>(bytes),
                             textPerLine * static_cast<double>(lines) / static_cast<double>(bytes)};
}

}  // namespace

namespace {

// How often a head holds a line end and each byte that may separate its cells: 16 bytes at a
// time (a byte at a time, this took most of what judging a small file's head cost).
std::array<std::size_t, 5> separatorCounts(std::string_view head) {
    static constexpr std::array<char, 5> kBytes = {'\n', ',', ';', '\t', '|'};
    std::array<std::size_t, 5> counts{};
    const std::size_t n = head.size();
    std::size_t i = 0;
#if defined(__SSE2__)
    // Each byte of a sum counts the matches at its place in up to 255 blocks (a match is all
    // ones, -1, so subtracting it adds one); the bytes are then summed.
    while (i + 16 <= n) {
        __m128i sums[kBytes.size()];
        for (__m128i& sum : sums) sum = _mm_setzero_si128();
        for (int block = 0; block < 255 && i + 16 <= n; ++block, i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(head.data() + i));
            for (std::size_t k = 0; k < kBytes.size(); ++k) {
                sums[k] = _mm_sub_epi8(sums[k], _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kBytes[k])));
            }
        }
        for (std::size_t k = 0; k < kBytes.size(); ++k) {
            const __m128i total = _mm_sad_epu8(sums[k], _mm_setzero_si128());
            counts[k] += static_cast<std::size_t>(_mm_cvtsi128_si32(total)) +
                         static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(total, total)));
        }
    }
#endif
    for (; i < n; ++i) {
        for (std::size_t k = 0; k < kBytes.size(); ++k) counts[k] += head[i] == kBytes[k] ? 1 : 0;
    }
    return counts;
}

// The factor of a head by its cells per byte (see csvMemoryPerFileByte).
double memoryPerFileByteOfCells(std::string_view head) {
    if (head.empty()) return kCSVMemoryPerFileByte;
    const auto [lineEnds, commas, semicolons, tabs, bars] = separatorCounts(head);
    const std::size_t separators = std::max({commas, semicolons, tabs, bars});
    const std::size_t cells = lineEnds + separators + 1;
    const double cellsPerByte = static_cast<double>(cells) / static_cast<double>(head.size());
    const char delimiter = separators == commas ? ',' : separators == semicolons ? ';' : separators == tabs ? '\t' : '|';
    if (const auto shape = plainNumbersShape(head, delimiter)) {
        // What the import's own peak was measured to need (2026-12-15, 4 cores, the file's
        // pages given back before the parts are joined; numbers read later by analyses are
        // not part of it): the file, held whole while its parts are read side by side, the
        // digits and decimals the parts keep, and the row summaries of the report. Per byte of
        // file: 10,000,000 x 50 with one decimal as fwrite writes them 1.75 (charged 1.97),
        // 1,000,000 x 50 with four decimals 1.61 (1.72), 2,000,000 x 10 with varying decimals
        // 2.61 (2.68; 2.12 measured again), Likert answers 1.68 (1.73), one-digit cells 1.84
        // (1.86), mostly blank cells 2.53 (2.71), blank lines between short rows 17.5 (19.1).
        // Not held at the costliest factor of texts: short rows of numbers cost more than that.
        return kPlainFileShare + kPlainStoredShare * shape->storedPerByte + kPlainLineBytes * shape->linesPerByte;
    }
    const double perByte = 4.4 + 11.0 * cellsPerByte;
    const auto byCells = static_cast<double>(
        std::min<std::uint64_t>(kCSVMemoryPerFileByte, static_cast<std::uint64_t>(std::ceil(perByte))));
    // Columns of numbers beside columns of texts: each kind is charged what it keeps, the
    // numbers as in a table of numbers alone, the texts their bytes and ends (and numbers).
    // Charged by the cells alone, a survey of Likert answers and a few short texts was charged
    // six times its need.
    if (const auto shape = mixedColumnsShape(head, delimiter)) {
        return std::min(byCells, kPlainFileShare + kPlainStoredShare * shape->storedPerByte + shape->textPerByte +
                                     kPlainLineBytes * shape->linesPerByte);
    }
    return byCells;
}

// The head without its blank lines (empty or white space only), which become no record: the head
// itself where it has none (the usual case: no copy), else `kept`.
std::string_view withoutBlankLines(std::string_view head, std::string& kept) {
    bool copying = false;
    for (std::string_view rest = head; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
        const bool blank = Text::trimmedView(line).empty();
        if (blank && !copying) {
            copying = true;
            kept.reserve(head.size());
            kept.assign(head.data(), static_cast<std::size_t>(line.data() - head.data()));
        } else if (!blank && copying) {
            kept += line;
        }
        rest.remove_prefix(line.size());
    }
    return copying ? std::string_view(kept) : head;
}

// What the rows of a head that are narrower than its header row add: the empty cells they are
// padded with, which the file has no bytes for, and each such row's summary and sentence. Only
// complete records are looked at.
double widenedRowBytes(std::string_view head) {
    const std::size_t lastEnd = head.rfind('\n');
    if (lastEnd == std::string_view::npos) return 0;
    head = head.substr(0, lastEnd + 1);
    const char delimiter = CSVParser::detectDelimiter(head);
    // Without quotes and returns every line is a record, its cells one more than its delimiters:
    // where no line has fewer than the first (the header, not blank), no row is narrower, and
    // the cells need not be read (a pass of the parser over the head, most files).
    // (Two searches for a byte each: find_first_of looks at every byte through a call.)
    if (head.find('"') == std::string_view::npos && head.find('\r') == std::string_view::npos &&
        !Text::trimmedView(head.substr(0, head.find('\n'))).empty()) {
        const auto delimitersOf = [delimiter](std::string_view line) {
            return static_cast<std::size_t>(std::count(line.begin(), line.end(), delimiter));
        };
        const std::size_t headerEnd = head.find('\n');
        const std::size_t least = delimitersOf(head.substr(0, headerEnd));
        bool narrower = false;
        for (std::size_t at = headerEnd + 1; at < head.size() && !narrower;) {
            const std::size_t end = head.find('\n', at);
            narrower = delimitersOf(head.substr(at, end - at)) < least;
            at = end + 1;
        }
        if (!narrower) return 0;
    }
    std::size_t width = 0;
    bool header = true;
    double bytes = 0;
    try {
        CSVParser::scanViews(head, delimiter, [&](std::vector<std::string_view>& cells, std::size_t) {
            if (header) {
                header = false;
                width = cells.size();
            } else if (cells.size() < width &&
                       !std::all_of(cells.begin(), cells.end(), [](std::string_view c) { return MissingValue::isMissing(c); })) {
                bytes += kWidenedRowBytes + kPaddedCellBytes * static_cast<double>(width - cells.size());
            }
        });
    } catch (const CSVParserError&) {
        // A head that ends inside quotes, or a record too wide: the records before it count.
    }
    return bytes;
}

}  // namespace

// How much more per byte than the head a sample of the rows past it may cost for them to count
// as like the head's; past it their whole need is weighed before threads start.
constexpr double kRestLikeHeadMargin = 1.25;

// Files below this size are charged without judging their head when memory is plentiful.
constexpr std::uint64_t kSmallFileBytes = std::uint64_t{32} << 20;

double csvMemoryPerFileByte(std::string_view head) {
    if (head.empty()) return static_cast<double>(kCSVMemoryPerFileByte);
    // Blank lines cost their bytes and nothing more: the other lines' shape is judged alone and
    // its need spread over the whole head. A head of nothing else costs the file and no cells.
    std::string withoutBlanks;
    const std::string_view lines = withoutBlankLines(head, withoutBlanks);
    double perByte = 1;
    if (!lines.empty()) {
        perByte = std::max(perByte, memoryPerFileByteOfCells(lines) *
                                        static_cast<double>(lines.size()) / static_cast<double>(head.size()));
    }
    // Rows narrower than the header cost more than any bytes of file can, past the cap above.
    perByte += widenedRowBytes(lines) / static_cast<double>(head.size());
    // So does a row after blank lines, which begins a run of rows of its own.
    std::size_t runs = 0;
    bool afterBlank = false;
    for (std::string_view rest = head; !rest.empty();) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const bool blank = Text::trimmedView(line).empty();
        if (!blank && afterBlank) ++runs;
        afterBlank = blank;
    }
    perByte += kRunBytes * static_cast<double>(runs) / static_cast<double>(head.size());
    return perByte;
}

ImportedDataset CSVImporter::importCSV(const std::filesystem::path& file, std::uint64_t availableBytes) const {
    // A file that changes while it is read is refused, whatever was made of it.
    if (!FileChangeWatch::active()) {
        try {
            return importUnchanged(file.filename().string(), [&] { return importCSV(file, availableBytes); });
        } catch (const std::bad_alloc&) {
            // Ran out before its charge was set up (mapping the file, judging its head).
            const std::uint64_t size = fileSize(file).value_or(0);
            const MemoryRoom room(size, availableBytes);
            if (!room.limited()) throw;
            throw room.ranOut(file.filename().string(), size, size * kCSVMemoryPerFileByte);
        }
    }
    const std::string extension = lowercasedExtension(file);
    if (!extension.empty() && extension != "csv" && extension != "txt" && extension != "tsv") {
        throw CSVImportError::unsupportedFileType(extension);
    }
    // A .tsv file says what its delimiter is; commas inside its answers must not count.
    const std::optional<char> delimiter = extension == "tsv" ? std::optional<char>('\t') : std::nullopt;

    // Under an address-space limit the import needs room for more than its memory: the file
    // mapped whole, and a stack and a heap arena for every thread it starts. It is let in where
    // it fits on one thread, and runs on as many as leave room for its charge.
    const std::optional<std::uint64_t> fileBytes = fileSize(file);
    const std::uint64_t size = fileBytes.value_or(kSmallFileBytes);
    const MemoryRoom room(fileBytes.value_or(0), availableBytes);
    availableBytes = room.budget();
    // A small file beside plenty of memory is not judged by its head: charged at the most a cell
    // of text costs per byte of file, it fits four times over, and what its rows hold past that is
    // weighed as they arrive (ImportCharge). Judging the head parses its first MiB three more
    // times, which on a file of a few megabytes took a sixth of the import; it is worth its cost
    // where the charge decides whether the file is let in.
    double perFileByte = 0;
    // The bytes of the head the guard judged the file by.
    std::size_t judged = 0;
    const auto judge = [&](std::string_view head) {
        judged = head.size();
        return csvMemoryPerFileByte(head);
    };
    ImportBuffer bytes;
    try {
        if (size < kSmallFileBytes && size * kCSVMemoryPerFileByte * 4 <= availableBytes) {
            perFileByte = static_cast<double>(kCSVMemoryPerFileByte);
            bytes = readImportFileReleasable(file, availableBytes, perFileByte);
        } else {
            bytes = readImportFileReleasable(file, availableBytes, std::size_t{1} << 20, judge, perFileByte);
        }
    } catch (const ImportFileError& error) {
        // Refused unread: the need is the head's. It is "about" that only where the head is the
        // whole file and needs no decoding; else the rest may hold more than the head, and a file
        // to be decoded needs its text in UTF-8 as well, at the rate of the head's bytes past ASCII.
        if (error.kind() != ImportFileError::Kind::tooLarge) throw;
        if (judged == 0) throw room.restated(error);
        // Read again only here: judged on every import, it cost a pass over the head. Where
        // even that finds no room, the head counts as UTF-8.
        std::string head;
        try {
            head = readFileHead(file, judged);
        } catch (const std::bad_alloc&) {
        }
        // A character may be cut where the head ends, unless the head is the whole file.
        const std::size_t lastEnd = judged < size ? head.rfind('\n') : std::string::npos;
        const bool headDecoded =
            !wellFormedUtf8(std::string_view(head).substr(0, lastEnd == std::string::npos ? head.size() : lastEnd + 1));
        const std::size_t headPastAscii = headDecoded ? TextDecoding::bytesPastAscii(head) : 0;
        std::uint64_t need = error.neededBytes();
        if (headDecoded) {
            need += size + static_cast<std::uint64_t>(std::ceil(2.0 * static_cast<double>(size) *
                                                                static_cast<double>(headPastAscii) /
                                                                static_cast<double>(judged)));
        }
        throw room.tooLarge(error.fileName(), error.sizeBytes(), need, availableBytes, judged < size || headDecoded);
    }
    const std::string_view view = bytes.bytes();
    const auto headCharge = static_cast<std::uint64_t>(std::ceil(static_cast<double>(view.size()) * perFileByte));
    const unsigned threads = room.threadsFor(headCharge);
    // The processes that weigh the rows' whole need take none of this one's room: they run on
    // every core the import may use, however few threads its room leaves.
    const unsigned weighingProcesses = usableCores();
    const CoreLimit cores(threads);
    ImportCharge charge(file.filename().string(), view.size(), availableBytes, perFileByte, &room, threads);
    // Well-formed UTF-8 (the usual case) is read where it lies, checked as it is read; other
    // encodings are decoded first.
    // A refusal part way weighs what the rows not read yet hold, in one pass over the text that
    // keeps nothing of them (the text read is still mapped, its pages read again from the file):
    // rows past the refusal may hold far more than those before it.
    const auto wholeBeyond = [&](std::string_view text) {
        const char chosen = delimiter ? *delimiter : CSVParser::detectDelimiter(text);
        return wholeTextBeyond(text, chosen, perFileByte, text.size() >= kPartsFrom && charge.threads() > 1);
    };
    const auto wholeRefusal = [&](std::string_view text, std::uint64_t besides) {
        return charge.wholeRefusal(wholeBeyond(text), besides);
    };
    // Under an address-space limit, a thread keeps the room of its heap arena once started,
    // to the end of the import (the rows then read again on one would find it taken). Samples of
    // the rows past the head (restAgainstHead) tell whether they look like its rows and what
    // they cost per byte against it: where they do and the head's charge at the samples' rate
    // leaves room for the threads, the room is ample and the import costs what it costs without
    // a limit (the charge itself is a bound: a survey of 1M rows imported on one thread under
    // about four fifths of the limit its charge asks for, and rows that still turn out heavier are weighed as they
    // arrive). Else the rows' whole need is weighed first, in parts side by side that keep
    // nothing (in processes of their own, on every core, which take none of this one's room),
    // and no more threads start than leave room for it.
    const auto fitThreads = [&](std::string_view text, std::uint64_t besides) {
        if (!room.limited() || charge.threads() <= 1 || text.size() < kPartsFrom) return;
        const auto bytes = [](double need) { return need >= 0x1p64 ? UINT64_MAX : static_cast<std::uint64_t>(std::ceil(need)); };
        const char chosen = delimiter ? *delimiter : CSVParser::detectDelimiter(text);
        if (const auto rate = restAgainstHead(text, chosen, perFileByte, kRestLikeHeadMargin);
            rate && room.threadsFor(bytes(*rate * static_cast<double>(headCharge) + static_cast<double>(besides))) >=
                        charge.threads()) {
            charge.roomJudgedAmple();
            return;
        }
        if (const auto beyond = wholeTextBeyond(text, chosen, perFileByte, true, weighingProcesses)) {
            charge.fitThreads(bytes(static_cast<double>(headCharge + besides) + *beyond));
        }
    };
    const std::size_t offset = view.starts_with(kUtf8ByteOrderMark) ? kUtf8ByteOrderMark.size() : 0;
    fitThreads(view.substr(offset), 0);
    // Under a limit, memory that runs out part way is a refusal too, with what the import needs
    // at least: an allocation fails where the limit is reached, whatever the charge said.
    try {
        return assemble(file.filename().string(), view.substr(offset), delimiter, &bytes, offset, {}, &charge, true);
    } catch (const NotUtf8&) {
    } catch (const ImportFileError& error) {
        if (error.kind() != ImportFileError::Kind::tooLarge || !charge.refused()) throw;
        throw wholeRefusal(view.substr(offset), 0);
    } catch (const std::bad_alloc&) {
        if (!room.limited()) throw;
        throw charge.ranOut(wholeBeyond(view.substr(offset)), 0);
    }
    // The mark itself is a UTF-8 sequence: whether the rest holds any is what tells a mixed file.
    const bool markedUtf8 = view.starts_with(kUtf8ByteOrderMark);
    // These passes over the whole file, and the decoder's, stop once it has changed.
    const auto changed = [&] { return ImportFileError::changedWhileRead(file.filename().string()); };
    bool holdsUtf8 = false;
    std::size_t pastAscii = 0;
    // Its counts of the bytes past ASCII size a single-byte decoding, which then takes no pass
    // of its own to measure the text.
    TextDecoding::PastAscii past;
    try {
        // The mark's own bytes lie past ASCII too.
        const std::size_t markBytes = markedUtf8 ? kUtf8ByteOrderMark.size() : 0;
        past = TextDecoding::pastAscii(view.substr(markBytes));
        holdsUtf8 = past.holdsUtf8Sequence;
        pastAscii = past.bytes + markBytes;
    } catch (const TextDecoding::BytesChanged&) {
        throw changed();
    }
    // The decoded text is held whole while its rows are read, beside the file while it is made:
    // charged before it is made at the most it can take (a byte decodes to three bytes at most,
    // and only a byte past ASCII to more than one), then at its size. Refused there, the need is
    // at least the file's charge and that text: its rows are not read yet.
    charge.startText(0);
    const std::uint64_t mostDecoded = view.size() + 2 * static_cast<std::uint64_t>(pastAscii);
    try {
        charge.change(0, mostDecoded, ImportCharge::Outlook{false, 0});
    } catch (const ImportFileError&) {
        // Its rows weighed as they are in the file, the text beside them at the most it takes.
        throw wholeRefusal(view, mostDecoded);
    }
    std::optional<DecodedText> decoded;
    try {
        decoded = TextDecoding::decodeBytes(view, &past.parts);
    } catch (const TextDecoding::BytesChanged&) {
        throw changed();
    } catch (const std::bad_alloc&) {
        if (!room.limited()) throw;
        throw charge.ranOut(wholeBeyond(view), mostDecoded);
    }
    bytes = ImportBuffer();
    if (!decoded) throw CSVImportError::unreadableTextEncoding();
    charge.change(mostDecoded, decoded->text.size());
    fitThreads(decoded->text, decoded->text.size());
    try {
        return assemble(file.filename().string(), decoded->text, delimiter, nullptr, 0,
                        encodingNotes(decoded->encoding, holdsUtf8, markedUtf8), &charge);
    } catch (const ImportFileError& error) {
        if (error.kind() != ImportFileError::Kind::tooLarge || !charge.refused()) throw;
        throw wholeRefusal(decoded->text, decoded->text.size());
    } catch (const std::bad_alloc&) {
        if (!room.limited()) throw;
        throw charge.ranOut(wholeBeyond(decoded->text), decoded->text.size());
    }
}

ImportedDataset CSVImporter::importCSV(std::string name, std::string content, std::optional<char> delimiter) const {
    return assemble(std::move(name), content, delimiter);
}

}  // namespace zentra
