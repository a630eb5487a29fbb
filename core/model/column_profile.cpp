#include "core/model/column_profile.h"

#include "core/model/missing_value.h"
#include "core/model/text.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace zentra {

namespace {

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

bool ColumnProfile::add(std::string_view cell, std::uint32_t position) {
    ++cellCount_;
    if (cell.size() > 16) return addFresh(cell, position, nullptr);
    std::uint64_t words[2] = {0, 0};
    std::memcpy(words, cell.data(), cell.size());
    const std::uint64_t mixed = (words[0] ^ (words[1] * 0x9E3779B97F4A7C15ULL) ^ cell.size()) * 0xBF58476D1CE4E5B9ULL;
    Recent& recent = recent_[mixed >> (64 - kRecentBits)];
    if (recent.length != cell.size() || recent.low != words[0] || recent.high != words[1]) {
        const bool missing = addFresh(cell, position, &recent);
        recent.low = words[0];
        recent.high = words[1];
        recent.length = static_cast<std::uint8_t>(cell.size());
        return missing;
    }
    // The same bytes as a cell already taken: the same marker, number and length, and nothing new.
    if (recent.marker >= 0) {
        ++markerCounts_[static_cast<std::size_t>(recent.marker)];
        return true;
    }
    ++nonMissingCount_;
    if (samples_.size() < 4) samples_.emplace_back(cell);
    if (recent.hasNumber) countNumber(recent.number);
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
        return true;
    }
    ++nonMissingCount_;
    if (samples_.size() < 4) samples_.emplace_back(cell);
    // Only finite numbers count: one "Inf" cell would make the range and summary meaningless.
    const auto number = Text::parseFiniteNumber(trimmed);
    if (number) countNumber(*number);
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

// Mixes all 64 bits of a key into the high ones (the finaliser of MurmurHash3).
std::uint64_t mixedKey(std::uint64_t key) {
    key ^= key >> 33;
    key *= 0xFF51AFD7ED558CCDULL;
    key ^= key >> 33;
    key *= 0xC4CEB9FE1A85EC53ULL;
    return key ^ (key >> 33);
}

}  // namespace

bool ColumnProfile::DistinctPositions::insert(std::string_view normal, std::uint32_t position, bool lowered,
                                              const CellSource& source) {
    // A text of one to eight bytes without a zero byte is its bytes, zero-padded; the key of no
    // other such text.
    if (!normal.empty() && normal.size() <= 8 && std::memchr(normal.data(), 0, normal.size()) == nullptr) {
        std::uint64_t key = 0;
        std::memcpy(&key, normal.data(), normal.size());
        return insertShort(key);
    }
    if (slots_.empty()) slots_.resize(16);
    if ((count_ + 1) * 4 > static_cast<std::int64_t>(slots_.size()) * 3) grow();
    const std::size_t hash = std::hash<std::string_view>{}(normal);
    std::uint32_t tag = static_cast<std::uint32_t>(hash ^ (hash >> 32));
    if (tag == 0) tag = 1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = (tag * 0x9E3779B97F4A7C15ULL) >> shift_;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.tag == 0) {
            slot = Slot{tag, position | (lowered ? kLoweredFlag : 0)};
            ++count_;
            return true;
        }
        if (slot.tag != tag) continue;
        const std::string_view stored = Text::trimmedView(source.at(slot.position & ~kLoweredFlag));
        if ((slot.position & kLoweredFlag ? scratch_(stored) : stored) == normal) return false;
    }
}

void ColumnProfile::DistinctPositions::grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    --shift_;
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.tag == 0) continue;
        std::size_t i = (slot.tag * 0x9E3779B97F4A7C15ULL) >> shift_;
        while (slots_[i].tag != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

bool ColumnProfile::DistinctPositions::insertShort(std::uint64_t key) {
    if (shortKeys_.empty()) shortKeys_.resize(16);
    if ((shortCount_ + 1) * 4 > static_cast<std::int64_t>(shortKeys_.size()) * 3) growShort();
    const std::size_t mask = shortKeys_.size() - 1;
    for (std::size_t i = mixedKey(key) >> shortShift_;; i = (i + 1) & mask) {
        std::uint64_t& slot = shortKeys_[i];
        if (slot == key) return false;
        if (slot == 0) {
            slot = key;
            ++shortCount_;
            return true;
        }
    }
}

void ColumnProfile::DistinctPositions::growShort() {
    std::vector<std::uint64_t> old(shortKeys_.size() * 2);
    old.swap(shortKeys_);
    --shortShift_;
    const std::size_t mask = shortKeys_.size() - 1;
    for (const std::uint64_t key : old) {
        if (key == 0) continue;
        std::size_t i = mixedKey(key) >> shortShift_;
        while (shortKeys_[i] != 0) i = (i + 1) & mask;
        shortKeys_[i] = key;
    }
}

}  // namespace zentra
