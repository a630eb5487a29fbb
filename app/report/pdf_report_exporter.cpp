#include "app/report/pdf_report_exporter.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <memory>

namespace zentra::PDFReportExporter {
namespace {

constexpr double kBodyWidth = kPageWidth - 2 * kMargin;
constexpr double kBodyHeight = kPageHeight - 2 * kMargin;

// A picture that cannot fit on one page would be cut off; shrink it to the page body.
void fitPictures(QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) continue;
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            const double width = image.width();
            const double height = image.height();
            if (width <= 0 || height <= 0) continue;
            const double scale = std::min({kBodyWidth / width, kBodyHeight / height, 1.0});
            if (scale >= 1.0) continue;
            image.setWidth(width * scale);
            image.setHeight(height * scale);
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(image);
        }
    }
}

// Pictures inside table cells are found by the same walk: QTextDocument::begin() visits every
// block, including those of cells.

}  // namespace

QByteArray pdf(const QTextDocument& source) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        throw ReportExportError("The PDF could not be created.");

    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Zentra"));
    writer.setResolution(72);  // one device unit is one point
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                     QMarginsF(kMargin, kMargin, kMargin, kMargin),
                                     QPageLayout::Point));

    std::unique_ptr<QTextDocument> document(source.clone());
    document->documentLayout()->setPaintDevice(&writer);
    document->setDocumentMargin(0);
    document->setPageSize(QSizeF(kBodyWidth, kBodyHeight));
    fitPictures(*document);

    QPainter painter;
    if (!painter.begin(&writer)) throw ReportExportError("The PDF could not be created.");
    const int pages = std::max(document->pageCount(), 1);
    QAbstractTextDocumentLayout::PaintContext context;
    // Paper is white whatever the screen's theme.
    context.palette.setColor(QPalette::Text, Qt::black);
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !writer.newPage()) {
            painter.end();
            throw ReportExportError("The PDF could not be created.");
        }
        painter.save();
        const double top = page * kBodyHeight;
        painter.translate(0, -top);
        // A hair inside the page, so a line ending exactly on the boundary is drawn only on
        // the page that holds it.
        context.clip = QRectF(0, top + 0.01, kBodyWidth, kBodyHeight - 0.02);
        painter.setClipRect(context.clip);
        document->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    if (!painter.end()) throw ReportExportError("The PDF could not be created.");
    buffer.close();
    if (bytes.isEmpty()) throw ReportExportError("The PDF could not be created.");
    return bytes;
}

}  // namespace zentra::PDFReportExporter
