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
// measured in the run's own family, or in `fontFamily` (the application font when empty) for a
// run without one, at each run's size, weight and slant, or at `defaultPointSize` for a run
// without a size. A cell breaks only at spaces and zero-width spaces; a cell without letters (a
// number, a p value with its stars, an interval) not at all, and a cell spanning columns (a group
// header) only with `spansWrap`. A spanning cell widens its columns evenly when they are too
// narrow for it. A picture counts its shown width towards its column's natural width and nothing
// towards its minimum: it is made smaller to fit its column.
QList<ColumnRange> measure(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize,
                           bool spansWrap = false);

// Widths filling `available`: each column starts at its minimum; the rest goes out in even
// shares, none past a column's natural width, and whatever remains is split evenly over all
// columns. When the minimums alone exceed `available`, the columns keep their minimums.
QList<double> distribute(const QList<ColumnRange>& columns, double available);

// No writer lets a table run wider than the text, and every writer sets a table's type alike. A
// table whose columns hold their widest words in `available` is left as it is (its group headers
// on one line when that fits beside the other columns' words, else wrapped between their words).
// Otherwise its type is made smaller in half-point steps (its largest run's size; the others in
// proportion) until every cell's text fits on its line, a group header wrapping first, but not
// below kTableFloorPointSize: at the floor the cells wrap between words, and a name too long for
// its column breaks after a "_", "/" or "." inside it (identifierBreaks). Pictures take no part:
// each is made smaller to its column's share of the width. Only a table whose numbers alone do
// not fit at the floor (some fifteen numeric columns) goes on shrinking until its pieces fit, down
// to kTableLowestPointSize: a table of some forty columns, whose cell padding alone fills the
// text, cannot fit at any size and stays at that size.
inline constexpr double kTableFloorPointSize = 8;
inline constexpr double kTableLowestPointSize = 4;

struct TableFit {
    double scale = 1;  // the factor the table's run sizes are multiplied by
    bool identifierBreaks = false;  // names break after their "_", "/" and "."

    bool operator==(const TableFit&) const = default;
};
TableFit fit(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available);
// fit's scale (1 when the table is left alone).
double fittingScale(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available);
// A run's size times `scale`, rounded to the half points the word-processing formats hold.
double scaledPointSize(double pointSize, double scale);
// The grid with every run's size scaled (runs without a size take `defaultPointSize` first).
ReportGrid scaled(const ReportGrid& grid, double scale, double defaultPointSize);
// The grid as fit makes it: its type scaled, a zero-width space after each identifier break when
// the fit breaks names, and every picture no wider than its cell's share of `available`.
ReportGrid fitted(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available);

// Where a line may break inside a name: the positions of the "_", "/" and "." that stand between
// two letters or digits (not two digits) of a space-separated word holding a letter and no
// bracket, so never inside a number, a statistic or an interval. The break falls after the
// character and draws no hyphen.
QList<qsizetype> identifierBreaks(const QString& text);
// The grid with a zero-width space after every identifier break of its paragraphs.
ReportGrid withIdentifierBreaks(const ReportGrid& grid);
// The grid with every run in `fontFamily`: for a writer that draws all of its text in one family.
ReportGrid inOneFamily(const ReportGrid& grid);

// Whether the group headers of `grid` wrap between their words in `available`: when the columns'
// widest words do not fit beside them on one line.
bool spansWrap(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available);
// Column widths in points filling `available` (distribute), the group headers wrapping as
// spansWrap says.
QList<double> widths(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available);

// Column widths in points for a table on a Letter page, fitting A4 as well (see above).
QList<double> letterWidths(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize);

}  // namespace zentra::ReportColumnWidths
