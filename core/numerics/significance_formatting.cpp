#include "core/numerics/significance_formatting.h"

#include <charconv>
#include <cmath>

namespace zentra::SignificanceFormatting {

std::string pValueText(double p, bool includeStars) {
    // Missing values read "--" everywhere else in the application; "nan" would leak otherwise.
    if (!std::isfinite(p)) return "--";
    std::string text;
    if (p < 0.001) {
        text = "< .001";
    } else {
        // to_chars rounds like "%.3f" but never follows the process locale.
        char buffer[64];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, p, std::chars_format::fixed, 3);
        text.assign(buffer, result.ptr);
    }
    if (includeStars) text += stars(p);
    return text;
}

std::string stars(double p) {
    if (!std::isfinite(p)) return "";
    if (p <= 0.001) return "***";
    if (p <= 0.01) return "**";
    if (p <= 0.05) return "*";
    return "";
}

}  // namespace zentra::SignificanceFormatting
