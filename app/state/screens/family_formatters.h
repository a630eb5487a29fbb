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

}  // namespace zentra
