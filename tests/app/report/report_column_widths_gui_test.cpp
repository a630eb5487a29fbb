#include "app/report/report_column_widths.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <numeric>

#include "app/report/docx_report_exporter.h"
#include "app/report/report_document.h"
#include "app/report/rtf_report_writer.h"
#include "tests/app/report/report_test_support.h"

using zentra::ReportBlock;
using zentra::ReportCell;
using zentra::ReportGrid;
using zentra::ReportParagraph;
using zentra::ReportRun;
using zentra::ReportTable;
namespace Widths = zentra::ReportColumnWidths;

namespace {

ReportCell widthCell(int row, int col, const QString& text, bool bold = false, int span = 1) {
    ReportRun run;
    run.text = text;
    run.pointSize = 11;
    run.bold = bold;
    ReportParagraph paragraph;
    paragraph.runs = {run};
    return ReportCell{row, col, span, {paragraph}, 0, 0};
}

Widths::ColumnRange rangeOfText(const QString& text, bool bold = false) {
    ReportGrid grid;
    grid.columns = 1;
    grid.cells = {widthCell(0, 0, text, bold)};
    return Widths::measure(grid, {}, 12).front();
}

// The descriptives of the bfi scale score by gender as the window stages them: ten columns,
// whose equal shares of the text width are narrower than "Missing" in bold. With a long first
// cell the minimums no longer fit A4.
ReportTable tenColumnTable(const QString& firstCell) {
    ReportTable table;
    table.headers = {"gender", "N", "Missing", "Mean", "Median", "SD", "Q1", "Q3", "Min", "Max"};
    table.rows = {{firstCell, "919", "0", "4.39", "4.40", "0.93", "3.80", "5.00", "1.20", "6.00"},
                  {"2", "1881", "0", "4.78", "5.00", "0.85", "4.20", "5.40", "1.00", "6.00"}};
    return table;
}

ReportGrid firstGridOf(const QList<ReportBlock>& blocks) {
    for (const ReportBlock& block : blocks)
        if (const auto* grid = std::get_if<ReportGrid>(&block)) return *grid;
    return {};
}

}  // namespace

// Hand-worked shares of the available width.
TEST(ReportColumnWidths, DistributesFromMinimumsTowardsNaturalWidthsThenEvenly) {
    struct Case {
        const char* what;
        QList<Widths::ColumnRange> columns;
        double available;
        QList<double> expected;
    };
    const Case cases[] = {
        // 70 to share: 23.33 each, capped at 10 and 20 more; the first takes the 16.67 left.
        {"capped shares", {{10, 50}, {10, 20}, {10, 30}}, 100, {50, 20, 30}},
        // Both reach their natural 20; the 60 left is split evenly.
        {"leftover split evenly", {{10, 20}, {10, 20}}, 100, {50, 50}},
        {"minimums fill the width", {{50, 60}, {50, 60}}, 100, {50, 50}},
        // Too wide for the page: minimums kept, nothing squeezed.
        {"overflow keeps minimums", {{60, 80}, {50, 90}}, 100, {60, 50}},
        {"no columns", {}, 100, {}},
    };
    for (const Case& c : cases) {
        const QList<double> widths = Widths::distribute(c.columns, c.available);
        ASSERT_EQ(widths.size(), c.expected.size()) << c.what;
        for (qsizetype i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.expected[i], 1e-6) << c.what << " column " << i;
    }
}

TEST(ReportColumnWidths, BreaksTextOnlyAtSpacesAndNumbersNowhere) {
    // A heading is as narrow as its widest word, "(A1-A5)" staying whole.
    const auto heading = rangeOfText("Agreeableness (A1-A5)");
    EXPECT_DOUBLE_EQ(heading.minimum, rangeOfText("Agreeableness").minimum);
    EXPECT_GT(heading.natural, heading.minimum);
    EXPECT_GT(rangeOfText("(A1-A5)").minimum, rangeOfText("A1").minimum);
    // A p value with its stars, an interval: one piece, never wrapped.
    for (const char* number : {"< .001***", "[−0.61, −0.09]", "1 690.0"}) {
        const auto range = rangeOfText(QString::fromUtf8(number));
        EXPECT_DOUBLE_EQ(range.minimum, range.natural) << number;
    }
    // A no-break space joins its words.
    EXPECT_DOUBLE_EQ(rangeOfText(QStringLiteral("p\u00A0<\u00A0.05")).minimum, rangeOfText(QStringLiteral("p\u00A0<\u00A0.05")).natural);
    // Bold is measured as bold; an empty cell is its padding.
    EXPECT_GT(rangeOfText("Missing", true).minimum, rangeOfText("Missing").minimum);
    EXPECT_GT(rangeOfText("").minimum, 2 * Widths::kCellPadding - 1e-9);
    // A word split over two runs (a bold start) is one piece.
    ReportGrid split;
    split.columns = 1;
    ReportCell cell = widthCell(0, 0, "Agree", true);
    ReportRun rest = cell.paragraphs[0].runs[0];
    rest.text = "ableness it";
    rest.bold = false;
    cell.paragraphs[0].runs.push_back(rest);
    split.cells = {cell};
    EXPECT_GT(Widths::measure(split, {}, 12).front().minimum, rangeOfText("ableness").minimum);
}

TEST(ReportColumnWidths, SpanningCellWidensItsColumnsEvenly) {
    ReportGrid grid;
    grid.columns = 3;
    grid.cells = {widthCell(0, 1, "Post-test agreement (n = 1881)", true, 2), widthCell(1, 0, "a"),
                  widthCell(1, 1, "1"), widthCell(1, 2, "1")};
    const QList<Widths::ColumnRange> ranges = Widths::measure(grid, {}, 12);
    ASSERT_EQ(ranges.size(), 3);
    // The group header stays on one line, so its columns take its whole width between them.
    const auto label = rangeOfText("Post-test agreement (n = 1881)", true);
    EXPECT_DOUBLE_EQ(ranges[1].minimum, ranges[2].minimum);
    EXPECT_NEAR(ranges[1].minimum + ranges[2].minimum, label.natural, 1e-9);
    EXPECT_NEAR(ranges[1].natural + ranges[2].natural, label.natural, 1e-9);
    // Wrapping, it needs only its widest word, and still widens its columns towards its line.
    const QList<Widths::ColumnRange> wrapping = Widths::measure(grid, {}, 12, true);
    EXPECT_NEAR(wrapping[1].minimum + wrapping[2].minimum, label.minimum, 1e-9);
    EXPECT_NEAR(wrapping[1].natural + wrapping[2].natural, label.natural, 1e-9);
    // A span reaching past the declared columns adds columns.
    grid.cells.push_back(widthCell(2, 2, "x", false, 3));
    EXPECT_EQ(Widths::measure(grid, {}, 12).size(), 5);
}

// The column widths in points a document gives its first table: the Word grid, the RTF row's
// right edges.
QList<double> docxColumnsOf(const QString& xml) {
    QList<double> columns;
    static const QRegularExpression gridCol(R"re(<w:gridCol w:w="(\d+)"/>)re");
    for (auto it = gridCol.globalMatch(xml); it.hasNext();) columns.push_back(it.next().captured(1).toDouble() / 20);
    return columns;
}

QList<double> rtfColumnsOf(const QByteArray& rtf) {
    QList<double> columns;
    static const QRegularExpression cellx(R"re(\\cellx(\d+))re");
    double left = 0;
    for (auto it = cellx.globalMatch(QString::fromLatin1(rtf.left(rtf.indexOf("\\row")))); it.hasNext();) {
        const double right = it.next().captured(1).toDouble() / 20;
        columns.push_back(right - left);
        left = right;
    }
    return columns;
}

// The sizes in points of a file's table runs: Word's w:sz and RTF's \\fs inside the table's rows.
QList<double> runSizesOf(const QString& text, const QString& pattern) {
    QList<double> sizes;
    const QRegularExpression size(pattern);
    for (auto it = size.globalMatch(text); it.hasNext();) sizes.push_back(it.next().captured(1).toDouble() / 2);
    return sizes;
}

// Equal shares broke "Agreeable|ness" and "Missi|ng" in a reader. Each column now holds its
// widest word in the narrower of A4's and Letter's text, which the grid fills. A table whose words
// cannot fit A4 at its size has its type made smaller until they do (not below 8 pt, where these
// ten columns still fit) and fills the text width like any other: no table runs past the margin.
TEST(ReportColumnWidths, WordAndRtfColumnsHoldTheirWidestWordOnA4AndLetter) {
    for (const bool fits : {true, false}) {
        const auto document = zentra::ReportTableMaker::apaTable(
            tenColumnTable(fits ? QStringLiteral("1") : QStringLiteral("Agreeableness (A1-A5)")), 1,
            QStringLiteral("Descriptives"));
        const ReportGrid grid = firstGridOf(zentra::ReportBlocks::fromDocument(*document));
        const QString family = document->defaultFont().family();
        const QString docx = zentra::DocxReportExporter::buildDocumentXML(*document);
        const QString rtf = QString::fromLatin1(zentra::RtfReportWriter::rtf(*document));
        const auto check = [&](const QList<double>& columns, const QList<double>& cellSizes, double defaultPointSize,
                               const char* format) {
            const QList<Widths::ColumnRange> given = Widths::measure(grid, family, defaultPointSize);
            const double givenMinimums = std::accumulate(given.begin(), given.end(), 0.0,
                                                         [](double sum, const Widths::ColumnRange& r) { return sum + r.minimum; });
            ASSERT_EQ(fits, givenMinimums <= Widths::kA4TextWidth) << format << " " << givenMinimums;
            // The columns the writer sized: for the table too wide, its smaller type.
            const QList<Widths::ColumnRange> ranges =
                Widths::measure(Widths::fitted(grid, family, defaultPointSize, Widths::kA4TextWidth), family, defaultPointSize);
            ASSERT_EQ(columns.size(), 10) << format;
            const double total = std::accumulate(columns.begin(), columns.end(), 0.0);
            EXPECT_NEAR(total, Widths::kA4TextWidth, 0.05) << format;
            for (qsizetype c = 0; c < columns.size(); ++c)
                EXPECT_GE(columns[c] + 0.05, ranges[c].minimum) << format << " column " << c;
            // The first column needs more room than "N".
            EXPECT_GT(columns[0], columns[1]) << format;
            // The cells' type: 11 pt as given when the words fit, else smaller but not below the floor.
            ASSERT_FALSE(cellSizes.isEmpty()) << format;
            for (const double size : cellSizes) {
                if (fits) {
                    EXPECT_EQ(size, 11) << format;
                } else {
                    EXPECT_LT(size, 11) << format;
                    EXPECT_GE(size, Widths::kTableFloorPointSize) << format;
                }
            }
        };
        const QString docxTable = docx.mid(docx.indexOf(QStringLiteral("<w:tbl>")));
        check(docxColumnsOf(docx), runSizesOf(docxTable, QStringLiteral(R"re(<w:sz w:val="(\d+)"/>)re")), 13, "docx");
        const QString rtfTable = rtf.mid(rtf.indexOf(QStringLiteral("\\trowd")));
        check(rtfColumnsOf(rtf.toLatin1()), runSizesOf(rtfTable, QStringLiteral(R"re(\\fs(\d+))re")), 12, "rtf");
        // Both follow the page they are put on.
        EXPECT_TRUE(docx.contains(R"(<w:tblW w:w="5000" w:type="pct"/>)"));
    }
}

namespace {

ReportGrid gridOfCells(const QList<QStringList>& rows) {
    ReportGrid grid;
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            grid.cells.push_back(widthCell(r, c, rows[r][c]));
            grid.columns = std::max(grid.columns, c + 1);
        }
    return grid;
}

double sumOf(const QList<Widths::ColumnRange>& ranges, double Widths::ColumnRange::*field) {
    return std::accumulate(ranges.begin(), ranges.end(), 0.0, [&](double s, const Widths::ColumnRange& r) { return s + r.*field; });
}

// A name of `length` characters run together from the words of a survey question, each word
// after the first capitalised (camelCase), or all in lower case.
QString runTogetherName(qsizetype length, bool camelCase) {
    const QStringList words = QStringLiteral(
        "how satisfied were you with the overall quality of the service provided by our team during your most "
        "recent visit to the store and would you recommend it to a friend")
                                  .split(u' ');
    QString name;
    for (QString word : words) {
        if (camelCase && !name.isEmpty()) word[0] = word[0].toUpper();
        name += word;
    }
    return name.left(length);
}

}  // namespace

// The 11-pt cells of tables in the A4 text: left alone when their words fit (a group header
// wrapping between its words, a picture made smaller to its column); else made smaller half a
// point at a time, to the largest size at which every word fits with the cells wrapping between
// words, but not below the 8-pt floor, where a name too long for its column breaks inside itself
// (after its underscores, else between a lower-case letter and a capital, else between letters);
// and below the floor only for a table whose numbers do not fit even there. Whatever the table,
// the columns the writers are given add up to no more than the text.
TEST(ReportColumnWidths, TypeOfATableTooWideIsMadeSmallerDownToTheFloor) {
    const QString sentence = QStringLiteral("Agreeableness measured by five items of the personality inventory");
    QStringList numbers;
    for (int c = 0; c < 9; ++c) numbers << QStringLiteral("1763.04");
    QStringList eight = numbers.mid(0, 8);
    QStringList many;
    for (int c = 0; c < 15; ++c) many << QStringLiteral("-0.4711");
    const QStringList headers{"Variable", "n", "M", "SD", "Mdn", "Min", "Max"};
    const QStringList row{"2784", "4.65", "1.24", "5.00", "1.00", "6.00"};
    ReportGrid grouped = gridOfCells({headers, QStringList{"A1"} + row});
    for (ReportCell& cell : grouped.cells) ++cell.row;
    grouped.cells.push_front(widthCell(0, 1, zentra::testing::kLongGroupHeader, false, 6));
    ReportGrid pictured = gridOfCells({headers, QStringList{"A3"} + row});
    ReportRun picture;
    picture.text = QString(QChar::ObjectReplacementCharacter);
    picture.image = QImage(800, 300, QImage::Format_RGB32);
    picture.imageSize = QSizeF(400, 150);
    pictured.cells[7].paragraphs[0].runs.push_back(picture);
    // A variable label beside the numbers of a regression table.
    const QString label = QStringLiteral("Agreeableness with strangers at work and at home");
    const QStringList sixEstimates{"-1763.042", "1763.042", "-12.345", "0.001", "[-0.58, -0.36]", "1763.0"};
    const QStringList estimateHeaders{"Predictor", "b", "SE", "t", "p", "95% CI", "df"};
    using Breaks = Widths::NameBreaks;
    struct Case {
        const char* what;
        ReportGrid grid;
        enum { leftAlone, wordsFitSmaller, floorWrapping, floorBreakingNames, belowFloor } outcome;
        Breaks breaks = Breaks::none;
    };
    const Case cases[] = {
        {"words fit", gridOfCells({{"Variable", "n", "M"}, {sentence, "919", "4.39"}}), Case::leftAlone},
        {"nine numbers", gridOfCells({numbers, numbers}), Case::wordsFitSmaller},
        {"long labels", gridOfCells({eight + QStringList{sentence + " " + sentence}}), Case::floorWrapping},
        {"a label beside six numbers", gridOfCells({estimateHeaders, QStringList{label} + sixEstimates}), Case::wordsFitSmaller},
        {"a label beside seven numbers",
         gridOfCells({estimateHeaders + QStringList{"N"}, QStringList{label} + sixEstimates + QStringList{"2784"}}),
         Case::wordsFitSmaller},
        {"fifteen numbers", gridOfCells({many}), Case::belowFloor, Breaks::letters},
        {"long snake_case name", gridOfCells({headers, QStringList{zentra::testing::kLongSnakeCaseName} + row}),
         Case::floorBreakingNames, Breaks::separators},
        {"camelCase name of 60 characters", gridOfCells({headers, QStringList{runTogetherName(60, true)} + row}),
         Case::floorBreakingNames, Breaks::caseChanges},
        {"camelCase name of 100 characters", gridOfCells({headers, QStringList{runTogetherName(100, true)} + row}),
         Case::floorBreakingNames, Breaks::caseChanges},
        {"lower-case name of 100 characters", gridOfCells({headers, QStringList{runTogetherName(100, false)} + row}),
         Case::floorBreakingNames, Breaks::letters},
        // A compound word of 41 letters fits whole.
        {"German compound", gridOfCells({headers, QStringList{"Kundenzufriedenheitsbewertungsskalenwerte"} + row}),
         Case::wordsFitSmaller},
        {"long group header", grouped, Case::leftAlone},
        {"picture in a cell", pictured, Case::leftAlone},
    };
    const double available = Widths::kA4TextWidth;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double scale = Widths::fittingScale(c.grid, {}, 12, available);
        const double size = Widths::scaledPointSize(11, scale);
        const auto at = [&](double s, Breaks breaks = Breaks::none) {
            return Widths::measure(Widths::withNameBreaks(Widths::scaled(c.grid, s / 11, 12), breaks), {}, 12);
        };
        EXPECT_EQ(Widths::fit(c.grid, {}, 12, available).names, c.breaks);
        switch (c.outcome) {
            case Case::leftAlone:
                EXPECT_EQ(scale, 1);
                EXPECT_GT(sumOf(at(11), &Widths::ColumnRange::natural), available);  // it wraps between words
                break;
            case Case::floorBreakingNames: {
                EXPECT_EQ(size, Widths::kTableFloorPointSize);
                // The name whole does not fit, nor broken at the places tried before.
                const Breaks before = Breaks(int(c.breaks) - 1);
                EXPECT_GT(sumOf(at(size, before), &Widths::ColumnRange::minimum), available);
                const ReportGrid broken = Widths::fitted(c.grid, {}, 12, available);
                EXPECT_LE(sumOf(Widths::measure(broken, {}, 12), &Widths::ColumnRange::minimum), available);
                // Zero-width spaces inside the name only, where its kind of break allows, and
                // nowhere in a number.
                const QString original = c.grid.cells[7].paragraphs[0].runs[0].text;
                const QString name = broken.cells[7].paragraphs[0].runs[0].text;
                EXPECT_EQ(QString(name).remove(QChar(0x200B)), original);
                EXPECT_GT(name.count(QChar(0x200B)), 0);
                for (qsizetype i = name.indexOf(QChar(0x200B)); i >= 0; i = name.indexOf(QChar(0x200B), i + 1)) {
                    const QChar left = name[i - 1];
                    const QChar right = name[i + 1];
                    const bool allowed = c.breaks == Breaks::separators    ? left == u'_'
                                         : c.breaks == Breaks::caseChanges ? left.isLower() && right.isUpper()
                                                                           : left.isLetter() && right.isLetter();
                    EXPECT_TRUE(allowed) << i;
                }
                if (c.breaks == Breaks::separators) {
                    EXPECT_EQ(name.count(QChar(0x200B)), zentra::testing::kLongSnakeCaseName.count(u'_'));
                }
                for (const ReportCell& cell : broken.cells)
                    EXPECT_EQ(cell.col > 0 && cell.paragraphs[0].text().contains(QChar(0x200B)), false);
                break;
            }
            case Case::wordsFitSmaller:
                // The largest half-point size at which every word fits, the cells wrapping.
                EXPECT_LT(size, 11);
                EXPECT_GT(size, Widths::kTableFloorPointSize);
                EXPECT_LE(sumOf(at(size), &Widths::ColumnRange::minimum), available);
                EXPECT_GT(sumOf(at(size + 0.5), &Widths::ColumnRange::minimum), available);
                break;
            case Case::floorWrapping:
                EXPECT_EQ(size, Widths::kTableFloorPointSize);
                EXPECT_GT(sumOf(at(size), &Widths::ColumnRange::natural), available);
                EXPECT_LE(sumOf(at(size), &Widths::ColumnRange::minimum), available);
                break;
            case Case::belowFloor:
                EXPECT_LT(size, Widths::kTableFloorPointSize);
                EXPECT_LE(sumOf(at(size, Breaks::letters), &Widths::ColumnRange::minimum), available);
                EXPECT_GT(sumOf(at(size + 0.5, Breaks::letters), &Widths::ColumnRange::minimum), available);
                break;
        }
        // What the writers are given: every run at that size, in half points, and the picture no
        // wider than its column's share of the text.
        const ReportGrid given = Widths::fitted(c.grid, {}, 12, available);
        for (const ReportCell& cell : given.cells)
            EXPECT_EQ(cell.paragraphs[0].runs[0].pointSize.value_or(0), size);
        const QList<double> widths = Widths::distribute(Widths::measure(given, {}, 12, true), available);
        EXPECT_LE(std::accumulate(widths.begin(), widths.end(), 0.0), available + 1e-6);
        for (const ReportCell& cell : given.cells)
            for (const ReportRun& run : cell.paragraphs[0].runs)
                if (!run.image.isNull()) {
                    EXPECT_LE(run.imageSize.width(), widths[cell.col] - 2 * Widths::kCellPadding);
                    EXPECT_GT(run.imageSize.width(), 100);
                    EXPECT_NEAR(run.imageSize.height() / run.imageSize.width(), 150.0 / 400, 1e-9);
                }
    }
}

// Identifier breaks fall inside names only: never in a number, a statistic or an interval.
TEST(ReportColumnWidths, NamesBreakAfterUnderscoreSlashAndPointOnly) {
    struct Case {
        const char* text;
        QList<qsizetype> breaks;
    };
    const Case cases[] = {
        {"a_b", {1}},
        {"score_total/items.mean", {5, 11, 17}},
        {"v2.5 and A1/A5", {11}},  // not between two digits
        {"4.39 < .001*** [-0.58, -0.36] t(80)=3.87", {}},
        {"_lead trail_ e.g. x._y", {14, 19}},  // not at a word's edge
        {"[a_b]", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Widths::identifierBreaks(QString::fromUtf8(c.text)), c.breaks) << c.text;
    // A long name without them breaks where a lower-case letter meets a capital, else between any
    // two of its letters (or a letter and a digit); a number, a statistic and an interval still not.
    struct Deeper {
        const char* text;
        Widths::NameBreaks how;
        QList<qsizetype> breaks;
    };
    const Deeper deeper[] = {
        {"overallQualityOfService", Widths::NameBreaks::caseChanges, {6, 13, 15}},
        // With the separators; not in a word shorter than twelve characters.
        {"a_b McDonald overallQuality", Widths::NameBreaks::caseChanges, {1, 19}},
        {"abcdefghijk12 abcdefghijk", Widths::NameBreaks::letters, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {"4.39 < .001*** [-0.58, -0.36] 1763.04", Widths::NameBreaks::letters, {}},
        {"[aBc]", Widths::NameBreaks::letters, {}},
        {"aB", Widths::NameBreaks::none, {}},
    };
    for (const Deeper& c : deeper) EXPECT_EQ(Widths::nameBreaks(QString::fromUtf8(c.text), c.how), c.breaks) << c.text;
}
