/*
 * Turns p values into the text, stars and sentence fragments shown to readers, missing values
 * included.
 */
#include "core/numerics/significance_formatting.h"

#include <cmath>

#include "core/model/text.h"

namespace zentra::SignificanceFormatting {

std::string pValueText(double p, bool includeStars) {
    // Missing values read "--" everywhere else in the application; "nan" would leak otherwise.
    if (!std::isfinite(p)) return "--";
    std::string text;
    if (p < 0.001) {
        text = "< .001";
    } else {
        text = Text::formatFixed(p, 3);
    }
    // The stars judge the unrounded p: 0.0504 reads "0.050" yet gets no star.
    if (includeStars) text += stars(p);
    return text;
}

std::string pClause(std::string_view pText) {
    const bool hasRelation = pText.starts_with('<') || pText.starts_with('>') || pText.starts_with('=') ||
                             pText.starts_with("\u2264") || pText.starts_with("\u2265");
    return (hasRelation ? std::string("p ") : std::string("p = ")) + std::string(pText);
}

std::string stars(double p) {
    if (!std::isfinite(p)) return "";
    // Tested from the strictest limit down, since p = 0.001 would also satisfy the two later
    // tests.
    if (p <= 0.001) return "***";
    if (p <= 0.01) return "**";
    if (p <= 0.05) return "*";
    return "";
}

}  // namespace zentra::SignificanceFormatting
