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
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/report/report_blocks.h"

namespace zentra::PDFReportExporter {
namespace {

constexpr double kBodyWidth = kPageWidth - 2 * kMargin;
constexpr double kBodyHeight = kPageHeight - 2 * kMargin;

// Qt draws a picture at its format size times the device's resolution over the screen's, so
// on a 72-dpi device a picture comes out smaller than the points it was given. Measured once per
// export rather than taken from the screen, which tests and headless runs may not have.
double pictureScale(QPaintDevice* device) {
    QTextDocument probe;
    probe.documentLayout()->setPaintDevice(device);
    probe.setDocumentMargin(0);
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(Qt::white);
    probe.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("probe.png")), pixel);
    QTextImageFormat format;
    format.setName(QStringLiteral("probe.png"));
    format.setWidth(1000);
    format.setHeight(10);
    QTextCursor(&probe).insertImage(format);
    probe.setTextWidth(1e6);
    const QTextLayout* layout = probe.begin().layout();
    const double width = layout && layout->lineCount() > 0 ? layout->lineAt(0).naturalTextWidth() : 0;
    return width > 0 ? width / 1000.0 : 1.0;
}

// Gives every picture its size in points on the device; one that cannot fit on a page would be
// cut off, so it is shrunk to the page body.
void preparePictures(QTextDocument& document, double deviceScale) {
    struct Picture {
        int position;
        int length;
        QTextImageFormat format;
    };
    QList<Picture> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                pictures.push_back({it.fragment().position(), it.fragment().length(),
                                    it.fragment().charFormat().toImageFormat()});
    for (Picture& picture : pictures) {
        double width = picture.format.width();
        double height = picture.format.height();
        if (width <= 0 || height <= 0) {
            const QVariant resource = document.resource(QTextDocument::ImageResource,
                                                        QUrl(picture.format.name()));
            const QSizeF natural = resource.value<QImage>().size();
            if (natural.isEmpty()) continue;
            if (width > 0) {
                height = natural.height() * width / natural.width();
            } else if (height > 0) {
                width = natural.width() * height / natural.height();
            } else {
                width = natural.width();
                height = natural.height();
            }
        }
        const double fit = std::min({kBodyWidth / width, kBodyHeight / height, 1.0});
        picture.format.setWidth(width * fit / deviceScale);
        picture.format.setHeight(height * fit / deviceScale);
        QTextCursor cursor(&document);
        cursor.setPosition(picture.position);
        cursor.setPosition(picture.position + picture.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(picture.format);
    }
}

// Starts a table on a new page when its opening would be split by a page break: its "Table N"
// line and caption (when they stand right before it), its header rows and its first two body
// rows stay together, so no header is left alone at the foot of a page. Further pages repeat
// the header rows (the tables' header row count). Tables are taken in reading order, each
// measured after the breaks put before the earlier ones.
void keepTableOpeningsTogether(QTextDocument& document) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    const auto pageOf = [](double y) { return int(std::floor(y / kBodyHeight)); };
    QList<QTextBlock> before;  // the blocks since the last frame, the latest two
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (const QTextBlock block = it.currentBlock(); block.isValid()) {
            before.push_back(block);
            if (before.size() > 2) before.removeFirst();
            continue;
        }
        auto* table = qobject_cast<QTextTable*>(it.currentFrame());
        QList<QTextBlock> lead;
        for (qsizetype i = 0; i < before.size(); ++i)
            if (ReportBlocks::isTableNumber(before[i].text())) lead = before.mid(i);
        before.clear();
        if (!table || table->rows() < 1) continue;

        const int keptRows = std::min(table->format().headerRowCount() + 2, table->rows());
        const double top = lead.isEmpty() ? layout->frameBoundingRect(table).top()
                                           : layout->blockBoundingRect(lead.first()).top();
        double bottom = top;
        for (int c = 0; c < table->columns(); ++c) {
            const QTextTableCell cell = table->cellAt(keptRows - 1, c);
            if (cell.isValid())
                bottom = std::max(bottom, layout->blockBoundingRect(cell.lastCursorPosition().block()).bottom());
        }
        const int page = pageOf(top);
        // Already at the top of a page, or too tall for any page: a break would not help.
        if (pageOf(bottom - 0.01) == page || top - page * kBodyHeight < 1 || bottom - top > kBodyHeight) continue;
        if (lead.isEmpty()) {
            QTextTableFormat format = table->format();
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            table->setFormat(format);
        } else {
            QTextBlockFormat format;
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(lead.first()).mergeBlockFormat(format);
        }
        // Laid out again from the top: an incremental layout after a break that moves a table
        // leaves the paragraphs after it where they were.
        document.markContentsDirty(0, document.characterCount());
    }
}

}  // namespace

QByteArray xmpPacket(const PdfMetadata& metadata) {
    const auto x = [](const QString& text) { return text.toHtmlEscaped().toUtf8(); };
    QByteArray packet;
    packet += "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
              " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
              "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
              "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
              "   <dc:format>application/pdf</dc:format>\n";
    packet += "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + x(metadata.title) + "</rdf:li></rdf:Alt></dc:title>\n";
    packet += "   <dc:creator><rdf:Seq><rdf:li>" + x(metadata.author) + "</rdf:li></rdf:Seq></dc:creator>\n";
    packet += "   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + x(metadata.subject) +
              "</rdf:li></rdf:Alt></dc:description>\n";
    packet += "   <xmp:CreatorTool>" + x(metadata.creator) + "</xmp:CreatorTool>\n";
    packet += "  </rdf:Description>\n"
              " </rdf:RDF>\n"
              "</x:xmpmeta>\n"
              "<?xpacket end=\"w\"?>";
    return packet;
}

QByteArray pdf(const QTextDocument& source) { return pdf(source, PdfMetadata{}); }

QByteArray pdf(const QTextDocument& source, const PdfMetadata& metadata) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        throw ReportExportError("The PDF could not be created.");

    QPdfWriter writer(&buffer);
    writer.setCreator(metadata.creator.isEmpty() ? QStringLiteral("Zentra") : metadata.creator);
    if (!metadata.title.isEmpty()) writer.setTitle(metadata.title);
    if (!metadata.author.isEmpty() || !metadata.subject.isEmpty()) writer.setDocumentXmpMetadata(xmpPacket(metadata));
    writer.setResolution(72);  // one device unit is one point
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                     QMarginsF(kMargin, kMargin, kMargin, kMargin),
                                     QPageLayout::Point));

    std::unique_ptr<QTextDocument> document(source.clone());
    document->documentLayout()->setPaintDevice(&writer);
    document->setDocumentMargin(0);
    document->setPageSize(QSizeF(kBodyWidth, kBodyHeight));
    preparePictures(*document, pictureScale(&writer));
    keepTableOpeningsTogether(*document);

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
