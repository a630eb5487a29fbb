/*
 * Stores one column of dataset cells in one of two forms: running text with the end of each cell,
 * or integer digits with decimals when the cells read as plain numbers. appendReadingAnyhow starts
 * an empty column as numbers and falls back through becomeText at the first cell the number form
 * cannot take. Digits sit in the narrowest of four integer widths that holds them, and cells whose
 * own text differs from the plain rendering keep that text in odd_. Const readers fill two caches
 * on demand, numbers_ and texts_, under numbersMutex_; methods that change cells discard them and
 * take no lock for the cells themselves. Edits in the middle build a new column and move it over
 * this one.
 */
#include "core/model/dataset_column.h"

#include "core/model/large_pages.h"
#include "core/model/missing_value.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace zentra {

// Missing rows are dropped, so positions in the result no longer match rows. The reservation
// relies on missingCount being the number of set flags: 10 values with 3 missing reserve 7.
std::vector<double> ColumnNumbers::present() const {
    std::vector<double> result;
    result.reserve(values.size() - static_cast<std::size_t>(missingCount));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!missing[i]) result.push_back(values[i]);
    }
    return result;
}

namespace {

// Tells whether a number fits the width T. The lowest value is refused, so int8_t takes -127 to
// 127 and a cell of -128 moves the column to two bytes.
template <typename T>
bool holds(std::int64_t digits) {
    return digits > std::numeric_limits<T>::min() && digits <= std::numeric_limits<T>::max();
}

}  // namespace

DatasetColumn::DatasetColumn(std::size_t blankCells) { appendBlanks(blankCells); }

// The cells are read without a lock, since const methods leave them alone; numbers_ may be filled
// by numbers() in another thread, so it is copied under the source's mutex. The rendered texts are
// not copied: textBlock makes them again when asked.
DatasetColumn::DatasetColumn(const DatasetColumn& other)
    : text_(other.text_), ends_(other.ends_), wraps_(other.wraps_), numeric_(other.numeric_),
      numberCells_(other.numberCells_), digits_(other.digits_), width_(other.width_), decimals_(other.decimals_),
      uniformDecimals_(other.uniformDecimals_), decimalsSet_(other.decimalsSet_), reservedCells_(other.reservedCells_),
      odd_(other.odd_) {
    std::lock_guard lock(other.numbersMutex_);
    numbers_ = other.numbers_;
}

// Takes over the rendered texts by exchanging the pointer for null, so that just one of the two
// destructors deletes them. The source is left as a text column with no number cells. No lock is
// taken: no other thread may be using the source.
DatasetColumn::DatasetColumn(DatasetColumn&& other) noexcept
    : text_(std::move(other.text_)), ends_(std::move(other.ends_)), wraps_(std::move(other.wraps_)),
      numbers_(std::move(other.numbers_)), numeric_(other.numeric_), numberCells_(other.numberCells_),
      digits_(std::move(other.digits_)), width_(other.width_), decimals_(std::move(other.decimals_)),
      uniformDecimals_(other.uniformDecimals_), decimalsSet_(other.decimalsSet_),
      reservedCells_(other.reservedCells_), odd_(std::move(other.odd_)), texts_(other.texts_.exchange(nullptr)) {
    other.numeric_ = false;
    other.numberCells_ = 0;
}

// Taking the argument by value serves both copy and move assignment, and makes assigning a column
// to itself harmless. The mutex stays with its own object.
DatasetColumn& DatasetColumn::operator=(DatasetColumn other) noexcept {
    text_ = std::move(other.text_);
    ends_ = std::move(other.ends_);
    wraps_ = std::move(other.wraps_);
    numbers_ = std::move(other.numbers_);
    numeric_ = other.numeric_;
    numberCells_ = other.numberCells_;
    digits_ = std::move(other.digits_);
    width_ = other.width_;
    decimals_ = std::move(other.decimals_);
    uniformDecimals_ = other.uniformDecimals_;
    decimalsSet_ = other.decimalsSet_;
    reservedCells_ = other.reservedCells_;
    odd_ = std::move(other.odd_);
    textsCounted_ = other.textsCounted_;
    // The inner exchange empties the source first, the outer one hands back this column's old
    // table, which is deleted here. References into the old rendered texts end at this point.
    delete texts_.exchange(other.texts_.exchange(nullptr));
    other.numeric_ = false;
    other.numberCells_ = 0;
    return *this;
}

DatasetColumn::~DatasetColumn() { delete texts_.load(); }

// Relaxed stores are enough because no other thread sees the table until textBlock publishes it
// with a release store.
DatasetColumn::BlockTable::BlockTable(std::size_t blockCount)
    : count(blockCount), blocks(std::make_unique<std::atomic<TextBlock*>[]>(blockCount)) {
    for (std::size_t b = 0; b < count; ++b) blocks[b].store(nullptr, std::memory_order_relaxed);
}

DatasetColumn::BlockTable::~BlockTable() {
    for (std::size_t b = 0; b < count; ++b) delete blocks[b].load(std::memory_order_relaxed);
}

void adviseLargeBlock(void* data, std::size_t bytes) { adviseLargePages(data, bytes); }

void makePages(void* data, std::size_t bytes) { populatePagesHere(data, bytes); }

// Accepts a text only if writePlainNumber would give back the same characters, since the text
// itself is not kept. "-12.50" becomes digits -1250 with 2 decimals, and the trailing zero
// survives because the decimals are stored. A plus sign, a space or an exponent yields nothing.
std::optional<PlainNumber> DatasetColumn::plainNumber(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    const char* const wholeStart = p;
    std::uint64_t digits = 0;
    int count = 0;
    // Nineteen digits stay below 2^64, so the sum cannot overflow. A further digit ends the loop
    // with p short of the end, and the text is refused below.
    while (p != end && static_cast<unsigned>(*p - '0') < 10 && count < 19) {
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
        ++p;
        ++count;
    }
    const auto wholeDigits = p - wholeStart;
    // ".5" has no whole digits and "007" would be written back as "7", so both are refused; a
    // single zero as in "0.5" passes.
    if (wholeDigits == 0 || (wholeDigits > 1 && *wholeStart == '0')) return std::nullopt;
    unsigned decimals = 0;
    if (p != end && *p == '.') {
        ++p;
        const char* const fractionStart = p;
        // The zeros that lead a fraction below 1 ("0.000123") count among its decimals only.
        while (p != end && static_cast<unsigned>(*p - '0') < 10 && count < 19) {
            digits = digits * 10 + static_cast<unsigned>(*p - '0');
            ++p;
            count += digits != 0 ? 1 : 0;
        }
        // For "0.000123" the digits are 123 and the decimals 6, as the leading zeros are counted
        // here though they add nothing to digits.
        decimals = static_cast<unsigned>(p - fractionStart);
        if (decimals == 0) return std::nullopt;
    }
    // A negative zero ("-0.0") has no digits of its own sign: it stays text.
    if (p != end || digits >= kPlainDigitsLimit || decimals > kMostDecimals || (negative && digits == 0)) {
        return std::nullopt;
    }
    const auto signedDigits = static_cast<std::int64_t>(digits);
    return PlainNumber{negative ? -signedDigits : signedDigits, static_cast<std::uint8_t>(decimals)};
}

// Reads a number that must have an exponent; without one the result is empty. Its text differs
// from the plain rendering, so a caller has to keep the text as well, as appendReadingAnyhow does
// in odd_. "9e-04" gives digits 9 with 4 decimals.
std::optional<PlainNumber> DatasetColumn::exponentNumber(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    // The significant digits, and how many stand after the point.
    std::uint64_t digits = 0;
    int significant = 0;
    int wholeDigits = 0;
    int fractionDigits = 0;
    for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p, ++wholeDigits) {
        // Leading zeros are not significant but still advance the loop's counter, so "0.05e1" has
        // two fraction digits and one significant digit.
        if (digits == 0 && *p == '0') continue;
        if (++significant > 18) return std::nullopt;
        digits = digits * 10 + static_cast<unsigned>(*p - '0');
    }
    if (wholeDigits == 0) return std::nullopt;
    if (p != end && *p == '.') {
        ++p;
        for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p, ++fractionDigits) {
            if (digits == 0 && *p == '0') continue;
            if (++significant > 18) return std::nullopt;
            digits = digits * 10 + static_cast<unsigned>(*p - '0');
        }
        if (fractionDigits == 0) return std::nullopt;
    }
    if (p == end || (*p != 'e' && *p != 'E')) return std::nullopt;
    ++p;
    const bool negativeExponent = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+')) ++p;
    int exponent = 0;
    int exponentDigits = 0;
    for (; p != end && static_cast<unsigned>(*p - '0') < 10; ++p, ++exponentDigits) {
        // Checked before each step, this keeps the exponent at 10009 or below, so a long run of
        // exponent digits cannot overflow the int.
        if (exponent > 1000) return std::nullopt;
        exponent = exponent * 10 + (*p - '0');
    }
    if (p != end || exponentDigits == 0) return std::nullopt;
    // A zero reads as +0 or -0, which no plain digits but those of "0" hold.
    if (digits == 0) {
        if (negative) return std::nullopt;
        return PlainNumber{0, 0};
    }
    // The value is digits x 10^scale; zeros the digits end with go while they stand for decimals.
    int scale = (negativeExponent ? -exponent : exponent) - fractionDigits;
    // "1.50e1" arrives as 150 with scale -1 and leaves as 15 with scale 0. Stopping at scale 0
    // keeps the zeros of whole numbers, which are part of the value.
    while (scale < 0 && digits % 10 == 0) {
        digits /= 10;
        ++scale;
    }
    for (; scale > 0; --scale) {
        // A positive scale has to be written out as zeros, because decimals cannot be negative:
        // "1.5e3" is 15 with scale 2 and becomes 1500. The test comes before the multiplication so
        // that the digits stay under the limit.
        if (digits >= kPlainDigitsLimit / 10) return std::nullopt;
        digits *= 10;
    }
    if (digits >= kPlainDigitsLimit || -scale > static_cast<int>(kMostDecimals)) return std::nullopt;
    const auto signedDigits = static_cast<std::int64_t>(digits);
    return PlainNumber{negative ? -signedDigits : signedDigits, static_cast<std::uint8_t>(-scale)};
}

// A negative result means longerAt took nothing; it is passed on and the flag is not touched. The
// flag is only ever set here, so it tells whether any cell went this way.
std::ptrdiff_t DatasetColumn::appendLongerNumber(PlainWriter& w, const char* p, const char* end) {
    const std::ptrdiff_t length = longerAt(w, p, end);
    if (length >= 0) w.longerCells = true;
    return length;
}

// 2^62 + 1 needs 63 significant bits. A double has 53 and rounds it to 2^62, so a difference shows
// that long double really carries more. The volatile variables force the conversion at run time,
// under the precision the processor is using then.
bool DatasetColumn::probeExtendedPrecision() {
#if ZENTRA_EXTENDED_PLAIN_VALUES
    volatile std::int64_t big = (std::int64_t{1} << 62) + 1;
    volatile long double wide = static_cast<long double>(big);
    return wide != static_cast<long double>(std::int64_t{1} << 62);
#else
    return false;
#endif
}

// Lets from_chars do a single correct rounding from decimal text: digits 123 with 6 decimals are
// read as "123e-6".
double DatasetColumn::textPlainValue(std::int64_t digits, unsigned decimals) {
    // "<digits>e-<decimals>": scaled by a power of ten no double holds, or digits no double
    // holds, two roundings in doubles could miss by a unit in the last place.
    char text[32];
    char* end = std::to_chars(text, text + 20, digits).ptr;  // twenty bytes hold any 64-bit number
    *end++ = 'e';
    *end++ = '-';
    end = std::to_chars(end, text + sizeof text, decimals).ptr;
    double value = 0;
    std::from_chars(text, end, value);
    return value;
}

// The binary search needs odd_ ordered by row. Appending keeps that order, because each new entry
// carries the last row. Null means the cell's text is the plain rendering of its number, or empty
// for a blank.
const std::string* DatasetColumn::oddText(std::size_t row) const {
    if (odd_.empty()) return nullptr;
    const auto it = std::lower_bound(odd_.begin(), odd_.end(), row,
                                     [](const OddCell& cell, std::size_t r) { return cell.row < r; });
    return it != odd_.end() && it->row == row ? &it->text : nullptr;
}

// Digits come off the low end, so they are gathered in reverse and then turned round. The buffer
// at out must hold kLongestPlainText characters, no terminating zero is written, and the length is
// returned.
std::size_t DatasetColumn::writePlainNumber(std::int64_t digits, unsigned decimals, char* out) {
    auto magnitude = static_cast<std::uint64_t>(digits < 0 ? -digits : digits);
    char reversed[kLongestPlainText];
    std::size_t n = 0;
    for (unsigned d = 0; d < decimals; ++d) {
        reversed[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (decimals > 0) reversed[n++] = '.';
    // Runs at least once, so there is always a digit before the point: -5 with 1 decimal is
    // written "-0.5", and 0 with none "0".
    do {
        reversed[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    std::size_t length = 0;
    if (digits < 0) out[length++] = '-';
    while (n > 0) out[length++] = reversed[--n];
    return length;
}

// Widens the stored value to 64 bits. For a blank it returns the mark of the current width, not a
// number, so blankAt has to be asked first.
std::int64_t DatasetColumn::digitsAt(std::size_t row) const {
    std::int64_t digits = 0;
    visitDigits([&](const auto* all, auto) { digits = all[row]; });
    return digits;
}

bool DatasetColumn::blankAt(std::size_t row) const {
    bool blank = false;
    visitDigits([&](const auto* all, auto none) { blank = all[row] == none; });
    return blank;
}

// Empties the column into number form at one byte a cell. reservedCells_ survives, so an earlier
// reservation still counts for the new buffers.
void DatasetColumn::startNumbers() {
    numeric_ = true;
    numberCells_ = 0;
    width_ = 1;
    digits_ = PlainBuffer<std::uint8_t>();
    digits_.reserve(reservedCells_);
    text_ = PlainBuffer<char>();
    ends_ = PlainBuffer<std::uint32_t>();
    wraps_.clear();
    decimals_ = PlainBuffer<std::uint8_t>();
    decimalsSet_ = false;
    uniformDecimals_ = 0;
    odd_.clear();
    textsCounted_ = {};
    forgetNumbers();
}

// Rewrites the digits at a larger width; the number of cells stays the same. digits_ and width_
// are replaced only after the copy, since visitDigits reads through both. The reservation has room
// for one more cell, the one that usually causes the widening.
void DatasetColumn::widen(unsigned bytes) {
    PlainBuffer<std::uint8_t> wider;
    wider.reserve(std::max(reservedCells_, numberCells_ + 1) * bytes);
    const auto copy = [&](auto target) {
        using T = decltype(target);
        visitDigits([&](const auto* all, auto none) {
            for (std::size_t r = 0; r < numberCells_; ++r) {
                // Each width has its own blank mark, so a blank is translated; a plain cast would
                // turn it into an ordinary number.
                const T value = all[r] == none ? blankDigits<T>() : static_cast<T>(all[r]);
                wider.append(reinterpret_cast<const std::uint8_t*>(&value), sizeof value);
            }
        });
    };
    switch (bytes) {
        case 2: copy(std::int16_t{}); break;
        case 4: copy(std::int32_t{}); break;
        default: copy(std::int64_t{}); break;
    }
    digits_ = std::move(wider);
    width_ = bytes;
}

// The lambda appends at the current width and counts the cell. Decimals are not touched here, so
// noteDecimals must follow for a number, as in appendNumber.
void DatasetColumn::appendDigits(std::int64_t digits) {
    const auto push = [this](auto value) {
        digits_.append(reinterpret_cast<const std::uint8_t*>(&value), sizeof value);
        ++numberCells_;
    };
    switch (width_) {
        case 1:
            if (holds<std::int8_t>(digits)) return push(static_cast<std::int8_t>(digits));
            break;
        case 2:
            if (holds<std::int16_t>(digits)) return push(static_cast<std::int16_t>(digits));
            break;
        case 4:
            if (holds<std::int32_t>(digits)) return push(static_cast<std::int32_t>(digits));
            break;
        default: return push(digits);
    }
    // Goes straight to the narrowest width that fits: 300 takes a one-byte column to two bytes,
    // 5000000000 takes it to eight. The call after it therefore succeeds without widening again.
    widen(holds<std::int16_t>(digits) ? 2 : holds<std::int32_t>(digits) ? 4 : 8);
    appendDigits(digits);
}

// Must run after appendDigits, as it counts on numberCells_ including the new cell. While all
// numbers share their decimals, one value stands for the column and decimals_ stays empty; from
// the first that differs, decimals_ holds an entry for each row.
void DatasetColumn::noteDecimals(unsigned decimals) {
    if (!decimals_.size()) {
        if (decimalsSet_ && decimals == uniformDecimals_) [[likely]] return;
        if (!decimalsSet_ && decimals <= kExactDecimals) {
            decimalsSet_ = true;
            uniformDecimals_ = static_cast<std::uint8_t>(decimals);
            return;
        }
        if (decimals == uniformDecimals_) return;
        // The first cell of other decimals: each cell keeps its own from here on.
        decimals_.reserve(std::max(reservedCells_, numberCells_));
        // Fills in the rows before the new one. After 1.25 and 3.50, the cell 7.5 turns a shared 2
        // into the entries 2, 2, 1. Blanks get an entry too, because decimals_ is indexed by row.
        for (std::size_t r = 0; r + 1 < numberCells_; ++r) decimals_.push_back(uniformDecimals_);
    }
    decimals_.push_back(static_cast<std::uint8_t>(decimals));
}

void DatasetColumn::appendNumber(const PlainNumber& number) {
    appendDigits(number.digits);
    noteDecimals(number.decimals);
}

// Gives each row its own decimals entry ahead of need, so that later code can write entries by
// row. Does nothing if the entries are already there.
void DatasetColumn::spreadDecimals() {
    if (decimals_.size()) return;
    decimals_.reserve(numberCells_);
    for (std::size_t r = 0; r < numberCells_; ++r) decimals_.push_back(uniformDecimals_);
}

// An empty optional stands for a blank. Texts in odd_ are not carried: a marker such as "NA" would
// come out as a blank, so the editing methods use this only while odd_ is empty.
std::vector<std::optional<PlainNumber>> DatasetColumn::plainCells() const {
    std::vector<std::optional<PlainNumber>> cells(numberCells_);
    visitDigits([&](const auto* all, auto none) {
        for (std::size_t r = 0; r < numberCells_; ++r) {
            if (all[r] != none) cells[r] = PlainNumber{all[r], static_cast<std::uint8_t>(decimalsAt(r))};
        }
    });
    return cells;
}

// Starting afresh at one byte lets the column become narrow again when its one large number has
// been replaced or erased. The caches go with the old contents.
void DatasetColumn::setPlainCells(const std::vector<std::optional<PlainNumber>>& cells) {
    DatasetColumn rebuilt;
    rebuilt.reservedCells_ = cells.size();
    rebuilt.startNumbers();
    for (const auto& cell : cells) {
        if (cell) {
            rebuilt.appendNumber(*cell);
        } else {
            rebuilt.appendBlankDigits();
        }
    }
    *this = std::move(rebuilt);
}

// Turns the number form into texts cell by cell, in two passes: the first measures, the second
// writes. A column already in text form is left as it is, so callers need not ask first.
void DatasetColumn::becomeText() {
    if (!numeric_) return;
    // The texts are written straight from the digits: a list of every cell's number on the way
    // took 24 bytes a cell, several times what the column itself holds. Cells whose own text is
    // not the plain rendering of their number (exponent forms) keep that text.
    const std::size_t cells = numberCells_;
    const std::vector<OddCell> odd = std::move(odd_);
    odd_.clear();
    std::size_t bytes = 0;
    char written[kLongestPlainText];
    visitDigits([&](const auto* all, auto none) {
        for (std::size_t r = 0; r < cells; ++r) {
            if (all[r] != none) bytes += writePlainNumber(all[r], decimalsAt(r), written);
        }
    });
    for (const OddCell& cell : odd) bytes += cell.text.size();
    const PlainBuffer<std::uint8_t> digits = std::move(digits_);
    const PlainBuffer<std::uint8_t> decimals = std::move(decimals_);
    const unsigned width = width_;
    const unsigned uniform = uniformDecimals_;
    // append calls becomeText while numeric_ is set, so the flag has to fall before the first
    // append below. By then digits, decimals, width and odd texts have been moved or copied to
    // locals, as the members are reset.
    numeric_ = false;
    numberCells_ = 0;
    decimalsSet_ = false;
    dropTexts();
    ends_.reserve(std::max(reservedCells_, cells));
    text_.reserve(bytes);
    const auto write = [&](const auto* all, auto none) {
        // odd is ordered by row, so one iterator keeps pace with the rows and no search is needed.
        // It is tested before the blank mark because a kept marker has blank digits but a text of
        // its own.
        auto nextOdd = odd.begin();
        for (std::size_t r = 0; r < cells; ++r) {
            if (nextOdd != odd.end() && nextOdd->row == r) {
                append((nextOdd++)->text);
            } else if (all[r] == none) {
                append(std::string_view());
            } else {
                append({written, writePlainNumber(all[r], decimals.size() ? decimals[r] : uniform, written)});
            }
        }
    };
    switch (width) {
        case 1: write(reinterpret_cast<const std::int8_t*>(digits.data()), blankDigits<std::int8_t>()); break;
        case 2: write(reinterpret_cast<const std::int16_t*>(digits.data()), blankDigits<std::int16_t>()); break;
        case 4: write(reinterpret_cast<const std::int32_t*>(digits.data()), blankDigits<std::int32_t>()); break;
        default: write(reinterpret_cast<const std::int64_t*>(digits.data()), blankDigits<std::int64_t>()); break;
    }
}

// Renders the texts of a numeric column block by block, when first asked for. Both table and block
// are checked without the lock, then again under it, so that concurrent readers build each just
// once. The first lock is released before the second is taken, as the same mutex guards both. The
// reference holds until the texts are dropped.
const DatasetColumn::TextBlock& DatasetColumn::textBlock(std::size_t block) const {
    BlockTable* table = texts_.load(std::memory_order_acquire);
    if (!table) {
        std::lock_guard lock(numbersMutex_);
        table = texts_.load(std::memory_order_acquire);
        if (!table) {
            table = new BlockTable((numberCells_ >> kBlockBits) + 1);
            texts_.store(table, std::memory_order_release);
        }
    }
    if (const TextBlock* made = table->blocks[block].load(std::memory_order_acquire)) return *made;
    std::lock_guard lock(numbersMutex_);
    if (const TextBlock* made = table->blocks[block].load(std::memory_order_acquire)) return *made;
    auto made = std::make_unique<TextBlock>();
    const std::size_t first = block << kBlockBits;
    const std::size_t last = std::min(numberCells_, first + (std::size_t{1} << kBlockBits));
    char written[kLongestPlainText];
    auto odd = std::lower_bound(odd_.begin(), odd_.end(), first,
                                [](const OddCell& cell, std::size_t row) { return cell.row < row; });
    visitDigits([&](const auto* all, auto none) {
        for (std::size_t r = first; r < last; ++r) {
            if (odd != odd_.end() && odd->row == r) {
                made->text.append((odd++)->text);
            } else if (all[r] != none) {
                made->text.append(written, writePlainNumber(all[r], decimalsAt(r), written));
            }
            // Written for blanks as well: a blank repeats the end before it, which numberText
            // reads as an empty text.
            made->ends[r - first] = static_cast<std::uint32_t>(made->text.size());
        }
    });
    made->text.shrink_to_fit();
    TextBlock* published = made.release();
    // The release store pairs with the acquire load above, so a reader that sees the pointer also
    // sees the finished text and ends.
    table->blocks[block].store(published, std::memory_order_release);
    return *published;
}

// The high bits of the row choose the block and the low bits the place in it. A cell begins where
// the one before it ends, and the first of a block begins at 0.
std::string_view DatasetColumn::numberText(std::size_t row) const {
    const TextBlock& block = textBlock(row >> kBlockBits);
    const std::size_t inBlock = row & ((std::size_t{1} << kBlockBits) - 1);
    const std::uint32_t begin = inBlock == 0 ? 0 : block.ends[inBlock - 1];
    return {block.text.data() + begin, block.ends[inBlock] - begin};
}

// Tries the cheapest form first: blank, plain number, exponent form, missing-value marker, and
// text last. The order matters, since appendMarkerPlainly has to reach the same decision for the
// same cell.
void DatasetColumn::appendReadingAnyhow(std::string_view text) {
    // Only a column without cells can become numeric. One that has turned to text, or holds blanks
    // in text form, stays text.
    if (!numeric_ && ends_.size() == 0) startNumbers();
    if (numeric_) {
        dropTexts();
        if (numbers_) forgetNumbers();
        if (text.empty()) {
            appendBlankDigits();
            return;
        }
        if (const auto number = plainNumber(text)) {
            appendNumber(*number);
            return;
        }
        // A number in exponent form among plain ones (R writes 0.0009 as "9e-04") keeps the
        // column's digits, its text kept beside them; so many of them that the table would cost
        // more than the texts do not.
        if (odd_.size() < kOddCellsAllowed + numberCells_ / 256) {
            if (const auto number = exponentNumber(text)) {
                appendNumber(*number);
                odd_.push_back({numberCells_ - 1, std::string(text)});
                return;
            }
        }
        // A missing-value marker (R writes every missing value as "NA") holds no number: a
        // blank's digits, its text kept beside them, while that costs no more than texts would.
        if (MissingValue::isMissing(text) && keepsMarker(text)) {
            // The digits are appended first, so numberCells_ - 1 is the row of this cell in the
            // next line.
            appendBlankDigits();
            odd_.push_back({numberCells_ - 1, std::string(text)});
            return;
        }
        becomeText();
    }
    append(text);
}

namespace {

// The length of a plain number's text (see writePlainNumber).
std::size_t plainLength(std::int64_t digits, unsigned decimals) {
    auto magnitude = static_cast<std::uint64_t>(digits < 0 ? -digits : digits);
    std::size_t length = 1;
    for (; magnitude >= 10; magnitude /= 10) ++length;
    // A fraction needs at least one whole digit, plus the point: 123 with 6 decimals counts max(3,
    // 7) + 1 = 8, the length of "0.000123".
    if (decimals > 0) length = std::max<std::size_t>(length, decimals + 1) + 1;
    return length + (digits < 0 ? 1 : 0);
}

}  // namespace

// Returns false, with no cell added, when the text is not a marker or should be taken another way;
// the caller then appends it otherwise. It expects a numeric column and does not drop the cached
// texts or numbers itself.
bool DatasetColumn::appendMarkerPlainly(std::string_view text) {
    // Taken as appendReadingAnyhow would: numbers and exponents come first.
    if (text.empty() || !MissingValue::isMissing(text) || plainNumber(text)) return false;
    if (odd_.size() < kOddCellsAllowed + numberCells_ / 256 && exponentNumber(text)) return false;
    if (!keepsMarker(text)) return false;
    appendBlankDigits();
    odd_.push_back({numberCells_ - 1, std::string(text)});
    return true;
}

// Decides whether one more marker may be kept beside the digits. A small allowance, growing by one
// for every 256 cells, is granted at once; beyond it the two forms are compared in bytes. The
// decision covers the cell about to be added, so it must be asked before appending.
bool DatasetColumn::keepsMarker(std::string_view text) {
    if (odd_.size() < kOddCellsAllowed + numberCells_ / 256) return true;
    // Past the few any column may keep, the column with this cell must hold no more than its
    // cells would as texts, each its bytes and a four-byte end: its digits, decimals and the
    // table of cells written otherwise, counted as allocated (a text past the string's own room
    // takes a block of its own).
    const std::size_t cells = numberCells_ + 1;
    // The capacity the table will have after this entry: a full table of 100 is counted as 166.
    // The reservation at the end uses the same figure, so growth follows the estimate.
    const std::size_t slots = odd_.size() < odd_.capacity() ? odd_.capacity() : odd_.capacity() + odd_.capacity() / 2 + 16;
    const std::size_t ownBlock = text.size() > std::string().capacity() ? text.size() + 1 : 0;
    const std::size_t held = cells * (width_ + (decimals_.size() ? 1 : 0)) + slots * sizeof(OddCell) + ownBlock;
    // The ends alone and a byte for each cell written otherwise mostly settle it; else the
    // texts' bytes are counted on from where they were last.
    if (held > 4 * cells + odd_.size() + text.size()) {
        visitDigits([&](const auto* all, auto none) {
            // Resumes after the rows counted last time, so repeated questions do not walk the
            // whole column again. startNumbers resets the count.
            for (std::size_t r = textsCounted_.cells; r < numberCells_; ++r) {
                if (all[r] != none) textsCounted_.bytes += plainLength(all[r], decimalsAt(r));
            }
            for (std::size_t k = textsCounted_.odd; k < odd_.size(); ++k) {
                const OddCell& cell = odd_[k];
                textsCounted_.bytes += cell.text.size();
                // The loop above counted the plain rendering of this row, but its text is the one
                // kept in odd_. For "9e-04" 5 bytes are added and the 6 of "0.0009" taken off.
                if (all[cell.row] != none) textsCounted_.bytes -= plainLength(all[cell.row], decimalsAt(cell.row));
            }
        });
        textsCounted_.cells = numberCells_;
        textsCounted_.odd = odd_.size();
        if (held > textsCounted_.bytes + text.size() + 4 * cells) return false;
    }
    if (odd_.size() == odd_.capacity()) odd_.reserve(slots);
    return true;
}

// Adds a blank without calling noteDecimals, so leading blanks do not settle the column's shared
// decimals. If rows have entries of their own, a 0 keeps decimals_ as long as the column.
void DatasetColumn::appendBlankDigits() {
    const auto push = [this](auto value) { digits_.append(reinterpret_cast<const std::uint8_t*>(&value), sizeof value); };
    switch (width_) {
        case 1: push(blankDigits<std::int8_t>()); break;
        case 2: push(blankDigits<std::int16_t>()); break;
        case 4: push(blankDigits<std::int32_t>()); break;
        default: push(blankDigits<std::int64_t>()); break;
    }
    if (decimals_.size()) decimals_.push_back(0);
    ++numberCells_;
}

namespace {

// Copies a text of at most sixteen bytes with two loads and two stores that may overlap, rather
// than a call to memcpy for each short cell; no byte outside either range is read or written.
[[gnu::always_inline]] inline void copyShort(char* to, const char* from, std::size_t n) {
    if (n >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

}  // namespace

// Adds a cell in text form, turning a numeric column to text first. An empty text is a valid cell:
// its end equals the one before.
void DatasetColumn::append(std::string_view text) {
    if (numeric_) [[unlikely]] becomeText();
    if (ends_.size() == 0 && ends_.capacity() < reservedCells_) [[unlikely]] ends_.reserve(reservedCells_);
    const std::uint64_t before = text_.size();
    if (text.size() <= 16) {
        // copyShort writes straight into the buffer, so the room must be there beforehand; grow
        // then counts the bytes as part of the text.
        if (before + text.size() > text_.ready()) [[unlikely]] text_.prepare(before + text.size());
        copyShort(text_.data() + before, text.data(), text.size());
        text_.grow(text.size());
    } else {
        text_.append(text.data(), text.size());
    }
    const std::uint64_t end = text_.size();
    // Crossing a 4 GB line: the rows from here on end one more 4 GB further.
    if ((before >> 32) != (end >> 32)) [[unlikely]] {
        for (std::uint64_t line = (before >> 32) + 1; line <= (end >> 32); ++line) wraps_.push_back(ends_.size());
    }
    // Only the low 32 bits are kept, to hold a cell's end to four bytes. A text running from
    // 4294967290 to 4294967300 stores 4, and wraps_ has received this row's index just before.
    ends_.push_back(static_cast<std::uint32_t>(end));
    // Most cells come before the column's numbers were ever asked for.
    if (numbers_) [[unlikely]] forgetNumbers();
}

void DatasetColumn::appendBlanks(std::size_t count) {
    if (numeric_) {
        dropTexts();
        forgetNumbers();
        for (std::size_t i = 0; i < count; ++i) appendBlankDigits();
        return;
    }
    // The low 32 bits are enough here: blanks add no bytes, so no 4 GB line is crossed and wraps_
    // needs no entry.
    const auto end = static_cast<std::uint32_t>(text_.size());
    ends_.reserve(ends_.size() + count);
    for (std::size_t i = 0; i < count; ++i) ends_.push_back(end);
    forgetNumbers();
}

// Takes one of three ways. Numbers onto numbers, or onto an empty column, copy the digits; numbers
// onto texts are rendered and appended cell by cell; texts turn this column to text and are copied
// as one run with shifted ends.
void DatasetColumn::appendColumn(const DatasetColumn& other) {
    if (other.size() == 0) return;
    if (other.numeric_ && (numeric_ || ends_.size() == 0)) {
        if (!numeric_) startNumbers();
        dropTexts();
        forgetNumbers();
        const std::size_t before = numberCells_;
        const std::size_t wanted = before + other.numberCells_;
        // From here this column is at least as wide as the other, so none of its digits can fail
        // to fit. Equal widths share the same blank mark, which allows the bytes to be copied in
        // one piece.
        if (other.width_ > width_) widen(other.width_);
        if (digits_.capacity() < wanted * width_) digits_.reserve(std::max(wanted, reservedCells_) * width_);
        if (other.width_ == width_) {
            digits_.append(other.digits_.data(), other.digits_.size());
        } else {
            other.visitDigits([&](const auto* all, auto none) {
                const auto push = [this](auto value) {
                    digits_.append(reinterpret_cast<const std::uint8_t*>(&value), sizeof value);
                };
                for (std::size_t r = 0; r < other.numberCells_; ++r) {
                    const bool blank = all[r] == none;
                    // One byte needs no case: this branch is reached only when this column is the
                    // wider, so its width is 2, 4 or 8.
                    switch (width_) {
                        case 2: push(blank ? blankDigits<std::int16_t>() : static_cast<std::int16_t>(all[r])); break;
                        case 4: push(blank ? blankDigits<std::int32_t>() : static_cast<std::int32_t>(all[r])); break;
                        default: push(blank ? blankDigits<std::int64_t>() : static_cast<std::int64_t>(all[r])); break;
                    }
                }
            });
        }
        numberCells_ = wanted;
        // Rows are shifted by the cells already here. They come after all the present entries, so
        // odd_ stays in order for its binary search.
        for (const OddCell& odd : other.odd_) odd_.push_back({before + odd.row, odd.text});
        const bool sameDecimals = !decimals_.size() && !other.decimals_.size() &&
                                  (!other.decimalsSet_ || !decimalsSet_ || uniformDecimals_ == other.uniformDecimals_);
        if (sameDecimals) {
            // A column of blanks alone has not settled its decimals, so it takes over those of the
            // other without needing an entry for each row.
            if (!decimalsSet_ && other.decimalsSet_) {
                decimalsSet_ = true;
                uniformDecimals_ = other.uniformDecimals_;
            }
            return;
        }
        // Different decimals: every cell keeps its own.
        if (!decimals_.size()) {
            decimals_.reserve(std::max(wanted, reservedCells_));
            for (std::size_t r = 0; r < before; ++r) decimals_.push_back(uniformDecimals_);
        }
        if (other.decimals_.size()) {
            decimals_.append(other.decimals_.data(), other.numberCells_);
        } else {
            decimals_.reserve(decimals_.size() + other.numberCells_);
            for (std::size_t r = 0; r < other.numberCells_; ++r) decimals_.push_back(other.uniformDecimals_);
        }
        decimalsSet_ = true;
        return;
    }
    if (other.numeric_) {
        // The texts come from the other column's rendering, which also gives the exponent forms
        // and markers as they were written.
        for (std::size_t r = 0; r < other.size(); ++r) append(other.at(r));
        return;
    }
    becomeText();
    const std::uint64_t base = text_.size();
    text_.append(other.text_.data(), other.text_.size());
    ends_.reserve(std::max(reservedCells_, ends_.size() + other.size()));
    std::uint64_t previous = base;
    for (std::size_t r = 0; r < other.size(); ++r) {
        const std::uint64_t end = base + other.endOf(r);
        // One wraps_ entry for each 4 GB line between the previous end and this one. ends_.size()
        // is the index of the row about to be added, so it must be read before the push.
        for (std::uint64_t line = (previous >> 32) + 1; line <= (end >> 32); ++line) wraps_.push_back(ends_.size());
        ends_.push_back(static_cast<std::uint32_t>(end));
        previous = end;
    }
    forgetNumbers();
}

void DatasetColumn::set(std::size_t row, std::string_view text) {
    // A column with cells written otherwise is rebuilt from its texts, as a column of texts.
    if (numeric_ && odd_.empty() && row < numberCells_) {
        // An empty optional now means either a blank or a text that is no plain number; the test
        // below tells them apart. Only the first may be stored as digits.
        const std::optional<PlainNumber> number = text.empty() ? std::nullopt : plainNumber(text);
        if (text.empty() || number) {
            std::vector<std::optional<PlainNumber>> cells = plainCells();
            cells[row] = number;
            setPlainCells(cells);
            return;
        }
    }
    const std::string copy(text);  // the text may lie in this column
    // Built beside this column because at(r) gives views into its texts, which must stay in place
    // until all are copied.
    DatasetColumn rebuilt;
    rebuilt.reserve(size(), textBytes() + copy.size());
    for (std::size_t r = 0; r < size(); ++r) rebuilt.append(r == row ? std::string_view(copy) : at(r));
    *this = std::move(rebuilt);
}

// A position past the end appends the blanks, in both forms: min limits it for numbers, and for
// texts the first loop copies all the cells and the last none.
void DatasetColumn::insertBlanks(std::size_t position, std::size_t count) {
    if (numeric_ && odd_.empty()) {
        std::vector<std::optional<PlainNumber>> cells = plainCells();
        cells.insert(cells.begin() + static_cast<std::ptrdiff_t>(std::min(position, cells.size())), count, std::nullopt);
        setPlainCells(cells);
        return;
    }
    DatasetColumn rebuilt;
    rebuilt.reserve(size() + count, textBytes());
    for (std::size_t r = 0; r < position && r < size(); ++r) rebuilt.append(at(r));
    rebuilt.appendBlanks(count);
    for (std::size_t r = position; r < size(); ++r) rebuilt.append(at(r));
    *this = std::move(rebuilt);
}

void DatasetColumn::erase(std::size_t position, std::size_t count) {
    if (numeric_ && odd_.empty()) {
        std::vector<std::optional<PlainNumber>> cells = plainCells();
        const std::size_t from = std::min(position, cells.size());
        // Limiting the count by what is left avoids an overflowing sum: with 10 cells, position 8
        // and count 5, rows 8 and 9 go. A position past the end erases nothing.
        const std::size_t to = from + std::min(count, cells.size() - from);
        cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(from), cells.begin() + static_cast<std::ptrdiff_t>(to));
        setPlainCells(cells);
        return;
    }
    DatasetColumn rebuilt;
    rebuilt.reserve(size(), textBytes());
    for (std::size_t r = 0; r < size(); ++r) {
        if (r < position || r >= position + count) rebuilt.append(at(r));
    }
    *this = std::move(rebuilt);
}

// Builds the numbers at the first call and then hands out the same object. The lock is held
// throughout, so callers arriving meanwhile wait rather than build their own. The shared pointer
// keeps the result alive for its holder after the column has changed.
std::shared_ptr<const ColumnNumbers> DatasetColumn::numbers() const {
    std::lock_guard lock(numbersMutex_);
    if (numbers_) return numbers_;
    auto built = std::make_shared<ColumnNumbers>();
    const std::size_t n = size();
    built->values.resize(n);
    built->missing.resize(n);
    std::int64_t missing = 0;
    if (numeric_) {
        visitDigits([&](const auto* all, auto none) {
            for (std::size_t r = 0; r < n; ++r) {
                if (all[r] == none) {
                    // Markers kept in odd_ have blank digits, so they count as missing here
                    // without their text being read. The value beside the flag stays 0.
                    built->missing[r] = 1;
                    ++missing;
                } else {
                    built->values[r] = plainValue(all[r], decimalsAt(r));
                }
            }
        });
    } else {
        for (std::size_t r = 0; r < n; ++r) {
            if (const auto number = MissingValue::numberIn(at(r))) {
                built->values[r] = *number;
            } else {
                built->missing[r] = 1;
                ++missing;
            }
        }
    }
    built->missingCount = missing;
    numbers_ = std::move(built);
    return numbers_;
}

// Lets a caller extend its own numbers as cells are appended. It is called after the cell is in
// the column, with that cell's number. With 5 cells and 2 kept, cells 2 and 3 are read from their
// texts and number is taken for cell 4. A missing number is kept as 0 with its flag set. Numeric
// columns are left out, as their digits already give the values.
void DatasetColumn::keepNumberOfLastCell(ColumnNumbers& kept, std::optional<double> number) const {
    if (numeric_) return;
    const auto push = [&kept](std::optional<double> value) {
        kept.values.push_back(value.value_or(0.0));
        kept.missing.push_back(value ? 0 : 1);
        if (!value) ++kept.missingCount;
    };
    while (kept.values.size() + 1 < size()) push(MissingValue::numberIn(at(kept.values.size())));
    push(number);
}

// Numbers that do not cover exactly the column's rows are dropped without notice, and numbers()
// then builds its own. The contents are not compared with the cells, so the caller answers for
// their agreement.
void DatasetColumn::adoptNumbers(ColumnNumbers numbers) {
    if (numbers.values.size() != size() || numbers.missing.size() != size()) return;
    std::lock_guard lock(numbersMutex_);
    numbers_ = std::make_shared<const ColumnNumbers>(std::move(numbers));
}

// Equality is that of the cell texts, whatever the form or width: a numeric column can equal a
// text one.
bool operator==(const DatasetColumn& a, const DatasetColumn& b) {
    if (a.size() != b.size()) return false;
    if (a.numeric_ && b.numeric_ && a.odd_ == b.odd_) {
        // A plain number's text is its digits and decimals: the same text, the same two.
        for (std::size_t r = 0; r < a.size(); ++r) {
            // Blanks are compared before digits because their mark depends on the width: two
            // blanks in columns of one and two bytes would give different values from digitsAt.
            const bool blank = a.blankAt(r);
            if (blank != b.blankAt(r)) return false;
            if (!blank && (a.digitsAt(r) != b.digitsAt(r) || a.decimalsAt(r) != b.decimalsAt(r))) return false;
        }
        return true;
    }
    for (std::size_t r = 0; r < a.size(); ++r) {
        if (a.at(r) != b.at(r)) return false;
    }
    return true;
}

}  // namespace zentra
