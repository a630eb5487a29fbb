#pragma once

// The one rule for deciding that a text cell holds no value: trimmed and lower-cased, the cell
// is one of seventeen fixed markers. No number is a marker: codes such as -99 are values.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zentra::MissingValue {

// The seventeen markers, all lower case, the empty text among them.
const std::unordered_set<std::string>& knownMarkers();

// The normal form cells are tested in: trimmed of white space and line breaks, then fully
// lower-cased. Callers that test many cells normalise once and look the result up themselves.
std::string normalized(std::string_view text);

bool isMissing(std::string_view text);

// Membership of an already normalised text in knownMarkers, without allocating.
bool isMarker(std::string_view normalizedText);

// The normalised text when it is a marker (the empty text for a blank cell).
std::optional<std::string> normalizedMarker(std::string_view text);

// The number a cell holds, by the one rule every analysis reads cells with: trimmed, a marker
// holds no number, nor does a text that is no number (POSIX strtod syntax) or one that reads as
// infinite or not-a-number.
std::optional<double> numberIn(std::string_view cell);

// "(blank)" for the empty marker, the normalised marker otherwise; absent for a value.
std::optional<std::string> displayMarker(std::string_view text);

// Every marker in display form, sorted by character code.
const std::vector<std::string>& displayMarkers();

// The display form of the empty marker.
inline constexpr std::string_view blankDisplayMarker = "(blank)";

}  // namespace zentra::MissingValue
