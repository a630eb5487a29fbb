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

}  // namespace APAFormat

// The statistic symbols APA sets in italics when they head a column.
namespace ReportSymbols {

bool isItalicSymbol(const QString& text);
// Spaces and tabs only: a header's line breaks are part of it.
QString trimSpacesAndTabs(const QString& text);

}  // namespace ReportSymbols

}  // namespace zentra
