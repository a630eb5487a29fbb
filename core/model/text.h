#pragma once

// The one text layer of the engine. Every rule that trims, lower-cases, counts characters,
// reads a number from text or writes a number as text goes through here, so that the whole
// system agrees on what a cell holds and no text ever depends on the process locale.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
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

// Lower-cases many texts one after another without allocating for each: the returned view is
// the input itself when lower-casing changes nothing (plain lower-case ASCII), otherwise it
// points into the lowercaser's buffer and stays valid until the next call.
class Lowercaser {
public:
    std::string_view operator()(std::string_view text);

private:
    std::string buffer_;
};

// A set of distinct texts that stores a copy only of texts that do not outlive it.
class DistinctTexts {
public:
    explicit DistinctTexts(size_t expectedCount = 0) { set_.reserve(expectedCount); }
    DistinctTexts(const DistinctTexts&) = delete;
    DistinctTexts& operator=(const DistinctTexts&) = delete;

    // `stable` says the text's characters outlive the set (e.g. a view into a cell); otherwise
    // the set copies the text when it is new. Returns true when it was new.
    bool insert(std::string_view text, bool stable);
    std::int64_t size() const { return static_cast<std::int64_t>(set_.size()); }
    // The distinct texts in order of first insertion.
    const std::vector<std::string_view>& inOrder() const { return order_; }

private:
    std::unordered_set<std::string_view> set_;
    std::deque<std::string> owned_;
    std::vector<std::string_view> order_;
};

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
// ("3.14", "nan", "inf"), except that a value rounding to zero never keeps its minus sign
// ("0.00" for -0.001 and for -0.0).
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
