// Our .docx and .rtf as another office suite reads them: LibreOffice converts each to PDF and
// the PDF's text must hold every paragraph and every table row of the report, in order, each row
// on one line (no header or cell wrapped or broken inside a word). LibreOffice's word processor
// and poppler are test dependencies (debian-packages.txt); on a machine without them, or whose
// LibreOffice cannot convert a trivial text document, the test skips and says why.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QUrl>
#include <map>
#include <optional>

#include "app/report/docx_report_exporter.h"
#include "app/report/report_blocks.h"
#include "app/report/report_column_widths.h"
#include "app/report/report_document.h"
#include "app/report/pdf_report_exporter.h"
#include "app/report/rtf_report_writer.h"
#include "app/screens/sem/sem_path_diagram.h"
#include "core/latent/sem_model_syntax.h"
#include "tests/app/report/report_test_support.h"

using namespace zentra;
using namespace zentra::testing;

namespace {

// A report with what a reader trips over: a grouped APA table, a figure, typographic quotes,
// accents, mathematical signs, Greek and a character outside the Basic Multilingual Plane, and a
// table of ten narrow columns whose headers and starred p value must not wrap.
std::unique_ptr<QTextDocument> representativeReport() {
    ReportItem special = sampleItem(QStringLiteral("Café “quotes” & <angles>"), false);
    special.apaSummary = QStringLiteral(
        "Scores ≤ 3 were “low”, naïve raters’ η² = .12, 𝛽 = .4 and β = −0.35, 95% CI [−0.61, −0.09]; "
        "{braces} and the \\ back-slash stay as written.");
    special.table->rows.push_back({"Ünïcodé", "12", "2.90", "1.02", "3.05", "0.97", "≤ .05"});
    ReportItem wide = sampleItem(QStringLiteral("Agreeableness by gender"), false);
    wide.table->headers = {"gender", "N", "Missing", "Mean", "Median", "SD", "Q1", "Q3", "p", "d"};
    wide.table->groupHeaders.reset();
    wide.table->boldMask.reset();
    wide.table->rows = {{"1", "919", "0", "4.39", "4.40", "0.93", "3.80", "5.00", "< .001***", "-0.45"},
                        {"2", "1881", "0", "4.78", "5.00", "0.85", "4.20", "5.40", ".012*", "0.12"}};
    return ReportExporter::attributed({sampleItem("Agreement by group", true), special, wide},
                                      QStringLiteral("Pilot Study é"), 82);
}

// Why this LibreOffice cannot take part, or nothing when a trivial text document converts. An
// installation with only some of the suite (the spreadsheet without the word processor) has
// soffice on PATH but no filter for text documents: that is a machine without the reader, not
// a fault of our documents.
std::optional<QString> wordProcessorProblem(const QString& soffice) {
    QTemporaryDir dir;
    const QString input = writeFile(dir, "probe.rtf", QByteArrayLiteral("{\\rtf1\\ansi probe\\par}"));
    const ToolResult result = libreOfficeToPdf(soffice, dir.filePath("profile"), {input}, dir.filePath("out"));
    if (QFile::exists(dir.filePath("out/probe.pdf"))) return std::nullopt;
    return QStringLiteral("LibreOffice cannot convert a trivial text document to PDF here (is its word processor "
                          "installed?): ") +
           QString::fromUtf8(result.out + result.err).simplified();
}

// The probe itself, with stand-ins for soffice: one that converts and one that has no filter.
TEST(LibreOfficeProbe, SkipsOnlyWhereATrivialDocumentDoesNotConvert) {
    QTemporaryDir dir;
    const auto script = [&](const char* name, const QByteArray& body) {
        const QString path = writeFile(dir, QString::fromLatin1(name), "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    };
    // The arguments end with: --outdir <folder> <input>.
    const QString working = script("working", "for a; do prev=$out; out=$a; done\n"
                                              "mkdir -p \"$prev\" && echo pdf > \"$prev/probe.pdf\"\n");
    const QString noWriter = script("no-writer", "echo 'Error: source file could not be loaded' >&2\nexit 1\n");
    EXPECT_EQ(wordProcessorProblem(working), std::nullopt);
    const auto problem = wordProcessorProblem(noWriter);
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->contains(QStringLiteral("word processor"))) << problem->toStdString();
    EXPECT_TRUE(problem->contains(QStringLiteral("source file could not be loaded"))) << problem->toStdString();
}

class LibreOfficeReader : public ::testing::TestWithParam<const char*> {};

TEST_P(LibreOfficeReader, ShowsEveryParagraphAndTableRowInOrder) {
    const QString soffice = tool("soffice");
    if (soffice.isEmpty() || tool("pdftotext").isEmpty())
        GTEST_SKIP() << "needs LibreOffice (soffice) and poppler's pdftotext on PATH";
    // Probed once for both formats.
    static const std::optional<QString> problem = wordProcessorProblem(soffice);
    if (problem) GTEST_SKIP() << problem->toStdString();
    const QString format = QString::fromLatin1(GetParam());
    auto document = representativeReport();
    const QByteArray bytes = format == "docx"
        ? DocxReportExporter::docx(*document)
        : RtfReportWriter::rtf(*document);

    QTemporaryDir dir;
    const QString input = writeFile(dir, "report." + format, bytes);
    const ToolResult converted = libreOfficeToPdf(soffice, dir.filePath("profile"), {input}, dir.filePath("out"));
    const QString pdf = dir.filePath("out/report.pdf");
    ASSERT_TRUE(QFile::exists(pdf)) << "LibreOffice did not convert the ." << format.toStdString()
                                     << ": " << converted.out.toStdString() << converted.err.toStdString();
    // ZENTRA_KEEP_PDF_DIR keeps the document and its conversion for a look at the pages.
    if (const QString keep = qEnvironmentVariable("ZENTRA_KEEP_PDF_DIR"); !keep.isEmpty()) {
        for (const QString& file : {input, pdf}) {
            const QString kept = keep + "/report_" + format + "_libreoffice." + QFileInfo(file).suffix();
            QFile::remove(kept);
            QFile::copy(file, kept);
        }
    }

    const QString text = pdfLayoutText(pdf);
    qsizetype at = 0;
    for (const QString& line : documentLines(ReportBlocks::fromDocument(*document))) {
        const qsizetype found = text.indexOf(line, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << line.toStdString() << "\nafter: "
                            << text.mid(at, 300).toStdString();
        at = found + line.size();
    }
    // No character was lost to a wrong encoding, and the figure left no placeholder behind.
    EXPECT_FALSE(text.contains(QChar::ReplacementCharacter));
    EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter));
    // Both carry the figure as a picture.
    if (!tool("pdfimages").isEmpty()) {
        const QStringList images = QString::fromUtf8(run(tool("pdfimages"), {"-list", pdf}).out)
                                       .split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(images.size(), 3) << images.join(u'\n').toStdString();  // two header lines
        const QStringList fields = images[2].simplified().split(u' ');
        ASSERT_GE(fields.size(), 14);
        EXPECT_EQ(fields[3], "640");
        EXPECT_EQ(fields[4], "360");
        // The report's 460 points made the width the tables are fitted to.
        EXPECT_NEAR(fields[12].toDouble(), 640 / (ReportColumnWidths::kTextWidth / 72), 1);
    }
    if (!tool("pdfinfo").isEmpty()) {
        const QString info = QString::fromUtf8(run(tool("pdfinfo"), {pdf}).out);
        EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+612 x 792 pts"))) << info.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, LibreOfficeReader, ::testing::Values("docx", "rtf"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

namespace {

class LibreOfficeKeepsTables : public ::testing::TestWithParam<const char*> {};

// The page (from 1) of the first page of a PDF whose text holds `needle`; 0 when none does.
int pageHolding(const QString& pdf, const QString& needle) {
    const QStringList pages = QString::fromUtf8(run(tool(QStringLiteral("pdftotext")), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out)
                                  .split(u'\f');
    for (qsizetype i = 0; i < pages.size(); ++i)
        if (pages[i].contains(needle)) return int(i) + 1;
    return 0;
}

// "Table N" and its caption brought to the foot of a page by 36 to 50 lines before them: another
// office suite moves them to the next page with the table rather than leave them behind.
TEST_P(LibreOfficeKeepsTables, KeepsATablesNumberAndCaptionWithTheTable) {
    const QString soffice = tool("soffice");
    if (soffice.isEmpty() || tool("pdftotext").isEmpty())
        GTEST_SKIP() << "needs LibreOffice (soffice) and poppler's pdftotext on PATH";
    const QString format = QString::fromLatin1(GetParam());
    QTemporaryDir dir;
    QStringList inputs;
    for (int lines = 36; lines <= 50; ++lines) {
        QTextDocument document;
        document.setDefaultFont(ReportExporter::baseFont());
        ReportComposer composer(document);
        for (int i = 0; i < lines; ++i) composer.paragraph(QStringLiteral("Filler line %1").arg(i), ReportStyle::font(12));
        ReportTable table;
        table.headers = {"Statistic", "Value"};
        table.rows = {{"Mean", "3.20"}, {"SD", "0.87"}, {"n", "82"}};
        ReportTableMaker::append(composer, table, 1, QStringLiteral("Summary of the scale"));
        const QByteArray bytes = format == "docx" ? DocxReportExporter::docx(document)
                                                  : RtfReportWriter::rtf(document);
        inputs << writeFile(dir, QStringLiteral("lines%1.%2").arg(lines).arg(format), bytes);
    }
    libreOfficeToPdf(soffice, dir.filePath("profile"), inputs, dir.filePath("out"));
    int tablesOnTheirNumbersPage = 0;
    for (const QString& input : inputs) {
        const QString pdf = dir.filePath(QStringLiteral("out/%1.pdf").arg(QFileInfo(input).completeBaseName()));
        if (!QFile::exists(pdf)) GTEST_SKIP() << "LibreOffice converted nothing here";
        const QString text = QString::fromUtf8(run(tool(QStringLiteral("pdftotext")), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}).out);
        for (const QString& page : text.split(u'\f')) {
            if (!page.contains(QStringLiteral("Table 1"))) continue;
            EXPECT_TRUE(page.contains(QStringLiteral("Summary of the scale")) && page.contains(QStringLiteral("Statistic")) &&
                        page.contains(QStringLiteral("Mean")))
                << QFileInfo(input).fileName().toStdString() << ":\n" << page.toStdString();
            ++tablesOnTheirNumbersPage;
        }
    }
    EXPECT_EQ(tablesOnTheirNumbersPage, inputs.size());
}

// "Figure 1" and its caption brought to the foot of a page by 20 to 46 lines before them: another
// office suite moves them to the next page with the picture rather than leave them behind.
TEST_P(LibreOfficeKeepsTables, KeepsAFiguresNumberAndCaptionWithThePicture) {
    const QString soffice = tool("soffice");
    if (soffice.isEmpty() || tool("pdftotext").isEmpty() || tool("pdfimages").isEmpty())
        GTEST_SKIP() << "needs LibreOffice (soffice) and poppler's pdftotext and pdfimages on PATH";
    const QString format = QString::fromLatin1(GetParam());
    QTemporaryDir dir;
    QStringList inputs;
    for (int lines = 20; lines <= 46; lines += 2) {
        QTextDocument document;
        document.setDefaultFont(ReportExporter::baseFont());
        ReportComposer composer(document);
        for (int i = 0; i < lines; ++i) composer.paragraph(QStringLiteral("Filler line %1").arg(i), ReportStyle::font(12));
        composer.paragraph(QStringLiteral("Figure 1"), ReportStyle::font(12, ReportStyle::Weight::Bold));
        composer.paragraph(QStringLiteral("Mean agreement by group"), ReportStyle::font(12, ReportStyle::Weight::Italic));
        composer.picture(QImage::fromData(chartPng(640, 360)), QSizeF(400, 225), ReportStyle::font(12));
        const QByteArray bytes = format == "docx" ? DocxReportExporter::docx(document) : RtfReportWriter::rtf(document);
        inputs << writeFile(dir, QStringLiteral("lines%1.%2").arg(lines).arg(format), bytes);
    }
    libreOfficeToPdf(soffice, dir.filePath("profile"), inputs, dir.filePath("out"));
    int moved = 0;  // figures that went over to a later page
    for (const QString& input : inputs) {
        SCOPED_TRACE(QFileInfo(input).fileName().toStdString());
        const QString pdf = dir.filePath(QStringLiteral("out/%1.pdf").arg(QFileInfo(input).completeBaseName()));
        if (!QFile::exists(pdf)) GTEST_SKIP() << "LibreOffice converted nothing here";
        const int number = pageHolding(pdf, QStringLiteral("Figure 1"));
        EXPECT_EQ(pageHolding(pdf, QStringLiteral("Mean agreement by group")), number);
        const QStringList images = QString::fromUtf8(run(tool("pdfimages"), {"-list", pdf}).out).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(images.size(), 3) << images.join(u'\n').toStdString();
        EXPECT_EQ(images[2].simplified().split(u' ').value(0).toInt(), number);
        moved += number > 1;
    }
    EXPECT_GT(moved, 0);  // the sweep did bring figures to a page's foot
}

INSTANTIATE_TEST_SUITE_P(Formats, LibreOfficeKeepsTables, ::testing::Values("docx", "rtf"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

namespace {

// The bfi findings with a one-factor CFA of A1-A5 and its path diagram, drawn as the SEM screen
// stages it: 1280 x 600 pixels shown 640 points wide.
std::unique_ptr<QTextDocument> bfiReportWithDiagram() {
    QFile file(QStringLiteral(ZENTRA_FIXTURES_DIR "/report/bfi_findings.json"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<ReportItem> items = ReportItemJson::decodeList(file.readAll());
    ReportItem cfa;
    cfa.title = QStringLiteral("Confirmatory factor analysis: Agreeableness");
    cfa.apaSummary = QStringLiteral("The one-factor model fit poorly, chi-square(5) = 273.07, p < .001, CFI = .861, RMSEA = .138.");
    cfa.figure = renderSemDiagramPng(SEMModelSpecParser::parse("Agreeableness =~ A1 + A2 + A3 + A4 + A5"), std::nullopt, 640);
    cfa.figureCaption = QStringLiteral("Path diagram of the one-factor model");
    items.push_back(cfa);
    return ReportExporter::attributed(items, QStringLiteral("bfi"), 2800);
}


}  // namespace

// The Word export carries the report's path diagram: a PNG part with its relationship and type,
// drawn inline after "Figure 1" and its caption at the size the report gives it, which another
// office suite shows on that page. No writer writes the picture's placeholder character as text.
TEST(ReportPictures, TheWordExportCarriesThePathDiagramAndNoWriterItsPlaceholder) {
    const auto document = bfiReportWithDiagram();
    const DocxReportExporter::Parts parts = DocxReportExporter::build(*document);
    ASSERT_EQ(parts.pictures.size(), 1);
    EXPECT_EQ(QImage::fromData(parts.pictures[0], "PNG").size(), QSize(1280, 600));
    const QString& xml = parts.documentXML;
    const qsizetype number = xml.indexOf(QStringLiteral(">Figure 1</w:t>"));
    const qsizetype caption = xml.indexOf(QStringLiteral(">Path diagram of the one-factor model</w:t>"));
    const qsizetype drawing = xml.indexOf(QStringLiteral("<w:drawing>"));
    ASSERT_GT(number, 0);
    EXPECT_GT(caption, number);
    EXPECT_GT(drawing, caption);
    // In the paragraph after the caption's, the report's 460 points made the width the tables are
    // fitted to (in EMU).
    EXPECT_EQ(xml.mid(caption, drawing - caption).count(QStringLiteral("<w:p>")), 1);
    EXPECT_TRUE(xml.mid(drawing).startsWith(QStringLiteral("<w:drawing><wp:inline")));
    constexpr double shownWidth = ReportColumnWidths::kTextWidth;
    EXPECT_TRUE(xml.contains(QStringLiteral(R"(<wp:extent cx="%1" cy="%2"/>)")
                                 .arg(std::llround(shownWidth * 12700))
                                 .arg(std::llround(shownWidth * 600 / 1280 * 12700))))
        << xml.mid(drawing, 600).toStdString();

    QTemporaryDir dir;
    const QString docx = writeFile(dir, "bfi_diagram.docx", DocxReportExporter::package(parts));
    if (!tool("python3").isEmpty()) {
        const ToolResult listed = run(tool("python3"),
                                      {"-c",
                                       "import sys, zipfile\n"
                                       "z = zipfile.ZipFile(sys.argv[1])\n"
                                       "print(z.read('[Content_Types].xml').decode())\n"
                                       "print(z.read('word/_rels/document.xml.rels').decode())\n"
                                       "print(z.read('word/media/image1.png')[:8] == b'\\x89PNG\\r\\n\\x1a\\n')\n",
                                       docx});
        ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        EXPECT_TRUE(listed.out.contains(R"(<Default Extension="png" ContentType="image/png"/>)"));
        EXPECT_TRUE(listed.out.contains(R"(Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/image1.png")"));
        EXPECT_TRUE(listed.out.trimmed().endsWith("True"));
    }

    // No writer's text holds U+FFFC: Word's XML, RTF (which would write it as \u-4), plain text,
    // and the PDF's text layer.
    const QChar placeholder(QChar::ObjectReplacementCharacter);
    EXPECT_FALSE(xml.contains(placeholder));
    const QByteArray rtf = RtfReportWriter::rtf(*document);
    EXPECT_FALSE(rtf.contains("\\u-4?"));
    EXPECT_TRUE(rtf.contains("\\pngblip"));
    EXPECT_FALSE(ReportBlocks::plainText(ReportBlocks::fromDocument(*document)).contains(placeholder));
    const QString pdf = writeFile(dir, "bfi_diagram.pdf", PDFReportExporter::pdf(*document));
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "needs poppler's pdftotext";
    EXPECT_FALSE(QString::fromUtf8(run(tool("pdftotext"), {pdf, "-"}).out).contains(placeholder));

    // LibreOffice shows the picture on the page of "Figure 1".
    const QString soffice = tool("soffice");
    if (soffice.isEmpty() || tool("pdfimages").isEmpty()) GTEST_SKIP() << "needs LibreOffice (soffice) and poppler's pdfimages";
    libreOfficeToPdf(soffice, dir.filePath("profile"), {docx}, dir.filePath("out"));
    const QString shown = dir.filePath("out/bfi_diagram.pdf");
    ASSERT_TRUE(QFile::exists(shown));
    const int page = pageHolding(shown, QStringLiteral("Figure 1"));
    ASSERT_GT(page, 0);
    EXPECT_FALSE(QString::fromUtf8(run(tool("pdftotext"), {shown, "-"}).out).contains(placeholder));
    // After two header lines, the diagram and its transparency mask.
    const QStringList images = QString::fromUtf8(run(tool("pdfimages"), {"-list", shown}).out).split(u'\n', Qt::SkipEmptyParts);
    int shownImages = 0;
    for (const QString& line : images.mid(2)) {
        const QStringList fields = line.simplified().split(u' ');
        ASSERT_GE(fields.size(), 14);
        if (fields[2] != u"image") continue;
        ++shownImages;
        EXPECT_EQ(fields[0].toInt(), page);
        EXPECT_EQ(fields[3], "1280");
        EXPECT_EQ(fields[4], "600");
        EXPECT_NEAR(fields[12].toDouble(), 1280 / (shownWidth / 72), 1);
    }
    EXPECT_EQ(shownImages, 1) << images.join(u'\n').toStdString();
}
