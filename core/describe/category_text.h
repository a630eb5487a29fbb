#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentra::CategoryText {

// The form under which two category labels are compared: canonical composition (NFC), so that
// canonically equivalent spellings (a precomposed letter and the same letter with a combining
// mark) are one category. Comparing the results bytewise orders them by Unicode code point.
// Text that is not valid UTF-8 is returned unchanged, so distinct malformed labels never merge.
std::string canonicalKey(std::string_view text);

// True when two labels are the same category.
bool sameCategory(std::string_view a, std::string_view b);

// Strict order of categories: code-point order of their canonical forms.
bool categoryLess(std::string_view a, std::string_view b);

// A column of labels as category codes: `codes[i]` is the index of row i's category in `labels`
// (distinct categories in order of first appearance, each spelled as first met), or -1 when the
// row's label is a missing-value marker. Labels are otherwise used as given: not trimmed, case
// kept, only canonically equivalent spellings merge.
struct CategoryCodes {
    std::vector<std::int32_t> codes;
    std::vector<std::string> labels;
};

CategoryCodes categoryCodes(std::span<const std::string_view> labels);

// Views of the texts, for the analyses that read label columns as views.
std::vector<std::string_view> views(std::span<const std::string> texts);

}  // namespace zentra::CategoryText
