#pragma once

// The report document: staged findings assembled into one QTextDocument (title, data line,
// numbered findings with their summaries, APA tables, figures and cautions).

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>
#include <optional>

#include "app/report/report_style.h"
#include "app/report/report_item.h"

namespace zentra {

// Appends paragraphs, tables and pictures at the end of a document, one paragraph per block.
// The block a document starts with, and the one Qt keeps after every table, is filled by the
// next paragraph instead of leaving an empty paragraph behind.
class ReportComposer {
public:
    explicit ReportComposer(QTextDocument& document);

    void paragraph(const QString& text, const QTextCharFormat& font,
                   const QTextBlockFormat& block = QTextBlockFormat());
    // A paragraph holding one picture, shown at `size` points.
    void picture(const QImage& image, const QSizeF& size, const QTextCharFormat& font);
    QTextCursor& cursor() { return cursor_; }
    QTextDocument& document() { return document_; }
    // Called after a table: the block Qt put after it is the next paragraph's.
    void tableInserted();

private:
    QTextDocument& document_;
    QTextCursor cursor_;
    bool fresh_ = true;
    int pictures_ = 0;
};

namespace ReportTableMaker {

// Appends `table` in APA layout: optional bold "Table N" line, optional italic caption, the
// grid with horizontal rules only, optional italic note and a closing empty line. The cells are
// used as given (callers normalise with APAFormat first).
void append(ReportComposer& composer, const ReportTable& table, std::optional<int> number,
            const std::optional<QString>& caption);
// The same, as a document of its own (for inserting into an edited report).
std::unique_ptr<QTextDocument> apaTable(const ReportTable& table, std::optional<int> number,
                                        const std::optional<QString>& caption);

// Rule widths in points.
inline constexpr double kHeavyRule = 1.5;
inline constexpr double kThinRule = 0.75;
inline constexpr double kCellPadding = 5;

}  // namespace ReportTableMaker

namespace ReportExporter {

inline constexpr double kMaxFigureWidth = 460;

// A new document; figures whose bytes are no image are skipped without a number.
std::unique_ptr<QTextDocument> attributed(const QList<ReportItem>& items, const QString& datasetName,
                                          qint64 cases);
// Points an encoded picture covers: pixels at its stated resolution (PNG pHYs), else 72 dpi.
QSizeF naturalSize(const QByteArray& bytes, const QImage& image);
// The document's base font: the application font's family at 12 points.
QFont baseFont();
// Joins the parts of every statistic in the document, table cells included, as
// APAFormat::keptWhole does, each character keeping the format of its neighbour. For documents
// edited or stored before their statistics were joined, just before they are laid out.
void keepStatisticsWhole(QTextDocument& document);

}  // namespace ReportExporter
}  // namespace zentra
