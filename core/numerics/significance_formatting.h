#pragma once

// The short p-value text that result tiles and tables show, with optional significance stars.

#include <string>
#include <string_view>

namespace zentra::SignificanceFormatting {

// "< .001" below .001, otherwise three decimals with the leading zero ("0.042"); "--" for a
// NaN or infinite p. With includeStars, stars(p) follows directly.
std::string pValueText(double p, bool includeStars = false);

// "p" joined to a p text: "p < .001" and "p = .042" from texts that carry their relation
// ("< .001", "= .042"), "p = .042" and "p = --" from bare ones (".042", "--"). Every sentence
// that names a p value goes through this, so none reads "p = < .001".
std::string pClause(std::string_view pText);

// "***" at p <= .001, "**" at p <= .01, "*" at p <= .05, otherwise (and for NaN/infinity) "".
std::string stars(double p);

}  // namespace zentra::SignificanceFormatting
