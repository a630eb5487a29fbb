#include "app/report/docx_report_exporter.h"

#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <map>

#include "app/report/stored_zip_writer.h"

namespace zentra::DocxReportExporter {
namespace {

constexpr int kTextWidthTwips = 12240 - 2 * 1440;  // US Letter less one-inch margins

const char* const kDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

QString paragraphXML(const ReportParagraph& paragraph, bool inCell) {
    QString runs = runsXML(paragraph);
    if (inCell) {
        if (runs.isEmpty()) runs = QStringLiteral(R"(<w:r><w:t xml:space="preserve"></w:t></w:r>)");
        const QString properties =
            paragraph.centred ? QStringLiteral(R"(<w:pPr><w:jc w:val="center"/></w:pPr>)") : QString();
        return QStringLiteral("<w:p>") + properties + runs + QStringLiteral("</w:p>");
    }
    if (runs.isEmpty()) return QStringLiteral("<w:p/>");
    return QStringLiteral("<w:p>") + runs + QStringLiteral("</w:p>");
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
            // Not characters XML may hold.
            case 0xFFFE:
            case 0xFFFF: break;
            default:
                if (c.unicode() >= 0x20) out += c;
        }
    }
    return out;
}

QString runsXML(const ReportParagraph& paragraph) {
    QString xml;
    for (const ReportRun& run : paragraph.runs) {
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

QString tableXML(const ReportGrid& grid) {
    int columns = grid.columns;
    for (const ReportCell& cell : grid.cells) columns = std::max(columns, cell.col + std::max(cell.span, 1));
    if (columns < 1) return QString();

    // Readers lay a grid without widths out row by row, so a row of column spans (the grouped
    // header of an APA table) drifts away from the columns below it. Equal columns over the
    // text width, as the RTF writer uses, keep every row on one grid.
    const auto edge = [columns](int column) { return kTextWidthTwips * column / columns; };
    QString xml = QStringLiteral(
        R"(<w:tbl><w:tblPr><w:tblW w:w="5000" w:type="pct"/><w:tblLayout w:type="fixed"/></w:tblPr><w:tblGrid>)");
    for (int c = 0; c < columns; ++c)
        xml += QStringLiteral(R"(<w:gridCol w:w=")") + QString::number(edge(c + 1) - edge(c)) +
               QStringLiteral(R"("/>)");
    xml += QStringLiteral("</w:tblGrid>");

    std::map<int, QList<const ReportCell*>> rows;
    for (const ReportCell& cell : grid.cells) rows[cell.row].push_back(&cell);
    for (auto& [row, cells] : rows) {
        std::stable_sort(cells.begin(), cells.end(),
                         [](const ReportCell* a, const ReportCell* b) { return a->col < b->col; });
        xml += QStringLiteral("<w:tr>");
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
            if (cell->paragraphs.isEmpty()) xml += paragraphXML(ReportParagraph(), true);
            for (const ReportParagraph& paragraph : cell->paragraphs)
                xml += paragraphXML(paragraph, true);
            xml += QStringLiteral("</w:tc>");
        }
        xml += QStringLiteral("</w:tr>");
    }
    xml += QStringLiteral("</w:tbl>");
    return xml;
}

QString buildDocumentXML(const QList<ReportBlock>& blocks) {
    QString xml = QString::fromUtf8(kDeclaration) + u'\n' +
                  QStringLiteral(
                      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)") +
                  QStringLiteral("\n<w:body>\n");
    for (const ReportBlock& block : blocks) {
        if (const auto* paragraph = std::get_if<ReportParagraph>(&block))
            xml += paragraphXML(*paragraph, false);
        else
            xml += tableXML(std::get<ReportGrid>(block));
    }
    xml += QStringLiteral(
        "\n<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" "
        "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\" w:footer=\"720\" "
        "w:gutter=\"0\"/></w:sectPr>\n</w:body>\n</w:document>");
    return xml;
}

QString buildDocumentXML(const QTextDocument& document) {
    return buildDocumentXML(ReportBlocks::fromDocument(document));
}

QByteArray contentTypesXML() {
    return QByteArray(kDeclaration) +
           "\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "\n<Default Extension=\"rels\" "
           "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "\n<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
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

QByteArray package(const QString& documentXML) {
    ZipWriter zip;
    zip.addFile(QStringLiteral("[Content_Types].xml"), contentTypesXML());
    zip.addFile(QStringLiteral("_rels/.rels"), rootRelsXML());
    zip.addFile(QStringLiteral("word/document.xml"), documentXML.toUtf8());
    // Three text parts of a report are far inside the format's 4 GiB limits.
    return zip.finish().value_or(QByteArray());
}

}  // namespace zentra::DocxReportExporter
