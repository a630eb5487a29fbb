#pragma once

// Number texts of the family analysis screens (correlation, regression, the comparison and
// count families). They drop the leading zero of a p value, unlike the workspace formatters.

#include <QString>

namespace zentra {

// The text after the letter p: "--" when not finite, "< .001" below .001 (negative values too),
// else "= " and three decimals, one leading 0 removed (0.042 → "= .042", 0.9996 → "= 1.000").
QString famP(double p);

// "--" when not finite, else exactly `decimals` decimals with the leading zero kept (0.452).
QString famN(double value, int decimals);

// A quantity bounded by 1 (r, R², α, ω, fit indices, a proportion of variance, ΔCFI): famN
// without the zero before the point (0.452 → ".452", -0.05 → "-.05"); 1.000 keeps its digit.
QString famBounded(double value, int decimals);

// A number text of any formatter with the zero before the point dropped ("0.45" → ".45",
// "-0.05" → "-.05"); other texts ("1.000", "--", "—") unchanged.
QString noLeadingZero(QString text);

}  // namespace zentra
