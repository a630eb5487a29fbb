#include "core/model/missing_value.h"

#include "core/model/text.h"

#include <algorithm>
#include <array>

namespace zentra::MissingValue {

const std::unordered_set<std::string>& knownMarkers() {
    // Function-local statics are initialised once, safely, even when threads race to first use.
    static const std::unordered_set<std::string> markers{
        "",      "#n/a",        ".",            "-",              "--",
        "blank",   "missing",     "n.a.",         "na",           "nan",         "n/a",
        "nil",     "no response", "not answered", "not applicable", "not available", "null",
    };
    return markers;
}

std::string normalized(std::string_view text) { return Text::trimmedLowercased(text); }

std::optional<double> numberIn(std::string_view cell) {
    const std::string_view trimmed = Text::trimmedView(cell);
    if (isMissing(trimmed)) return std::nullopt;
    return Text::parseFiniteNumber(trimmed);
}

bool isMarker(std::string_view normalizedText) {
    static const std::unordered_set<std::string_view> views(knownMarkers().begin(), knownMarkers().end());
    // Most texts are ruled out by their first byte, without hashing them.
    static const std::array<bool, 256> firstBytes = [] {
        std::array<bool, 256> bytes{};
        for (const auto& marker : knownMarkers()) {
            if (!marker.empty()) bytes[static_cast<unsigned char>(marker.front())] = true;
        }
        return bytes;
    }();
    if (!normalizedText.empty() && !firstBytes[static_cast<unsigned char>(normalizedText.front())]) return false;
    return normalizedText.size() <= 14 && views.contains(normalizedText);
}

bool isMissing(std::string_view text) {
    const std::string_view trimmed = Text::trimmedView(text);
    // Plain ASCII keeps its length when lower-cased: longer than the longest marker (14) it is
    // none, shorter it is lower-cased on the stack.
    char lowered[14];
    bool ascii = true;
    for (std::size_t i = 0; ascii && i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        ascii = static_cast<unsigned char>(c) < 0x80;
        if (i < sizeof lowered) lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (ascii) return trimmed.size() <= sizeof lowered && isMarker(std::string_view(lowered, trimmed.size()));
    // No character lower-cases to fewer than a third of its bytes, so longer texts need no
    // lower-casing at all.
    if (trimmed.size() > 48) return false;
    return isMarker(Text::lowercased(trimmed));
}

std::optional<std::string> normalizedMarker(std::string_view text) {
    std::string form = normalized(text);
    if (!knownMarkers().contains(form)) return std::nullopt;
    return form;
}

std::optional<std::string> displayMarker(std::string_view text) {
    auto marker = normalizedMarker(text);
    if (!marker) return std::nullopt;
    if (marker->empty()) return std::string(blankDisplayMarker);
    return marker;
}

const std::vector<std::string>& displayMarkers() {
    static const std::vector<std::string> markers = [] {
        std::vector<std::string> list;
        for (const auto& marker : knownMarkers()) {
            list.push_back(marker.empty() ? std::string(blankDisplayMarker) : marker);
        }
        std::sort(list.begin(), list.end());
        return list;
    }();
    return markers;
}

}  // namespace zentra::MissingValue
