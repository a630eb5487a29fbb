#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>

class QPdfWriter;
class QTextDocument;

namespace zentra {

// The report could not be written in the asked format; what() is the message shown.
class ReportExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The report as PDF: US Letter pages, 48-point margins, paginated by the text layout so every
// line lands on exactly one page. Pictures larger than a page are scaled down to fit it. A
// table too wide for the page has its type made smaller to fit (never wider than the text). A
// heading moves to a new page rather than stay behind without the paragraph or table after it,
// a table rather than leave its number, caption or headers without its first two rows, and a
// table running onto further pages repeats its header rows there. Statistics are kept whole on
// their lines (ReportExporter::keepStatisticsWhole), also where the text was typed.
namespace PDFReportExporter {

inline constexpr double kPageWidth = 612;
inline constexpr double kPageHeight = 792;
inline constexpr double kMargin = 48;

// The document information a PDF carries. Qt's writer sets the title and the creator in the
// document's information dictionary; the author and the subject, for which it has no setter,
// travel in the document's XMP packet (dc:creator, dc:description) with the title and creator.
struct PdfMetadata {
    QString title;
    QString author;
    QString creator;
    QString subject;
};

// Throws ReportExportError when no PDF could be produced; never returns empty bytes. Without a
// title of its own, the PDF takes the report's (reportTitle).
QByteArray pdf(const QTextDocument& document);
QByteArray pdf(const QTextDocument& document, const PdfMetadata& metadata);

// Sets `writer` up as every report PDF is: US Letter, the margins above, one device unit a point.
void setUp(QPdfWriter& writer);
// The document as the PDF lays it out and draws it on `writer` (set up as above): pictures sized
// to the page, statistics joined, tables too wide for the page set smaller
// (ReportColumnWidths::fittingScale), openings kept together and every paragraph that runs over
// a page break split there. Its page size is the page body; `writer` must outlive it.
std::unique_ptr<QTextDocument> paginated(const QTextDocument& source, QPdfWriter& writer);

// The document's title, else the text of its first paragraph with any (the report's title line).
QString reportTitle(const QTextDocument& document);

// The XMP packet of `metadata` (text escaped for XML), as the writer embeds it.
QByteArray xmpPacket(const PdfMetadata& metadata);

}  // namespace PDFReportExporter
}  // namespace zentra
