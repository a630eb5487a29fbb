#include "app/report/pdf_report_exporter.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

#include "app/report/apa_format.h"
#include "app/report/report_blocks.h"
#include "app/report/report_column_widths.h"
#include "app/report/report_document.h"

namespace zentra::PDFReportExporter {
namespace {

constexpr double kBodyWidth = kPageWidth - 2 * kMargin;
constexpr double kBodyHeight = kPageHeight - 2 * kMargin;
// Where a long name in a table may break, drawing nothing.
constexpr QChar kBreakOpportunity(0x200B);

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

// A paragraph with nothing to show: no text and no picture.
bool isEmptyParagraph(const QTextBlock& block) {
    return APAFormat::plainSpacing(block.text()).trimmed().isEmpty();
}

// A heading: a paragraph set in bold throughout (a finding's heading, a "Table N" or "Figure N"
// line, the report's title) no longer than a heading runs, as the other writers take it.
bool isHeading(const QTextBlock& block) {
    if (isEmptyParagraph(block) || !block.layout() || block.text().size() > ReportBlocks::kLongestHeading) return false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.text().trimmed().isEmpty()) continue;
        if (fragment.charFormat().isImageFormat() || fragment.charFormat().fontWeight() < QFont::DemiBold) return false;
    }
    return true;
}

bool holdsPicture(const QTextBlock& block) {
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().isValid() && it.fragment().charFormat().isImageFormat()) return true;
    return false;
}

// Moves what must open a page together onto a new page when a page break would split it:
// a heading and the paragraph or table after it (empty paragraphs between them count for
// nothing), a table's "Table N" line and caption with the table, a figure's number and caption
// with its picture, and a table's header rows with its first two body rows. A paragraph is
// held by its first line. Further pages repeat a table's header rows (the tables' header row
// count). Openings are taken in reading order, each measured after the breaks put before the
// earlier ones.
void keepOpeningsTogether(QTextDocument& document) {
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    const auto pageOf = [](double y) { return int(std::floor(y / kBodyHeight)); };

    struct Entry {
        QTextBlock block;
        QTextTable* table = nullptr;
    };
    QList<Entry> entries;
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (const QTextBlock block = it.currentBlock(); block.isValid())
            entries.push_back({block});
        else if (auto* table = qobject_cast<QTextTable*>(it.currentFrame()))
            entries.push_back({QTextBlock(), table});
    }
    const auto empty = [&](qsizetype i) { return !entries[i].table && isEmptyParagraph(entries[i].block); };
    // The neighbour with something to show, before or after entry i.
    const auto shown = [&](qsizetype i, int step) {
        for (i += step; i >= 0 && i < entries.size() && empty(i); i += step) {}
        return i;
    };
    const auto keepsWithNext = [&](qsizetype i) {
        const Entry& entry = entries[i];
        if (entry.table || empty(i)) return false;
        if (isHeading(entry.block)) return true;
        // The caption between a number line and its table or picture.
        const qsizetype before = i - 1;
        const qsizetype after = i + 1;
        if (before < 0 || after >= entries.size() || entries[before].table) return false;
        const QString number = entries[before].block.text();
        if (ReportBlocks::isTableNumber(number)) return bool(entries[after].table);
        return ReportBlocks::isFigureNumber(number) && !entries[after].table && holdsPicture(entries[after].block);
    };

    for (qsizetype j = 0; j < entries.size(); ++j) {
        // Lays the document out up to here (the layout runs lazily), so lines can be read.
        if (entries[j].table)
            layout->frameBoundingRect(entries[j].table);
        else
            layout->blockBoundingRect(entries[j].block);
        if (empty(j) || keepsWithNext(j)) continue;
        qsizetype first = j;
        for (qsizetype k = shown(j, -1); k >= 0 && keepsWithNext(k); k = shown(k, -1)) first = k;
        QTextTable* table = entries[j].table;
        if (first == j && !table) continue;

        double top = 0;
        if (entries[first].table) {
            top = layout->frameBoundingRect(entries[first].table).top();
        } else {
            const QTextBlock& block = entries[first].block;
            const QTextLayout* text = block.layout();
            top = text && text->lineCount() > 0 ? text->position().y() + text->lineAt(0).y()
                                                 : layout->blockBoundingRect(block).top();
        }
        double bottom = top;
        if (table) {
            const int keptRows = std::min(table->format().headerRowCount() + 2, table->rows());
            if (keptRows < 1) continue;
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(keptRows - 1, c);
                if (cell.isValid())
                    bottom = std::max(bottom, layout->blockBoundingRect(cell.lastCursorPosition().block()).bottom());
            }
        } else {
            const QTextLayout* text = entries[j].block.layout();
            if (!text || text->lineCount() < 1) continue;
            bottom = text->position().y() + text->lineAt(0).rect().bottom();
        }
        const int page = pageOf(top);
        // Already at the top of a page, or too tall for any page: a break would not help.
        if (pageOf(bottom - 0.01) == page || top - page * kBodyHeight < 1 || bottom - top > kBodyHeight) continue;
        if (entries[first].table) {
            QTextTableFormat format = entries[first].table->format();
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            entries[first].table->setFormat(format);
        } else {
            QTextBlockFormat format;
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(entries[first].block).mergeBlockFormat(format);
        }
        // Laid out again from the top: an incremental layout after a break that moves a block
        // leaves the paragraphs after it where they were.
        document.markContentsDirty(0, document.characterCount());
    }
}

// A font without the word joiner (Liberation Serif, the stand-in for Times) takes it from a
// fallback font whose taller lines would lift every line and table row holding a joined
// statistic; at a hair's size the joiner, which draws nothing and has no width, adds no height.
// So too the zero-width spaces that break long names in a table.
void shrinkJoiners(QTextDocument& document) {
    QTextCharFormat hair;
    hair.setFontPointSize(0.5);
    for (const QChar c : {QChar(APAFormat::kWordJoiner), kBreakOpportunity}) {
        const QString invisible(c);
        for (QTextCursor at = document.find(invisible); !at.isNull(); at = document.find(invisible, at))
            at.mergeCharFormat(hair);
    }
}

// Gives each name too long for a line of the page body its breaks (ReportColumnWidths::
// longNameBreaks), so a heading, caption or sentence breaks such a name after a "_", "/" or "."
// rather than anywhere; a word with neither kind of break Qt breaks between letters itself.
// Table cells have theirs from fitTables.
void breakLongNames(QTextDocument& document) {
    const QList<ReportBlock> blocks = ReportBlocks::fromDocument(document);
    QList<QTextBlock> entries;  // an invalid block for a table
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) entries.push_back(it.currentBlock());
    if (entries.size() != blocks.size()) return;
    const QFont base = document.defaultFont();
    const double defaultSize = base.pointSizeF() > 0 ? base.pointSizeF() : 12;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // From the end, so the positions before each break stay as they were.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const auto* paragraph = std::get_if<ReportParagraph>(&blocks[i]);
        if (!paragraph || !entries[i].isValid()) continue;
        const QList<qsizetype> breaks = ReportColumnWidths::longNameBreaks(
            *paragraph, base.family(), defaultSize, kBodyWidth - 2, ReportColumnWidths::NameBreaks::caseChanges);
        for (auto at = breaks.rbegin(); at != breaks.rend(); ++at) {
            cursor.setPosition(entries[i].position() + int(*at) + 1);
            cursor.insertText(QString(kBreakOpportunity));
        }
    }
    cursor.endEditBlock();
}

// Splits every paragraph whose lines run over a page break into one paragraph a page, the lines
// staying where they were. Asked to draw a page, Qt draws each paragraph that reaches into it
// whole, and the lines of the page before land in the PDF's text layer although the clip hides
// them: search and copy would find them twice.
void splitAtPageBreaks(QTextDocument& document) {
    // Laid out again from the top and to the end (the layout runs lazily, and incrementally after
    // the breaks put in before).
    document.markContentsDirty(0, document.characterCount());
    document.documentLayout()->blockBoundingRect(document.lastBlock());
    const auto pageOf = [](double y) { return int(std::floor(y / kBodyHeight)); };
    QList<int> splits;  // positions of the first character on a new page
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        const QTextBlock block = it.currentBlock();
        const QTextLayout* layout = block.isValid() ? block.layout() : nullptr;
        if (!layout || layout->lineCount() < 2) continue;
        const double top = layout->position().y();
        for (int i = 1; i < layout->lineCount(); ++i) {
            const QTextLine above = layout->lineAt(i - 1);
            const QTextLine line = layout->lineAt(i);
            if (pageOf(top + line.y() + 0.01) != pageOf(top + above.y() + 0.01))
                splits.push_back(block.position() + line.textStart());
        }
    }
    if (splits.isEmpty()) return;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    // From the end, so the positions before each split stay as they were.
    for (auto at = splits.rbegin(); at != splits.rend(); ++at) {
        cursor.setPosition(*at);
        QTextBlockFormat continued = cursor.blockFormat();
        continued.setTopMargin(0);
        continued.setTextIndent(0);
        continued.clearProperty(QTextFormat::PageBreakPolicy);
        const QTextCharFormat characters = cursor.block().charFormat();
        // The space the line break fell on stays at the end of the first part.
        cursor.insertBlock(continued, characters);
        cursor.movePosition(QTextCursor::PreviousBlock);
        QTextBlockFormat ended;
        ended.setBottomMargin(0);
        cursor.mergeBlockFormat(ended);
    }
    cursor.endEditBlock();
    document.markContentsDirty(0, document.characterCount());
}

// Fits every table to the page body as ReportColumnWidths::fit says, its cells measured in the
// families their runs use: its type made smaller, names given their breaks, pictures made smaller
// to their columns. The text around keeps its size.
void fitTables(QTextDocument& document) {
    QList<QTextTable*> tables;
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame())) tables.push_back(table);
    const QFont base = document.defaultFont();
    const double defaultSize = base.pointSizeF() > 0 ? base.pointSizeF() : 12;
    QTextCursor cursor(&document);
    for (QTextTable* table : tables) {
        const ReportGrid grid = ReportBlocks::gridOf(document, table);
        const ReportColumnWidths::TableFit how = ReportColumnWidths::fit(grid, base.family(), defaultSize, kBodyWidth);
        const ReportGrid fitted = ReportColumnWidths::fitted(grid, base.family(), defaultSize, kBodyWidth);
        if (how == ReportColumnWidths::TableFit{} && fitted == grid &&
            !ReportColumnWidths::spansWrap(grid, base.family(), defaultSize, kBodyWidth))
            continue;
        // A table whose type was made smaller, whose group header wraps, whose names break or whose
        // pictures were made smaller is given the columns these were fitted to. Left to itself, Qt rounds its columns past the
        // page body, lays the table out again breaking words anywhere, and shares the width out by
        // the header's whole line, which leaves a column narrower than its word.
        if (how != ReportColumnWidths::TableFit{} || fitted != grid ||
            ReportColumnWidths::spansWrap(fitted, base.family(), defaultSize, kBodyWidth)) {
            const QList<double> widths = ReportColumnWidths::widths(fitted, base.family(), defaultSize, kBodyWidth);
            const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
            QList<QTextLength> shares;
            for (const double width : widths) shares.push_back(QTextLength(QTextLength::PercentageLength, 100 * width / total));
            if (shares.size() == table->columns() && total > 0) {
                QTextTableFormat format = table->format();
                format.setColumnWidthConstraints(shares);
                table->setFormat(format);
            }
        }
        const auto scaledFormat = [&](const QTextCharFormat& format) {
            QTextCharFormat size;
            const double given = format.font().resolve(base).pointSizeF();
            size.setFontPointSize(ReportColumnWidths::scaledPointSize(given > 0 ? given : defaultSize, how.scale));
            return size;
        };
        cursor.beginEditBlock();
        // The cells in the order the grid holds them, each with its pictures' fitted sizes.
        qsizetype index = 0;
        for (int r = 0; r < table->rows(); ++r)
            for (int c = 0; c < table->columns(); ++c) {
                const QTextTableCell cell = table->cellAt(r, c);
                if (!cell.isValid() || cell.row() != r || cell.column() != c) continue;
                QList<QSizeF> pictures;
                if (index < fitted.cells.size())
                    for (const ReportParagraph& paragraph : fitted.cells[index].paragraphs)
                        for (const ReportRun& run : paragraph.runs)
                            if (!run.image.isNull()) pictures.push_back(run.imageSize);
                ++index;
                QList<QTextBlock> blocks;
                for (QTextBlock block = cell.firstCursorPosition().block();
                     block.isValid() && block.position() <= cell.lastCursorPosition().position(); block = block.next())
                    blocks.push_back(block);
                qsizetype picture = 0;
                for (const QTextBlock& block : blocks) {
                    struct Piece {
                        int position;
                        int length;
                        QTextCharFormat format;
                    };
                    QList<Piece> pieces;
                    for (auto it = block.begin(); !it.atEnd(); ++it) {
                        const QTextFragment fragment = it.fragment();
                        if (!fragment.isValid()) continue;
                        if (how.scale != 1) pieces.push_back({fragment.position(), fragment.length(), scaledFormat(fragment.charFormat())});
                        if (!fragment.charFormat().isImageFormat()) continue;
                        // One picture a character: adjacent pictures of one format share a fragment.
                        for (int i = 0; i < fragment.length() && picture < pictures.size(); ++i, ++picture) {
                            QTextImageFormat shown;
                            shown.setWidth(pictures[picture].width());
                            shown.setHeight(pictures[picture].height());
                            pieces.push_back({fragment.position() + i, 1, shown});
                        }
                    }
                    for (const Piece& piece : pieces) {
                        cursor.setPosition(piece.position);
                        cursor.setPosition(piece.position + piece.length, QTextCursor::KeepAnchor);
                        cursor.mergeCharFormat(piece.format);
                    }
                    // An empty cell's height follows its paragraph's own format.
                    if (how.scale != 1) {
                        cursor.setPosition(block.position());
                        cursor.mergeBlockCharFormat(scaledFormat(block.charFormat()));
                    }
                    // From the end, so the positions before each break stay as they were.
                    const QList<qsizetype> breaks = ReportColumnWidths::nameBreaks(block.text(), how.names);
                    for (auto at = breaks.rbegin(); at != breaks.rend(); ++at) {
                        cursor.setPosition(block.position() + int(*at) + 1);
                        cursor.insertText(QString(kBreakOpportunity));
                    }
                }
            }
        cursor.endEditBlock();
    }
}

}  // namespace

QString reportTitle(const QTextDocument& document) {
    const QString meta = document.metaInformation(QTextDocument::DocumentTitle).simplified();
    if (!meta.isEmpty()) return meta;
    for (auto it = document.rootFrame()->begin(); !it.atEnd(); ++it) {
        if (it.currentFrame()) break;
        QString text = APAFormat::plainSpacing(it.currentBlock().text());
        text.remove(QChar::ObjectReplacementCharacter);
        if (!(text = text.simplified()).isEmpty()) return text;
    }
    return QString();
}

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

void setUp(QPdfWriter& writer) {
    writer.setResolution(72);  // one device unit is one point
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                     QMarginsF(kMargin, kMargin, kMargin, kMargin),
                                     QPageLayout::Point));
}

std::unique_ptr<QTextDocument> paginated(const QTextDocument& source, QPdfWriter& writer) {
    std::unique_ptr<QTextDocument> document(source.clone());
    document->documentLayout()->setPaintDevice(&writer);
    document->setDocumentMargin(0);
    document->setPageSize(QSizeF(kBodyWidth, kBodyHeight));
    ReportExporter::keepStatisticsWhole(*document);
    // Tables are fitted in the pictures' sizes in points, before those are made device sizes.
    fitTables(*document);
    breakLongNames(*document);
    preparePictures(*document, pictureScale(&writer));
    shrinkJoiners(*document);
    keepOpeningsTogether(*document);
    splitAtPageBreaks(*document);
    return document;
}

QByteArray pdf(const QTextDocument& source, const PdfMetadata& metadata) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        throw ReportExportError("The PDF could not be created.");

    QPdfWriter writer(&buffer);
    writer.setCreator(metadata.creator.isEmpty() ? QStringLiteral("Zentra") : metadata.creator);
    if (const QString title = metadata.title.isEmpty() ? reportTitle(source) : metadata.title; !title.isEmpty())
        writer.setTitle(title);
    if (!metadata.author.isEmpty() || !metadata.subject.isEmpty()) writer.setDocumentXmpMetadata(xmpPacket(metadata));
    setUp(writer);
    const std::unique_ptr<QTextDocument> document = paginated(source, writer);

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
