#pragma once

#include <string>
#include <string_view>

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

}  // namespace zentra::CategoryText
