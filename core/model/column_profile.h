#pragma once

// What one pass over a column's cells learns about it: the figures that both the column's
// variable record and its readiness summary are made from. Importers feed each cell once, in row
// order, while the row is still fresh in the cache, instead of walking every column twice.

#include "core/model/data_variable.h"
#include "core/model/dataset_column.h"
#include "core/model/text.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

// Where the cells fed to a profile can be read again by their position (row): one column list,
// one column of a grid whose short rows read as blank cells, or a data set's stored column
// (none at all: every cell blank). The profile keeps positions,
// not copies, of the texts it has seen, so the cells must stay where they are while it is fed.
struct CellSource {
    const std::vector<std::string>* column = nullptr;
    const std::vector<std::vector<std::string>>* rows = nullptr;
    std::size_t columnIndex = 0;
    const DatasetColumn* stored = nullptr;

    std::string_view at(std::uint32_t position) const {
        if (column) return (*column)[position];
        if (stored) return stored->at(position);
        if (!rows) return {};
        const auto& row = (*rows)[position];
        return columnIndex < row.size() ? std::string_view(row[columnIndex]) : std::string_view();
    }
};

// The figures ColumnProfile::addNumberCells finds from a column kept as numbers that can be
// kept while its digits are appended: an importer adds each stretch of rows just read, while
// their digits are still in the cache, and joins the tallies of parts read side by side in row
// order. The distinct numbers are not among them: counting those over a wide span takes a large
// table, which is made once, after the read. Nor are columns of one-byte whole numbers, which
// the profile counts per value faster than they could be tallied.
class NumberTally {
public:
    // `sums`: whether the numbers are summed as they come. The sum is taken first to last, so a
    // tally of rows that follow others' is summed when it is joined to them, from their sum.
    explicit NumberTally(bool sums = true) : sums_(sums) {}

    // Adds rows [rows(), `to`) of `column`, which holds numbers and keeps them from the rows
    // added before (the same digits, whatever its width since). A column of one-byte whole
    // numbers is left to the profile, which counts them faster: nothing is added while it is
    // one.
    void add(const DatasetColumn& column, std::size_t to);
    // Adds the `nextRows` rows of `next`, which follow, where both tallies hold all their rows;
    // `joined` holds them from row rows() on, and the rows of this tally before. Otherwise
    // nothing: add() takes the rest from the joined column.
    void join(NumberTally&& next, const DatasetColumn& joined, std::size_t nextRows);
    // The rows added so far.
    std::size_t rows() const { return rows_; }

private:
    friend class ColumnProfile;
    // add() for a column of any numbers.
    void addRows(const DatasetColumn& column, std::size_t to);
    // add() for a column whose cells share their decimals.
    template <typename T>
    void addSharedDecimals(const DatasetColumn& column, const T* all, T none, std::size_t from, std::size_t to);
    // add() for a column whose cells each keep their own decimals (`decimals`, one a row).
    template <typename T>
    void addOwnDecimals(const DatasetColumn& column, const T* all, T none, const std::uint8_t* decimals,
                        std::size_t from, std::size_t to);
    // Takes a stretch's least and greatest digits, its numbers and their lengths.
    template <typename T>
    void finishSharedDecimals(T lowest, T highest, std::int64_t present, std::int64_t characters, unsigned decimals);
    void noteStretch(double low, double high, std::int64_t present, std::int64_t characters);
    // Sums rows [from, to) of `column` after `sum_`.
    void sumRows(const DatasetColumn& column, std::size_t from, std::size_t to);

    bool sums_ = true;
    std::size_t rows_ = 0;
    // The column's first odd cells, all markers, while it held one-byte whole numbers.
    std::size_t markersKnown_ = 0;
    std::int64_t count_ = 0;
    double minimum_ = 0;
    double maximum_ = 0;
    double rangeMaximum_ = 0;
    double sum_ = 0;
    bool allWhole_ = true;
    // Plain lengths of the numbers added, as written from their digits.
    std::int64_t characters_ = 0;
    // Per count of decimals, the lowest and highest digits (offset to be unsigned).
    using DecimalKeys = std::array<std::uint64_t, DatasetColumn::kMostDecimals + 1>;
    DecimalKeys lowest_ = filledKeys(~std::uint64_t{0});
    DecimalKeys highest_ = filledKeys(0);
    std::vector<std::string> samples_;

    static constexpr DecimalKeys filledKeys(std::uint64_t value) {
        DecimalKeys keys{};
        for (auto& key : keys) key = value;
        return keys;
    }
};

class ColumnProfile {
public:
    explicit ColumnProfile(CellSource source);
    ColumnProfile(ColumnProfile&&) noexcept = default;
    ColumnProfile& operator=(ColumnProfile&&) noexcept = default;

    // Takes the next cell, which the source holds at `position`. A cell is missing when, trimmed
    // and lower-cased, it is one of the missing-value markers. Returns whether it was missing.
    bool add(std::string_view cell, std::uint32_t position);
    // Adds every cell of a column kept as numbers (DatasetColumn::holdsNumbers), in row order
    // from position 0: the figures add() would find from their texts, without forming them.
    void addNumberCells(const DatasetColumn& column);
    // The same from a tally of every one of the column's rows, made as they were read.
    void addNumberCells(const DatasetColumn& column, const NumberTally& tally);
    // The distinct count of a column of numbers over a wide span lays its keys out in a list
    // that its thread keeps for the next such column, whose pages are then not zeroed again.
    // Gives the calling thread's list back (a thread's is given back when it ends).
    static void releaseKeptMemory();
    // Adds the first `rows` cells of a column kept as texts, in row order from position 0, as
    // add() would one by one.
    void addTextCells(const DatasetColumn& column, std::size_t rows);
    // Says that `cell` will be added soon: starts loading the part of the distinct-text table it
    // will look at, so that a column of mostly different texts need not wait for memory on every
    // cell. Changes nothing that the profile reports.
    void prefetch(std::string_view cell) const;

    // From now on also notes, cell by cell, whether it was missing and, with `noteNumbers`, the
    // number MissingValue::numberIn reads from it, for `rows` positions each added once. With
    // `known`, the column's own numbers (one per position, as numberIn reads them), numbers are
    // taken from there instead of being parsed.
    void keepCellResults(std::size_t rows, const ColumnNumbers* known, bool noteNumbers);
    // Bit p % 64 of word p / 64 is set where the cell at position p was missing.
    std::vector<std::uint64_t> takeMissingBits() { return std::move(missingBits_); }
    // The numbers noted, or nothing when none were kept.
    std::optional<ColumnNumbers> takeNumbers();
    // Every cell has been added: gives back the memory kept for looking texts up. The counts stay.
    void finish();

    std::int64_t cellCount() const { return cellCount_; }
    std::int64_t nonMissingCount() const { return nonMissingCount_; }
    std::int64_t missingCount() const { return cellCount_ - nonMissingCount_; }
    // Distinct non-missing cells, compared trimmed and lower-cased.
    std::int64_t uniqueCount() const { return finished_ ? uniqueCount_ : distinct_.size() + numberTexts_; }
    // Non-missing cells that read as finite numbers.
    std::int64_t numericCount() const { return numericCount_; }
    // Minimum, maximum and mean of those numbers, summed first to last; absent without numbers.
    std::optional<NumericSummary> numericSummary() const;
    // Lowest and highest number where the first lowest and the last highest are kept (as a
    // minmax search over the numbers finds them); absent without numbers.
    std::optional<ScaleRange> numberRange() const;
    bool allNumbersWhole() const { return allWhole_; }
    // Missing cells per display marker ("(blank)" for the empty text).
    std::map<std::string, std::int64_t> observedMissingMarkers() const;
    // The first four non-missing cells as they stand.
    const std::vector<std::string>& sampleValues() const { return samples_; }
    // Some non-missing cell is longer than 89 user-perceived characters, or they average 45 or more.
    bool looksLikeLongText() const;

private:
    // addNumberCells() for a fresh profile of one-byte whole numbers (`none` a blank cell).
    void addSmallWholeNumbers(const std::int8_t* all, std::int8_t none, std::size_t rows);
    // Moves the cells of a column of numbers that hold a missing-value marker's text from the
    // blanks (as their digits counted them) to their own marker.
    template <typename T>
    void countMarkerCells(const std::vector<DatasetColumn::OddCell>& odd, const T* all, T none, std::size_t blank);
    // Its figures from the count of each value (`cells`, indexed by the value's byte).
    void addCountedWholeNumbers(const std::array<std::uint64_t, 256>& cells, std::size_t rows);
    // Takes the figures of every row of `column` from `tally`, and counts what it does not keep.
    void takeTally(const DatasetColumn& column, const NumberTally& tally);
    // Counts the distinct numbers of `column`, `present` of its cells, whose digits the tally spans.
    void countNumberKeys(const DatasetColumn& column, const NumberTally& tally, std::int64_t present);

    // Distinct texts. Texts of up to sixteen bytes are their own key, so a column of codes, ages,
    // ids or dates is compared without reading any cell again. Longer texts are kept by position:
    // each slot holds a 32-bit hash tag and the position of the first cell with that text, so a
    // column of a million different answers costs a few megabytes rather than a copy of every
    // answer.
    class DistinctPositions {
    public:
        void insert(std::string_view normal, std::uint32_t position, bool lowered, const CellSource& source);
        void prefetch(std::string_view normal) const;
        std::int64_t size() const { return count_ + narrow_.size() + wide_.size(); }
        // The table of long texts has outgrown the caches (half a megabyte or more).
        bool large() const { return slotCount_ * sizeof(Slot) >= kLargeBytes; }

        // A short text's bytes, zero-padded.
        struct Wide {
            std::uint64_t low;
            std::uint64_t high;
            friend bool operator==(const Wide&, const Wide&) = default;
        };

        // Orders short texts by length, then byte by byte: the order of ids and codes written
        // with the same number of digits or more digits for larger numbers.
        static bool before(std::uint64_t a, std::uint64_t b);
        static bool before(const Wide& a, const Wide& b);
        // Any strict order, for sorting and merging the lists.
        static bool sortsBefore(std::uint64_t a, std::uint64_t b) { return a < b; }
        static bool sortsBefore(const Wide& a, const Wide& b) { return a.low != b.low ? a.low < b.low : a.high < b.high; }
        // Sorts keys[from, end) in that order.
        static void sortKeys(std::vector<std::uint64_t>& keys, std::size_t from);
        static void sortKeys(std::vector<Wide>& keys, std::size_t from);

        // A set of keys, kept as a list: new keys are appended, and the list is sorted and
        // its repeats dropped whenever it has doubled since the last time and holds a million
        // keys or more (and before it is counted). Nothing is looked up at random, so a column
        // of a million different numbers waits for no cache misses; the list never holds more
        // than twice the distinct keys or a million.
        // While every key comes after the one before (a column of ascending ids), the keys are
        // all different and are never sorted.
        template <typename Key>
        class KeySet {
        public:
            void insert(const Key& key);
            std::int64_t size() const;
            std::size_t bytes() const { return keys_.capacity() * sizeof(Key); }

        private:
            void compact() const;

            mutable std::vector<Key> keys_;
            mutable std::size_t compacted_ = 0;  // keys_[0, compacted_) sorted, each once
            bool inOrder_ = true;
        };

    private:
        static constexpr std::size_t kLargeBytes = std::size_t{1} << 19;
        struct Slot {
            std::uint32_t tag;       // 0: empty
            std::uint32_t position;  // top bit: the stored cell must be lower-cased to compare
        };
        void grow();

        std::unique_ptr<Slot[]> slots_;
        std::size_t slotCount_ = 0;
        int shift_ = 60;  // 64 less the bits of the slot count
        std::int64_t count_ = 0;
        KeySet<std::uint64_t> narrow_;  // texts of up to eight bytes
        KeySet<Wide> wide_;             // of nine to sixteen
        Text::Lowercaser scratch_;
    };

    // What add() found for a cell of up to 16 bytes, kept so that the same bytes met again (most
    // cells of a coded column) are counted without being read again.
    struct Recent {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        double number = 0;
        std::int32_t characters = 0;
        std::int16_t marker = -1;   // index of the missing-value marker, or -1
        std::uint8_t length = 0xFF;  // 0xFF: empty entry
        bool hasNumber = false;
    };
    // A thousand entries: columns of a few hundred distinct values (prices, scores with one
    // decimal) still find most cells here.
    static constexpr std::size_t kRecentBits = 10;
    struct RecentKey {
        std::uint64_t words[2] = {0, 0};
        std::size_t index = 0;
    };
    static RecentKey recentKey(std::string_view cell);
    static bool matches(const Recent& recent, const RecentKey& key, std::size_t length) {
        return recent.length == length && recent.low == key.words[0] && recent.high == key.words[1];
    }

    bool addFresh(std::string_view cell, std::uint32_t position, Recent* recent);
    void countNumber(double value);
    void noteMissing(std::uint32_t position) {
        if (!missingBits_.empty()) missingBits_[position >> 6] |= std::uint64_t{1} << (position & 63);
    }
    void noteNumber(std::uint32_t position, double value) {
        if (!noteNumbers_) return;
        // Made with the first number, so that a column of texts never holds any.
        if (!numbers_) startNumbers();
        numbers_->values[position] = value;
        numbers_->missing[position] = 0;
    }
    void startNumbers();

    CellSource source_;
    std::int64_t cellCount_ = 0;
    std::int64_t nonMissingCount_ = 0;
    std::int64_t numericCount_ = 0;
    double minimum_ = 0;
    double maximum_ = 0;
    double rangeMaximum_ = 0;
    double sum_ = 0;
    bool allWhole_ = true;
    std::int64_t characterTotal_ = 0;
    bool hasVeryLongCell_ = false;
    std::vector<std::int64_t> markerCounts_;
    std::vector<std::string> samples_;
    DistinctPositions distinct_;
    std::unique_ptr<Recent[]> recent_;
    Text::Lowercaser lowercase_;
    std::unique_ptr<Text::GraphemeCounter> graphemes_;
    std::vector<std::uint64_t> missingBits_;
    std::unique_ptr<ColumnNumbers> numbers_;
    const ColumnNumbers* known_ = nullptr;
    std::size_t rows_ = 0;
    bool noteNumbers_ = false;
    bool finished_ = false;
    std::int64_t uniqueCount_ = 0;
    // Distinct texts of the cells taken by addNumberCells.
    std::int64_t numberTexts_ = 0;
};

}  // namespace zentra
