#pragma once
// Reading the JSON inside survey and field-study packages. Their content comes from other
// programs and from whoever handed the file on, so it is treated as untrusted: the text's size,
// nesting and number of values are checked before the parser builds anything, and the tables
// laid out from it are bounded before their cells are allocated.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zentra::PackageJson {

struct Limits {
    std::size_t maxBytes = std::size_t{256} << 20;  // the JSON text
    int maxDepth = 64;                               // nested lists and objects
    std::size_t maxValues = 10'000'000;              // values of any kind in the text
    std::size_t maxRows = 1'000'000;                 // cases
    std::size_t maxColumns = 10'000;                 // variables
    std::size_t maxCells = 10'000'000;               // rows times the widest row or header list
};

// A list of the document whose elements become the cases of the data set, named by the keys
// that lead to it from the top-level object; "*" stands for any element of a list on the way.
// With `listsOnly` only elements that are lists count (the others are not rows and are left out).
struct RowList {
    std::vector<std::string_view> keys;
    bool listsOnly = false;
};

// The parsed document; nothing when the text breaks a limit or is not JSON. `tooLarge`, when
// given, is set when the text is refused for its size: more bytes or values than the limits
// allow, or more than maxRows elements in one of the `rowLists` (nesting too deep is damage, not
// size). Both are found in one pass over the text that stops where a limit is passed, before
// the parser builds anything.
std::optional<nlohmann::json> parse(std::span<const std::uint8_t> bytes, const Limits& limits,
                                    bool* tooLarge = nullptr, std::span<const RowList> rowLists = {});

// The cell text of one JSON value: a text unchanged, true/false as 1/0, a whole number below
// 1e15 in size without a decimal point, another number as its shortest text, null as the
// empty text, a list or object as its compact JSON.
std::string cellText(const nlohmann::json& value);

// The value's text when it is a text, else nothing.
const std::string* textOf(const nlohmann::json& object, std::string_view key);
// The value under the key when the object has it, else nothing.
const nlohmann::json* member(const nlohmann::json& object, std::string_view key);

// Case-insensitive containment of a word (full Unicode lower-case mapping of both texts).
bool containsIgnoringCase(std::string_view text, std::string_view word);

// True when a table of rows by width stays inside the limits.
bool tableFits(std::size_t rows, std::size_t width, const Limits& limits);

}  // namespace zentra::PackageJson
