#pragma once

// Number texts of the mediation, moderation and survival pages. Estimates keep their leading
// zero and print an em dash when not finite; p values drop it. The on-screen and report forms
// of a p value differ on purpose ("p = .034" on screen, "p .034" in a report row).

#include <QString>

#include <optional>

namespace zentra {

// Fixed decimals ("%.Nf" rounding), "—" for a missing or non-finite value.
QString fitFmt(std::optional<double> value, int decimals);

// Quantities bounded by one: fixed decimals without the zero before the point (".46",
// "-.25"), "--" for a missing or non-finite value; a value that rounds to zero loses its sign.
QString fitBounded(std::optional<double> value, int decimals);

// "—", "p < .001" below .001, else "p = " and three decimals without the leading zero.
QString medPText(double p);
// medPText without "= ": the p cell of a mediation or moderation report row.
QString medReportP(double p);

// The Cox table's p cell: "—", "< .001", else "= " and three decimals without the leading zero.
QString survP(double p);
// survP without "= ": the p cell of the Cox report table.
QString survReportP(double p);

// A whole number in plain decimal, without grouping.
QString fitCount(long long value);

}  // namespace zentra
