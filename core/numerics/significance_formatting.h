#pragma once

// The short p-value text that result tiles and tables show, with optional significance stars.

#include <string>

namespace zentra::SignificanceFormatting {

// "< .001" below .001, otherwise three decimals with the leading zero ("0.042"); "--" for a
// NaN or infinite p. With includeStars, stars(p) follows directly.
std::string pValueText(double p, bool includeStars = false);

// "***" at p <= .001, "**" at p <= .01, "*" at p <= .05, otherwise (and for NaN/infinity) "".
std::string stars(double p);

}  // namespace zentra::SignificanceFormatting
