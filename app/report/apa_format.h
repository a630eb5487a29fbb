#pragma once

#include <QString>

#include "app/report/report_item.h"

namespace zentra {

// APA writes a quantity bounded by 1 in absolute value without its leading zero (.04, -.32).
// Screens build cells with the zero; these rules drop it in the columns whose header names
// such a quantity, just before a table reaches the report, the clipboard or a matrix card.
namespace APAFormat {

bool dropsLeadingZero(const QString& header);
ReportTable normalize(const ReportTable& table);

// The text with every statistic kept on one line wherever it is wrapped: no-break spaces around
// a relation ("p < .001", "SRMR = .065") and after the commas inside a statistic's parentheses
// ("F(3, 683)", "χ²(4, N = 2577)"), and a word joiner after a sign or a bare point that comes
// before digits ("-.340", ".001"), where line breaking would otherwise allow a break. Also kept
// whole: a statistic's hyphenated name ("chi-square(35)", a word joiner after the hyphen), an
// interval and its name ("95% CI [-0.58, -0.36]"), a qualifier in parentheses before a
// relation with the word before it ("design effect (vs. weights only) = 0.99"), a statistic
// named in two words before its relation ("design effect", "odds ratio", "Cronbach's α") and a
// range's two numbers with their "to" ("range 1 to 6"). Applying it twice changes nothing more.
QString keptWhole(const QString& text);
// Back to ordinary spaces, without word joiners and without the zero-width spaces that break
// long names, for text that is never wrapped.
QString plainSpacing(QString text);

inline constexpr char16_t kWordJoiner = 0x2060;

}  // namespace APAFormat

// The statistic symbols APA sets in italics when they head a column.
namespace ReportSymbols {

bool isItalicSymbol(const QString& text);
// Spaces and tabs only: a header's line breaks are part of it.
QString trimSpacesAndTabs(const QString& text);

}  // namespace ReportSymbols

}  // namespace zentra
