#pragma once

// Column widths of a report table for the Word and RTF writers, sized from the cells' content
// the way the PDF's text layout sizes them: every column is at least as wide as its widest
// word, columns grow towards the width that keeps their lines whole, and what is left is shared
// out evenly. A reader given equal columns breaks headers such as "Missing" inside the word.

#include <QList>
#include <QString>

#include "app/report/report_blocks.h"

namespace zentra::ReportColumnWidths {

// Text widths in points of the two papers a report is printed on, less one-inch margins. The
// writers declare Letter; columns are sized for the narrower A4 and then widened in proportion,
// so a reader that puts the document on A4 and narrows the table breaks no word either.
inline constexpr double kLetterTextWidth = 612 - 2 * 72;
inline constexpr double kA4TextWidth = 595.2756 - 2 * 72;
// Space left and right of a cell's text, as in the report document's tables.
inline constexpr double kCellPadding = 5;

struct ColumnRange {
    double minimum = 0;  // the widest unbreakable piece, padding included
    double natural = 0;  // the widest line laid out without wrapping, padding included

    bool operator==(const ColumnRange&) const = default;
};

// One range per column (at least `grid.columns`, more when a span reaches further). Text is
// measured in `fontFamily` (the application font when empty) at each run's size, weight and
// slant, or at `defaultPointSize` for a run without a size. A cell breaks only at spaces; a cell
// without letters (a number, a p value with its stars, an interval) and a cell spanning columns
// (a group header) not at all. A spanning cell widens its columns evenly when they are too
// narrow for it.
QList<ColumnRange> measure(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize);

// Widths filling `available`: each column starts at its minimum; the rest goes out in even
// shares, none past a column's natural width, and whatever remains is split evenly over all
// columns. When the minimums alone exceed `available`, the columns keep their minimums.
QList<double> distribute(const QList<ColumnRange>& columns, double available);

// No writer lets a table run wider than the text. A table whose columns hold their widest words
// in `available` is left as it is. Otherwise its type is made smaller in half-point steps (its
// largest run's size; the others in proportion) until every cell's text fits on its line, but not
// below kTableFloorPointSize: at the floor the cells wrap between words. A table whose words do
// not fit even at the floor (some fifteen numeric columns) goes on shrinking until they do, as
// neither a table past the margin nor a word broken inside itself is acceptable, down to
// kTableLowestPointSize: a table of some forty columns, whose cell padding alone fills the text,
// cannot fit at any size and stays at that size.
inline constexpr double kTableFloorPointSize = 8;
inline constexpr double kTableLowestPointSize = 4;

// The factor the table's run sizes are multiplied by (1 when it is left alone).
double fittingScale(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available);
// A run's size times `scale`, rounded to the half points the word-processing formats hold.
double scaledPointSize(double pointSize, double scale);
// The grid with every run's size scaled (runs without a size take `defaultPointSize` first).
ReportGrid scaled(const ReportGrid& grid, double scale, double defaultPointSize);
// The grid as fittingScale makes it.
ReportGrid fitted(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available);

// Column widths in points for a table on a Letter page, fitting A4 as well (see above).
QList<double> letterWidths(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize);

}  // namespace zentra::ReportColumnWidths
