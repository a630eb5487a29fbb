#pragma once

// Column widths of a report table for the Word and RTF writers, sized from the cells' content
// the way the PDF's text layout sizes them: every column is at least as wide as its widest
// word, columns grow towards the width that keeps their lines whole, and what is left is shared
// out evenly. A reader given equal columns breaks headers such as "Missing" inside the word.

#include <QList>
#include <algorithm>
#include <QString>

#include "app/report/report_blocks.h"

namespace zentra::ReportColumnWidths {

// Text widths in points of the two papers a report is printed on, less one-inch margins.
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
// proportion) to the largest size at which every word fits with the cells wrapping between words
// (a group header wrapping first; whole lines come from the width left over, never at the cost of
// a size), but not below kTableFloorPointSize. At the floor a name too long for its column breaks
// inside itself (NameBreaks): after a "_", "/" or "." first, then also where a lower-case letter
// meets a capital, then between any two of its letters. Pictures take no part: each is made
// smaller to its column's share of the width. Only a table whose numbers alone do not fit at the
// floor (some fifteen numeric columns) goes on shrinking until its pieces fit, down to
// kTableLowestPointSize: a table of some forty columns, whose cell padding alone fills the text,
// cannot fit at any size and stays at that size.
inline constexpr double kTableFloorPointSize = 8;
inline constexpr double kTableLowestPointSize = 4;

// Where a name may break inside itself, each level holding the ones before it.
enum class NameBreaks {
    none,
    separators,   // after a "_", "/" or "." between two of its letters or digits
    caseChanges,  // also between a lower-case letter and the capital after it ("overall|Quality")
    letters,      // also between any two of its letters, or a letter and a digit
};

struct TableFit {
    double scale = 1;  // the factor the table's run sizes are multiplied by
    NameBreaks names = NameBreaks::none;

    bool operator==(const TableFit&) const = default;
};
TableFit fit(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available);
// fit's scale (1 when the table is left alone).
double fittingScale(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available);
// A run's size times `scale`, rounded to the half points the word-processing formats hold.
double scaledPointSize(double pointSize, double scale);
// The grid with every run's size scaled (runs without a size take `defaultPointSize` first).
ReportGrid scaled(const ReportGrid& grid, double scale, double defaultPointSize);
// The grid as fit makes it: its type scaled, a zero-width space at each of its names' breaks when
// the fit breaks names, and every picture no wider than its cell's share of `available`.
ReportGrid fitted(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available);

// Where a line may break inside a name: positions after which a break falls, drawing no hyphen.
// A name is a space-separated word holding a letter and no bracket, so a number, a statistic or
// an interval never breaks. `how` says which breaks (see NameBreaks); none inside a number ("2.5"
// in "v2.5", "12" in "item12"), and the breaks between letters only in a word of at least
// kShortestRunTogetherName characters.
inline constexpr qsizetype kShortestRunTogetherName = 12;
QList<qsizetype> nameBreaks(const QString& text, NameBreaks how);
// nameBreaks at the "_", "/" and "." of names: the positions of those characters.
QList<qsizetype> identifierBreaks(const QString& text);
// The grid with a zero-width space after every break of its paragraphs' names.
ReportGrid withNameBreaks(const ReportGrid& grid, NameBreaks how);
ReportGrid withIdentifierBreaks(const ReportGrid& grid);
// Where the long names of a paragraph break: each name wider than `width` at its run's size
// breaks after its "_", "/" and "." when every part then fits the width, else also where a
// lower-case letter meets a capital when that does, else between any two of its letters; but no
// deeper than `deepest`. A name that fits the width is left whole. Positions as nameBreaks gives.
QList<qsizetype> longNameBreaks(const ReportParagraph& paragraph, const QString& fontFamily, double defaultPointSize,
                                double width, NameBreaks deepest = NameBreaks::letters);
// A paragraph's writer stops at caseChanges: a word wider than the line that has neither kind of
// break is broken between letters by the reader itself, with nothing written into the word.
// The paragraph with a zero-width space after each of its long names' breaks.
ReportParagraph withLongNameBreaks(const ReportParagraph& paragraph, const QString& fontFamily, double defaultPointSize,
                                   double width, NameBreaks deepest = NameBreaks::letters);

// The grid with every run in `fontFamily`: for a writer that draws all of its text in one family.
ReportGrid inOneFamily(const ReportGrid& grid);

// Whether the group headers of `grid` wrap between their words in `available`: when the columns'
// widest words do not fit beside them on one line.
bool spansWrap(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available);
// Column widths in points filling `available` (distribute), the group headers wrapping as
// spansWrap says.
QList<double> widths(const ReportGrid& grid, const QString& fontFamily, double defaultPointSize, double available);

// The one width the Word and RTF writers fit tables and pictures to: the narrower of the two
// papers' texts, so a document declared on Letter prints on A4 as well with nothing past the margin.
inline constexpr double kTextWidth = std::min(kLetterTextWidth, kA4TextWidth);
// The width past which the Word and RTF writers break a name in a paragraph: the text's, less a
// tenth for a reader that draws the name in a wider font than it is measured in.
inline constexpr double kLongNameWidth = 0.9 * kTextWidth;
}  // namespace zentra::ReportColumnWidths
