#include "app/report/docx_report_exporter.h"

#include <QBuffer>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "app/report/report_column_widths.h"
#include "app/report/report_document.h"
#include "app/report/stored_zip_writer.h"

namespace zentra::DocxReportExporter {
namespace {

constexpr int kTextWidthTwips = 12240 - 2 * 1440;  // US Letter less one-inch margins
// A run without a size is written at 13 points.
constexpr double kDocxDefaultPointSize = 13;
// The cell padding of the report's tables, which the column widths count on.
constexpr int kCellMarginTwips = int(ReportColumnWidths::kCellPadding * 20);

const char* const kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// Letter's text height less one-inch margins: a picture taller than the page would be cut.
constexpr double kTextHeightPoints = 792 - 2 * 72;
// Drawing sizes are in English Metric Units.
constexpr double kEmuPerPoint = 12700;

// `keepNext` keeps the paragraph on the page of the next one (in a table row: the row on the
// page of the next row); `keepLines` keeps its lines on one page.
QString paragraphXML(const ReportParagraph& paragraph, bool inCell, bool keepNext, Pictures* pictures,
                     bool keepLines = false) {
    QString runs = runsXML(paragraph, pictures);
    QString properties;
    if (keepNext) properties += QStringLiteral("<w:keepNext/>");
    if (keepLines) properties += QStringLiteral("<w:keepLines/>");
    if (inCell && paragraph.centred) properties += QStringLiteral(R"(<w:jc w:val="center"/>)");
    if (!properties.isEmpty()) properties = QStringLiteral("<w:pPr>") + properties + QStringLiteral("</w:pPr>");
    if (inCell) {
        if (runs.isEmpty()) runs = QStringLiteral(R"(<w:r><w:t xml:space="preserve"></w:t></w:r>)");
        return QStringLiteral("<w:p>") + properties + runs + QStringLiteral("</w:p>");
    }
    if (runs.isEmpty() && properties.isEmpty()) return QStringLiteral("<w:p/>");
    return QStringLiteral("<w:p>") + properties + runs + QStringLiteral("</w:p>");
}

}  // namespace

int borderSize(double points) {
    if (!(points > 0)) return 0;
    return std::max(2, int(std::lround(points * 8)));
}

QString escape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
            case u'&': out += QStringLiteral("&amp;"); break;
            case u'<': out += QStringLiteral("&lt;"); break;
            case u'>': out += QStringLiteral("&gt;"); break;
            case u'"': out += QStringLiteral("&quot;"); break;
            case u'\'': out += QStringLiteral("&apos;"); break;
            case u'\t':
            case u'\n': out += c; break;
            // Not characters XML may hold, and the placeholder of a picture, which a reader
            // would show as a blank or a box.
            case 0xFFFE:
            case 0xFFFF:
            case QChar::ObjectReplacementCharacter: break;
            default:
                if (c.unicode() >= 0x20) out += c;
        }
    }
    return out;
}

int Pictures::add(const QImage& image) {
    const auto known = parts_.find(image.cacheKey());
    if (known != parts_.end()) return known->second;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return 0;
    png.push_back(bytes);
    parts_.emplace(image.cacheKey(), int(png.size()));
    return int(png.size());
}

QString Pictures::drawingXML(const ReportRun& run) {
    if (run.image.isNull()) return QString();
    QSizeF size = run.imageSize;
    if (!(size.width() > 0 && size.height() > 0)) size = run.image.size();
    // Shown at its size in the report, made smaller to fit the page's text when it is wider or
    // taller: the width the tables are fitted to, so the document prints on A4 as on Letter.
    const double fit = std::min({ReportColumnWidths::kTextWidth / size.width(), kTextHeightPoints / size.height(), 1.0});
    const int part = add(run.image);
    if (part == 0) return QString();
    ++drawings;
    const QString cx = QString::number(std::llround(size.width() * fit * kEmuPerPoint));
    const QString cy = QString::number(std::llround(size.height() * fit * kEmuPerPoint));
    const QString id = QString::number(drawings);
    const QString name = QStringLiteral("image") + QString::number(part) + QStringLiteral(".png");
    return QStringLiteral(
               R"(<w:r><w:drawing><wp:inline distT="0" distB="0" distL="0" distR="0" )"
               R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
               R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
               R"(xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" )"
               R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
               R"(<wp:extent cx="%1" cy="%2"/><wp:docPr id="%3" name="Picture %3"/>)"
               R"(<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect="1"/></wp:cNvGraphicFramePr>)"
               R"(<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">)"
               R"(<pic:pic><pic:nvPicPr><pic:cNvPr id="0" name="%4"/><pic:cNvPicPr/></pic:nvPicPr>)"
               R"(<pic:blipFill><a:blip r:embed="rId%5"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>)"
               R"(<pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="%1" cy="%2"/></a:xfrm>)"
               R"(<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>)"
               R"(</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)")
        .arg(cx, cy, id, name, QString::number(part));
}

QString runsXML(const ReportParagraph& paragraph, Pictures* pictures) {
    QString xml;
    for (const ReportRun& run : paragraph.runs) {
        if (!run.image.isNull()) {
            if (pictures) xml += pictures->drawingXML(run);
            continue;
        }
        QString text = run.text;
        text.remove(u'\n');
        text.remove(u'\r');
        if (text.isEmpty()) continue;
        const int size = run.pointSize ? int(*run.pointSize * 2) : 26;
        const QString sz = QString::number(size);
        xml += QStringLiteral(R"(<w:r><w:rPr><w:sz w:val=")") + sz +
               QStringLiteral(R"("/><w:szCs w:val=")") + sz + QStringLiteral(R"("/>)");
        if (run.bold) xml += QStringLiteral("<w:b/>");
        if (run.italic) xml += QStringLiteral("<w:i/>");
        if (run.underline) xml += QStringLiteral(R"(<w:u w:val="single"/>)");
        xml += QStringLiteral(R"(</w:rPr><w:t xml:space="preserve">)") + escape(text) +
               QStringLiteral("</w:t></w:r>");
    }
    return xml;
}

QString tableXML(const ReportGrid& given, const QString& fontFamily, Pictures* pictures) {
    // Sized for the narrower of Letter's and A4's text, as pictures are: a table too wide for it has
    // its type made smaller (ReportColumnWidths::fit). A reader draws every run in one family.
    const ReportGrid grid = ReportColumnWidths::fitted(ReportColumnWidths::inOneFamily(given), fontFamily,
                                                       kDocxDefaultPointSize, ReportColumnWidths::kTextWidth);
    int columns = grid.columns;
    for (const ReportCell& cell : grid.cells) columns = std::max(columns, cell.col + std::max(cell.span, 1));
    if (columns < 1) return QString();

    // Readers lay a grid without widths out row by row, so a row of column spans (the grouped
    // header of an APA table) drifts away from the columns below it: the grid is fixed, its
    // columns sized from their content so no word breaks inside itself.
    const QList<double> widths =
        ReportColumnWidths::widths(grid, fontFamily, kDocxDefaultPointSize, ReportColumnWidths::kTextWidth);
    QList<int> edges{0};  // twips, rounded once so the columns add up to the table
    double sum = 0;
    for (const double width : widths) edges.push_back(int(std::lround((sum += width) * 20)));
    const auto edge = [&edges](int column) { return edges[std::clamp(column, 0, int(edges.size()) - 1)]; };
    // A table that fills the text width follows the page it is put on. Its type is made small
    // enough to fit; only a table that fits at no size (ReportColumnWidths::kTableLowestPointSize)
    // keeps its width in twips.
    const QString tableWidth = edges.back() <= kTextWidthTwips
        ? QStringLiteral(R"(<w:tblW w:w="5000" w:type="pct"/>)")
        : QStringLiteral(R"(<w:tblW w:w=")") + QString::number(edges.back()) + QStringLiteral(R"(" w:type="dxa"/>)");
    QString xml = QStringLiteral("<w:tbl><w:tblPr>") + tableWidth +
                  QStringLiteral(R"(<w:tblLayout w:type="fixed"/><w:tblCellMar><w:left w:w=")") +
                  QString::number(kCellMarginTwips) + QStringLiteral(R"(" w:type="dxa"/><w:right w:w=")") +
                  QString::number(kCellMarginTwips) + QStringLiteral(R"(" w:type="dxa"/></w:tblCellMar></w:tblPr><w:tblGrid>)");
    for (int c = 0; c < columns; ++c)
        xml += QStringLiteral(R"(<w:gridCol w:w=")") + QString::number(edge(c + 1) - edge(c)) +
               QStringLiteral(R"("/>)");
    xml += QStringLiteral("</w:tblGrid>");

    std::map<int, QList<const ReportCell*>> rows;
    for (const ReportCell& cell : grid.cells) rows[cell.row].push_back(&cell);
    const int lastRow = rows.empty() ? 0 : rows.rbegin()->first;
    for (auto& [row, cells] : rows) {
        std::stable_sort(cells.begin(), cells.end(),
                         [](const ReportCell* a, const ReportCell* b) { return a->col < b->col; });
        xml += QStringLiteral("<w:tr>");
        // Header rows repeat on every page the table runs onto, and stay (each row whole) with
        // the first two rows below them.
        if (row < grid.headerRows && row < lastRow)
            xml += QStringLiteral("<w:trPr><w:cantSplit/><w:tblHeader/></w:trPr>");
        const bool keepNext = grid.headerRows > 0 && row <= grid.headerRows && row < lastRow;
        for (const ReportCell* cell : cells) {
            const int last = std::min(cell->col + std::max(cell->span, 1), columns);
            xml += QStringLiteral(R"(<w:tc><w:tcPr><w:tcW w:w=")") +
                   QString::number(edge(last) - edge(std::clamp(cell->col, 0, last))) +
                   QStringLiteral(R"(" w:type="dxa"/>)");
            if (cell->span >= 2)
                xml += QStringLiteral(R"(<w:gridSpan w:val=")") + QString::number(cell->span) +
                       QStringLiteral(R"("/>)");
            const int top = borderSize(cell->topBorder);
            const int bottom = borderSize(cell->bottomBorder);
            if (top || bottom) {
                xml += QStringLiteral("<w:tcBorders>");
                if (top)
                    xml += QStringLiteral(R"(<w:top w:val="single" w:sz=")") + QString::number(top) +
                           QStringLiteral(R"(" w:space="0" w:color="000000"/>)");
                if (bottom)
                    xml += QStringLiteral(R"(<w:bottom w:val="single" w:sz=")") +
                           QString::number(bottom) +
                           QStringLiteral(R"(" w:space="0" w:color="000000"/>)");
                xml += QStringLiteral("</w:tcBorders>");
            }
            xml += QStringLiteral("</w:tcPr>");
            // A cell of several paragraphs stays one cell, so the row keeps its columns.
            if (cell->paragraphs.isEmpty()) xml += paragraphXML(ReportParagraph(), true, keepNext, pictures);
            for (const ReportParagraph& paragraph : cell->paragraphs)
                xml += paragraphXML(paragraph, true, keepNext, pictures);
            xml += QStringLiteral("</w:tc>");
        }
        xml += QStringLiteral("</w:tr>");
    }
    xml += QStringLiteral("</w:tbl>");
    return xml;
}

Parts build(const QList<ReportBlock>& blocks, const QString& fontFamily) {
    Pictures pictures;
    QString xml = QString::fromUtf8(kDeclaration) + u'\n' +
                  QStringLiteral(
                      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)") +
                  QStringLiteral("\n<w:body>\n");
    // A heading stays whole and with what follows it; a table's or figure's number and caption
    // stay with the table or picture.
    const QList<bool> kept = ReportBlocks::keptWithNext(blocks);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (const auto* paragraph = std::get_if<ReportParagraph>(&blocks[i]))
            xml += paragraphXML(ReportColumnWidths::withLongNameBreaks(*paragraph, fontFamily, kDocxDefaultPointSize,
                                                                       ReportColumnWidths::kLongNameWidth,
                                                                       ReportColumnWidths::NameBreaks::caseChanges),
                                false, kept[i], &pictures, ReportBlocks::isHeading(*paragraph));
        else
            xml += tableXML(std::get<ReportGrid>(blocks[i]), fontFamily, &pictures);
    }
    xml += QStringLiteral(
        "\n<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" "
        "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" "
        "w:gutter=\"0\"/></w:sectPr>\n</w:body>\n</w:document>");
    return Parts{xml, pictures.png};
}

Parts build(const QTextDocument& document) {
    // Statistics typed into the editor are joined too, so no reader breaks a line inside one.
    const std::unique_ptr<QTextDocument> joined(document.clone());
    ReportExporter::keepStatisticsWhole(*joined);
    return build(ReportBlocks::fromDocument(*joined), document.defaultFont().family());
}

QString buildDocumentXML(const QList<ReportBlock>& blocks, const QString& fontFamily) {
    return build(blocks, fontFamily).documentXML;
}

QString buildDocumentXML(const QTextDocument& document) { return build(document).documentXML; }

QByteArray contentTypesXML(bool pictures) {
    return QByteArray(kDeclaration) +
           "\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "\n<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "\n<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
           QByteArray(pictures ? "\n<Default Extension=\"png\" ContentType=\"image/png\"/>" : "") +
           "\n<Override PartName=\"/word/document.xml\" "
           "ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
           "\n</Types>";
}

QByteArray rootRelsXML() {
    return QByteArray(kDeclaration) +
           "\n<Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "\n<Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
           "officeDocument\" Target=\"word/document.xml\"/>"
           "\n</Relationships>";
}

QByteArray documentRelsXML(qsizetype pictures) {
    QByteArray xml = QByteArray(kDeclaration) +
                     "\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (qsizetype i = 1; i <= pictures; ++i)
        xml += "\n<Relationship Id=\"rId" + QByteArray::number(i) +
               "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
               "Target=\"media/image" + QByteArray::number(i) + ".png\"/>";
    return xml + "\n</Relationships>";
}

QByteArray package(const Parts& parts) {
    const bool pictures = !parts.pictures.isEmpty();
    ZipWriter zip;
    bool written = zip.addFile(QStringLiteral("[Content_Types].xml"), contentTypesXML(pictures)) &&
                   zip.addFile(QStringLiteral("_rels/.rels"), rootRelsXML()) &&
                   zip.addFile(QStringLiteral("word/document.xml"), parts.documentXML.toUtf8());
    if (pictures) {
        written = written && zip.addFile(QStringLiteral("word/_rels/document.xml.rels"), documentRelsXML(parts.pictures.size()));
        for (qsizetype i = 0; written && i < parts.pictures.size(); ++i)
            written = zip.addFile(QStringLiteral("word/media/image%1.png").arg(i + 1), parts.pictures[i]);
    }
    // A report of pictures past the format's 4 GiB limits is refused whole, never cut short.
    if (!written) return QByteArray();
    return zip.finish().value_or(QByteArray());
}

QByteArray docx(const QTextDocument& document) { return package(build(document)); }

}  // namespace zentra::DocxReportExporter
