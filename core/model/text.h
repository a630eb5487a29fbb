#pragma once

// The one text layer of the engine. Every rule that trims, lower-cases, counts characters,
// reads a number from text or writes a number as text goes through here, so that the whole
// system agrees on what a cell holds and no text ever depends on the process locale.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra::Text {

// True for a code point of the Unicode white-space class, which holds the line and paragraph
// separators and the other newline characters too (tab, LF, CR, U+0085, NBSP, U+2028, ...).
bool isWhiteSpaceOrNewline(char32_t codePoint);

// Removes white space and line breaks at both ends. The view form points into the input.
std::string_view trimmedView(std::string_view text);
std::string trimmed(std::string_view text);

// Full Unicode lower-case mapping in the root locale (so "İ" becomes "i̇", "ẞ" becomes "ß").
std::string lowercased(std::string_view text);

// trimmed, then lowercased: the normal form cells are compared in.
std::string trimmedLowercased(std::string_view text);

// Number of user-perceived characters (extended grapheme clusters).
std::int64_t graphemeCount(std::string_view text);

// Counts grapheme clusters of many texts with one break iterator; use it in loops over cells.
class GraphemeCounter {
public:
    GraphemeCounter();
    ~GraphemeCounter();
    GraphemeCounter(const GraphemeCounter&) = delete;
    GraphemeCounter& operator=(const GraphemeCounter&) = delete;

    std::int64_t count(std::string_view text);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Reads the whole text as a double the way strtod reads it in the POSIX locale: optional sign,
// digits with "." as the decimal point, optional exponent, hexadecimal forms, inf, infinity and
// nan in any letter case. Leading white space is not skipped (callers trim first), and any
// character left over makes the text no number. Out-of-range magnitudes give ±inf or a
// (sub)normal as strtod returns them.
std::optional<double> parseNumber(std::string_view text);

// parseNumber restricted to finite results: the rule for every cell that feeds a column's
// numeric summary or scale range, where one "Inf" cell would make the figures useless.
std::optional<double> parseFiniteNumber(std::string_view text);

// Shortest text that reads back as the same double ("0.1", "1e+300", "-0", "inf", "nan").
std::string formatNumber(double value);

// The value with a fixed number of decimals, as printf's "%.Nf" writes it in the C locale
// ("3.14", "-0.00", "nan", "inf").
std::string formatFixed(double value, int decimals);

// A 64-bit integer in decimal.
std::string formatInteger(std::int64_t value);

// True when rounding to the nearest whole number (halves away from zero) leaves the value
// unchanged. False for NaN; true for the infinities.
bool isWhole(double value);

// The word tokens of a column header: a space is put between a lower-case ASCII letter or digit
// and an upper-case ASCII letter that follows it (itemScore -> item Score), the result is
// lower-cased and split at every character that is not a letter, mark or number. Distinct
// pieces, in order of first appearance; digits stay attached (Q1 -> q1).
std::vector<std::string> headerTokens(std::string_view header);

}  // namespace zentra::Text
