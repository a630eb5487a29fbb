#include "core/describe/group_label_order.h"

#include "core/model/text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>

namespace zentra::GroupLabelOrder {

namespace {

// Walks a label one code point at a time; bytes that are not UTF-8 read as U+FFFD.
class LabelCursor {
public:
    explicit LabelCursor(std::string_view text)
        : bytes_(reinterpret_cast<const std::uint8_t*>(text.data())), length_(static_cast<std::int32_t>(text.size())) {}

    bool atEnd() const { return position_ >= length_; }
    bool atDigit() const { return !atEnd() && bytes_[position_] >= '0' && bytes_[position_] <= '9'; }
    UChar32 take() {
        UChar32 c = 0;
        U8_NEXT_OR_FFFD(bytes_, position_, length_, c);
        return c;
    }
    // The run of digits 0-9 from here, without its leading zeros (a lone "0" stays).
    std::string_view takeDigitRun() {
        std::int32_t start = position_;
        while (atDigit()) ++position_;
        while (position_ - start > 1 && bytes_[start] == '0') ++start;
        return {reinterpret_cast<const char*>(bytes_ + start), static_cast<std::size_t>(position_ - start)};
    }

private:
    const std::uint8_t* bytes_;
    std::int32_t length_;
    std::int32_t position_ = 0;
};

// Only the ASCII digits form runs: every other character is compared by code point, and since
// no other character falls between '0' and '9', a run compares with a letter as its first digit
// would, which keeps the order transitive.
bool textLabelLess(std::string_view a, std::string_view b) {
    LabelCursor x(a);
    LabelCursor y(b);
    while (!x.atEnd() && !y.atEnd()) {
        if (x.atDigit() && y.atDigit()) {
            const std::string_view runA = x.takeDigitRun();
            const std::string_view runB = y.takeDigitRun();
            if (runA.size() != runB.size()) return runA.size() < runB.size();
            if (const int order = runA.compare(runB); order != 0) return order < 0;
            continue;
        }
        const UChar32 foldedA = u_foldCase(x.take(), U_FOLD_CASE_DEFAULT);
        const UChar32 foldedB = u_foldCase(y.take(), U_FOLD_CASE_DEFAULT);
        if (foldedA != foldedB) return foldedA < foldedB;
    }
    return x.atEnd() && !y.atEnd();
}

// The order of two labels whose number readings are known.
bool labelLess(std::string_view a, const std::optional<double>& numberA, std::string_view b,
               const std::optional<double>& numberB) {
    if (numberA && numberB) return *numberA < *numberB;
    if (numberA || numberB) return numberA.has_value();
    return textLabelLess(a, b);
}

}  // namespace

bool less(std::string_view a, std::string_view b) {
    return labelLess(a, Text::parseFiniteNumber(a), b, Text::parseFiniteNumber(b));
}

std::vector<std::size_t> order(std::span<const std::string_view> labels) {
    std::vector<std::optional<double>> numbers;
    numbers.reserve(labels.size());
    for (const std::string_view label : labels) numbers.push_back(Text::parseFiniteNumber(label));
    std::vector<std::size_t> positions(labels.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        return labelLess(labels[a], numbers[a], labels[b], numbers[b]);
    });
    return positions;
}

std::vector<std::size_t> order(std::span<const std::string> labels) {
    const std::vector<std::string_view> views(labels.begin(), labels.end());
    return order(views);
}

}  // namespace zentra::GroupLabelOrder
