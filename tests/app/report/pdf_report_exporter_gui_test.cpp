#include "app/report/pdf_report_exporter.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>

#include "app/report/report_blocks.h"
#include "app/report/report_column_widths.h"
#include "app/report/report_document.h"
#include "tests/app/report/report_test_support.h"

using namespace zentra;
using namespace zentra::testing;

namespace {

QString pdfText(const QTemporaryDir& dir, const QByteArray& pdf) {
    const QString path = writeFile(dir, "report.pdf", pdf);
    // ZENTRA_KEEP_PDF_DIR keeps every checked PDF for a look at the pages.
    if (const QString keep = qEnvironmentVariable("ZENTRA_KEEP_PDF_DIR"); !keep.isEmpty()) {
        const QString name = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        QFile::remove(keep + "/" + name + ".pdf");
        QFile::copy(path, keep + "/" + name + ".pdf");
    }
    QString text = QString::fromUtf8(run(tool("pdftotext"), {"-layout", path, "-"}).out);
    // The PDF shapes "fi" and "fl" as ligatures; read them as letters.
    return text.replace(QChar(0xFB01), "fi").replace(QChar(0xFB02), "fl");
}

}  // namespace

TEST(PDFReportExporter, RendersAReportWithAGroupedTableAndAFigure) {
    const QList<ReportItem> items{sampleItem("Agreement by group", true),
                                  sampleItem("Agreement by site", false)};
    auto document = ReportExporter::attributed(items, "Pilot Study", 82);
    const QByteArray pdf = PDFReportExporter::pdf(*document);
    ASSERT_TRUE(pdf.startsWith("%PDF-"));
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    const QString text = pdfText(dir, pdf);
    // pdftotext lays words out again, so the data line is checked in its two parts.
    for (const char* line : {"Veritrace Zentra Report", "Dataset: Pilot Study", "Cases: 82",
                             "1. Agreement by group", "Table 1", "Pre-test", "Post-test",
                             "Treatment", ".001", "Note. Means on the 1–5 agreement scale.",
                             "Figure 1", "Mean agreement by group",
                             "Caution: Groups were not randomly assigned.", "2. Agreement by site",
                             "Table 2"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line;
    if (tool("pdfimages").isEmpty()) return;
    // The 640-pixel chart is shown 460 points wide: 640 / (460 / 72) = 100 pixels per inch.
    const QString images =
        QString::fromUtf8(run(tool("pdfimages"), {"-list", dir.filePath("report.pdf")}).out);
    const QStringList rows = images.split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(rows.size(), 3) << images.toStdString();
    const QStringList fields = rows[2].simplified().split(' ');
    ASSERT_GE(fields.size(), 14) << images.toStdString();
    EXPECT_EQ(fields[3], "640");
    EXPECT_EQ(fields[4], "360");
    EXPECT_NEAR(fields[12].toDouble(), 100, 1) << images.toStdString();
}

TEST(PDFReportExporter, PagesAreUSLetter) {
    if (tool("pdfinfo").isEmpty()) GTEST_SKIP() << "pdfinfo is not installed";
    QTemporaryDir dir;
    QTextDocument empty;
    const QString path = writeFile(dir, "empty.pdf", PDFReportExporter::pdf(empty));
    const QString info = QString::fromUtf8(run(tool("pdfinfo"), {path}).out);
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+612 x 792 pts"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n")));  // an empty report: one blank page
}

TEST(PDFReportExporter, LongReportHasEveryLineOnceInOrder) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    QTextDocument document;
    document.setDefaultFont(ReportExporter::baseFont());
    ReportComposer composer(document);
    // Every section closes with a paragraph of many numbered words, wrapped over several lines;
    // across the sections some run over a page break.
    const auto wrappedWords = [](int section) { return 40 + 17 * section; };
    const auto word = [](int section, int w) { return QStringLiteral("Word%1").arg(section * 1000 + w, 5, 10, QChar(u'0')); };
    int tableRow = 0;
    for (int section = 0; section < 12; ++section) {
        for (int line = 0; line < 25; ++line)
            composer.paragraph(QStringLiteral("Line %1 of the long report").arg(section * 25 + line, 4, 10, QChar(u'0')),
                               ReportStyle::font(section % 3 == 0 ? 14 : 12), ReportStyle::spaceAfter(section % 4));
        QStringList words;
        for (int w = 0; w < wrappedWords(section); ++w) words << word(section, w) + (w % 5 == 4 ? QStringLiteral(" (M = 2.73, SD = .43).") : QString());
        composer.paragraph(words.join(u' '), ReportStyle::font(12), ReportStyle::spaceAfter(6));
        ReportTable table;
        table.headers = {"Row", "Value"};
        for (int r = 0; r < 18; ++r, ++tableRow)
            table.rows.push_back({QStringLiteral("Row%1").arg(tableRow, 4, 10, QChar(u'0')), "1.00"});
        ReportTableMaker::append(composer, table, section + 1, QStringLiteral("Section table"));
    }
    const QByteArray pdf = PDFReportExporter::pdf(document);
    QTemporaryDir dir;
    const QString text = pdfText(dir, pdf);
    QStringList lines;
    QRegularExpression marker("(Line \\d{4}|Row\\d{4}|Word\\d{5})");
    for (auto it = marker.globalMatch(text); it.hasNext();) lines << it.next().captured(1);
    QStringList expected;
    tableRow = 0;
    for (int section = 0; section < 12; ++section) {
        for (int line = 0; line < 25; ++line)
            expected << QStringLiteral("Line %1").arg(section * 25 + line, 4, 10, QChar(u'0'));
        for (int w = 0; w < wrappedWords(section); ++w) expected << word(section, w);
        for (int r = 0; r < 18; ++r, ++tableRow)
            expected << QStringLiteral("Row%1").arg(tableRow, 4, 10, QChar(u'0'));
    }
    EXPECT_EQ(lines, expected);
    const QString info = QString::fromUtf8(run(tool("pdfinfo"), {dir.filePath("report.pdf")}).out);
    EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+([1-2][0-9]|[5-9])\\n"))) << info.toStdString();
}

TEST(PDFReportExporter, FigureTallerThanThePageIsScaledAndNothingAfterItIsLost) {
    ReportItem tall;
    tall.title = "Tall figure";
    tall.figure = chartPng(300, 2400);
    ReportItem after;
    after.title = "Finding after the figure";
    after.apaSummary = "This sentence must survive.";
    auto document = ReportExporter::attributed({tall, after}, "Pilot", 1);
    const QByteArray pdf = PDFReportExporter::pdf(*document);
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    QTemporaryDir dir;
    const QString text = pdfText(dir, pdf);
    EXPECT_TRUE(text.contains("2. Finding after the figure")) << text.toStdString();
    EXPECT_TRUE(text.contains("This sentence must survive."));
    // The source document keeps its own picture size.
    const auto blocks = ReportBlocks::fromDocument(*document);
    EXPECT_EQ(std::get<ReportParagraph>(blocks[6]).runs.first().imageSize, QSizeF(300, 2400));
}

// A grouped table of 30 rows after enough lines to bring its opening to the foot of the first
// page, at every height there: the page holding "Table 1" also holds the spanner and column
// headers and the first two rows, and every later page the table runs onto starts with its
// headers again.
TEST(PDFReportExporter, TableOpeningStaysTogetherAndHeadersRepeatOnLaterPages) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    ReportTable table = groupedTable();
    table.rows.clear();
    table.boldMask.reset();
    for (int r = 0; r < 30; ++r)
        table.rows.push_back({QStringLiteral("Case%1").arg(r, 2, 10, QChar(u'0')), "42", "3.21", "0.84", "3.30", "0.79", ".412"});
    int movedOpenings = 0;
    for (int lines = 38; lines <= 50; ++lines) {
        QTextDocument document;
        document.setDefaultFont(ReportExporter::baseFont());
        ReportComposer composer(document);
        for (int line = 0; line < lines; ++line)
            composer.paragraph(QStringLiteral("Line %1 before the table").arg(line), ReportStyle::font(12));
        ReportTableMaker::append(composer, table, 1, QStringLiteral("Agreement by group"));
        QTemporaryDir dir;
        const QString path = writeFile(dir, "split.pdf", PDFReportExporter::pdf(document));
        // pdftotext ends every page with a form feed.
        const QStringList pages =
            QString::fromUtf8(run(tool("pdftotext"), {"-layout", path, "-"}).out).split(u'\f', Qt::SkipEmptyParts);
        ASSERT_GE(pages.size(), 2) << lines;
        bool tableSeen = false;
        for (qsizetype page = 0; page < pages.size(); ++page) {
            const QString& text = pages[page];
            const bool opening = text.contains("Table 1");
            if (opening) {
                movedOpenings += page > 0 && !text.contains("Line ");  // the table starts a page
                for (const char* part : {"Agreement by group", "Pre-test", "Group", "Case00", "Case01"})
                    EXPECT_TRUE(text.contains(part)) << lines << " lines, page " << page << ": " << part << "\n"
                                                     << text.toStdString();
            }
            tableSeen = tableSeen || opening;
            if (tableSeen && !opening && text.contains("Case")) {
                EXPECT_TRUE(text.contains("Pre-test") && text.contains("Group")) << lines << " lines, page " << page;
                // A repeated header precedes the rows of its page.
                EXPECT_LT(text.indexOf("Group"), text.indexOf("Case")) << lines << " lines, page " << page;
            }
        }
        EXPECT_TRUE(tableSeen) << lines;
    }
    // At some of these heights the opening moved to the next page.
    EXPECT_GT(movedOpenings, 0);
}

// The PDF's Title is the report's: its title line, or what the user made of that line.
TEST(PDFReportExporter, TitleIsTheReportsTitle) {
    if (tool("pdfinfo").isEmpty()) GTEST_SKIP() << "pdfinfo is not installed";
    const auto titleOf = [](const QTextDocument& document) {
        QTemporaryDir dir;
        const QString info = QString::fromUtf8(run(tool("pdfinfo"), {writeFile(dir, "t.pdf", PDFReportExporter::pdf(document))}).out);
        const QRegularExpressionMatch title = QRegularExpression("^Title:[ \\t]*(.*)$", QRegularExpression::MultilineOption).match(info);
        return title.hasMatch() ? title.captured(1).trimmed() : QString();
    };
    auto report = ReportExporter::attributed({sampleItem("Agreement by group", false)}, "Pilot Study", 82);
    EXPECT_EQ(titleOf(*report), "Veritrace Zentra Report");
    QTextCursor title(report->begin());
    title.select(QTextCursor::BlockUnderCursor);
    title.insertText("Pilot study: agreement p < .001");
    EXPECT_EQ(titleOf(*report), "Pilot study: agreement p < .001");
}

// A heading at the foot of a page, at every height there, followed by a table (its finding has no
// summary) or by a paragraph: the heading is on the page where what follows it begins.
TEST(PDFReportExporter, HeadingStaysWithTheTableOrParagraphAfterIt) {
    if (tool("pdftotext").isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    ReportTable table = groupedTable();
    table.rows.clear();
    table.boldMask.reset();
    for (int r = 0; r < 12; ++r)
        table.rows.push_back({QStringLiteral("Case%1").arg(r, 2, 10, QChar(u'0')), "42", "3.21", "0.84", "3.30", "0.79", ".412"});
    for (const bool followedByTable : {true, false}) {
        int movedHeadings = 0;
        for (int lines = 40; lines <= 50; ++lines) {
            QTextDocument document;
            document.setDefaultFont(ReportExporter::baseFont());
            ReportComposer composer(document);
            for (int line = 0; line < lines; ++line)
                composer.paragraph(QStringLiteral("Line %1 before the heading").arg(line), ReportStyle::font(12));
            composer.paragraph("2. Agreement by group", ReportStyle::font(14, ReportStyle::Weight::Bold), ReportStyle::spaceAfter(4));
            const char* follower = followedByTable ? "Case00" : "Agreement was higher";
            if (followedByTable) {
                composer.paragraph(QString(), ReportStyle::font(12), ReportStyle::spaceAfter(8));  // the empty summary
                ReportTableMaker::append(composer, table, 1, QStringLiteral("Agreement by group"));
            } else {
                composer.paragraph(QStringLiteral("Agreement was higher in the treatment group, and the difference held in "
                                                  "every site, every wave and every age band that was sampled.")
                                       .repeated(3),
                                   ReportStyle::font(12), ReportStyle::spaceAfter(8));
            }
            QTemporaryDir dir;
            const QString path = writeFile(dir, "heading.pdf", PDFReportExporter::pdf(document));
            const QStringList pages =
                QString::fromUtf8(run(tool("pdftotext"), {"-layout", path, "-"}).out).split(u'\f', Qt::SkipEmptyParts);
            qsizetype headingPage = -1;
            qsizetype followerPage = -1;
            for (qsizetype page = 0; page < pages.size(); ++page) {
                if (headingPage < 0 && pages[page].contains("2. Agreement by group")) headingPage = page;
                if (followerPage < 0 && pages[page].contains(follower)) followerPage = page;
            }
            ASSERT_GE(headingPage, 0) << lines;
            EXPECT_EQ(headingPage, followerPage) << (followedByTable ? "table" : "paragraph") << " after " << lines << " lines";
            movedHeadings += headingPage > 0 && !pages[headingPage].contains("Line ");
        }
        // At some of these heights the heading itself moved to the next page.
        EXPECT_GT(movedHeadings, 0) << (followedByTable ? "table" : "paragraph");
    }
}

// A figure's number and caption are on the page of its picture, at every height near a page foot.
TEST(PDFReportExporter, FigureNumberAndCaptionStayWithThePicture) {
    if (tool("pdftotext").isEmpty() || tool("pdfimages").isEmpty()) GTEST_SKIP() << "needs poppler's pdftotext and pdfimages";
    const QImage chart = QImage::fromData(chartPng(300, 200));
    int moved = 0;
    for (int lines = 34; lines <= 46; lines += 2) {
        QTextDocument document;
        document.setDefaultFont(ReportExporter::baseFont());
        ReportComposer composer(document);
        for (int line = 0; line < lines; ++line)
            composer.paragraph(QStringLiteral("Line %1 before the figure").arg(line), ReportStyle::font(12));
        composer.paragraph("Figure 1", ReportStyle::font(12, ReportStyle::Weight::Bold), ReportStyle::spaceAfter(2));
        composer.paragraph("Mean agreement by group", ReportStyle::font(12, ReportStyle::Weight::Italic), ReportStyle::spaceAfter(6));
        composer.picture(chart, QSizeF(300, 200), ReportStyle::font(12));
        QTemporaryDir dir;
        const QString path = writeFile(dir, "figure.pdf", PDFReportExporter::pdf(document));
        const QStringList pages =
            QString::fromUtf8(run(tool("pdftotext"), {"-layout", path, "-"}).out).split(u'\f', Qt::SkipEmptyParts);
        qsizetype numberPage = -1;
        for (qsizetype page = 0; page < pages.size() && numberPage < 0; ++page)
            if (pages[page].contains("Figure 1") && pages[page].contains("Mean agreement by group")) numberPage = page;
        // pdfimages numbers pages from 1, in its first column.
        const QStringList images = QString::fromUtf8(run(tool("pdfimages"), {"-list", path}).out).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(images.size(), 3) << lines;
        EXPECT_EQ(numberPage + 1, images[2].simplified().section(u' ', 0, 0).toInt()) << lines << " lines";
        moved += numberPage > 0;
    }
    EXPECT_GT(moved, 0);
}

// A table set in a family wider than the document's default is fitted by that family's widths:
// ten columns of numbers that fit the page in the narrow default run past it in DejaVu Sans
// unless their type is made smaller.
TEST(PDFReportExporter, ATableIsFittedInTheFamilyItsRunsUse) {
    ReportTable numbers;
    numbers.headers = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    numbers.rows = {QStringList(10, QStringLiteral("1763.04")), QStringList(10, QStringLiteral("1690.41"))};
    auto document = ReportTableMaker::apaTable(numbers, 1, QStringLiteral("Wide numbers"));
    document->setDefaultFont(QFont(QStringLiteral("Liberation Sans Narrow"), 12));
    QTextTable* wide = nullptr;
    for (QTextFrame* frame : document->rootFrame()->childFrames())
        if ((wide = qobject_cast<QTextTable*>(frame))) break;
    ASSERT_NE(wide, nullptr);
    QTextCursor cells(document.get());
    cells.setPosition(wide->firstPosition());
    cells.setPosition(wide->lastPosition(), QTextCursor::KeepAnchor);
    QTextCharFormat family;
    family.setFontFamilies({QStringLiteral("DejaVu Sans")});
    cells.mergeCharFormat(family);

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    PDFReportExporter::setUp(writer);
    const auto laidOut = PDFReportExporter::paginated(*document, writer);
    QTextTable* table = nullptr;
    for (QTextFrame* frame : laidOut->rootFrame()->childFrames())
        if ((table = qobject_cast<QTextTable*>(frame))) break;
    ASSERT_NE(table, nullptr);
    const double body = PDFReportExporter::kPageWidth - 2 * PDFReportExporter::kMargin;
    EXPECT_LE(laidOut->documentLayout()->frameBoundingRect(table).width(), body + 0.5 * table->columns());
    // Measured in the narrow default, the same numbers fit at their size.
    EXPECT_EQ(ReportColumnWidths::fittingScale(ReportColumnWidths::inOneFamily(ReportBlocks::gridOf(*document, wide)),
                                               QStringLiteral("Liberation Sans Narrow"), 12, body),
              1);
    // Every number on one line.
    for (QTextBlock block = table->firstCursorPosition().block(); block.isValid() && block.position() < table->lastPosition();
         block = block.next())
        EXPECT_LE(block.layout()->lineCount(), 1) << block.text().toStdString();
}
