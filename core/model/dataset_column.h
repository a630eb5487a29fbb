#pragma once

// One column of a data set: the texts of its cells back to back in one buffer and where each
// ends, so a cell costs its bytes and four more, not a string object and a heap block. The
// numbers the cells hold are read once, on first request, and kept until the column changes.
//
// A column read by an importer whose every cell is blank or a number written plainly ("-12",
// "3.250": no plus sign, no leading zeros, no exponent, at most seventeen digits after the
// zeros that lead a fraction, as many as the shortest writing of a double takes) is kept as each
// cell's digits, in the fewest bytes that hold them all, and its count of decimals instead: those
// give back the very text, which is formed a thousand cells at a time when first asked for and
// kept until the column changes. Its numbers are made from the digits on first request. A few
// cells of such a column may hold a number written otherwise (in exponent form, "9e-04", as R
// writes 0.0009): they keep the digits of their number, and their own text beside them. So do
// cells of a missing-value marker ("NA", as R writes every missing value), with a blank's digits.

#include <atomic>
#include <bit>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Numbers of digits no double holds are divided in x87 extended precision, where it holds 64 bits.
#if LDBL_MANT_DIG == 64 && (defined(__x86_64__) || defined(__i386__))
#define ZENTRA_EXTENDED_PLAIN_VALUES 1
#else
#define ZENTRA_EXTENDED_PLAIN_VALUES 0
#endif

namespace zentra {

// adviseLargePages for a block just allocated (its bytes not written yet).
void adviseLargeBlock(void* data, std::size_t bytes);
// Makes the whole pages within `bytes` from `data` in one call, before they are written (see
// PlainBuffer::prepare).
void makePages(void* data, std::size_t bytes);

// A growable array of plain values that grows with realloc: a large block grows by remapping
// its pages instead of copying them, so building a column of a gigabyte needs no second
// gigabyte on the way.
template <typename T>
class PlainBuffer {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PlainBuffer() = default;
    PlainBuffer(const PlainBuffer& other) { append(other.data_, other.size_); }
    PlainBuffer(PlainBuffer&& other) noexcept
        : data_(other.data_), size_(other.size_), capacity_(other.capacity_), ready_(other.ready_),
          shift_(other.shift_) {
        other.data_ = nullptr;
        other.size_ = other.capacity_ = other.ready_ = other.shift_ = 0;
    }
    PlainBuffer& operator=(PlainBuffer other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        std::swap(ready_, other.ready_);
        std::swap(shift_, other.shift_);
        return *this;
    }
    ~PlainBuffer() { std::free(block()); }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    // Values below this may be written straight away (prepare); never past the capacity.
    std::size_t ready() const { return ready_; }
    const T* data() const { return data_; }
    T* data() { return data_; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& operator[](std::size_t i) { return data_[i]; }

    void reserve(std::size_t wanted) {
        if (wanted <= capacity_) return;
        void* grown = nullptr;
        // A block of kShiftFrom or more, short of a large page, begins a few cache lines into
        // its pages, each block further than the one made before: mapped afresh, such blocks
        // all began at the same place in their pages, so the columns of a row, written side by
        // side, fell into the same few sets of the cache and pushed each other out at every
        // cell (200,000 rows of 205 answers took two thirds longer). Blocks on large pages keep
        // their start: shifted, they were read no faster.
        if (!data_ && wanted * sizeof(T) >= kShiftFrom && wanted * sizeof(T) < kLargeBlock) shift_ = nextShift();
        // A large block made afresh begins on a large page, so that all its whole large pages
        // can be: placed by realloc, its first and last two megabytes took a page fault every
        // 4 KB, which on a virtual machine costs as much as filling them. It is rounded up to
        // whole large pages where that adds at most an eighth. It grows by remapping as any other.
        const std::size_t rounded = (shift_ + wanted * sizeof(T) + kLargeBlock - 1) / kLargeBlock * kLargeBlock;
        const bool whole = rounded - shift_ - wanted * sizeof(T) <= wanted * sizeof(T) / 8;
        if (size_ == 0 && (whole || wanted * sizeof(T) >= kLargeBlock)) {
            if (whole) wanted = (rounded - shift_) / sizeof(T);
            if (posix_memalign(&grown, kLargeBlock, shift_ + wanted * sizeof(T)) != 0) grown = nullptr;
            if (grown) std::free(block());
        } else {
            grown = std::realloc(block(), shift_ + wanted * sizeof(T));
        }
        if (!grown) throw std::bad_alloc();
        // A column's digits are written straight through: large pages spare most page faults.
        if (wanted * sizeof(T) >= kLargeBlock) adviseLargeBlock(grown, shift_ + wanted * sizeof(T));
        data_ = reinterpret_cast<T*>(static_cast<char*>(grown) + shift_);
        capacity_ = wanted;
        // What lies past the values moved may not have pages yet.
        ready_ = size_;
    }
    // Room for `needed` values, those past the ones held in pages made a stretch ahead: a block
    // of its own written a value at a time took a page fault every 4 KB, and on a virtual
    // machine a fault costs several times what making the same pages in one call does. A
    // stretch ahead, not the whole capacity: a column reserved for more rows than come keeps
    // no more than one stretch it does not use.
    void prepare(std::size_t needed) {
        if (needed > capacity_) reserve(grownCapacity(needed));
        if (needed <= ready_) return;
        // Blocks on large pages take few faults as they are: made a stretch at a time they got
        // small pages instead, and filling them took longer.
        if (capacity_ * sizeof(T) < kMadeAheadFrom || capacity_ * sizeof(T) >= kLargeBlock) {
            ready_ = capacity_;
            return;
        }
        const std::size_t ahead = std::min(capacity_, std::max(needed, ready_ + kMadeAhead / sizeof(T)));
        makePages(data_ + ready_, (ahead - ready_) * sizeof(T));
        ready_ = ahead;
    }
    [[gnu::always_inline]] void push_back(const T& value) {
        if (size_ == ready_) [[unlikely]] prepare(size_ + 1);
        data_[size_++] = value;
    }
    [[gnu::always_inline]] void append(const T* values, std::size_t count) {
        if (count == 0) return;
        if (size_ + count > ready_) [[unlikely]] prepare(size_ + count);
        std::memcpy(data_ + size_, values, count * sizeof(T));
        size_ += count;
    }
    void clear() { size_ = 0; }
    // Takes back the last `count` values held.
    void drop(std::size_t count) { size_ -= count; }
    // Counts `count` more values as held, written in place below the capacity.
    void grow(std::size_t count) { size_ += count; }

private:
    static constexpr std::size_t kLargeBlock = std::size_t{2} << 20;
    // Blocks of this size or more begin shifted (reserve); a shift adds at most 4 KB less a line.
    static constexpr std::size_t kShiftFrom = std::size_t{64} << 10;
    static_assert(64 % sizeof(T) == 0);
    // The shift of the next such block: the 64 lines of a page in turn, from any thread.
    static std::size_t nextShift() {
        static std::atomic<unsigned> made{0};
        return std::size_t{made.fetch_add(1, std::memory_order_relaxed) % 64} * 64;
    }
    void* block() const { return data_ ? reinterpret_cast<char*>(data_) - shift_ : nullptr; }
    static constexpr std::size_t kMadeAheadFrom = std::size_t{32} << 10;
    static constexpr std::size_t kMadeAhead = std::size_t{128} << 10;
    std::size_t grownCapacity(std::size_t needed) const {
        return std::max<std::size_t>(needed, capacity_ < 64 ? 64 : capacity_ + capacity_ / 2);
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t ready_ = 0;
    std::size_t shift_ = 0;  // bytes of the block before data_
};

// A column's numbers: one double per row (0 where the cell holds none) and a mask that is 1
// where the cell holds no number. Built once per column and never changed.
struct ColumnNumbers {
    std::vector<double> values;
    std::vector<std::uint8_t> missing;
    std::int64_t missingCount = 0;

    std::span<const double> numbers() const { return values; }
    std::span<const std::uint8_t> missingMask() const { return missing; }
    std::size_t size() const { return values.size(); }
    std::optional<double> at(std::size_t row) const {
        return missing[row] ? std::nullopt : std::optional<double>(values[row]);
    }
    // The numbers of the rows that hold one, in row order.
    std::vector<double> present() const;
};

// A number written plainly: its digits as one signed whole number (never a negative zero) and
// how many of them follow the point.
struct PlainNumber {
    std::int64_t digits = 0;
    std::uint8_t decimals = 0;
};

class DatasetColumn {
public:
    DatasetColumn() = default;
    explicit DatasetColumn(std::size_t blankCells);
    DatasetColumn(const DatasetColumn& other);
    DatasetColumn(DatasetColumn&& other) noexcept;
    DatasetColumn& operator=(DatasetColumn other) noexcept;
    ~DatasetColumn();

    std::size_t size() const { return numeric_ ? numberCells_ : ends_.size(); }
    // The cell's text; valid until the column changes.
    std::string_view at(std::size_t row) const {
        if (numeric_) return numberText(row);
        const std::uint64_t end = endOf(row);
        const std::uint64_t begin = row == 0 ? 0 : endOf(row - 1);
        return {text_.data() + begin, static_cast<std::size_t>(end - begin)};
    }
    // Calls visit(at(row)) for each of the first `rows` rows in order; a column of texts finds
    // where each cell begins from where the one before it ended.
    template <typename Visit>
    void visitCells(std::size_t rows, Visit&& visit) const {
        if (numeric_) {
            for (std::size_t r = 0; r < rows; ++r) visit(at(r));
            return;
        }
        std::uint64_t begin = 0;
        std::uint64_t high = 0;
        auto wrap = wraps_.begin();
        for (std::size_t r = 0; r < rows; ++r) {
            for (; wrap != wraps_.end() && *wrap <= r; ++wrap) high += std::uint64_t{1} << 32;
            const std::uint64_t end = high | ends_[r];
            visit(std::string_view(text_.data() + begin, static_cast<std::size_t>(end - begin)));
            begin = end;
        }
    }
    // Bytes of text the column holds (none while it is kept as numbers).
    std::size_t textBytes() const { return text_.size(); }
    // The cells the column was last told to expect (reserve()); it grows past them as needed.
    std::size_t reservedCells() const { return reservedCells_; }

    void reserve(std::size_t cells, std::size_t bytes) {
        reservedCells_ = cells;
        if (numeric_) {
            digits_.reserve(cells * width_);
            return;
        }
        // A column without cells is not texts yet: the ends of its cells are reserved with its
        // first text (append), so that one that keeps numbers never holds room for them (under
        // an address-space limit, 2,000 columns of a file of blank lines took 36 MB of it).
        if (ends_.size() > 0) ends_.reserve(cells);
        text_.reserve(bytes);
    }
    void append(std::string_view text);
    void appendBlanks(std::size_t count);
    // Every cell of `other`, after this column's.
    void appendColumn(const DatasetColumn& other);
    // append() for an importer: a column whose cells so far are all blank or plain numbers
    // (an empty one included) stays kept as numbers while they are.
    [[gnu::always_inline]] void appendReading(std::string_view text) {
        // A column of plain numbers that all have the same decimals, its numbers and texts not
        // formed yet, takes a cell of such a number or a blank one here without the general
        // path: its digits are read in one go and stored if they fit the width kept.
        if (numeric_ && decimalsSet_ && !decimals_.size() && !numbers_ && !texts_.load(std::memory_order_relaxed) &&
            appendSameShape(text)) [[likely]] {
            return;
        }
        // Numbers as R writes them (12.0 as "12"): each cell keeps its own decimals.
        if (numeric_ && decimals_.size() && !numbers_ && !texts_.load(std::memory_order_relaxed) &&
            appendOwnDecimals(text)) {
            return;
        }
        appendReadingAnyhow(text);
    }

    // Whether appendPlainly may take this column's cells: it keeps plain numbers, their
    // decimals known (shared or each cell's own), and has formed neither numbers nor texts.
    bool readsPlainly() const {
        return numeric_ && (decimalsSet_ || decimals_.size()) && !numbers_ && !texts_.load(std::memory_order_relaxed);
    }
    // appendReading for a column that readsPlainly(), for the cells it takes without the
    // general path: a blank cell or a plain number that fits the column as it is. False, and
    // nothing appended, for any other text, which appendReading then takes.
    [[gnu::always_inline]] bool appendPlainly(std::string_view text) {
        return decimals_.size() ? appendOwnDecimals(text) : appendSameShape(text);
    }
    // Where an importer appends the cells of a column that readsPlainly() straight into its
    // digits (appendSharedAt, appendOwnAt), many records in a row: the column's state is read
    // once (openPlain) and written back once (closePlain), so that a cell touches nothing but
    // the writer. While it is open nothing else may change the column.
    struct PlainWriter {
        // Where the next cell's digits go (null: closed); they may begin below `digitsStop`
        // (in the room made ready, written as eight bytes).
        std::uint8_t* digits = nullptr;
        std::uint8_t* digitsStop = nullptr;
        // Where each cell's own decimals go (as many cells as the digits have room for).
        std::uint8_t* decimals = nullptr;
        // The largest magnitude of digits the width holds (its lowest value marks a blank).
        std::uint64_t largest = 0;
        // A blank cell's digits; its lowest `width` bytes are written.
        std::int64_t blank = 0;
        // A cell of shared decimals from the byte after its whole digits: of the bytes `shape`
        // covers, those `notDigits` marks (notDigitValues) are no digit, the others digits, and
        // the bytes `marks` covers (the point, the end) read `marked`.
        std::uint64_t shape = 0;
        std::uint64_t notDigits = 0;
        std::uint64_t marks = 0;
        std::uint64_t marked = 0;
        unsigned width = 0;
        // The decimals all cells share (unless each keeps its own), and the bytes they and the
        // point take.
        unsigned shared = 0;
        unsigned pointed = 0;
        // A cell's bytes moved up `aligned` bits less those of its whole digits end at the top
        // of the word; the point then lies between the bytes `upper` and `lower` cover.
        unsigned aligned = 64;
        std::uint64_t upper = ~std::uint64_t{0};
        std::uint64_t lower = 0;
        // The byte that ends the column's cells: the delimiter, or after the last column the line end.
        char stop = 0;
        // How the column keeps its cells: shared decimals, each cell's own, or texts (no writer:
        // the column itself takes them).
        enum Kind : std::uint8_t { shares, owns, texts };
        Kind kind = texts;
        // The column's cells have been longer than a word: each is offered to the long reader
        // first (longAt), which takes short ones too, rather than refused by a word's reader first.
        bool longCells = false;
        // Of those, some have been longer than the long reader looks at: each is offered to
        // the longer reader (longerAt) first.
        bool longerCells = false;
    };
    // A writer for a column that readsPlainly() or keepsTexts(), its cells ended by `stop`.
    PlainWriter openPlain(char stop) {
        PlainWriter w;
        w.stop = stop;
        if (!numeric_) return w;
        w.kind = PlainWriter::shares;
        // A cell's digits are written as eight bytes, the value's lowest bytes first: a cell of
        // fewer is overwritten by the next (and none is read past the digits held).
        w.digits = digits_.data() + digits_.size();
        w.digitsStop = digits_.ready() - digits_.size() >= 8 ? digits_.data() + digits_.ready() - 7 : w.digits;
        if (decimals_.size()) {
            w.kind = PlainWriter::owns;
            w.decimals = decimals_.data() + decimals_.size();
            // No more cells than the decimals have room for.
            const std::size_t room = decimals_.ready() - decimals_.size();
            if (static_cast<std::size_t>(w.digitsStop - w.digits) > room * width_) w.digitsStop = w.digits + room * width_;
        }
        w.width = width_;
        w.largest = width_ >= 8 ? std::uint64_t{std::numeric_limits<std::int64_t>::max()}
                                : (std::uint64_t{1} << (8 * width_ - 1)) - 1;
        w.blank = width_ >= 8 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(w.largest) - 1;
        const unsigned decimals = uniformDecimals_;
        w.shared = decimals;
        w.pointed = decimals == 0 ? 0 : decimals + 1;
        const auto stopByte = std::uint64_t{static_cast<unsigned char>(stop)};
        if (decimals > 5) {
            // A whole digit and six decimals or more: no cell fits a word. Every cell is
            // refused, the byte after its whole digits, always no digit, asked to be one.
            w.shape = 0xFF;
            w.notDigits = 0;
        } else if (decimals == 0) {
            w.shape = w.marks = 0xFF;
            w.notDigits = 0x80;
            w.marked = stopByte;
        } else {
            const unsigned last = 8 * (decimals + 1);  // the end's byte, in bits
            w.shape = (std::uint64_t{1} << (last + 8)) - 1;
            w.notDigits = (std::uint64_t{0x80} << last) | 0x80;
            w.marks = (std::uint64_t{0xFF} << last) | 0xFF;
            w.marked = (stopByte << last) | std::uint64_t{'.'};
            w.aligned = 64 - last;
            w.upper = ~std::uint64_t{0} << (8 * (8 - decimals));
            w.lower = (std::uint64_t{1} << (8 * (7 - decimals))) - 1;
        }
        return w;
    }
    // Counts the cells the writer wrote as the column's and closes it (a closed one is left).
    void closePlain(PlainWriter& w) {
        if (!w.digits) return;
        const auto bytes = static_cast<std::size_t>(w.digits - (digits_.data() + digits_.size()));
        const std::size_t cells = bytes / width_;
        digits_.grow(bytes);
        if (w.kind == PlainWriter::owns) decimals_.grow(cells);
        numberCells_ += cells;
        w.digits = nullptr;
    }
    // appendPlainly for the cell that begins at `p` and ends at the writer's stop, through an
    // open writer of a column that shares its decimals, where the cell is blank or a plain
    // number of at most six digits (seven without decimals), `p` lies before `stop` (nine bytes
    // before the end of the text) and the writer has room: read in one word, its end found as
    // it is read. Returns the cell's length, or -1 with nothing appended for any other cell
    // (which appendPlainly may still take).
    [[gnu::always_inline]] static std::ptrdiff_t appendSharedAt(PlainWriter& w, const char* p, const char* stop) {
        if (p >= stop || w.digits >= w.digitsStop) return -1;
        const char first = *p;
        if (first == w.stop) {
            put(w, w.blank);
            return 0;
        }
        if (w.shared == 0) {
            // One digit, the commonest cell of survey data: fits every width.
            const auto digit = static_cast<unsigned>(static_cast<unsigned char>(first) - '0');
            if (digit < 10 && p[1] == w.stop) {
                put(w, digit);
                return 1;
            }
        }
        const auto [negative, word, values, notDigits, at] = cellWord(p);
        if (at == 0 || ((notDigits >> at) & w.shape) != w.notDigits || ((word >> at) & w.marks) != w.marked) return -1;
        const unsigned whole = at / 8;
        if (byteAt(word, 0) == '0' && whole > 1) return -1;
        // The cell's byte values moved to the top of the word, zeros below them, have the point
        // at the same byte in every cell of the column: taken out there, they are eight digits
        // with leading zeros.
        const std::uint64_t top = values << (w.aligned - at);
        const std::uint64_t digits = digitValues((top & w.upper) | ((top & w.lower) << 8));
        if (!putDigits(w, digits, negative)) return -1;
        return static_cast<std::ptrdiff_t>(whole + w.pointed + (negative ? 1 : 0));
    }
    // appendSharedAt for a column whose cells keep their own decimals: a blank cell or a plain
    // number of at most seven digits and any decimals.
    [[gnu::always_inline]] static std::ptrdiff_t appendOwnAt(PlainWriter& w, const char* p, const char* stop) {
        if (p >= stop || w.digits >= w.digitsStop) return -1;
        const char first = *p;
        if (first == w.stop) {
            put(w, w.blank);
            *w.decimals++ = 0;
            return 0;
        }
        const auto [negative, word, values, notDigits, at] = cellWord(p);
        if (at == 0) return -1;
        const unsigned whole = at / 8;
        // After a point, the cell ends at the next byte that is no digit, and must hold a decimal.
        const bool point = byteAt(word, whole) == '.';
        const std::uint64_t after = (notDigits & (notDigits - 1)) | (std::uint64_t{1} << 63);
        const unsigned endAt = point ? static_cast<unsigned>(std::countr_zero(after)) & ~7u : at;
        const unsigned count = endAt / 8 - (point ? 1 : 0);  // the digits
        if ((point && count == whole) || static_cast<char>(word >> endAt) != w.stop ||
            (byteAt(word, 0) == '0' && whole > 1)) {
            return -1;
        }
        // The cell's values moved to the top of the word, nothing below them: the point stands
        // as far from the top as the cell has decimals, and is taken out there.
        const unsigned decimals = count - whole;
        const std::uint64_t top = values << (64 - endAt);
        if (!putDigits(w, digitValues((top & kAbovePoint[decimals]) | ((top & kBelowPoint[decimals]) << 8)), negative)) {
            return -1;
        }
        *w.decimals++ = static_cast<std::uint8_t>(decimals);
        return static_cast<std::ptrdiff_t>(endAt / 8 + (negative ? 1 : 0));
    }
    // appendSharedAt and appendOwnAt for a cell of any length up to sixteen digits: ids and
    // counts past 10^7, numbers of six decimals or more, doubles written to fifteen digits
    // ("0.123456789012345" among them), and through appendLongerNumber longer ones. Reads the
    // 18 bytes after a sign, so the cell must begin 19 bytes or more before `end`. Apart, so
    // that the short cells' loop keeps its registers.
    [[gnu::noinline]] static std::ptrdiff_t appendLongAt(PlainWriter& w, const char* p, const char* end) {
        return longAt(w, p, end);
    }
    // appendLongAt, for a loop over a record's columns of long cells (CSVImporter), where the
    // constants stay in registers from one cell to the next.
    [[gnu::always_inline]] static std::ptrdiff_t longAt(PlainWriter& w, const char* p, const char* end) {
        if (w.digits >= w.digitsStop || end - p < 19) return -1;
        const bool negative = *p == '-';
        const char* const s = p + (negative ? 1 : 0);
        // Bit k: byte k after the sign is no digit, for the 17 bytes a cell of sixteen digits
        // and a point may take before its end (bit 17 stands for whatever follows).
        std::uint32_t marks = digitGaps(s);
        marks |= (static_cast<std::uint32_t>(static_cast<unsigned>(static_cast<unsigned char>(s[16])) - '0' > 9) << 16) |
                 (std::uint32_t{1} << 17);
        const auto whole = static_cast<unsigned>(std::countr_zero(marks));
        if (whole == 0 || (s[0] == '0' && whole > 1)) return -1;
        // Seventeen digits or more before any point: past the bytes looked at.
        if (whole > 16) return appendLongerNumber(w, p, end);
        std::uint64_t low;
        std::uint64_t high;
        std::memcpy(&low, s, 8);
        std::memcpy(&high, s + 8, 8);
        unsigned length = whole;
        unsigned decimals = 0;
        if (s[whole] == '.') {
            length = static_cast<unsigned>(std::countr_zero(marks & (marks - 1)));
            decimals = length - whole - 1;
            if (decimals == 0) return length == 17 ? appendLongerNumber(w, p, end) : -1;
            // The point taken out: the digits after it move down a byte, the 17th byte's into the top.
            const std::uint64_t next = static_cast<unsigned char>(s[16]);
            if (whole < 8) {
                const std::uint64_t below = (std::uint64_t{1} << (8 * whole)) - 1;
                low = (low & below) | ((low >> 8) & ~below) | (high << 56);
                high = (high >> 8) | (next << 56);
            } else {
                const std::uint64_t below = (std::uint64_t{1} << (8 * (whole - 8))) - 1;
                high = (high & below) | ((high >> 8) & ~below) | (next << 56);
            }
        }
        // A cell that goes on past the bytes looked at: a double of sixteen or seventeen digits
        // ("0.32383276483316237"), or one below 0.1 after its zeros ("0.000272863372316579").
        if (s[length] != w.stop) return length == 17 ? appendLongerNumber(w, p, end) : -1;
        if (w.kind == PlainWriter::shares && decimals != w.shared) return -1;
        // Sixteen digits at most: the first eight in `low`, the rest in `high`.
        const unsigned count = whole + decimals;
        constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
        const std::uint64_t digits =
            count <= 8 ? digitValues((low ^ kZeros) << (8 * (8 - count)))
                       : digitValues(low ^ kZeros) * kLongTens[count - 8] + digitValues((high ^ kZeros) << (8 * (16 - count)));
        if (digits >= kPlainDigitsLimit || !putDigits(w, digits, negative)) return -1;
        if (w.kind == PlainWriter::owns) *w.decimals++ = static_cast<std::uint8_t>(decimals);
        return static_cast<std::ptrdiff_t>(length + (negative ? 1 : 0));
    }
    // appendLongAt for a cell longer than the seventeen bytes it looks at (longerAt); notes
    // the writer's column as one of such cells.
    [[gnu::noinline]] static std::ptrdiff_t appendLongerNumber(PlainWriter& w, const char* p, const char* end);
    // appendLongAt for a plain number of up to 32 bytes after its sign and seventeen digits
    // after the zeros that lead a fraction: doubles written shortest ("0.32383276483316237",
    // "-0.057998924774706806") or to fifteen digits below 0.1 ("0.000272863372316579"). Reads
    // the 39 bytes after a sign.
    [[gnu::always_inline]] static std::ptrdiff_t longerAt(PlainWriter& w, const char* p, const char* end) {
        const bool negative = *p == '-';
        const char* const s = p + (negative ? 1 : 0);
        if (w.digits >= w.digitsStop || end - s < 40) return -1;
        // Bit k: byte k is no digit, for the 32 bytes a cell may take before its end.
        const std::uint64_t marks = digitGaps(s) | (std::uint64_t{digitGaps(s + 16)} << 16) | (std::uint64_t{1} << 32);
        const auto whole = static_cast<unsigned>(std::countr_zero(marks));
        if (whole == 0 || (s[0] == '0' && whole > 1)) return -1;
        unsigned length = whole;
        unsigned decimals = 0;
        if (s[whole] == '.') {
            length = static_cast<unsigned>(std::countr_zero(marks & (marks - 1)));
            decimals = length - whole - 1;
            if (decimals == 0) return -1;
        }
        if (s[length] != w.stop || (w.kind == PlainWriter::shares && decimals != w.shared)) return -1;
        // Of a fraction below 1 ("0.000123"), the decimals after its leading zeros; else the
        // whole digits and the decimals. Seventeen at most (kPlainDigitsLimit).
        std::uint64_t digits;
        if (whole == 1 && s[0] == '0') {
            const char* first = s + 2;
            unsigned count = decimals;
            while (count > 0 && *first == '0') {
                ++first;
                --count;
            }
            if (count > 17) return -1;
            digits = count == 0 ? 0 : runValue(first, count);
        } else {
            if (whole + decimals > 17) return -1;
            digits = runValue(s, whole);
            if (decimals > 0) digits = digits * kLongTens[decimals] + runValue(s + whole + 1, decimals);
        }
        if (!putDigits(w, digits, negative)) return -1;
        if (w.kind == PlainWriter::owns) *w.decimals++ = static_cast<std::uint8_t>(decimals);
        return static_cast<std::ptrdiff_t>(length + (negative ? 1 : 0));
    }
    // 10^k up to the seventeen digits a plain number may have.
    static constexpr std::uint64_t kLongTens[] = {1,
                                                  10,
                                                  100,
                                                  1'000,
                                                  10'000,
                                                  100'000,
                                                  1'000'000,
                                                  10'000'000,
                                                  100'000'000,
                                                  1'000'000'000,
                                                  10'000'000'000,
                                                  100'000'000'000,
                                                  1'000'000'000'000,
                                                  10'000'000'000'000,
                                                  100'000'000'000'000,
                                                  1'000'000'000'000'000,
                                                  10'000'000'000'000'000,
                                                  100'000'000'000'000'000};
    // The number the `count` digits from `q` write, 1 to 17 of them (the eight bytes from the
    // last are read).
    [[gnu::always_inline]] static std::uint64_t runValue(const char* q, unsigned count) {
        constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
        std::uint64_t value = 0;
        std::uint64_t word;
        for (; count > 8; count -= 8, q += 8) {
            std::memcpy(&word, q, 8);
            value = value * 100'000'000 + digitValues(word ^ kZeros);
        }
        std::memcpy(&word, q, 8);
        return value * kLongTens[count] + digitValues((word ^ kZeros) << (8 * (8 - count)));
    }
    // Takes back the last cell appendPlainly appended.
    void dropPlainCell() {
        if (!odd_.empty() && odd_.back().row + 1 == numberCells_) odd_.pop_back();  // a marker's text
        digits_.drop(width_);
        --numberCells_;
        if (decimals_.size()) decimals_.drop(1);
    }
    // appendReading for a column that readsPlainly() where the cell is a missing-value marker
    // it keeps beside its numbers; false, and nothing appended, for any other cell.
    bool appendMarkerPlainly(std::string_view text);
    // Whether the column keeps its cells as texts, and append() alone takes the next one.
    bool keepsTexts() const { return !numeric_ && ends_.size() > 0; }
    // Takes back the last cell append() appended to a column that keepsTexts().
    void dropTextCell() {
        ends_.drop(1);
        const std::size_t rows = ends_.size();
        // The cell dropped may have begun a further 4 GB.
        while (!wraps_.empty() && wraps_.back() >= rows) wraps_.pop_back();
        text_.drop(text_.size() - static_cast<std::size_t>(rows == 0 ? 0 : endOf(rows - 1)));
    }

    // Editing, each an O(cells) rebuild: grids are edited a cell at a time, analyses never.
    void set(std::size_t row, std::string_view text);
    void insertBlanks(std::size_t at, std::size_t count);
    void erase(std::size_t at, std::size_t count);

    // The column's numbers by MissingValue::numberIn, read on first request and kept. Safe to
    // call from several threads at once while nobody edits the column.
    std::shared_ptr<const ColumnNumbers> numbers() const;
    // Numbers an importer already holds, one per cell so far; they must be what numberIn reads
    // from the cells. Spares reading the texts back.
    void adoptNumbers(ColumnNumbers numbers);
    // The numbers if they were read or adopted already, else null; never reads them.
    std::shared_ptr<const ColumnNumbers> cachedNumbers() const {
        std::lock_guard lock(numbersMutex_);
        return numbers_;
    }

    // Whether the column is kept as plain numbers (see the top of this file).
    bool holdsNumbers() const { return numeric_; }
    // Every cell of a column kept as numbers has the same decimals.
    bool sharesDecimals() const { return !decimals_.size(); }
    // The decimals of a cell of a column kept as numbers (any for a blank one).
    unsigned decimalsAt(std::size_t row) const { return decimals_.size() ? decimals_[row] : uniformDecimals_; }
    // Each cell's decimals where they vary (see sharesDecimals), else null.
    const std::uint8_t* cellDecimals() const { return decimals_.size() ? decimals_.data() : nullptr; }
    // The cells of a column kept as numbers whose text is not the plain writing of their digits
    // and decimals, in row order: numbers written otherwise, and missing-value markers, which
    // hold a blank's digits.
    struct OddCell {
        std::size_t row;
        std::string text;
        friend bool operator==(const OddCell&, const OddCell&) = default;
    };
    const std::vector<OddCell>& oddCells() const { return odd_; }
    // The text of such a cell, or nothing for a cell whose text is that of its digits.
    const std::string* oddText(std::size_t row) const;
    // Every cell's digits where the column is kept as numbers: calls
    // work(const T* digits, T blank), T the narrowest signed type that holds them all and
    // `blank` what a blank cell holds.
    template <typename Work>
    void visitDigits(Work&& work) const {
        switch (width_) {
            case 1: work(reinterpret_cast<const std::int8_t*>(digits_.data()), blankDigits<std::int8_t>()); break;
            case 2: work(reinterpret_cast<const std::int16_t*>(digits_.data()), blankDigits<std::int16_t>()); break;
            case 4: work(reinterpret_cast<const std::int32_t*>(digits_.data()), blankDigits<std::int32_t>()); break;
            default: work(reinterpret_cast<const std::int64_t*>(digits_.data()), blankDigits<std::int64_t>()); break;
        }
    }
    // For a binary reader that holds each cell's number as it appends the cells: adds `number`
    // (what numberIn reads from the cell just appended) to `kept` unless the column keeps its
    // digits, which give those numbers themselves. Where the column has just turned to texts,
    // the numbers of the cells before are read back from them first.
    void keepNumberOfLastCell(ColumnNumbers& kept, std::optional<double> number) const;
    // The number a plainly written text holds, or nothing for any other text.
    static std::optional<PlainNumber> plainNumber(std::string_view text);
    // The number a text in exponent form holds ("9e-04", "-1.5E+03") as the digits and decimals
    // of its plain writing ("0.0009", "-1500"), where those hold it exactly within the digits
    // plain numbers may have; nothing for any other text.
    static std::optional<PlainNumber> exponentNumber(std::string_view text);
    // Plain numbers are below this: seventeen digits, the most the shortest text that reads back
    // as the same double takes ("0.32383276483316237", as Python and pandas write a double).
    // Fifteen digits or fewer always read back from the double; more may not, and the text is
    // kept by the digits in any case.
    static constexpr std::uint64_t kPlainDigitsLimit = 100'000'000'000'000'000ULL;
    // Cells written otherwise a column of numbers keeps beside its digits: this many, and one
    // in 256 of its cells more; missing-value markers more while the column holds no more than
    // its cells would as texts.
    static constexpr std::size_t kOddCellsAllowed = 16;
    // The most decimals a cell's digits stand for: a plain text's seventeen digits after the
    // zeros that lead its fraction, or a number in exponent form as R writes a small double, its
    // fifteen significant digits after the zeros ("9.68208007563476e-05" is 968208007563476 and
    // nineteen decimals, "5.73997385799885e-06" twenty, "7.4538357076679e-10" twenty-three).
    // At fifteen digits every double from 10^-49 on; one tinier turns its column to texts. The
    // column profile keeps its figures for each count of decimals up to this.
    static constexpr unsigned kMostDecimals = 63;
    // Up to these decimals plainValue divides by a power of ten a double holds exactly; past
    // them each number is read from its digits as from its text, and a column whose cells
    // have more never shares its decimals (its figures are taken a cell at a time).
    static constexpr unsigned kExactDecimals = 22;
    // The longest text writePlainNumber writes: a sign, "0." and kMostDecimals decimals.
    static constexpr std::size_t kLongestPlainText = kMostDecimals + 3;
    // 10^k up to kExactDecimals, each exact, which plainValue divides by.
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    static_assert(std::size(kPowersOfTen) == kExactDecimals + 1);
    // Digits of this magnitude or less are exact as a double.
    static constexpr std::uint64_t kExactDigits = std::uint64_t{1} << 53;
    // What MissingValue::numberIn reads from the plain number's text.
    static double plainValue(std::int64_t digits, unsigned decimals) {
        // Both operands are exact (digits of at most 2^53, at most 10^22), so the one rounding
        // of the division is the correct reading.
        if (decimals > kExactDecimals || static_cast<std::uint64_t>(digits) + kExactDigits > 2 * kExactDigits) [[unlikely]] {
            return widePlainValue(digits, decimals);
        }
        return static_cast<double>(digits) / kPowersOfTen[decimals];
    }
    // plainValue past kExactDecimals or kExactDigits, rounded once as the text's reading is.
    [[gnu::always_inline]] static double widePlainValue(std::int64_t digits, unsigned decimals) {
#if ZENTRA_EXTENDED_PLAIN_VALUES
        // Both exact in extended precision, the quotient rounded to 64 bits and then to a
        // double's 53: the same as rounding it once, unless the first rounding lands halfway
        // between two doubles (the eleven bits below a double's read 10000000000), one number in
        // two thousand. Those, and any past 10^27, are read as their text is.
        if (decimals < std::size(kLongPowersOfTen) && extendedPrecision()) {
            const long double quotient = static_cast<long double>(digits) / kLongPowersOfTen[decimals];
            std::uint64_t significand;
            std::memcpy(&significand, &quotient, sizeof significand);
            if ((significand & 0x7FF) != 0x400) [[likely]] return static_cast<double>(quotient);
        }
#endif
        return textPlainValue(digits, decimals);
    }
    // plainValue from "<digits>e-<decimals>", as the text is read.
    [[gnu::noinline]] static double textPlainValue(std::int64_t digits, unsigned decimals);
#if ZENTRA_EXTENDED_PLAIN_VALUES
    // 10^k in extended precision, each exact (5^27 is below 2^64).
    static constexpr long double kLongPowersOfTen[] = {
        1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,  1e10L, 1e11L, 1e12L, 1e13L,
        1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L, 1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
#endif
    // Whether extended precision holds its 64 bits here: a program run under an emulator that
    // keeps only a double's (valgrind does) must read each such number from its text.
    static bool extendedPrecision() {
        static const bool holds = probeExtendedPrecision();
        return holds;
    }
    static bool probeExtendedPrecision();
    // Writes the plain number's text (at most kLongestPlainText bytes); returns its length.
    static std::size_t writePlainNumber(std::int64_t digits, unsigned decimals, char* out);

    friend bool operator==(const DatasetColumn& a, const DatasetColumn& b);

private:
    std::uint64_t endOf(std::size_t row) const {
        std::uint64_t high = 0;
        if (!wraps_.empty()) {
            for (const std::size_t first : wraps_) {
                if (first > row) break;
                high += std::uint64_t{1} << 32;
            }
        }
        return high | ends_[row];
    }
    void forgetNumbers() { numbers_.reset(); }

    template <typename T>
    static constexpr T blankDigits() {
        return std::numeric_limits<T>::min();
    }
    std::int64_t digitsAt(std::size_t row) const;
    bool blankAt(std::size_t row) const;

    // Texts of a column kept as numbers, formed a block of cells at a time.
    static constexpr std::size_t kBlockBits = 10;
    struct TextBlock {
        std::string text;
        std::uint32_t ends[std::size_t{1} << kBlockBits];
    };
    struct BlockTable {
        explicit BlockTable(std::size_t count);
        ~BlockTable();
        std::size_t count;
        std::unique_ptr<std::atomic<TextBlock*>[]> blocks;
    };
    std::string_view numberText(std::size_t row) const;
    const TextBlock& textBlock(std::size_t block) const;
    void dropTexts() {
        if (texts_.load(std::memory_order_relaxed)) delete texts_.exchange(nullptr);
    }
    // Starts keeping this empty column as numbers.
    void startNumbers();
    void appendReadingAnyhow(std::string_view text);
    // Whether a missing-value marker `text` may join the cells written otherwise (see oddCells).
    bool keepsMarker(std::string_view text);
    // Appends a blank cell or a plain number with this column's decimals whose digits fit the
    // width kept, as appendReadingAnyhow would; false (nothing appended) for any other text.
    [[gnu::always_inline]] bool appendSameShape(std::string_view text) {
        std::int64_t value;
        if (text.empty()) {
            value = std::numeric_limits<std::int64_t>::min();
        } else if (text.size() == 1 && static_cast<unsigned>(text[0] - '0') < 10) {
            // One digit, the commonest cell of survey data: fits every width.
            if (uniformDecimals_ != 0) return false;
            value = text[0] - '0';
        } else {
            // With this column's decimals the point can only stand that far from the end, and
            // every other byte after the sign must be a digit: two loops of known length.
            const char* const p = text.data();
            const std::size_t size = text.size();
            const unsigned decimals = uniformDecimals_;
            const bool negative = p[0] == '-';
            const std::size_t first = negative ? 1 : 0;
            if (decimals != 0 && (size < first + decimals + 2 || p[size - decimals - 1] != '.')) return false;
            const std::size_t point = decimals != 0 ? size - decimals - 1 : size;
            const std::size_t wholeDigits = point - first;
            // Past 18 digits the sum may have wrapped: the general path decides those.
            if (wholeDigits == 0 || wholeDigits + decimals > 18 || (wholeDigits > 1 && p[first] == '0')) return false;
            std::uint64_t digits = 0;
            unsigned notDigits = 0;
            if (size - first <= 8) {
                // Eight bytes or fewer after the sign: read as one word, the point taken out.
                std::uint64_t word = shortWord(p + first, size - first);
                if (decimals != 0) word = withoutByte(word, static_cast<unsigned>(wholeDigits));
                if (!wordDigits(word, static_cast<unsigned>(wholeDigits + decimals), digits)) return false;
            } else {
                for (std::size_t k = first; k < point; ++k) {
                    const auto digit = static_cast<unsigned>(p[k] - '0');
                    notDigits |= digit > 9 ? 1u : 0u;
                    digits = digits * 10 + digit;
                }
                for (std::size_t k = point + 1; k < size; ++k) {
                    const auto digit = static_cast<unsigned>(p[k] - '0');
                    notDigits |= digit > 9 ? 1u : 0u;
                    digits = digits * 10 + digit;
                }
            }
            if (notDigits != 0 || digits >= kPlainDigitsLimit || (negative && digits == 0)) return false;
            value = negative ? -static_cast<std::int64_t>(digits) : static_cast<std::int64_t>(digits);
        }
        return pushDigits(value, text.empty());
    }
    // A blank cell or a plain number of any decimals whose digits fit the width kept, appended
    // with its decimals to a column whose cells keep their own; false (nothing appended) for any
    // other text.
    [[gnu::always_inline]] bool appendOwnDecimals(std::string_view text) {
        if (text.empty()) {
            if (!pushDigits(std::numeric_limits<std::int64_t>::min(), true)) return false;
            decimals_.push_back(0);
            return true;
        }
        const char* const p = text.data();
        const std::size_t size = text.size();
        const bool negative = p[0] == '-';
        const std::size_t first = negative ? 1 : 0;
        // Past 18 digits the sum may have wrapped: the general path decides those.
        if (size <= first || size - first > 19) return false;
        std::size_t point = size;
        std::uint64_t digits = 0;
        unsigned notDigits = 0;
        if (size - first <= 8) {
            // Eight bytes or fewer after the sign: read as one word. Its first point (a zero
            // byte once every byte is XORed with '.') is taken out; a second is no digit.
            std::uint64_t word = shortWord(p + first, size - first);
            const std::uint64_t dots = word ^ 0x2E2E2E2E2E2E2E2EULL;
            const std::uint64_t zeroBytes = (dots - 0x0101010101010101ULL) & ~dots & 0x8080808080808080ULL;
            unsigned count = static_cast<unsigned>(size - first);
            if (zeroBytes != 0) {
                const auto at = static_cast<unsigned>(std::countr_zero(zeroBytes) / 8);
                point = first + at;
                word = withoutByte(word, at);
                --count;
            }
            if (count == 0 || !wordDigits(word, count, digits)) return false;
        } else {
            for (std::size_t k = first; k < size; ++k) {
                if (p[k] == '.') {
                    notDigits |= point != size ? 1u : 0u;
                    point = k;
                    continue;
                }
                const auto digit = static_cast<unsigned>(p[k] - '0');
                notDigits |= digit > 9 ? 1u : 0u;
                digits = digits * 10 + digit;
            }
        }
        const std::size_t wholeDigits = point - first;
        if (notDigits != 0 || wholeDigits == 0 || point + 1 == size || (wholeDigits > 1 && p[first] == '0') ||
            digits >= kPlainDigitsLimit || (negative && digits == 0)) {
            return false;
        }
        const auto value = negative ? -static_cast<std::int64_t>(digits) : static_cast<std::int64_t>(digits);
        if (!pushDigits(value, false)) return false;
        decimals_.push_back(static_cast<std::uint8_t>(point == size ? 0 : size - point - 1));
        return true;
    }
    // The `count` bytes from `p` (1 to 8) as one little-endian word, zero past them; read without
    // looking at any byte outside them.
    [[gnu::always_inline]] static std::uint64_t shortWord(const char* p, std::size_t count) {
        if (count >= 4) {
            std::uint32_t low, high;
            std::memcpy(&low, p, 4);
            std::memcpy(&high, p + count - 4, 4);
            // The two halves overlap where count < 8: the bytes they share are the same.
            return low | (std::uint64_t{high} << (8 * (count - 4)));
        }
        const auto byte = [p](std::size_t k) { return std::uint64_t{static_cast<unsigned char>(p[k])}; };
        return byte(0) | (byte(count / 2) << (8 * (count / 2))) | (byte(count - 1) << (8 * (count - 1)));
    }
    // The eight bytes of a cell after its sign, as appendSharedAt and appendOwnAt read them: each
    // byte's value (XORed with '0': a digit's byte is its value), the top bit of each that is no
    // digit, and where the first such stands, in bits (a word of digits is taken to end at its
    // last byte, which then fails the test of the bytes after them).
    struct CellWord {
        bool negative;
        std::uint64_t word;
        std::uint64_t values;
        std::uint64_t notDigits;
        unsigned at;
    };
    [[gnu::always_inline]] static CellWord cellWord(const char* p) {
        CellWord cell;
        cell.negative = *p == '-';
        std::memcpy(&cell.word, p + (cell.negative ? 1 : 0), 8);
        cell.values = cell.word ^ 0x3030303030303030ULL;
        cell.notDigits = notDigitValues(cell.values) | (std::uint64_t{1} << 63);
        cell.at = static_cast<unsigned>(std::countr_zero(cell.notDigits)) & ~7u;
        return cell;
    }
    // Bit k: byte k of the 16 from `p` is no decimal digit.
    [[gnu::always_inline]] static std::uint32_t digitGaps(const char* p) {
#if defined(__SSE2__)
        const __m128i values = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0'));
        const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
        return ~static_cast<std::uint32_t>(_mm_movemask_epi8(digits)) & 0xFFFF;
#else
        std::uint32_t gaps = 0;
        for (unsigned k = 0; k < 2; ++k) {
            std::uint64_t word;
            std::memcpy(&word, p + 8 * k, 8);
            const std::uint64_t notDigits = notDigitValues(word ^ 0x3030303030303030ULL) >> 7;
            gaps |= static_cast<std::uint32_t>((notDigits * 0x0102040810204080ULL) >> 56) << (8 * k);
        }
        return gaps;
#endif
    }
    // The whole number eight digits' values write, one a byte, the first the lowest byte (as
    // wordDigits combines them).
    [[gnu::always_inline]] static std::uint64_t digitValues(std::uint64_t v) {
        v = v * 10 + (v >> 8);  // pairs of digits
        v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
             (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >> 32;
        return static_cast<std::uint32_t>(v);
    }
    // Of a word whose top bytes are a cell's digits with a point before its last `d` (none for
    // 0): the bytes above the point, and those below it.
    static constexpr std::uint64_t kAbovePoint[8] = {~0ULL,
                                                      0xFF00000000000000ULL,
                                                      0xFFFF000000000000ULL,
                                                      0xFFFFFF0000000000ULL,
                                                      0xFFFFFFFF00000000ULL,
                                                      0xFFFFFFFFFF000000ULL,
                                                      0xFFFFFFFFFFFF0000ULL,
                                                      0xFFFFFFFFFFFFFF00ULL};
    static constexpr std::uint64_t kBelowPoint[8] = {0,
                                                      0x0000FFFFFFFFFFFFULL,
                                                      0x000000FFFFFFFFFFULL,
                                                      0x00000000FFFFFFFFULL,
                                                      0x0000000000FFFFFFULL,
                                                      0x000000000000FFFFULL,
                                                      0x00000000000000FFULL,
                                                      0};
    // Byte `k` of `word`, the lowest first.
    [[gnu::always_inline]] static char byteAt(std::uint64_t word, unsigned k) { return static_cast<char>(word >> (8 * k)); }
    // Writes a cell's digits (in range for the width) through an open writer with room.
    [[gnu::always_inline]] static void put(PlainWriter& w, std::int64_t value) {
        std::memcpy(w.digits, &value, 8);
        w.digits += w.width;
    }
    // Writes the digits `digits`, signed; false, nothing written, for a negative zero or digits
    // the width does not hold.
    [[gnu::always_inline]] static bool putDigits(PlainWriter& w, std::uint64_t digits, bool negative) {
        if ((negative && digits == 0) || digits > w.largest) return false;
        put(w, negative ? -static_cast<std::int64_t>(digits) : static_cast<std::int64_t>(digits));
        return true;
    }
    // The top bit of each byte that is no decimal digit, every byte told apart, of a word whose
    // bytes are XORed with '0' (a digit's byte is its value).
    [[gnu::always_inline]] static std::uint64_t notDigitValues(std::uint64_t x) {
        // Anything but a digit is 10 or more, and adding 0x76 to its lowest seven bits carries
        // into the top one (never into the next byte).
        return (x | ((x & 0x7F7F7F7F7F7F7F7FULL) + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
    }
    // The word with its byte `at` taken out, the bytes above it moved down one.
    [[gnu::always_inline]] static std::uint64_t withoutByte(std::uint64_t word, unsigned at) {
        const std::uint64_t below = (std::uint64_t{1} << (8 * at)) - 1;
        return (word & below) | ((word >> 8) & ~below);
    }
    // The whole number `count` decimal digits (1 to 8) at the bottom of `word` write, the rest
    // of the word zero; false where one of them is no digit.
    [[gnu::always_inline]] static bool wordDigits(std::uint64_t word, unsigned count, std::uint64_t& digits) {
        // Moved to the top of the word with '0's below them: eight digits, the first the lowest byte.
        const unsigned pad = 8 * (8 - count);
        const std::uint64_t zeros = 0x3030303030303030ULL & ((std::uint64_t{1} << pad) - 1);
        std::uint64_t v = (word << pad) | zeros;
        // A byte below '0' borrows into its top bit, one above '9' carries into it: the lowest
        // byte that is no digit always shows, whatever happens above it.
        if ((((v + 0x4646464646464646ULL) | (v - 0x3030303030303030ULL)) & 0x8080808080808080ULL) != 0) return false;
        v -= 0x3030303030303030ULL;
        v = v * 10 + (v >> 8);  // pairs of digits
        v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
             (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >> 32;
        digits = static_cast<std::uint32_t>(v);
        return true;
    }
    // Appends a cell's digits (`blank`: a blank cell) if they fit the width kept.
    [[gnu::always_inline]] bool pushDigits(std::int64_t value, bool blank) {
        const auto push = [this](auto stored) __attribute__((always_inline)) {
            if (digits_.size() + sizeof stored > digits_.ready()) [[unlikely]] {
                if (digits_.size() + sizeof stored > digits_.capacity()) {
                    digits_.reserve(std::max(digits_.capacity() * 3 / 2, digits_.size() + 64 * sizeof stored));
                }
                digits_.prepare(digits_.size() + sizeof stored);
            }
            std::memcpy(digits_.data() + digits_.size(), &stored, sizeof stored);
            digits_.grow(sizeof stored);
            ++numberCells_;
            return true;
        };
        switch (width_) {
            case 1:
                if (blank) return push(blankDigits<std::int8_t>());
                if (value > std::numeric_limits<std::int8_t>::min() && value <= std::numeric_limits<std::int8_t>::max())
                    return push(static_cast<std::int8_t>(value));
                return false;
            case 2:
                if (blank) return push(blankDigits<std::int16_t>());
                if (value > std::numeric_limits<std::int16_t>::min() && value <= std::numeric_limits<std::int16_t>::max())
                    return push(static_cast<std::int16_t>(value));
                return false;
            case 4:
                if (blank) return push(blankDigits<std::int32_t>());
                if (value > std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
                    return push(static_cast<std::int32_t>(value));
                return false;
            default: return push(value);
        }
    }
    void appendDigits(std::int64_t digits);
    void appendBlankDigits();
    void appendNumber(const PlainNumber& number);
    void noteDecimals(unsigned decimals);
    // Gives every cell its own decimals.
    void spreadDecimals();
    // Stores the digits `bytes` wide a cell.
    void widen(unsigned bytes);
    // Turns a column kept as numbers into texts, cell for cell the same.
    void becomeText();
    // The column's cells as the digits and decimals of each (blank: nothing).
    std::vector<std::optional<PlainNumber>> plainCells() const;
    void setPlainCells(const std::vector<std::optional<PlainNumber>>& cells);

    PlainBuffer<char> text_;
    // The low 32 bits of where each cell ends; wraps_ lists the first row of each further 4 GB.
    PlainBuffer<std::uint32_t> ends_;
    std::vector<std::size_t> wraps_;

    mutable std::mutex numbersMutex_;
    mutable std::shared_ptr<const ColumnNumbers> numbers_;

    // Kept as numbers: each cell's digits width_ bytes wide (the type's lowest value for a blank
    // cell), and decimals_ each cell's decimals unless all share uniformDecimals_.
    bool numeric_ = false;
    std::size_t numberCells_ = 0;
    PlainBuffer<std::uint8_t> digits_;
    unsigned width_ = 1;
    PlainBuffer<std::uint8_t> decimals_;
    std::uint8_t uniformDecimals_ = 0;
    bool decimalsSet_ = false;
    std::size_t reservedCells_ = 0;
    // Cells of a column kept as numbers written otherwise than plainly (see oddCells), by row.
    std::vector<OddCell> odd_;
    // The bytes of text of a column kept as numbers, counted by keepsMarker over its first
    // `cells` cells and `odd` cells written otherwise (a copy counts afresh).
    struct CountedTexts {
        std::size_t cells = 0, odd = 0, bytes = 0;
    };
    CountedTexts textsCounted_;
    mutable std::atomic<BlockTable*> texts_{nullptr};
};

}  // namespace zentra
