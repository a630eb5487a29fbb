#include "core/model/column_profile.h"

#include "core/model/large_pages.h"
#include "core/model/missing_value.h"
#include "core/model/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>
#include <sys/mman.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zentra {

namespace {

// The set bits of `count` words: with the processor's own instruction where it has one (the
// build is for every x86-64, whose first processors lack it, and without it each word is a
// call), chosen once when the program starts. Not in a sanitized build: the choice runs while
// the loader relocates the program, before the sanitizer's runtime is set up, and its
// instrumented code faults there.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define ZENTRA_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define ZENTRA_SANITIZED_BUILD 1
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(ZENTRA_SANITIZED_BUILD)
__attribute__((target_clones("popcnt", "default")))
#endif
std::size_t setBits(const std::uint64_t* words, std::size_t count) {
    std::size_t bits = 0;
    for (std::size_t i = 0; i < count; ++i) bits += static_cast<std::size_t>(std::popcount(words[i]));
    return bits;
}
#undef ZENTRA_SANITIZED_BUILD

constexpr std::uint32_t kLoweredFlag = 0x8000'0000U;

// The markers in a fixed order, found by length first: most cells are longer than any marker
// or match none of the two or three markers of their length.
struct MarkerTable {
    std::vector<std::string_view> markers;
    std::array<std::vector<std::size_t>, 15> byLength;

    MarkerTable() {
        for (const auto& marker : MissingValue::knownMarkers()) markers.emplace_back(marker);
        std::sort(markers.begin(), markers.end());
        for (std::size_t i = 0; i < markers.size(); ++i) byLength.at(markers[i].size()).push_back(i);
    }

    std::optional<std::size_t> find(std::string_view normal) const {
        if (normal.size() >= byLength.size()) return std::nullopt;
        for (std::size_t i : byLength[normal.size()]) {
            if (markers[i] == normal) return i;
        }
        return std::nullopt;
    }
};

const MarkerTable& markerTable() {
    static const MarkerTable table;
    return table;
}

// What a cell's bytes hold, found eight bytes at a time: plain ASCII needs no Unicode lower-casing
// or cluster rules, and plain ASCII without CR has one user-perceived character per byte.
struct ByteClasses {
    bool nonAscii = false;
    bool upper = false;
    bool carriageReturn = false;
};

ByteClasses byteClasses(std::string_view cell) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    ByteClasses classes;
    std::size_t i = 0;
    std::uint64_t upper = 0;
    std::uint64_t cr = 0;
    std::uint64_t nonAscii = 0;
    for (; i + 8 <= cell.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, cell.data() + i, 8);
        nonAscii |= word;
        // For bytes below 0x80: high bit of (b + 0x80 - 'A') set when b >= 'A', of (b + 0x80 - 'Z' - 1)
        // when b > 'Z'; the additions cannot carry into the next byte.
        const std::uint64_t seven = word & ~highs;
        upper |= (seven + ones * (0x80 - 'A')) & ~(seven + ones * (0x80 - 'Z' - 1)) & ~word;
        const std::uint64_t crs = seven ^ (ones * '\r');
        cr |= ~((crs & ~highs) + ~highs) & ~crs & ~word;  // high bit set where a byte equals CR
    }
    classes.nonAscii = (nonAscii & highs) != 0;
    classes.upper = (upper & highs) != 0;
    classes.carriageReturn = (cr & highs) != 0;
    for (; i < cell.size(); ++i) {
        const auto b = static_cast<unsigned char>(cell[i]);
        classes.nonAscii = classes.nonAscii || b >= 0x80;
        classes.upper = classes.upper || (b >= 'A' && b <= 'Z');
        classes.carriageReturn = classes.carriageReturn || b == '\r';
    }
    return classes;
}

}  // namespace

ColumnProfile::ColumnProfile(CellSource source)
    : source_(source),
      markerCounts_(markerTable().markers.size(), 0),
      recent_(std::make_unique<Recent[]>(std::size_t{1} << kRecentBits)) {}

[[gnu::always_inline]] inline ColumnProfile::RecentKey ColumnProfile::recentKey(std::string_view cell) {
    // The cell's bytes zero-padded to sixteen, read as two words with overlapping loads rather
    // than a copy of odd length.
    RecentKey key;
    const char* p = cell.data();
    const std::size_t n = cell.size();
    const auto load = [](const char* at, auto word) {
        std::memcpy(&word, at, sizeof word);
        return static_cast<std::uint64_t>(word);
    };
    if (n >= 8) {
        key.words[0] = load(p, std::uint64_t{});
        if (n > 8) key.words[1] = load(p + n - 8, std::uint64_t{}) >> (8 * (16 - n));
    } else if (n >= 4) {
        key.words[0] = load(p, std::uint32_t{}) | (load(p + n - 4, std::uint32_t{}) << (8 * (n - 4)));
    } else if (n > 0) {
        const auto byte = [p](std::size_t at) { return std::uint64_t{static_cast<unsigned char>(p[at])} << (8 * at); };
        key.words[0] = byte(0) | byte(n / 2) | byte(n - 1);
    }
    const std::uint64_t mixed =
        (key.words[0] ^ (key.words[1] * 0x9E3779B97F4A7C15ULL) ^ cell.size()) * 0xBF58476D1CE4E5B9ULL;
    key.index = mixed >> (64 - kRecentBits);
    return key;
}

void ColumnProfile::prefetch(std::string_view cell) const {
    // Tables that fit in the cache need no early start.
    if (!distinct_.large()) return;
    if (cell.size() <= 16) {
        const RecentKey key = recentKey(cell);
        if (matches(recent_[key.index], key, cell.size())) return;
    }
    // Only where the normal form is the trimmed cell as it stands; other cells simply wait.
    const ByteClasses classes = byteClasses(cell);
    if (!classes.nonAscii && !classes.upper) distinct_.prefetch(Text::trimmedView(cell));
}

void ColumnProfile::addTextCells(const DatasetColumn& column, std::size_t rows) {
    if (rows == 0) return;
    // A cell met before as a text that is neither a marker nor a number, once the samples are
    // taken, only counts (most cells of a coded text column): counted here in locals, and added
    // to the profile's counts before any other cell goes through add().
    std::int64_t seen = 0;
    std::int64_t characters = 0;
    const auto settle = [&] {
        cellCount_ += seen;
        nonMissingCount_ += seen;
        if (!hasVeryLongCell_) characterTotal_ += characters;
        seen = characters = 0;
    };
    const auto take = [&](std::string_view cell, std::size_t r) {
        if (cell.size() <= 16 && samples_.size() >= 4) {
            const RecentKey key = recentKey(cell);
            const Recent& recent = recent_[key.index];
            if (matches(recent, key, cell.size()) && recent.marker < 0 && !recent.hasNumber) {
                ++seen;
                characters += recent.characters;
                return;
            }
        }
        settle();
        add(cell, static_cast<std::uint32_t>(r));
    };
    // Each cell is taken one row behind the one met, so that the distinct-text table's part for
    // that one is loaded early (only where the table is too large for the cache).
    std::string_view previous;
    std::size_t row = 0;
    column.visitCells(rows, [&](std::string_view cell) {
        if (row > 0) {
            if (distinct_.large()) prefetch(cell);
            take(previous, row - 1);
        }
        previous = cell;
        ++row;
    });
    take(previous, rows - 1);
    settle();
}

bool ColumnProfile::add(std::string_view cell, std::uint32_t position) {
    ++cellCount_;
    if (cell.size() > 16) return addFresh(cell, position, nullptr);
    const RecentKey key = recentKey(cell);
    Recent& recent = recent_[key.index];
    if (!matches(recent, key, cell.size())) {
        const bool missing = addFresh(cell, position, &recent);
        recent.low = key.words[0];
        recent.high = key.words[1];
        recent.length = static_cast<std::uint8_t>(cell.size());
        return missing;
    }
    // The same bytes as a cell already taken: the same marker, number and length, and nothing new.
    if (recent.marker >= 0) {
        ++markerCounts_[static_cast<std::size_t>(recent.marker)];
        noteMissing(position);
        return true;
    }
    ++nonMissingCount_;
    if (samples_.size() < 4) samples_.emplace_back(cell);
    if (recent.hasNumber) {
        countNumber(recent.number);
        noteNumber(position, recent.number);
    }
    if (!hasVeryLongCell_) characterTotal_ += recent.characters;  // never more than 16 characters
    return false;
}

// `recent`, when given, receives what the cell turned out to be.
bool ColumnProfile::addFresh(std::string_view cell, std::uint32_t position, Recent* recent) {
    const ByteClasses classes = byteClasses(cell);
    const std::string_view trimmed = Text::trimmedView(cell);
    const std::string_view normal = classes.nonAscii || classes.upper ? lowercase_(trimmed) : trimmed;
    if (const auto marker = markerTable().find(normal)) {
        ++markerCounts_[*marker];
        if (recent) recent->marker = static_cast<std::int16_t>(*marker);
        noteMissing(position);
        return true;
    }
    ++nonMissingCount_;
    if (samples_.size() < 4) samples_.emplace_back(cell);
    // Only finite numbers count: one "Inf" cell would make the range and summary meaningless.
    // A column that holds its numbers already read them from these very cells.
    const auto number = known_ ? known_->at(position) : Text::parseFiniteNumber(trimmed);
    if (number) {
        countNumber(*number);
        noteNumber(position, *number);
    }
    distinct_.insert(normal, position, normal.data() != trimmed.data(), source_);
    if (!hasVeryLongCell_ || recent) {
        std::int64_t characters = static_cast<std::int64_t>(cell.size());
        if (classes.nonAscii || classes.carriageReturn) {
            if (!graphemes_) graphemes_ = std::make_unique<Text::GraphemeCounter>();
            characters = graphemes_->count(cell);
        }
        if (!hasVeryLongCell_) {
            hasVeryLongCell_ = characters > 89;
            characterTotal_ += characters;
        }
        if (recent) {
            recent->marker = -1;
            recent->hasNumber = number.has_value();
            recent->number = number.value_or(0);
            recent->characters = static_cast<std::int32_t>(characters);
        }
    }
    return false;
}

namespace {

// 10^k for every count of decimals a cell may have; past 64 bits ~0, which is above any
// magnitude of digits and, as the powers themselves would be, a multiple of none but zero.
constexpr auto kTensOf = [] {
    std::array<std::uint64_t, DatasetColumn::kMostDecimals + 1> tens{};
    std::uint64_t ten = 1;
    for (std::size_t k = 0; k < tens.size(); ++k) {
        tens[k] = ten;
        ten = ten > ~std::uint64_t{0} / 10 ? ~std::uint64_t{0} : ten * 10;
    }
    return tens;
}();
static_assert(kTensOf[19] == 10'000'000'000'000'000'000ULL && kTensOf[20] == ~std::uint64_t{0});
// Digits made unsigned, in their order: a plain number has fewer than 10^17, below 2^57.
constexpr std::uint64_t kDigitsOffset = std::uint64_t{1} << 57;
static_assert(DatasetColumn::kPlainDigitsLimit <= kDigitsOffset);
// A key of digits and decimals holds the decimals from this bit (up to kMostDecimals, six bits).
constexpr unsigned kDecimalsShift = 58;
static_assert(DatasetColumn::kMostDecimals < (1u << (64 - kDecimalsShift)));

// Whether a plain number reads as a whole double: where its decimals are all zero, and past
// fifteen digits where its reading is ("0.99999999999999999" reads as 1); within them a fraction
// never is (it is at least 10^-decimals, more than half a double's step there).
bool readsWhole(std::int64_t digits, unsigned decimals) {
    const auto magnitude = static_cast<std::uint64_t>(digits < 0 ? -digits : digits);
    if (magnitude % kTensOf[decimals] == 0) return true;
    if (magnitude < kTensOf[15]) return false;
    const double value = DatasetColumn::plainValue(digits, decimals);
    return value == std::trunc(value);
}

// Calls work(all, none, decimalsOf, varies) for a column kept as numbers: its digits, what a
// blank cell holds, each row's decimals, and whether they vary (a std::bool_constant).
template <typename Work>
void visitNumberCells(const DatasetColumn& column, Work&& work) {
    column.visitDigits([&](const auto* all, auto none) {
        if (column.sharesDecimals()) {
            const unsigned shared = column.size() > 0 ? column.decimalsAt(0) : 0;
            work(all, none, [shared](std::size_t) { return shared; }, std::false_type{});
        } else {
            const std::uint8_t* const cellDecimals = column.cellDecimals();
            work(all, none, [cellDecimals](std::size_t r) { return unsigned{cellDecimals[r]}; }, std::true_type{});
        }
    });
}

// Every cell so far blank or a whole number of one byte: a fresh profile counts those per value
// (ColumnProfile::addSmallWholeNumbers), faster than any tally of them as they come.
// `markersKnown`: the first odd cells, already found to be markers, are not looked at again (a
// tally asks after every stretch of rows, and a column may keep thousands of markers).
bool holdsSmallWholeNumbers(const DatasetColumn& column, std::size_t markersKnown = 0) {
    if (!column.sharesDecimals()) return false;
    if (column.size() > 0 && column.decimalsAt(0) != 0) return false;
    bool oneByte = false;
    column.visitDigits([&](const auto* all, auto none) {
        if constexpr (sizeof(*all) == 1) {
            // Cells of a missing-value marker hold a blank's digits: only those may be odd here.
            const std::vector<DatasetColumn::OddCell>& odd = column.oddCells();
            oneByte = std::all_of(odd.begin() + static_cast<std::ptrdiff_t>(std::min(markersKnown, odd.size())), odd.end(),
                                  [&](const DatasetColumn::OddCell& cell) { return all[cell.row] == none; });
        }
    });
    return oneByte;
}

// A list of `count` keys in memory of its own, given back to the system when it goes: from the
// heap, a list just under the size the allocator maps afresh would stay with the process after
// the profile, and raise its peak when later blocks are mapped beside it.
template <typename Key>
class KeyList {
public:
    explicit KeyList(std::size_t count) : bytes_(std::max<std::size_t>(1, count * sizeof(Key))) {
        void* memory = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) throw std::bad_alloc();
        keys_ = static_cast<Key*>(memory);
        // Written all over at once: large pages, each taken in one call rather than a fault
        // at a time.
        adviseLargePages(keys_, bytes_);
        populatePagesHere(keys_, bytes_);
    }
    ~KeyList() { ::munmap(keys_, bytes_); }
    KeyList(const KeyList&) = delete;
    KeyList& operator=(const KeyList&) = delete;
    Key* get() const { return keys_; }
    std::size_t bytes() const { return bytes_; }

private:
    std::size_t bytes_;
    Key* keys_ = nullptr;
};

// The list countWideKeys lays its keys out in, kept by its thread from one column to the next
// (ColumnProfile::releaseKeptMemory): mapped afresh for each column, its pages were zeroed
// again every time.
class KeptKeys {
public:
    // Room for `bytes`, its contents undefined.
    void* take(std::size_t bytes) {
        // The smaller list, if any, goes before the larger one is mapped.
        if (!list_ || list_->bytes() < bytes) list_.emplace(bytes);
        return list_->get();
    }
    void release() { list_.reset(); }

private:
    std::optional<KeyList<unsigned char>> list_;
};

thread_local KeptKeys keptKeys;

// Writes the 64 bytes at `from` to the line `to` (64-byte aligned) without keeping them in the
// cache; finishStreaming orders such writes before whatever follows.
inline void streamLine(void* to, const void* from) {
#if defined(__SSE2__)
    auto* out = static_cast<__m128i*>(to);
    const auto* in = static_cast<const __m128i*>(from);
    for (int k = 0; k < 4; ++k) _mm_stream_si128(out + k, _mm_loadu_si128(in + k));
#else
    std::memcpy(to, from, 64);
#endif
}
inline void finishStreaming() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// Keys a bucket of countWideKeys holds where they are spread evenly: 2^kBucketKeysBits.
constexpr int kBucketKeysBits = 12;

// Counts distinct keys spread over a wide span, a bucket of nearby keys at a time, so that
// each count runs in tables that stay in the cache: a bitmap where the bucket's keys lie close
// together, else a small open-addressing table, and a bucket too large for either is split
// again by its own span. No key equals ~Key{0}, which marks an empty slot.
template <typename Key>
class BucketCounter {
public:
    // Tables of up to this many bytes are counted in; larger buckets are split.
    static constexpr std::size_t kTableBytes = std::size_t{1} << 18;
    static constexpr std::size_t kMostSlots = kTableBytes / sizeof(Key);
    // A bucket of more keys than this is split (its table would pass kTableBytes), unless its
    // keys fit a bitmap of that size.
    static constexpr std::size_t kMostKeys = kMostSlots / 2;

    // The distinct keys of keys[0, n), which it may reorder; `spare` has room for n keys where
    // n > kMostKeys, and its contents are lost.
    std::size_t count(Key* keys, std::size_t n, Key* spare) {
        if (n <= 1) return n;
        Key lowest = keys[0];
        Key highest = keys[0];
        for (std::size_t i = 1; i < n; ++i) {
            lowest = std::min(lowest, keys[i]);
            highest = std::max(highest, keys[i]);
        }
        const std::uint64_t span = static_cast<std::uint64_t>(highest - lowest);
        if (span == 0) return 1;
        // At most half full.
        const std::size_t slotCount = std::bit_ceil(std::max<std::size_t>(16, 2 * n));
        const std::uint64_t words = span / 64 + 1;
        if (words <= std::max<std::size_t>(slotCount, 64) && words <= kTableBytes / sizeof(std::uint64_t)) {
            return countOnBitmap(keys, n, lowest, static_cast<std::size_t>(words));
        }
        if (slotCount <= kMostSlots) return countInTable(keys, n, slotCount);
        // Split by the top bits of the offset from the lowest key into buckets of about two
        // thousand keys, and at least 256.
        const int splitBits = std::max(8, static_cast<int>(std::bit_width(n >> 11)));
        const int shift = std::max(0, static_cast<int>(std::bit_width(span)) - splitBits);
        const std::size_t bucketCount = static_cast<std::size_t>(span >> shift) + 1;
        std::vector<std::size_t> next(bucketCount + 1, 0);
        for (std::size_t i = 0; i < n; ++i) ++next[static_cast<std::size_t>((keys[i] - lowest) >> shift) + 1];
        for (std::size_t b = 1; b <= bucketCount; ++b) next[b] += next[b - 1];
        const std::vector<std::size_t> begins = next;
        for (std::size_t i = 0; i < n; ++i) spare[next[static_cast<std::size_t>((keys[i] - lowest) >> shift)]++] = keys[i];
        // Each bucket's keys are now in `spare`; the same stretch of `keys` is free to split it.
        std::size_t distinct = 0;
        for (std::size_t b = 0; b < bucketCount; ++b) {
            distinct += count(spare + begins[b], begins[b + 1] - begins[b], keys + begins[b]);
        }
        return distinct;
    }

private:
    std::size_t countOnBitmap(const Key* keys, std::size_t n, Key lowest, std::size_t words) {
        if (bits_.size() < words) bits_.resize(words, 0);
        std::uint64_t* const bits = bits_.data();
        for (std::size_t i = 0; i < n; ++i) {
            const auto offset = static_cast<std::uint64_t>(keys[i] - lowest);
            bits[offset >> 6] |= std::uint64_t{1} << (offset & 63);
        }
        const std::size_t distinct = setBits(bits, words);
        std::fill_n(bits, words, std::uint64_t{0});
        return distinct;
    }

    std::size_t countInTable(const Key* keys, std::size_t n, std::size_t slotCount) {
        constexpr Key kEmpty = ~Key{0};
        if (slots_.size() < slotCount) slots_.resize(slotCount, kEmpty);
        Key* const slots = slots_.data();
        const std::size_t mask = slotCount - 1;
        const int shift = 64 - std::countr_zero(slotCount);
        std::size_t distinct = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Key key = keys[i];
            for (std::size_t k = static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ULL) >> shift);;
                 k = (k + 1) & mask) {
                if (slots[k] == key) break;
                if (slots[k] == kEmpty) {
                    slots[k] = key;
                    ++distinct;
                    break;
                }
            }
        }
        std::fill_n(slots, slotCount, kEmpty);
        return distinct;
    }

    // As large as the largest bucket counted so far needed: each slot empty and each word
    // zero between counts.
    std::vector<Key> slots_;
    std::vector<std::uint64_t> bits_;
};

// The distinct keys keyAt(r, all[r]) of the rows of `all` that are neither blank (`none`) nor
// among `odd`, each a key of [0, span], `most` at most: the keys are put in buckets of nearby
// keys by their top bits, counted as they are made (one pass over the digits), then written
// bucket by bucket into one list (a second), each bucket then counted on its own
// (BucketCounter). A bucket's keys are kept as their offsets in it, in 32 bits where the
// buckets are that narrow. Apart, so that the loops of the narrow spans keep their registers.
template <typename T, typename KeyAt>
[[gnu::noinline]] std::int64_t countWideKeys(const T* all, T none, std::size_t rows,
                                             const std::vector<DatasetColumn::OddCell>& odd, std::uint64_t span,
                                             std::size_t most, KeyAt keyAt) {
    // Calls body(key) for each key, in row order.
    const auto forKeys = [&](auto body) {
        std::size_t from = 0;
        const auto stretch = [&](std::size_t begin, std::size_t end) {
            for (std::size_t r = begin; r < end; ++r) {
                const T digits = all[r];
                if (digits != none) body(keyAt(r, digits));
            }
        };
        for (const DatasetColumn::OddCell& cell : odd) {
            stretch(from, cell.row);
            from = cell.row + 1;
        }
        stretch(from, rows);
    };
    // Buckets of about four thousand keys where they are spread evenly. Where they are not (a
    // bell-shaped column, or numbers of several counts of decimals, whose keys lie in stretches
    // apart), up to sixteen times as many, narrower, so that the fullest buckets still fit the
    // cache: the keys are counted in the narrowest first, and those are taken together as far
    // as none of them gets more than four times as many keys.
    constexpr int kNarrowerBits = 4;
    const int bucketBits = static_cast<int>(std::bit_width(most >> kBucketKeysBits));
    const int narrowShift = std::max(0, static_cast<int>(std::bit_width(span)) - bucketBits - kNarrowerBits);
    std::vector<std::size_t> narrow(static_cast<std::size_t>(span >> narrowShift) + 1, 0);
    {
        std::size_t* const counts = narrow.data();
        forKeys([counts, narrowShift](std::uint64_t key) { ++counts[key >> narrowShift]; });
    }
    int joined = 0;  // narrow buckets a bucket takes: 2^joined
    for (int bits = kNarrowerBits; bits > 0 && joined == 0; --bits) {
        const std::size_t mask = (std::size_t{1} << bits) - 1;
        std::size_t sum = 0;
        std::size_t fullest = 0;
        for (std::size_t b = 0; b < narrow.size(); ++b) {
            sum += narrow[b];
            if ((b & mask) == mask || b + 1 == narrow.size()) {
                fullest = std::max(fullest, sum);
                sum = 0;
            }
        }
        if (fullest <= std::size_t{4} << kBucketKeysBits) joined = bits;
    }
    const int shift = narrowShift + joined;
    const std::size_t bucketCount = static_cast<std::size_t>(span >> shift) + 1;
    std::vector<std::size_t> next(bucketCount + 1, 0);
    for (std::size_t b = 0; b < narrow.size(); ++b) next[(b >> joined) + 1] += narrow[b];
    narrow = std::vector<std::size_t>();
    std::size_t largest = 0;
    for (std::size_t b = 1; b <= bucketCount; ++b) {
        largest = std::max(largest, next[b]);
        next[b] += next[b - 1];
    }
    const std::size_t n = next[bucketCount];
    if (n == 0) return 0;
    const std::vector<std::size_t> begins = next;
    const auto countAs = [&]<typename Key>(Key) {
        Key* const list = static_cast<Key*>(keptKeys.take(n * sizeof(Key)));
        {
            // Each bucket's keys gather a cache line at a time in a line of its own, and each
            // line filled is written to the list whole, past the cache: written a key at a
            // time, hundreds of buckets kept as many lines of the list half written, each read
            // from memory before its first key.
            constexpr std::size_t kLine = 64 / sizeof(Key);
            std::vector<Key> staged(bucketCount * kLine);
            Key* const stage = staged.data();
            std::size_t* const ends = next.data();
            const std::size_t* const firsts = begins.data();
            const std::uint64_t within = (std::uint64_t{1} << shift) - 1;
            forKeys([list, stage, ends, firsts, shift, within](std::uint64_t key) {
                const auto b = static_cast<std::size_t>(key >> shift);
                const std::size_t at = ends[b]++;
                Key* const line = stage + b * kLine;
                line[at & (kLine - 1)] = static_cast<Key>(key & within);
                if ((at & (kLine - 1)) != kLine - 1) return;
                const std::size_t first = at + 1 - kLine;
                if (first >= firsts[b]) [[likely]] {
                    streamLine(list + first, line);
                } else {
                    // The bucket's first line, begun by the bucket before.
                    std::copy(line + (firsts[b] & (kLine - 1)), line + kLine, list + firsts[b]);
                }
            });
            // The lines not filled.
            for (std::size_t b = 0; b < bucketCount; ++b) {
                const std::size_t from = std::max(begins[b], next[b] & ~(kLine - 1));
                const Key* const line = stage + b * kLine + (from & (kLine - 1));
                std::copy(line, line + (next[b] - from), list + from);
            }
            finishStreaming();
        }
        BucketCounter<Key> counter;
        // Room to split the largest bucket, should any need it.
        std::optional<KeyList<Key>> spare;
        if (largest > BucketCounter<Key>::kMostKeys) spare.emplace(largest);
        std::size_t distinct = 0;
        for (std::size_t b = 0; b < bucketCount; ++b) {
            distinct += counter.count(list + begins[b], begins[b + 1] - begins[b], spare ? spare->get() : nullptr);
        }
        return static_cast<std::int64_t>(distinct);
    };
    // Offsets below 2^32 - 1, so that none is a table's empty mark.
    return shift < 32 ? countAs(std::uint32_t{}) : countAs(std::uint64_t{});
}

}  // namespace

void NumberTally::add(const DatasetColumn& column, std::size_t to) {
    const std::size_t from = rows_;
    if (to <= from) return;
    // Left to the profile while the column stays so; taken from the first row once it does not.
    if (holdsSmallWholeNumbers(column, markersKnown_)) {
        markersKnown_ = column.oddCells().size();
        return;
    }
    addRows(column, to);
}

void NumberTally::addRows(const DatasetColumn& column, std::size_t to) {
    const std::size_t from = rows_;
    if (to <= from) return;
    rows_ = to;
    if (column.sharesDecimals()) {
        column.visitDigits([&](const auto* all, auto none) { addSharedDecimals(column, all, none, from, to); });
        return;
    }
    const std::uint8_t* const decimals = column.cellDecimals();
    column.visitDigits([&](const auto* all, auto none) { addOwnDecimals(column, all, none, decimals, from, to); });
}

template <typename T>
void NumberTally::addOwnDecimals(const DatasetColumn& column, const T* all, T none, const std::uint8_t* decimals,
                                 std::size_t from, std::size_t to) {
    for (std::size_t r = from; r < to && samples_.size() < 4; ++r) {
        if (all[r] == none) continue;
        if (const std::string* text = column.oddText(r)) {
            samples_.push_back(*text);
        } else {
            char written[DatasetColumn::kLongestPlainText];
            samples_.emplace_back(written, DatasetColumn::writePlainNumber(all[r], decimals[r], written));
        }
    }
    // Each figure in a loop of its own over a stretch of rows still in the cache, none with a
    // branch a row, so that a column of mixed decimals costs no mispredictions and the compiler
    // can take several rows a step in all but the sum and the extremes. The least and greatest
    // number come from the extremes of the digits of each count of decimals afterwards (a
    // division by a power of ten keeps the order of the digits).
    using U = std::make_unsigned_t<T>;
    using W = std::conditional_t<(sizeof(T) < 4), std::int32_t, T>;
    constexpr int kTens = std::numeric_limits<T>::digits10;  // every magnitude is below 10^(kTens + 1)
    // The least digits less one, wrapping, where a blank (the lowest value) becomes the highest;
    // the greatest digits as they are, which a blank never is. Two tables, for odd and even
    // rows, so that rows of the same decimals one after another do not wait on each other.
    constexpr std::size_t kCounts = DatasetColumn::kMostDecimals + 1;
    T lowest[2][kCounts];
    T highest[2][kCounts];
    for (std::size_t d = 0; d < kCounts; ++d) {
        lowest[0][d] = lowest[1][d] = std::numeric_limits<T>::max();
        highest[0][d] = highest[1][d] = std::numeric_limits<T>::min();
    }
    // The magnitude's digits past the first, counted against 9, 99, 999... up to the greatest
    // magnitude so far (no cell passes any above): `Tens` of them, those past the last counted
    // the greatest value, which none passes.
    std::array<W, std::max(kTens, 6)> below{};
    // In shifts of the differences' signs rather than comparisons, which the compiler would
    // take as the branches of a search, one row at a time.
    constexpr int kSignShift = std::numeric_limits<W>::digits;
    std::int64_t blanks = 0;
    std::int64_t characters = 0;
    // Counts the blanks and characters of rows [begin, end), the digits of a magnitude past its
    // first by digitsPast(magnitude).
    const auto countWith = [&](std::size_t begin, std::size_t end, auto digitsPast) {
        // A number's text is its sign, its whole digits (at least one), and with decimals the
        // point and the decimals: the sign, max(digits of the magnitude, decimals + 1), and
        // the point.
        std::uint32_t chunkBlanks = 0;
        std::uint32_t chunkCharacters = 0;
        for (std::size_t r = begin; r < end; ++r) {
            const W x = all[r];
            const W d = decimals[r];
            const W blank = x == W{none} ? 1 : 0;
            const W safe = x & -(1 - blank);
            const W magnitude = safe < 0 ? -safe : safe;
            const W over = digitsPast(magnitude) - d;
            const W written = (safe < 0 ? 1 : 0) + 1 + d + (over & ~(over >> kSignShift)) + (d > 0 ? 1 : 0);
            chunkBlanks += static_cast<std::uint32_t>(blank);
            chunkCharacters += static_cast<std::uint32_t>(written * (1 - blank));
        }
        blanks += chunkBlanks;
        characters += chunkCharacters;
    };
    // With `Tens` comparisons a cell.
    const auto countStretch = [&]<std::size_t Tens>(std::size_t begin, std::size_t end) {
        countWith(begin, end, [&below](W magnitude) {
            return [&]<std::size_t... J>(std::index_sequence<J...>) {
                return static_cast<W>(-(((below[J] - magnitude) >> kSignShift) + ... + W{0}));
            }(std::make_index_sequence<Tens>{});
        });
    };
    // For magnitudes of seven digits or more: a dozen comparisons a cell or more cost more than
    // finding the magnitude's digits from its highest bit (log10 2 is close to 1233 / 4096),
    // corrected by one comparison.
    const auto countWideStretch = [&](std::size_t begin, std::size_t end) {
        countWith(begin, end, [](W magnitude) {
            const auto m = static_cast<std::uint64_t>(magnitude);
            const auto tens = static_cast<unsigned>(std::bit_width(m | 1) * 1233) >> 12;
            return static_cast<W>(static_cast<W>(tens) - (m < kTensOf[tens] ? 1 : 0));
        });
    };
    double sum = sum_;
    // Takes row r's extremes into table k, and with `Sums` its number into the sum: first to
    // last, as ever, a blank adding zero, which leaves the sum as it is. Each addition waits
    // for the one before, so the extremes are taken in the same loop, in that time.
    const auto take = [&]<bool Sums>(std::size_t r, std::size_t k, std::bool_constant<Sums>) {
        const T x = all[r];
        const unsigned d = decimals[r];
        lowest[k][d] = std::min(lowest[k][d], static_cast<T>(static_cast<U>(x) - U{1}));
        highest[k][d] = std::max(highest[k][d], x);
        if constexpr (Sums) {
            const W masked = static_cast<W>(x) & -static_cast<W>(x != none);
            sum += DatasetColumn::plainValue(masked, d);
        }
    };
    constexpr std::size_t kChunk = 2048;
    for (std::size_t begin = from; begin < to; begin += kChunk) {
        const std::size_t end = std::min(to, begin + kChunk);
        std::size_t r = begin;
        if (sums_) {
            for (; r + 2 <= end; r += 2) {
                take(r, 0, std::true_type{});
                take(r + 1, 1, std::true_type{});
            }
            if (r < end) take(r, 0, std::true_type{});
        } else {
            for (; r + 2 <= end; r += 2) {
                take(r, 0, std::false_type{});
                take(r + 1, 1, std::false_type{});
            }
            if (r < end) take(r, 0, std::false_type{});
        }
        // The greatest magnitude so far, from the extremes: no cell of these rows is greater.
        T lessOne = std::numeric_limits<T>::max();
        T greatest = std::numeric_limits<T>::min();
        for (std::size_t d = 0; d < kCounts; ++d) {
            lessOne = std::min({lessOne, lowest[0][d], lowest[1][d]});
            greatest = std::max({greatest, highest[0][d], highest[1][d]});
        }
        std::size_t tens = 0;
        if (greatest != none) {  // else every cell so far blank
            const std::int64_t least = static_cast<T>(static_cast<U>(lessOne) + U{1});
            const auto magnitude = static_cast<std::uint64_t>(std::max<std::int64_t>(greatest, -least));
            while (tens < static_cast<std::size_t>(kTens) && kTensOf[tens + 1] - 1 < magnitude) ++tens;
        }
        for (std::size_t j = 0; j < below.size(); ++j) {
            below[j] = j < tens ? static_cast<W>(kTensOf[j + 1] - 1) : std::numeric_limits<W>::max();
        }
        // Comparisons past the greatest magnitude never pass, so a few loops do: narrow digits
        // have few powers to compare against and take them all; wider ones (some magnitude past
        // 32767, or soon) take five, six or all.
        constexpr auto most = static_cast<std::size_t>(kTens);
        if constexpr (sizeof(T) <= 2) {
            countStretch.template operator()<most>(begin, end);
        } else if (tens <= 5) {
            countStretch.template operator()<5>(begin, end);
        } else if (tens == 6) {
            countStretch.template operator()<6>(begin, end);
        } else {
            countWideStretch(begin, end);
        }
    }
    const std::int64_t present = static_cast<std::int64_t>(to - from) - blanks;
    if (present == 0) return;
    if (sums_) sum_ = sum;
    for (std::size_t row = from; row < to && allWhole_; ++row) {
        if (all[row] == none || decimals[row] == 0) continue;
        allWhole_ = readsWhole(all[row], decimals[row]);
    }
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (unsigned d = 0; d < kCounts; ++d) {
        const T least = static_cast<T>(static_cast<U>(std::min(lowest[0][d], lowest[1][d])) + U{1});
        const T greatest = std::max(highest[0][d], highest[1][d]);
        if (greatest == none) continue;  // no number of these decimals
        low = std::min(low, DatasetColumn::plainValue(least, d));
        high = std::max(high, DatasetColumn::plainValue(greatest, d));
        lowest_[d] = std::min(lowest_[d], static_cast<std::uint64_t>(std::int64_t{least}) + kDigitsOffset);
        highest_[d] = std::max(highest_[d], static_cast<std::uint64_t>(std::int64_t{greatest}) + kDigitsOffset);
    }
    noteStretch(low, high, present, characters);
}

template <typename T>
void NumberTally::addSharedDecimals(const DatasetColumn& column, const T* all, T none, std::size_t from, std::size_t to) {
    const unsigned decimals = column.size() > 0 ? column.decimalsAt(0) : 0;
    for (std::size_t r = from; r < to && samples_.size() < 4; ++r) {
        if (all[r] == none) continue;
        if (const std::string* text = column.oddText(r)) {
            samples_.push_back(*text);
        } else {
            char written[DatasetColumn::kLongestPlainText];
            samples_.emplace_back(written, DatasetColumn::writePlainNumber(all[r], decimals, written));
        }
    }
    // Each figure in a loop of its own, over rows still in the cache, so that the compiler can
    // take several rows a step in all but the sum.
    // A number's text is its sign, its whole digits (at least one), and with decimals the point
    // and the decimals: the sign, max(digits of the magnitude, decimals + 1), and the point. The
    // magnitude's digits past the decimals + 1 are counted against 10^(decimals + 1) - 1,
    // 10^(decimals + 2) - 1... up to the greatest magnitude of the stretch: no cell passes any
    // above, and a column of numbers of the same length is counted with one comparison a cell.
    constexpr int kTens = std::numeric_limits<T>::digits10;  // every magnitude is below 10^(kTens + 1)
    // Comparisons written out for up to three such powers, all kTens (those beyond their end
    // never passed) for more.
    constexpr std::size_t kFewTens = 3;
    using U = std::make_unsigned_t<T>;
    // Narrow digits are compared as 32-bit numbers, which the compiler takes several a step.
    using W = std::conditional_t<(sizeof(T) == 1), std::int16_t, std::conditional_t<(sizeof(T) < 4), std::int32_t, T>>;
    T lowest = std::numeric_limits<T>::max();
    T highest = std::numeric_limits<T>::min();
    std::int64_t blanks = 0;
    std::int64_t characters = 0;
    std::array<W, std::max<std::size_t>(kTens, kFewTens)> below{};
    // Counts a stretch's blanks and characters past the fixed ones with `Tens` comparisons a
    // cell; without negative numbers, the digits are their magnitude (a blank, the lowest value,
    // passes none).
    const auto countStretch = [&]<std::size_t Tens, bool Negatives>(std::size_t begin, std::size_t end) {
        const auto past = [&below]<std::size_t... J>(W magnitude, std::index_sequence<J...>) {
            return ((magnitude > below[J] ? 1u : 0u) + ... + 0u);
        };
        std::uint32_t stretchBlanks = 0;
        std::uint32_t stretchCharacters = 0;
        for (std::size_t r = begin; r < end; ++r) {
            const W x = all[r];
            stretchBlanks += x == W{none} ? 1u : 0u;
            if constexpr (Negatives) {
                const W safe = x == W{none} ? W{0} : x;
                const W magnitude = safe < 0 ? -safe : safe;
                stretchCharacters += (safe < 0 ? 1u : 0u) + past(magnitude, std::make_index_sequence<Tens>{});
            } else {
                stretchCharacters += past(x, std::make_index_sequence<Tens>{});
            }
        }
        blanks += stretchBlanks;
        characters += stretchCharacters;
    };
    // Whole numbers this small after a sum that is a whole number far below 2^53: every
    // partial sum is a whole number far below 2^53 too, so the sum is the same in any order,
    // taken several rows a step after the rest.
    const bool wholeSum =
        sizeof(T) <= 2 && sums_ && decimals == 0 && std::abs(sum_) < 0x1p52 && sum_ == std::trunc(sum_);
    // Any other sum first to last, as ever, a row at a time beside the extremes. A blank adds
    // zero, which leaves the sum as it is.
    const bool chained = sums_ && !wholeSum;
    double sum = sum_;
    // What plainValue() divides by: 10^decimals (no column shares more than kExactDecimals).
    const double divisor = DatasetColumn::kPowersOfTen[decimals];
    constexpr std::size_t kChunk = 4096;
    for (std::size_t begin = from; begin < to; begin += kChunk) {
        const std::size_t end = std::min(to, begin + kChunk);
        // The least of the digits less one, wrapping, where a blank (the lowest value) becomes
        // the highest, and the greatest, which a blank never is (it holds the lowest value).
        T lessOne = std::numeric_limits<T>::max();
        T greatest = std::numeric_limits<T>::min();
        if (chained) {
            // Each addition waits for the one before: the extremes and the divisions are taken
            // in the same loop, in that time, rather than in loops of their own.
            const auto take = [&](std::size_t r) {
                const T x = all[r];
                lessOne = std::min(lessOne, static_cast<T>(static_cast<U>(x) - U{1}));
                greatest = std::max(greatest, x);
                const W masked = static_cast<W>(x) & -static_cast<W>(x != none);
                if constexpr (sizeof(T) == 8) {
                    // Digits past 2^53 are no double: plainValue reads them as their text.
                    sum += DatasetColumn::plainValue(masked, decimals);
                } else {
                    sum += static_cast<double>(masked) / divisor;
                }
            };
            // Two rows a step: the loop's own count and test once for both.
            std::size_t r = begin;
            for (; r + 2 <= end; r += 2) {
                take(r);
                take(r + 1);
            }
            if (r < end) take(r);
        } else {
            // Each in a loop of its own: in one, neither is taken several rows a step.
            for (std::size_t r = begin; r < end; ++r) lessOne = std::min(lessOne, static_cast<T>(static_cast<U>(all[r]) - U{1}));
            for (std::size_t r = begin; r < end; ++r) greatest = std::max(greatest, all[r]);
        }
        lowest = std::min(lowest, lessOne);
        highest = std::max(highest, greatest);
        if (greatest == none) {  // every cell blank
            blanks += static_cast<std::int64_t>(end - begin);
            continue;
        }
        const std::int64_t least = static_cast<T>(static_cast<U>(lessOne) + U{1});
        const auto magnitude = static_cast<std::uint64_t>(std::max<std::int64_t>(greatest, -least));
        std::size_t tens = 0;
        while (decimals + tens < static_cast<unsigned>(kTens) && kTensOf[decimals + tens + 1] - 1 < magnitude) ++tens;
        for (std::size_t j = 0; j < below.size(); ++j) {
            below[j] = j < tens ? static_cast<W>(kTensOf[decimals + j + 1] - 1) : std::numeric_limits<W>::max();
        }
        const auto count = [&]<bool Negatives>(std::bool_constant<Negatives>) {
            // Narrow digits have few powers to compare against: one loop takes them all.
            constexpr auto most = static_cast<std::size_t>(kTens);
            if constexpr (sizeof(T) <= 2) {
                countStretch.template operator()<most, Negatives>(begin, end);
            } else {
                switch (tens) {
                    case 0: return countStretch.template operator()<0, Negatives>(begin, end);
                    case 1: return countStretch.template operator()<1, Negatives>(begin, end);
                    case 2: return countStretch.template operator()<2, Negatives>(begin, end);
                    case 3: return countStretch.template operator()<kFewTens, Negatives>(begin, end);
                    default: return countStretch.template operator()<most, Negatives>(begin, end);
                }
            }
        };
        if (least < 0) {
            count(std::true_type{});
        } else {
            count(std::false_type{});
        }
    }
    lowest = static_cast<T>(static_cast<U>(lowest) + U{1});
    const std::int64_t present = static_cast<std::int64_t>(to - from) - blanks;
    if (present == 0) return;
    characters += present * (1 + static_cast<std::int64_t>(decimals) + (decimals > 0 ? 1 : 0));
    if (allWhole_ && decimals > 0) {
        for (std::size_t r = from; r < to; ++r) {
            if (all[r] != none && !readsWhole(all[r], decimals)) {
                allWhole_ = false;
                break;
            }
        }
    }
    if constexpr (sizeof(T) <= 2) {
        if (wholeSum) {
            std::int64_t total = 0;
            for (std::size_t begin = from; begin < to; begin += kChunk) {
                const std::size_t end = std::min(to, begin + kChunk);
                std::int32_t chunkTotal = 0;
                for (std::size_t r = begin; r < end; ++r) chunkTotal += all[r] == none ? 0 : all[r];
                total += chunkTotal;
            }
            sum_ += static_cast<double>(total);
        }
    }
    if (chained) sum_ = sum;
    finishSharedDecimals(lowest, highest, present, characters, decimals);
}

// A stretch's least and greatest values, its count of numbers and their characters, joined to
// the tally's.
void NumberTally::noteStretch(double low, double high, std::int64_t present, std::int64_t characters) {
    if (count_ == 0) {
        minimum_ = low;
        maximum_ = rangeMaximum_ = high;
    } else {
        minimum_ = std::min(minimum_, low);
        maximum_ = std::max(maximum_, high);
        if (!(high < rangeMaximum_)) rangeMaximum_ = high;
    }
    count_ += present;
    characters_ += characters;
}

template <typename T>
void NumberTally::finishSharedDecimals(T lowest, T highest, std::int64_t present, std::int64_t characters,
                                       unsigned decimals) {
    const double low = DatasetColumn::plainValue(lowest, decimals);
    const double high = DatasetColumn::plainValue(highest, decimals);
    noteStretch(low, high, present, characters);
    lowest_[decimals] = std::min(lowest_[decimals], static_cast<std::uint64_t>(std::int64_t{lowest}) + kDigitsOffset);
    highest_[decimals] = std::max(highest_[decimals], static_cast<std::uint64_t>(std::int64_t{highest}) + kDigitsOffset);
}

void NumberTally::sumRows(const DatasetColumn& column, std::size_t from, std::size_t to) {
    visitNumberCells(column, [&](const auto* all, auto none, auto decimalsOf, auto) {
        using T = std::remove_cvref_t<decltype(*all)>;
        // As addSharedDecimals sums: the numbers of a stretch first, then added first to last.
        double sum = sum_;
        constexpr std::size_t kStretch = 256;
        double values[kStretch];
        for (std::size_t begin = from; begin < to; begin += kStretch) {
            const std::size_t n = std::min(kStretch, to - begin);
            for (std::size_t i = 0; i < n; ++i) {
                const T x = all[begin + i];
                values[i] = DatasetColumn::plainValue(x == none ? T{0} : x, decimalsOf(begin + i));
            }
            for (std::size_t i = 0; i < n; ++i) sum += values[i];
        }
        sum_ = sum;
    });
}

void NumberTally::join(NumberTally&& next, const DatasetColumn& joined, std::size_t nextRows) {
    const std::size_t from = rows_;
    // Either left rows to the profile: the rest is added later (add), from this tally's last row.
    if (from + nextRows != joined.size() || next.rows_ != nextRows) return;
    rows_ += next.rows_;
    for (std::string& sample : next.samples_) {
        if (samples_.size() < 4) samples_.push_back(std::move(sample));
    }
    if (next.count_ == 0) return;
    if (count_ == 0) {
        minimum_ = next.minimum_;
        maximum_ = next.maximum_;
        rangeMaximum_ = next.rangeMaximum_;
    } else {
        minimum_ = std::min(minimum_, next.minimum_);
        maximum_ = std::max(maximum_, next.maximum_);
        if (!(next.rangeMaximum_ < rangeMaximum_)) rangeMaximum_ = next.rangeMaximum_;
    }
    // First to last: a sum from nothing goes on as the next one's, any other over its rows.
    if (count_ == 0 && next.sums_) {
        sum_ = next.sum_;
    } else if (sums_) {
        sumRows(joined, from, rows_);
    }
    count_ += next.count_;
    allWhole_ = allWhole_ && next.allWhole_;
    characters_ += next.characters_;
    for (std::size_t d = 0; d < lowest_.size(); ++d) {
        lowest_[d] = std::min(lowest_[d], next.lowest_[d]);
        highest_[d] = std::max(highest_[d], next.highest_[d]);
    }
}

void ColumnProfile::addNumberCells(const DatasetColumn& column) {
    const std::size_t rows = column.size();
    if (numericCount_ == 0 && holdsSmallWholeNumbers(column)) {
        bool done = false;
        column.visitDigits([&](const auto* all, auto none) {
            if constexpr (sizeof(*all) == 1) {
                // Whole numbers of one byte each into a fresh profile: counted per value.
                addSmallWholeNumbers(all, none, rows);
                countMarkerCells(column.oddCells(), all, none, *markerTable().find(std::string_view()));
                done = true;
            }
        });
        if (done) return;
    }
    // The figures go on from those already taken.
    NumberTally tally;
    tally.count_ = numericCount_;
    tally.minimum_ = minimum_;
    tally.maximum_ = maximum_;
    tally.rangeMaximum_ = rangeMaximum_;
    tally.sum_ = sum_;
    tally.allWhole_ = allWhole_;
    tally.addRows(column, rows);
    takeTally(column, tally);
}

void ColumnProfile::addNumberCells(const DatasetColumn& column, const NumberTally& tally) {
    // A tally starts from nothing, and sums from its first row on.
    if (cellCount_ != 0 || tally.rows() != column.size() || !tally.sums_) {
        addNumberCells(column);
        return;
    }
    takeTally(column, tally);
}

void ColumnProfile::takeTally(const DatasetColumn& column, const NumberTally& tally) {
    const std::size_t rows = column.size();
    const std::size_t blank = *markerTable().find(std::string_view());
    for (const std::string& sample : tally.samples_) {
        if (samples_.size() < 4) samples_.push_back(sample);
    }
    column.visitDigits([&](const auto* all, auto none) {
        // The blank cells, where there are any.
        std::uint64_t* const missingBits = missingBits_.empty() ? nullptr : missingBits_.data();
        const auto noteBlanks = [&] {
            if (!missingBits) return;
            // A word of 64 rows at a time: a byte a row first, several rows a step, then each
            // eight bytes of 0 or 1 gathered into eight bits by one multiplication.
            std::size_t first = 0;
            for (; first + 64 <= rows; first += 64) {
                std::uint8_t flags[64];
                for (std::size_t k = 0; k < 64; ++k) flags[k] = all[first + k] == none ? 1 : 0;
                std::uint64_t bits = 0;
                for (std::size_t k = 0; k < 64; k += 8) {
                    std::uint64_t eight = 0;
                    std::memcpy(&eight, flags + k, 8);
                    if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
                    bits |= ((eight * 0x0102040810204080ULL) >> 56) << k;
                }
                missingBits[first >> 6] |= bits;
            }
            std::uint64_t bits = 0;
            for (std::size_t k = 0; first + k < rows; ++k) bits |= static_cast<std::uint64_t>(all[first + k] == none) << k;
            if (first < rows) missingBits[first >> 6] |= bits;
        };
        const std::int64_t before = numericCount_;
        minimum_ = tally.minimum_;
        maximum_ = tally.maximum_;
        rangeMaximum_ = tally.rangeMaximum_;
        sum_ = tally.sum_;
        numericCount_ = tally.count_;
        allWhole_ = tally.allWhole_;
        const std::vector<DatasetColumn::OddCell>& odd = column.oddCells();
        // The cells written otherwise have their own lengths (plain ASCII: a character a byte);
        // markers count none.
        std::int64_t characters = tally.characters_;
        for (const DatasetColumn::OddCell& cell : odd) {
            if (all[cell.row] == none) continue;
            char written[DatasetColumn::kLongestPlainText];
            const std::size_t plain = DatasetColumn::writePlainNumber(all[cell.row], column.decimalsAt(cell.row), written);
            characters += static_cast<std::int64_t>(cell.text.size()) - static_cast<std::int64_t>(plain);
        }
        characterTotal_ += characters;
        const std::int64_t present = numericCount_ - before;
        cellCount_ += static_cast<std::int64_t>(rows);
        nonMissingCount_ += present;
        markerCounts_[blank] += static_cast<std::int64_t>(rows) - present;
        countMarkerCells(odd, all, none, blank);
        if (present < static_cast<std::int64_t>(rows)) noteBlanks();
        if (!odd.empty()) {
            // Distinct as texts are compared: trimmed (they hold no spaces) and lower-cased.
            // Markers are missing, none of the distinct values.
            std::vector<std::string> texts;
            texts.reserve(odd.size());
            for (const DatasetColumn::OddCell& cell : odd) {
                if (all[cell.row] != none) texts.push_back(Text::trimmedLowercased(cell.text));
            }
            std::sort(texts.begin(), texts.end());
            numberTexts_ += std::unique(texts.begin(), texts.end()) - texts.begin();
        }
        if (present == 0) return;
        countNumberKeys(column, tally, present);
    });
}

void ColumnProfile::releaseKeptMemory() { keptKeys.release(); }

void ColumnProfile::countNumberKeys(const DatasetColumn& column, const NumberTally& tally, std::int64_t present) {
    const std::size_t rows = column.size();
    const bool shared = column.sharesDecimals();
    // A plain number's text is its digits and decimals, so distinct texts are distinct pairs:
    // the digits alone where every cell has the same decimals.
    const auto keyOf = [shared](std::int64_t digits, unsigned decimals) {
        const std::uint64_t offset = static_cast<std::uint64_t>(digits) + kDigitsOffset;
        return shared ? offset : (std::uint64_t{decimals} << kDecimalsShift) | offset;
    };
    const NumberTally::DecimalKeys& groupLowest = tally.lowest_;
    const NumberTally::DecimalKeys& groupHighest = tally.highest_;
    std::uint64_t lowest = ~std::uint64_t{0};
    std::uint64_t highest = 0;
    for (std::size_t d = 0; d < groupLowest.size(); ++d) {
        if (groupLowest[d] > groupHighest[d]) continue;
        const std::uint64_t group = shared ? 0 : std::uint64_t{d} << kDecimalsShift;
        lowest = std::min(lowest, group | groupLowest[d]);
        highest = std::max(highest, group | groupHighest[d]);
    }
    // Cells written otherwise than their digits ("9e-04"): their texts count as themselves.
    const std::vector<DatasetColumn::OddCell>& odd = column.oddCells();
    // Calls body(begin, end) for the stretches of rows between those cells.
    const auto overPlainRows = [&odd, rows](auto body) {
        std::size_t from = 0;
        for (const DatasetColumn::OddCell& cell : odd) {
            body(from, cell.row);
            from = cell.row + 1;
        }
        body(from, rows);
    };
    visitNumberCells(column, [&](const auto* all, auto none, auto decimalsOf, auto) {
        // The distinct keys: within a span of a few bits a cell on a bitmap, else a bucket of
        // nearby keys at a time (countWideKeys). Past 128 KB the bitmap is never larger than a
        // word a number (the list of keys the buckets are counted from takes half a word or a
        // word), nor than two bytes a row.
        const std::uint64_t bitmapBound = std::max({std::uint64_t{1} << 20, 16 * static_cast<std::uint64_t>(rows),
                                                    64 * static_cast<std::uint64_t>(present)});
        const std::uint64_t span = highest - lowest;
        const std::uint64_t low = lowest;
        // Numbers as R writes them (12 for 12.0): the decimals vary, and the keys of two counts
        // of decimals lie far apart. Each count gets a stretch of keys as long as its own digits
        // span, straight after those of the counts before, without the gaps between them.
        NumberTally::DecimalKeys start{};
        std::uint64_t keyCount = 0;
        for (std::size_t d = 0; d < start.size() && !shared; ++d) {
            if (groupLowest[d] > groupHighest[d]) continue;
            start[d] = keyCount - groupLowest[d] + kDigitsOffset;  // wraps: start[d] + digits is the key
            keyCount += groupHighest[d] - groupLowest[d] + 1;
        }
        if (!shared && keyCount <= bitmapBound) {
            // Few enough keys for one bitmap of them all.
            std::vector<std::uint64_t> seen(keyCount / 64 + 1, 0);
            std::uint64_t* const words = seen.data();
            overPlainRows([&](std::size_t begin, std::size_t end) {
                for (std::size_t r = begin; r < end; ++r) {
                    if (all[r] == none) continue;
                    const std::uint64_t bit = start[decimalsOf(r)] + static_cast<std::uint64_t>(std::int64_t{all[r]});
                    words[bit >> 6] |= std::uint64_t{1} << (bit & 63);
                }
            });
            numberTexts_ += static_cast<std::int64_t>(setBits(seen.data(), seen.size()));
            return;
        }
        if (span < 64) {
            // Codes: a byte each, written without being read (a blank's is the last).
            std::array<std::uint8_t, 65> seen{};
            overPlainRows([&](std::size_t begin, std::size_t end) {
                for (std::size_t r = begin; r < end; ++r) {
                    seen[all[r] == none ? 64 : static_cast<std::size_t>(keyOf(all[r], decimalsOf(r)) - low)] = 1;
                }
            });
            numberTexts_ += std::count(seen.begin(), seen.begin() + 64, std::uint8_t{1});
            return;
        }
        if (span < bitmapBound) {
            std::vector<std::uint64_t> seen(span / 64 + 1, 0);
            std::uint64_t* const words = seen.data();
            overPlainRows([&](std::size_t begin, std::size_t end) {
                for (std::size_t r = begin; r < end; ++r) {
                    if (all[r] == none) continue;
                    const std::uint64_t offset = keyOf(all[r], decimalsOf(r)) - low;
                    words[offset >> 6] |= std::uint64_t{1} << (offset & 63);
                }
            });
            numberTexts_ += static_cast<std::int64_t>(setBits(seen.data(), seen.size()));
            return;
        }
        if (shared) {
            numberTexts_ += countWideKeys(all, none, rows, odd, span, static_cast<std::size_t>(present),
                                          [base = kDigitsOffset - low](std::size_t, auto digits) {
                                              return static_cast<std::uint64_t>(std::int64_t{digits}) + base;  // wraps
                                          });
            return;
        }
        numberTexts_ += countWideKeys(all, none, rows, odd, keyCount - 1, static_cast<std::size_t>(present),
                                      [start, decimalsOf](std::size_t r, auto digits) {
                                          return start[decimalsOf(r)] + static_cast<std::uint64_t>(std::int64_t{digits});
                                      });
    });
}

template <typename T>
void ColumnProfile::countMarkerCells(const std::vector<DatasetColumn::OddCell>& odd, const T* all, T none,
                                     std::size_t blank) {
    // Cells of a missing-value marker ("NA") hold a blank's digits, and were counted as blanks.
    for (const DatasetColumn::OddCell& cell : odd) {
        if (all[cell.row] != none) continue;
        // In the normal form add() finds markers in.
        const std::optional<std::size_t> marker = markerTable().find(Text::trimmedLowercased(cell.text));
        if (!marker || *marker == blank) continue;
        --markerCounts_[blank];
        ++markerCounts_[*marker];
    }
}

void ColumnProfile::addSmallWholeNumbers(const std::int8_t* all, std::int8_t none, std::size_t rows) {
    // Four tables of counts, so that runs of one value do not wait on one counter.
    std::array<std::array<std::uint32_t, 256>, 4> tables{};
    std::uint64_t* const missingBits = missingBits_.empty() ? nullptr : missingBits_.data();
    std::size_t r = 0;
    for (; r + 64 <= rows; r += 64) {
        std::uint64_t blanks = 0;
        for (std::size_t k = 0; k < 64; k += 4) {
            for (std::size_t j = 0; j < 4; ++j) {
                const std::int8_t digits = all[r + k + j];
                ++tables[j][static_cast<std::uint8_t>(digits)];
                blanks |= static_cast<std::uint64_t>(digits == none) << (k + j);
            }
        }
        if (missingBits) missingBits[r >> 6] |= blanks;
    }
    for (; r < rows; ++r) {
        ++tables[0][static_cast<std::uint8_t>(all[r])];
        if (missingBits && all[r] == none) missingBits[r >> 6] |= std::uint64_t{1} << (r & 63);
    }
    // The first four cells that hold a number, as written.
    for (std::size_t row = 0; row < rows && samples_.size() < 4; ++row) {
        if (all[row] == none) continue;
        char written[DatasetColumn::kLongestPlainText];
        samples_.emplace_back(written, DatasetColumn::writePlainNumber(all[row], 0, written));
    }
    std::array<std::uint64_t, 256> cells{};
    for (std::size_t v = 0; v < cells.size(); ++v) cells[v] = std::uint64_t{tables[0][v]} + tables[1][v] + tables[2][v] + tables[3][v];
    addCountedWholeNumbers(cells, rows);
    const std::size_t blank = *markerTable().find(std::string_view());
    markerCounts_[blank] += static_cast<std::int64_t>(rows) - numericCount_;
}

void ColumnProfile::addCountedWholeNumbers(const std::array<std::uint64_t, 256>& cells, std::size_t rows) {
    std::int64_t count = 0;
    std::int64_t sum = 0;
    std::int64_t characters = 0;
    std::int64_t distinct = 0;
    int lowest = 128, highest = -129;
    for (int value = -127; value <= 127; ++value) {
        const auto counted = static_cast<std::int64_t>(cells[static_cast<std::uint8_t>(static_cast<std::int8_t>(value))]);
        if (counted == 0) continue;
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
        count += counted;
        sum += counted * value;
        ++distinct;
        const int magnitude = value < 0 ? -value : value;
        characters += counted * ((value < 0 ? 1 : 0) + (magnitude >= 100 ? 3 : magnitude >= 10 ? 2 : 1));
    }
    if (count > 0) {
        minimum_ = static_cast<double>(lowest);
        maximum_ = rangeMaximum_ = static_cast<double>(highest);
        sum_ += static_cast<double>(sum);
    }
    numericCount_ = count;
    characterTotal_ += characters;
    numberTexts_ += distinct;
    cellCount_ += static_cast<std::int64_t>(rows);
    nonMissingCount_ += count;
}

void ColumnProfile::keepCellResults(std::size_t rows, const ColumnNumbers* known, bool noteNumbers) {
    missingBits_.assign((rows + 63) / 64, 0);
    known_ = known && known->size() == rows ? known : nullptr;
    numbers_.reset();
    rows_ = rows;
    noteNumbers_ = noteNumbers;
}

void ColumnProfile::startNumbers() {
    numbers_ = std::make_unique<ColumnNumbers>();
    numbers_->values.assign(rows_, 0.0);
    numbers_->missing.assign(rows_, 1);
}

std::optional<ColumnNumbers> ColumnProfile::takeNumbers() {
    if (!numbers_) return std::nullopt;
    ColumnNumbers numbers = std::move(*numbers_);
    numbers_.reset();
    numbers.missingCount = static_cast<std::int64_t>(numbers.values.size()) - numericCount_;
    return numbers;
}

void ColumnProfile::finish() {
    if (finished_) return;
    uniqueCount_ = distinct_.size() + numberTexts_;
    finished_ = true;
    distinct_ = DistinctPositions();
    recent_.reset();
    graphemes_.reset();
}

void ColumnProfile::countNumber(double value) {
    if (numericCount_ == 0) {
        minimum_ = maximum_ = rangeMaximum_ = value;
    } else {
        minimum_ = std::min(minimum_, value);
        maximum_ = std::max(maximum_, value);
        if (!(value < rangeMaximum_)) rangeMaximum_ = value;
    }
    sum_ += value;
    allWhole_ = allWhole_ && Text::isWhole(value);
    ++numericCount_;
}

std::optional<NumericSummary> ColumnProfile::numericSummary() const {
    if (numericCount_ == 0) return std::nullopt;
    return NumericSummary{minimum_, maximum_, sum_ / static_cast<double>(numericCount_)};
}

std::optional<ScaleRange> ColumnProfile::numberRange() const {
    if (numericCount_ == 0) return std::nullopt;
    return ScaleRange{minimum_, rangeMaximum_};
}

std::map<std::string, std::int64_t> ColumnProfile::observedMissingMarkers() const {
    std::map<std::string, std::int64_t> observed;
    const auto& table = markerTable();
    for (std::size_t i = 0; i < markerCounts_.size(); ++i) {
        if (markerCounts_[i] == 0) continue;
        const std::string_view marker = table.markers[i];
        observed[marker.empty() ? std::string(MissingValue::blankDisplayMarker) : std::string(marker)] = markerCounts_[i];
    }
    return observed;
}

bool ColumnProfile::looksLikeLongText() const {
    if (nonMissingCount_ == 0) return false;
    if (hasVeryLongCell_) return true;
    return static_cast<double>(characterTotal_) / static_cast<double>(nonMissingCount_) >= 45.0;
}

namespace {

// A table of `count` empty slots. The big ones are probed at random, one cache line per cell:
// large pages spare most of the address-translation misses.
template <typename T>
std::unique_ptr<T[]> emptySlots(std::size_t count) {
    std::unique_ptr<T[]> slots(new T[count]);
    adviseLargePages(slots.get(), count * sizeof(T));
    std::fill_n(slots.get(), count, T{});
    return slots;
}

// Moves an open-addressing table to one twice its size; a slot's home is the top bits of its hash.
template <typename T, typename IsEmpty, typename Hash>
void doubleTable(std::unique_ptr<T[]>& slots, std::size_t& capacity, int& shift, IsEmpty isEmpty, Hash hash) {
    std::unique_ptr<T[]> old = emptySlots<T>(capacity * 2);
    old.swap(slots);
    const std::size_t oldCapacity = capacity;
    capacity *= 2;
    --shift;
    const std::size_t mask = capacity - 1;
    for (std::size_t k = 0; k < oldCapacity; ++k) {
        if (isEmpty(old[k])) continue;
        std::size_t i = hash(old[k]) >> shift;
        while (!isEmpty(slots[i])) i = (i + 1) & mask;
        slots[i] = old[k];
    }
}

std::uint32_t hashTag(std::string_view normal) {
    const std::size_t hash = std::hash<std::string_view>{}(normal);
    const auto tag = static_cast<std::uint32_t>(hash ^ (hash >> 32));
    return tag == 0 ? 1 : tag;
}

// A text of one to sixteen bytes without a zero byte is its bytes, zero-padded: the key of no
// other such text, and never the zero key.
bool isShortKey(std::string_view normal) {
    return !normal.empty() && normal.size() <= 16 && std::memchr(normal.data(), 0, normal.size()) == nullptr;
}

}  // namespace

void ColumnProfile::DistinctPositions::prefetch(std::string_view normal) const {
    // Short texts go to lists, which need no early start.
    if (!isShortKey(normal) && slotCount_ != 0) {
        __builtin_prefetch(&slots_[(hashTag(normal) * 0x9E3779B97F4A7C15ULL) >> shift_]);
    }
}

void ColumnProfile::DistinctPositions::insert(std::string_view normal, std::uint32_t position, bool lowered,
                                              const CellSource& source) {
    if (isShortKey(normal)) {
        Wide key{0, 0};
        std::memcpy(&key, normal.data(), normal.size());
        if (normal.size() <= 8) {
            narrow_.insert(key.low);
        } else {
            wide_.insert(key);
        }
        return;
    }
    if (slotCount_ == 0) {
        slots_ = emptySlots<Slot>(16);
        slotCount_ = 16;
    }
    if ((count_ + 1) * 4 > static_cast<std::int64_t>(slotCount_) * 3) grow();
    const std::uint32_t tag = hashTag(normal);
    const std::size_t mask = slotCount_ - 1;
    for (std::size_t i = (tag * 0x9E3779B97F4A7C15ULL) >> shift_;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.tag == 0) {
            slot = Slot{tag, position | (lowered ? kLoweredFlag : 0)};
            ++count_;
            return;
        }
        if (slot.tag != tag) continue;
        const std::string_view stored = Text::trimmedView(source.at(slot.position & ~kLoweredFlag));
        if ((slot.position & kLoweredFlag ? scratch_(stored) : stored) == normal) return;
    }
}

void ColumnProfile::DistinctPositions::grow() {
    doubleTable(slots_, slotCount_, shift_, [](const Slot& slot) { return slot.tag == 0; },
                [](const Slot& slot) -> std::uint64_t { return slot.tag * 0x9E3779B97F4A7C15ULL; });
}

bool ColumnProfile::DistinctPositions::before(std::uint64_t a, std::uint64_t b) {
    // Texts without zero bytes, zero-padded: the longer one has more non-zero high bytes, and
    // of two as long, the byte-reversed words compare as the texts do.
    const int lengthA = 64 - std::countl_zero(a);
    const int lengthB = 64 - std::countl_zero(b);
    if ((lengthA + 7) / 8 != (lengthB + 7) / 8) return lengthA < lengthB;
    return __builtin_bswap64(a) < __builtin_bswap64(b);
}

bool ColumnProfile::DistinctPositions::before(const Wide& a, const Wide& b) {
    if (a.high != b.high) {
        const int lengthA = 64 - std::countl_zero(a.high);
        const int lengthB = 64 - std::countl_zero(b.high);
        if ((lengthA + 7) / 8 != (lengthB + 7) / 8) return lengthA < lengthB;
    }
    if (a.low != b.low) return __builtin_bswap64(a.low) < __builtin_bswap64(b.low);
    return __builtin_bswap64(a.high) < __builtin_bswap64(b.high);
}

namespace {

// Sorts keys[from, end) by their bytes, least significant first (byteAt(key, 0) is the least),
// one counting pass per byte that differs between keys: linear in the keys, where a comparison
// sort of a million different numbers spends most of its time.
template <typename Key, typename ByteAt, typename Less>
void radixSort(std::vector<Key>& keys, std::size_t from, int byteCount, ByteAt byteAt, Less less) {
    const std::size_t n = keys.size() - from;
    if (n < 256) {
        std::sort(keys.begin() + static_cast<std::ptrdiff_t>(from), keys.end(), less);
        return;
    }
    std::vector<std::array<std::size_t, 256>> counts(static_cast<std::size_t>(byteCount));
    Key* source = keys.data() + from;
    for (std::size_t i = 0; i < n; ++i) {
        for (int b = 0; b < byteCount; ++b) ++counts[static_cast<std::size_t>(b)][byteAt(source[i], b)];
    }
    std::vector<Key> buffer(n);
    Key* target = buffer.data();
    for (int b = 0; b < byteCount; ++b) {
        auto& count = counts[static_cast<std::size_t>(b)];
        if (count[byteAt(source[0], b)] == n) continue;  // every key has this byte
        std::size_t sum = 0;
        for (std::size_t& c : count) {
            const std::size_t here = c;
            c = sum;
            sum += here;
        }
        for (std::size_t i = 0; i < n; ++i) target[count[byteAt(source[i], b)]++] = source[i];
        std::swap(source, target);
    }
    if (source != keys.data() + from) std::copy(source, source + n, keys.data() + from);
}

}  // namespace

void ColumnProfile::DistinctPositions::sortKeys(std::vector<std::uint64_t>& keys, std::size_t from) {
    radixSort(
        keys, from, 8, [](std::uint64_t key, int b) { return static_cast<std::size_t>((key >> (8 * b)) & 0xFF); },
        [](std::uint64_t a, std::uint64_t b) { return sortsBefore(a, b); });
}

void ColumnProfile::DistinctPositions::sortKeys(std::vector<Wide>& keys, std::size_t from) {
    // The low word is the major one, as in sortsBefore.
    radixSort(
        keys, from, 16,
        [](const Wide& key, int b) {
            const std::uint64_t word = b < 8 ? key.high : key.low;
            return static_cast<std::size_t>((word >> (8 * (b & 7))) & 0xFF);
        },
        [](const Wide& a, const Wide& b) { return sortsBefore(a, b); });
}

template <typename Key>
void ColumnProfile::DistinctPositions::KeySet<Key>::insert(const Key& key) {
    if (inOrder_) {
        if (keys_.empty() || before(keys_.back(), key)) {
            if (keys_.size() == keys_.capacity()) {
                // Grown by hand, so that a long list is asked for large pages before it is filled.
                std::vector<Key> longer;
                longer.reserve(std::max<std::size_t>(16, keys_.size() * 2));
                adviseLargePages(longer.data(), longer.capacity() * sizeof(Key));
                longer.assign(keys_.begin(), keys_.end());
                keys_.swap(longer);
            }
            keys_.push_back(key);
            return;
        }
        // Every key so far is different; they are sorted from here on.
        inOrder_ = false;
        sortKeys(keys_, 0);
        compacted_ = keys_.size();
    }
    keys_.push_back(key);
    if (keys_.size() >= std::max<std::size_t>(2 * compacted_, std::size_t{1} << 20)) compact();
}

template <typename Key>
void ColumnProfile::DistinctPositions::KeySet<Key>::compact() const {
    if (inOrder_ || compacted_ == keys_.size()) return;
    const auto less = [](const Key& a, const Key& b) { return sortsBefore(a, b); };
    const auto middle = keys_.begin() + static_cast<std::ptrdiff_t>(compacted_);
    sortKeys(keys_, compacted_);
    keys_.erase(std::unique(middle, keys_.end()), keys_.end());
    std::inplace_merge(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(compacted_), keys_.end(), less);
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    compacted_ = keys_.size();
}

template <typename Key>
std::int64_t ColumnProfile::DistinctPositions::KeySet<Key>::size() const {
    compact();
    return static_cast<std::int64_t>(keys_.size());
}

template class ColumnProfile::DistinctPositions::KeySet<std::uint64_t>;
template class ColumnProfile::DistinctPositions::KeySet<ColumnProfile::DistinctPositions::Wide>;

}  // namespace zentra
