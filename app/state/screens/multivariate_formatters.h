#pragma once

// Number texts of the multivariate tests screen (MANOVA, discriminant analysis, canonical
// correlation). They print "--" for a value that is not finite, keep the fixed-point text of
// "%.Nf" (a tiny negative value stays "-0.000"), and drop a leading zero by looking at the
// printed text, so 1.000 and 1.500 keep theirs. Not to be merged with the look-alike
// formatters of other screens: their dashes, stars and sign rules differ.

#include <QString>

namespace zentra::MultivariateFormat {

// Fixed-point with `decimals` decimals, leading zero kept; "--" when not finite.
QString fmt(double value, int decimals);
// fmt without the zero before the point: "0.412" gives ".412", "-0.05" gives "-.05".
QString fmtBounded(double value, int decimals);
// p in a sentence or tile: "--", "p < .001", else "p = " and three decimals without the "0".
QString pTxt(double p);
// p in a table cell: "--", "< .001*", else three decimals without the "0", and "*" below .05.
QString pCell(double p);
// A percentage of a fraction with one decimal (0.8734 gives "87.3%"); "--" when not finite.
QString percent(double fraction);

}  // namespace zentra::MultivariateFormat
