#pragma once

// Number texts of the workspace analysis screens. Each differs on purpose from the family
// screens' and the kit's formatters (leading zero kept here, dropped there); keep them apart.

#include <QString>

#include <optional>
#include <span>

namespace zentra {

// "--" for no value or a non-finite one, else fixed decimals with the leading zero and sign kept.
QString statText(std::optional<double> value, int decimals);

// "p = --" when not finite, "p < .001" below .001, else "p = " and three decimals without the
// leading zero (0.9996 gives "p = 1.000").
QString pStr(double p);

// "p" joined to a p text of any of the formatters: "p < .001" and "p = .042" from texts that
// carry their relation, "p = .042" and "p = --" from bare ones (SignificanceFormatting::pClause).
QString pClauseOf(const QString& pText);

// The modes of the values: "none" without a repeated value, one to three modes with two
// decimals joined by ", ", and "4 modes" (the count) from four on.
QString modeText(std::span<const double> values);

// A stored minimum or maximum: whole numbers without decimals, others with two; "--" for none.
QString storedBoundText(std::optional<double> value);

}  // namespace zentra
