#pragma once

// The number texts of the view kit. Each formatter is written exactly as the views that use it
// need it; two that look alike are kept apart on purpose. Every one is locale-independent:
// the decimal separator is always ".", whatever locale the application adopted.

#include <QString>

#include <optional>

namespace zentra {

// Fixed-point text with `decimals` decimals (printf "%.Nf" rounding, but a value that rounds to
// zero never keeps a minus sign: "0.000", not "-0.000"),
// "--" for a missing or non-finite value.
QString vtFmt(std::optional<double> value, int decimals);

// vtFmt without the zero before the point, for quantities bounded by 1 (.500, -.250);
// "--", 1.000 and any value with a non-zero integer part keep their form.
QString vtFmtBounded(std::optional<double> value, int decimals);

// The compact text of a Bayes factor: "BF10 = 10^8.7" beyond six orders of magnitude, else
// BF10 with 0, 2 or 4 decimals by size. A factor that is not a number reads "not available".
QString bayesFactorText(double bf10, double logBF10);

// The evidence phrase for a Bayes factor: strength word, " evidence for " and the favoured
// hypothesis; "no evidence either way" below strength 1, "not available" for a NaN factor.
QString bayesEvidencePhrase(double bf10, const QString& alternative, const QString& null);

// "label = 1.234, p = .045" / "p < .001" / no p part when the p value is absent.
QString assumptionStatisticText(const QString& label, double statistic, std::optional<double> pValue);

}  // namespace zentra
