#include "app/report/docx_report_exporter.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <numeric>

#include "app/report/report_document.h"
#include "tests/app/report/report_test_support.h"

using namespace zentra;
using namespace zentra::testing;

namespace {

ReportRun textRun(const QString& text, std::optional<double> size = 12) {
    ReportRun r;
    r.text = text;
    r.pointSize = size;
    return r;
}

ReportParagraph paragraph(QList<ReportRun> runs, bool centred = false) {
    ReportParagraph p;
    p.runs = std::move(runs);
    p.centred = centred;
    return p;
}

// The widths in twips of every `element` (gridCol, tcW) of a table, in order.
QList<int> twipsOf(const QString& xml, const QString& element) {
    QList<int> widths;
    const QRegularExpression width("<w:" + element + R"re( w:w="(\d+)")re");
    for (auto it = width.globalMatch(xml); it.hasNext();) widths.push_back(it.next().captured(1).toInt());
    return widths;
}

// The markup with every column and cell width replaced by "#".
QString withoutWidths(QString xml) {
    static const QRegularExpression width(R"re(<w:(gridCol|tcW) w:w="\d+")re");
    return xml.replace(width, R"(<w:\1 w:w="#")");
}

// The body between "<w:body>\n" and "\n<w:sectPr>".
QString body(const QString& xml) {
    const qsizetype start = xml.indexOf("<w:body>\n") + 9;
    return xml.mid(start, xml.indexOf("\n<w:sectPr>") - start);
}

}  // namespace

TEST(DocxReportExporter, FixedPartsHaveTheirExactSizes) {
    EXPECT_EQ(DocxReportExporter::contentTypesXML().size(), 434);
    EXPECT_EQ(DocxReportExporter::rootRelsXML().size(), 300);
    // With pictures, the PNG type and the document's relationships to its pictures.
    EXPECT_EQ(DocxReportExporter::contentTypesXML(true).size(), 434 + 51);
    EXPECT_TRUE(DocxReportExporter::contentTypesXML(true).contains(R"(<Default Extension="png" ContentType="image/png"/>)"));
    EXPECT_TRUE(DocxReportExporter::documentRelsXML(2).contains(
        R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image2.png"/>)"));
    const QByteArray empty = DocxReportExporter::buildDocumentXML(QList<ReportBlock>{}).toUtf8();
    EXPECT_EQ(empty.size(), 149 + 190);  // the three opening lines and the closing section
    EXPECT_EQ(body(QString::fromUtf8(empty)), QString());
    EXPECT_FALSE(empty.endsWith('\n'));
    QTextDocument blank;
    EXPECT_EQ(DocxReportExporter::buildDocumentXML(blank).toUtf8(), empty);
}

TEST(DocxReportExporter, WritesRunsWithSizeAndStyle) {
    ReportRun bold = textRun("B", 10.5);
    bold.bold = true;
    ReportRun styled = textRun("I", 11.3);
    styled.italic = true;
    styled.underline = true;
    const QList<ReportBlock> blocks{paragraph({}), paragraph({textRun("\n\r")}),
                                    paragraph({bold, styled, textRun("plain", std::nullopt)})};
    EXPECT_EQ(body(DocxReportExporter::buildDocumentXML(blocks)),
              "<w:p/><w:p/><w:p>"
              R"(<w:r><w:rPr><w:sz w:val="21"/><w:szCs w:val="21"/><w:b/></w:rPr><w:t xml:space="preserve">B</w:t></w:r>)"
              R"(<w:r><w:rPr><w:sz w:val="22"/><w:szCs w:val="22"/><w:i/><w:u w:val="single"/></w:rPr><w:t xml:space="preserve">I</w:t></w:r>)"
              R"(<w:r><w:rPr><w:sz w:val="26"/><w:szCs w:val="26"/></w:rPr><w:t xml:space="preserve">plain</w:t></w:r>)"
              "</w:p>");
}

TEST(DocxReportExporter, EscapesSpecialsAndDropsControls) {
    // A picture's placeholder is no text: a reader shows it as a blank line or a box.
    const QString text = QStringLiteral("a<b & \"c\" 'd'>\te") + QChar(0x01) + QChar(0x0B) +
                         QChar(QChar::ObjectReplacementCharacter) + QChar(0xFFFF) + "é";
    EXPECT_EQ(DocxReportExporter::escape(text), QStringLiteral("a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;\teé"));
}

TEST(DocxReportExporter, TablesCarryRulesSpansAndCentring) {
    EXPECT_EQ(DocxReportExporter::borderSize(1.5), 12);
    EXPECT_EQ(DocxReportExporter::borderSize(0.75), 6);
    EXPECT_EQ(DocxReportExporter::borderSize(0.1), 2);
    EXPECT_EQ(DocxReportExporter::borderSize(0), 0);
    EXPECT_EQ(DocxReportExporter::borderSize(-1), 0);

    ReportGrid grid;
    grid.columns = 2;
    grid.cells = {ReportCell{1, 0, 1, {paragraph({textRun("x")})}, 0, 0},
                  ReportCell{0, 1, 3, {paragraph({textRun("wide")}, true)}, 1.5, 0.75},
                  ReportCell{0, 0, 0, {paragraph({textRun("a")}), paragraph({})}, 0.1, 0}};
    const QString xml = DocxReportExporter::tableXML(grid);
    // Widths come from the text (see ReportColumnWidths); here they are checked for adding up,
    // and the rest of the markup as written.
    const QList<int> columns = twipsOf(xml, "gridCol");
    const QList<int> cells = twipsOf(xml, "tcW");
    ASSERT_EQ(columns.size(), 4);
    // The narrower of A4's and Letter's text widths: 451.28 points.
    EXPECT_EQ(std::accumulate(columns.begin(), columns.end(), 0), 9026);
    EXPECT_EQ(cells, (QList<int>{columns[0], columns[1] + columns[2] + columns[3], columns[0]}));
    EXPECT_EQ(withoutWidths(xml),
              R"(<w:tbl><w:tblPr><w:tblW w:w="5000" w:type="pct"/><w:tblLayout w:type="fixed"/>)"
              R"(<w:tblCellMar><w:left w:w="100" w:type="dxa"/><w:right w:w="100" w:type="dxa"/></w:tblCellMar></w:tblPr><w:tblGrid>)"
              R"(<w:gridCol w:w="#"/><w:gridCol w:w="#"/><w:gridCol w:w="#"/><w:gridCol w:w="#"/></w:tblGrid>)"
              // row 0: cells in column order; a cell of two paragraphs stays one cell
              R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="#" w:type="dxa"/><w:tcBorders>)"
              R"(<w:top w:val="single" w:sz="2" w:space="0" w:color="000000"/></w:tcBorders></w:tcPr>)"
              R"(<w:p><w:r><w:rPr><w:sz w:val="24"/><w:szCs w:val="24"/></w:rPr><w:t xml:space="preserve">a</w:t></w:r></w:p>)"
              R"(<w:p><w:r><w:t xml:space="preserve"></w:t></w:r></w:p></w:tc>)"
              R"(<w:tc><w:tcPr><w:tcW w:w="#" w:type="dxa"/><w:gridSpan w:val="3"/><w:tcBorders>)"
              R"(<w:top w:val="single" w:sz="12" w:space="0" w:color="000000"/>)"
              R"(<w:bottom w:val="single" w:sz="6" w:space="0" w:color="000000"/></w:tcBorders></w:tcPr>)"
              R"(<w:p><w:pPr><w:jc w:val="center"/></w:pPr><w:r><w:rPr><w:sz w:val="24"/><w:szCs w:val="24"/></w:rPr><w:t xml:space="preserve">wide</w:t></w:r></w:p></w:tc></w:tr>)"
              R"(<w:tr><w:tc><w:tcPr><w:tcW w:w="#" w:type="dxa"/></w:tcPr>)"
              R"(<w:p><w:r><w:rPr><w:sz w:val="24"/><w:szCs w:val="24"/></w:rPr><w:t xml:space="preserve">x</w:t></w:r></w:p></w:tc></w:tr>)"
              "</w:tbl>");
    EXPECT_EQ(DocxReportExporter::tableXML(ReportGrid{}), QString());
    // Empty columns share the width evenly; widths that do not divide evenly still add up to the
    // text width, and a span covers exactly its columns.
    ReportGrid seven;
    seven.columns = 7;
    seven.cells = {ReportCell{0, 0, 2, {}, 0, 0}, ReportCell{0, 2, 5, {}, 0, 0}};
    const QString sevenXML = DocxReportExporter::tableXML(seven);
    EXPECT_EQ(sevenXML.count(R"(<w:gridCol w:w="1289"/>)"), 4) << sevenXML.toStdString();
    EXPECT_EQ(sevenXML.count(R"(<w:gridCol w:w="1290"/>)"), 3) << sevenXML.toStdString();
    EXPECT_TRUE(sevenXML.contains(R"(<w:tcW w:w="2579" w:type="dxa"/><w:gridSpan w:val="2"/>)")) << sevenXML.toStdString();
    EXPECT_TRUE(sevenXML.contains(R"(<w:tcW w:w="6447" w:type="dxa"/><w:gridSpan w:val="5"/>)")) << sevenXML.toStdString();

    // Two tables in a row have nothing between them; the last one precedes the section.
    const QString twice = body(DocxReportExporter::buildDocumentXML({grid, grid}));
    EXPECT_EQ(twice, xml + xml);
}

TEST(DocxReportExporter, ReportPackageIsAValidDeterministicDocument) {
    const QList<ReportItem> items{sampleItem("Agreement & outcome", true)};
    auto document = ReportExporter::attributed(items, "Pilot <2024>", 82);
    const DocxReportExporter::Parts parts = DocxReportExporter::build(*document);
    const QString xml = parts.documentXML;
    EXPECT_EQ(xml, DocxReportExporter::buildDocumentXML(*document));
    EXPECT_TRUE(xml.contains(R"(<w:t xml:space="preserve">Veritrace Zentra Report</w:t>)"));
    EXPECT_TRUE(xml.contains(R"(<w:sz w:val="40"/><w:szCs w:val="40"/><w:b/>)"));
    EXPECT_TRUE(xml.contains("Dataset: Pilot &lt;2024&gt;   Cases: 82"));
    EXPECT_TRUE(xml.contains(R"(<w:gridSpan w:val="2"/><w:tcBorders><w:top w:val="single" w:sz="12")"));
    EXPECT_TRUE(xml.contains(R"(<w:bottom w:val="single" w:sz="6")"));
    EXPECT_TRUE(xml.contains(R"(<w:jc w:val="center"/></w:pPr>)"));
    // The group and column header rows repeat on a new page and stay with the first two rows;
    // "Table 1" and the caption stay with the table, "Figure 1" and its caption with the picture,
    // and a heading, its lines together, with the paragraph after it.
    EXPECT_EQ(xml.count("<w:trPr><w:cantSplit/><w:tblHeader/></w:trPr>"), 2);
    const auto keptWithNext = [&xml](const QString& text) {
        const qsizetype at = xml.indexOf(">" + text + "</w:t>");
        return at > 0 && xml.lastIndexOf("<w:p>", at) == xml.lastIndexOf("<w:p><w:pPr><w:keepNext/>", at);
    };
    const auto linesKept = [&xml](const QString& text) {
        const qsizetype at = xml.indexOf(">" + text + "</w:t>");
        return at > 0 && xml.lastIndexOf("<w:p>", at) == xml.lastIndexOf("<w:p><w:pPr><w:keepNext/><w:keepLines/>", at);
    };
    struct Kept {
        const char* text;
        bool withNext;
        bool lines;
    };
    const Kept kept[] = {
        {"Veritrace Zentra Report", true, true},
        {"1. Agreement &amp; outcome", true, true},  // the finding's heading
        {"Table 1", true, true},
        {"Agreement &amp; outcome", true, false},  // the table's caption
        {"Control", true, false},  // the first body row, kept with the second
        {"Treatment", false, false},
        {"Figure 1", true, true},
        {"Mean agreement by group", true, false},  // the figure's caption
        {"Caution: Groups were not randomly assigned.", false, false},
    };
    for (const Kept& k : kept) {
        EXPECT_EQ(keptWithNext(k.text), k.withNext) << k.text;
        EXPECT_EQ(linesKept(k.text), k.lines) << k.text;
    }
    EXPECT_EQ(xml.count("<w:keepNext/>"), 6 + 4 + 7 + 7);  // the group row has four cells
    EXPECT_EQ(xml.count("<w:tbl>"), 1);
    EXPECT_EQ(xml.count("<w:tr>"), 4);

    // The figure: one PNG part, drawn once.
    ASSERT_EQ(parts.pictures.size(), 1);
    EXPECT_EQ(QImage::fromData(parts.pictures[0], "PNG").size(), QSize(640, 360));
    EXPECT_EQ(xml.count("<w:drawing>"), 1);
    EXPECT_TRUE(xml.contains(R"(<a:blip r:embed="rId1"/>)"));
    // The 460-point figure and the table fitted to one width, the narrower of A4's and Letter's
    // text (twips and EMUs over 20 and 12,700 to the point), so both print inside on either paper.
    QList<qint64> extents;
    static const QRegularExpression extent(R"re(<wp:extent cx="(\d+)")re");
    for (auto it = extent.globalMatch(xml); it.hasNext();) extents.push_back(it.next().captured(1).toLongLong());
    ASSERT_EQ(extents.size(), 1);
    const QList<int> columns = twipsOf(xml, "gridCol");
    EXPECT_NEAR(extents[0] / 12700.0, 595.2756 - 2 * 72, 0.05);
    EXPECT_NEAR(std::accumulate(columns.begin(), columns.end(), 0) / 20.0, 595.2756 - 2 * 72, 0.05);
    EXPECT_FALSE(xml.contains(QChar(QChar::ObjectReplacementCharacter)));
    const QByteArray docx = DocxReportExporter::package(parts);
    EXPECT_EQ(docx, DocxReportExporter::docx(*document));

    QTemporaryDir dir;
    const QString path = writeFile(dir, "report.docx", docx);
    if (!tool("unzip").isEmpty()) {
        EXPECT_EQ(run(tool("unzip"), {"-t", path}).exitCode, 0);
    }
    if (!tool("python3").isEmpty()) {
        const ToolResult listed = run(
            tool("python3"),
            {"-c",
             "import sys, zipfile\n"
             "z = zipfile.ZipFile(sys.argv[1])\n"
             "assert z.testzip() is None\n"
             "print(' '.join(f'{i.filename}:{i.file_size}' for i in z.infolist()))\n",
             path});
        EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        EXPECT_EQ(listed.out.trimmed(),
                  QByteArray("[Content_Types].xml:") + QByteArray::number(DocxReportExporter::contentTypesXML(true).size()) +
                      " _rels/.rels:300 word/document.xml:" + QByteArray::number(xml.toUtf8().size()) +
                      " word/_rels/document.xml.rels:" + QByteArray::number(DocxReportExporter::documentRelsXML(1).size()) +
                      " word/media/image1.png:" + QByteArray::number(parts.pictures[0].size()));
    }
    if (!tool("xmllint").isEmpty()) {
        for (const QByteArray& part : {DocxReportExporter::contentTypesXML(true), DocxReportExporter::rootRelsXML(),
                                       DocxReportExporter::documentRelsXML(1), xml.toUtf8()}) {
            const ToolResult lint = run(tool("xmllint"), {"--noout", "-"}, part);
            EXPECT_EQ(lint.exitCode, 0) << lint.err.toStdString();
        }
    }
}
