#pragma once

// A neutral form of the report document: paragraphs of styled runs and tables of cells. The
// Word, RTF and plain-text writers all read this one list, so the three agree on what the
// document holds.

#include <QColor>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <optional>
#include <variant>

class QTextDocument;
class QTextTable;

namespace zentra {

struct ReportRun {
    QString text;  // a picture is one U+FFFC character
    std::optional<double> pointSize;
    QString family;  // the run's own font family; empty in the document's default
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<QColor> colour;
    QImage image;  // set for a picture
    QSizeF imageSize;  // points

    bool operator==(const ReportRun&) const = default;
};

struct ReportParagraph {
    QList<ReportRun> runs;
    bool centred = false;
    double spaceAfter = 0;

    QString text() const;
    bool operator==(const ReportParagraph&) const = default;
};

struct ReportCell {
    int row = 0;
    int col = 0;
    int span = 1;
    QList<ReportParagraph> paragraphs;
    double topBorder = 0;  // points; 0 for none
    double bottomBorder = 0;

    bool operator==(const ReportCell&) const = default;
};

struct ReportGrid {
    int columns = 0;
    QList<ReportCell> cells;  // row by row, left to right
    // Rows at the top that head the table (its group and column headers): a writer repeats them
    // on every page the table runs onto and keeps them with the first rows below them.
    int headerRows = 0;

    bool operator==(const ReportGrid&) const = default;
};

using ReportBlock = std::variant<ReportParagraph, ReportGrid>;

namespace ReportBlocks {

// Walks the document in reading order; a table nested in a cell adds its paragraphs to that
// cell. An empty document gives no blocks.
QList<ReportBlock> fromDocument(const QTextDocument& document);

// One table of `document` (a table nested in a cell adds its paragraphs to that cell).
ReportGrid gridOf(const QTextDocument& document, QTextTable* table);

// Every paragraph (table cells one per line, in row order) followed by a line feed; pictures
// leave nothing behind.
QString plainText(const QList<ReportBlock>& blocks);

// A table's "Table N" line, as the report numbers its tables.
bool isTableNumber(const QString& paragraphText);
// A figure's "Figure N" line, as the report numbers its figures.
bool isFigureNumber(const QString& paragraphText);
// A heading: a paragraph with text, set in bold throughout, no longer than a heading runs (a
// finding's heading, a "Table N" or "Figure N" line, the report's title). A writer keeps its
// lines together and keeps it with the paragraph after it.
bool isHeading(const ReportParagraph& paragraph);
// Longer than this many characters, a bold paragraph is emphasis rather than a heading, and
// holding all of its lines together could leave most of a page empty.
inline constexpr qsizetype kLongestHeading = 300;
// For each block, whether a writer keeps it on the page of the block after it: a heading; a
// "Table N" line standing right before its table or before its caption, and that caption; a
// "Figure N" line standing right before the paragraph of its picture or before its caption, and
// that caption.
QList<bool> keptWithNext(const QList<ReportBlock>& blocks);

}  // namespace ReportBlocks
}  // namespace zentra
