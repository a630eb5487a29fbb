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

ColumnProfile::ColumnProfile(CellSource source) : source_(source), markerCounts_(markerTable().markers.size(), 0) {}

bool ColumnProfile::add(std::string_view cell, std::uint32_t position) {
    ++cellCount_;
    const ByteClasses classes = byteClasses(cell);
    const std::string_view trimmed = Text::trimmedView(cell);
    const std::string_view normal = classes.nonAscii || classes.upper ? lowercase_(trimmed) : trimmed;
    if (const auto marker = markerTable().find(normal)) {
        ++markerCounts_[*marker];
        return true;
    }
    ++nonMissingCount_;
    if (samples_.size() < 4) samples_.emplace_back(cell);
    // Only finite numbers count: one "Inf" cell would make the range and summary meaningless.
    if (const auto number = Text::parseFiniteNumber(trimmed)) {
        const double value = *number;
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
    distinct_.insert(normal, position, normal.data() != trimmed.data(), source_);
    if (!hasVeryLongCell_) {
        std::int64_t characters = static_cast<std::int64_t>(cell.size());
        if (classes.nonAscii || classes.carriageReturn) {
            if (!graphemes_) graphemes_ = std::make_unique<Text::GraphemeCounter>();
            characters = graphemes_->count(cell);
        }
        hasVeryLongCell_ = characters > 89;
        characterTotal_ += characters;
    }
    return false;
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

bool ColumnProfile::DistinctPositions::insert(std::string_view normal, std::uint32_t position, bool lowered,
                                              const CellSource& source) {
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

}  // namespace zentra
