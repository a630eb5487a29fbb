// The APA table builder and the report assembly, read back through the block walker that the
// Word, RTF and text writers share.
#include "app/report/report_document.h"

#include <gtest/gtest.h>

#include <QTextTable>

#include "app/report/report_blocks.h"
#include "tests/app/report/report_test_support.h"

using namespace zentra;
using namespace zentra::testing;

namespace {

QList<ReportBlock> blocksOf(const QTextDocument& document) {
    return ReportBlocks::fromDocument(document);
}

// One line per block: a paragraph's text, or "[grid C×cells]".
QStringList outline(const QList<ReportBlock>& blocks) {
    // A table contributes only its column count, so three columns give "[grid 3]" whatever the
    // cells hold. Cell text, rules and fonts are checked separately through view().
    QStringList lines;
    for (const ReportBlock& block : blocks) {
        if (const auto* paragraph = std::get_if<ReportParagraph>(&block))
            lines << paragraph->text();
        else
            lines << QStringLiteral("[grid %1]").arg(std::get<ReportGrid>(block).columns);
    }
    return lines;
}

// Returns a copy of the first grid, so a caller may pass a temporary list and keep the result.
// Further grids are ignored, and a nested table is not seen here as a block of its own.
ReportGrid onlyGrid(const QList<ReportBlock>& blocks) {
    for (const ReportBlock& block : blocks)
        if (const auto* grid = std::get_if<ReportGrid>(&block)) return *grid;
    ADD_FAILURE() << "no table";
    return {};
}

// Finds a cell by the row and column where it starts. A position covered by another cell's span
// has no entry and gives nullptr. The pointer points into grid.cells, so the grid must outlive it.
const ReportCell* cellAt(const ReportGrid& grid, int row, int col) {
    for (const ReportCell& cell : grid.cells)
        if (cell.row == row && cell.col == col) return &cell;
    return nullptr;
}

// Gathers what the table tests check about one cell, so that a single EXPECT_EQ compares text,
// rules and font together. The exact comparison of doubles holds because 0, 0.75 and 1.5 have
// exact binary values.
struct CellView {
    QString text;
    double top;
    double bottom;
    bool bold;
    bool italic;
    bool operator==(const CellView&) const = default;
};

CellView view(const ReportGrid& grid, int row, int col) {
    const ReportCell* cell = cellAt(grid, row, col);
    // A missing cell gets borders of -1, a width no expectation here uses, so it can't be mistaken
    // for an empty cell without rules.
    if (!cell || cell->paragraphs.isEmpty()) return {"<none>", -1, -1, false, false};
    const ReportParagraph& p = cell->paragraphs.first();
    // Only the first run of the first paragraph is read. An empty cell has no run, so a default
    // one stands in and the view reports neither bold nor italic, even where the table's own cell
    // format is bold.
    const ReportRun run = p.runs.isEmpty() ? ReportRun() : p.runs.first();
    return {p.text(), cell->topBorder, cell->bottomBorder, run.bold, run.italic};
}

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in the same
// namespace as CellView; otherwise a failed comparison would not print the cell in this readable
// form.
void PrintTo(const CellView& v, std::ostream* os) {
    *os << v.text.toStdString() << " top=" << v.top << " bottom=" << v.bottom
        << (v.bold ? " bold" : "") << (v.italic ? " italic" : "");
}

}  // namespace

// The exact outline also shows that a table without headers and rows adds no grid, note or closing
// paragraph, and that the number takes the document's opening paragraph, leaving no empty block in
// front.
TEST(ReportTableMaker, EmptyTableGivesOnlyItsNumberAndCaption) {
    auto document = ReportTableMaker::apaTable(ReportTable{}, 3, QStringLiteral("Caption"));
    const auto blocks = blocksOf(*document);
    EXPECT_EQ(outline(blocks), QStringList({"Table 3", "Caption"}));
    const auto& number = std::get<ReportParagraph>(blocks[0]).runs.first();
    EXPECT_TRUE(number.bold);
    EXPECT_EQ(number.pointSize, 12);
    const auto& caption = std::get<ReportParagraph>(blocks[1]).runs.first();
    EXPECT_TRUE(caption.italic);
    EXPECT_FALSE(caption.bold);
}

TEST(ReportTableMaker, HeaderRowAloneCarriesBothHeavyRules) {
    ReportTable table;
    // The labels form pairs around the statistic-symbol rule: " t " counts as a symbol despite its
    // spaces, and "p (one-tailed)" and "M (SD)" despite their brackets, while "Mean" and "p value"
    // merely begin like one and stay bold.
    table.headers = {"p", " t ", "p (one-tailed)", "Mean", "p value", "M (SD)"};
    table.note = QStringLiteral("Two-sided.");
    auto document = ReportTableMaker::apaTable(table, std::nullopt, QString());
    const auto blocks = blocksOf(*document);
    // Qt always opens a document with a paragraph; a caption-less table follows it.
    EXPECT_EQ(outline(blocks), QStringList({"", "[grid 6]", "Note. Two-sided.", ""}));
    const ReportGrid grid = onlyGrid(blocks);
    // The header is the first and the last row at once, so it has 1.5 above and 1.5 below; the
    // closing rule takes the place of the 0.75 rule a header has when body rows follow.
    EXPECT_EQ(view(grid, 0, 0), (CellView{"p", 1.5, 1.5, false, true}));
    EXPECT_EQ(view(grid, 0, 1), (CellView{" t ", 1.5, 1.5, false, true}));
    EXPECT_EQ(view(grid, 0, 2), (CellView{"p (one-tailed)", 1.5, 1.5, false, true}));
    EXPECT_EQ(view(grid, 0, 3), (CellView{"Mean", 1.5, 1.5, true, false}));
    EXPECT_EQ(view(grid, 0, 4), (CellView{"p value", 1.5, 1.5, true, false}));
    EXPECT_EQ(view(grid, 0, 5), (CellView{"M (SD)", 1.5, 1.5, false, true}));
    const auto& note = std::get<ReportParagraph>(blocks[2]).runs.first();
    EXPECT_TRUE(note.italic);
    EXPECT_EQ(note.pointSize, 10);
    // The note's 10 points must not carry over into the closing paragraph. value(0) gives a
    // default run if the paragraph has none, and value_or(13) lets an unset size pass as well as
    // an explicit 13.
    EXPECT_EQ(std::get<ReportParagraph>(blocks[3]).runs.value(0).pointSize.value_or(13), 13);
}

TEST(ReportTableMaker, RulesFollowTheRowPlan) {
    ReportTable table;
    table.headers = {"Variable", "M"};
    // The widest row sets the grid width: the first body row has three cells against two headers,
    // so the header row and row "b" are filled up with empty cells.
    table.rows = {{"a", "1", "extra"}, {"b"}};
    // The mask covers one body row and two of its columns. It counts body rows without the header,
    // so its entry [0][1] makes grid cell (1, 1) bold.
    table.boldMask = QList<QList<bool>>{{false, true}};
    auto document = ReportTableMaker::apaTable(table, 1, QStringLiteral("Descriptives"));
    const ReportGrid grid = onlyGrid(blocksOf(*document));
    EXPECT_EQ(grid.columns, 3);
    // The plan for a header with body rows is 1.5 above and 0.75 below the header, nothing around
    // the middle rows, and 1.5 below the last row.
    EXPECT_EQ(view(grid, 0, 0), (CellView{"Variable", 1.5, 0.75, true, false}));
    EXPECT_EQ(view(grid, 0, 2), (CellView{"", 1.5, 0.75, false, false}));  // widened, empty
    // An empty cell has no run to read its font from; the table keeps it on the cell.
    const QTextTable* grid0 = document->rootFrame()->childFrames().isEmpty()
                                  ? nullptr
                                  : qobject_cast<QTextTable*>(document->rootFrame()->childFrames().first());
    // A fatal check, because the lines below dereference the pointer; it is null if the document
    // has no child frame or the first one is not a table.
    ASSERT_TRUE(grid0);
    EXPECT_EQ(grid0->cellAt(0, 2).format().fontWeight(), QFont::Bold);
    EXPECT_FALSE(grid0->cellAt(0, 2).format().fontItalic());
    EXPECT_EQ(view(grid, 1, 0), (CellView{"a", 0, 0, false, false}));
    EXPECT_EQ(view(grid, 1, 1), (CellView{"1", 0, 0, true, false}));      // from the mask
    EXPECT_EQ(view(grid, 1, 2), (CellView{"extra", 0, 0, false, false}));
    EXPECT_EQ(view(grid, 2, 0), (CellView{"b", 0, 1.5, false, false}));
    EXPECT_EQ(view(grid, 2, 1), (CellView{"", 0, 1.5, false, false}));    // short mask: regular
}

TEST(ReportTableMaker, GroupRowSpansAndRules) {
    ReportTable table;
    // The spans 1, 2 and 2 place the group cells at columns 0, 1 and 3, which are the positions
    // used in the lookups below.
    table.groupHeaders = QList<ReportGroupHeader>{{"", 1}, {"Wave 1", 2}, {"Wave 2", 2}};
    table.headers = {"Item", "M", "SD"};  // spans add up to more: the grid widens to 5
    table.rows = {{"q1", "3.1", "0.8", "3.3", "0.7"}};
    auto document = ReportTableMaker::apaTable(table, 2, QStringLiteral("Waves"));
    const ReportGrid grid = onlyGrid(blocksOf(*document));
    EXPECT_EQ(grid.columns, 5);
    const ReportCell* wave1 = cellAt(grid, 0, 1);
    ASSERT_TRUE(wave1);
    EXPECT_EQ(wave1->span, 2);
    EXPECT_TRUE(wave1->paragraphs.first().centred);
    EXPECT_EQ(view(grid, 0, 0), (CellView{"", 1.5, 0, false, false}));  // empty label: no thin rule
    EXPECT_EQ(view(grid, 0, 1), (CellView{"Wave 1", 1.5, 0.75, true, false}));
    EXPECT_EQ(view(grid, 0, 3), (CellView{"Wave 2", 1.5, 0.75, true, false}));
    EXPECT_FALSE(cellAt(grid, 0, 2));  // covered by the span
    EXPECT_EQ(view(grid, 1, 1), (CellView{"M", 0, 0.75, false, true}));  // the header row is T
    // Columns beyond the given headers still carry the thin rule, so the line under the header row
    // runs across all five columns.
    EXPECT_EQ(view(grid, 1, 4), (CellView{"", 0, 0.75, false, false}));
    EXPECT_EQ(view(grid, 2, 0), (CellView{"q1", 0, 1.5, false, false}));
}

TEST(ReportTableMaker, GroupRowWithoutHeadersPutsTheThinRuleUnderTheFirstBodyRow) {
    ReportTable table;
    table.groupHeaders = QList<ReportGroupHeader>{{"Scores", 2}};
    table.rows = {{"1", "2"}, {"3", "4"}};
    auto document = ReportTableMaker::apaTable(table, std::nullopt, std::nullopt);
    const ReportGrid grid = onlyGrid(blocksOf(*document));
    // Without headers the first body row, grid row 1, takes the header's place in the rule plan
    // and gets the 0.75 line beneath it.
    EXPECT_EQ(view(grid, 1, 0), (CellView{"1", 0, 0.75, false, false}));
    EXPECT_EQ(view(grid, 2, 1), (CellView{"4", 0, 1.5, false, false}));

    ReportTable bodyOnly;
    bodyOnly.rows = {{"x"}};
    // The temporary document lives until the end of this statement, which is enough because
    // onlyGrid() returns its grid by value.
    const ReportGrid lone = onlyGrid(blocksOf(*ReportTableMaker::apaTable(bodyOnly, {}, {})));
    EXPECT_EQ(view(lone, 0, 0), (CellView{"x", 1.5, 1.5, false, false}));
}

TEST(ReportExporter, EmptyReportHoldsTitleAndDataLine) {
    auto document = ReportExporter::attributed({}, QStringLiteral("No dataset"), 0);
    const auto blocks = blocksOf(*document);
    EXPECT_EQ(outline(blocks), QStringList({"Veritrace Zentra Report", "Dataset: No dataset   Cases: 0"}));
    const auto& title = std::get<ReportParagraph>(blocks[0]);
    EXPECT_EQ(title.runs.first().pointSize, 20);
    EXPECT_TRUE(title.runs.first().bold);
    EXPECT_EQ(title.spaceAfter, 6);
    const auto& line = std::get<ReportParagraph>(blocks[1]);
    EXPECT_EQ(line.spaceAfter, 14);
    EXPECT_EQ(line.runs.first().colour, ReportStyle::secondaryLabel());
    // Each paragraph ends with a newline, the last one included.
    EXPECT_EQ(ReportBlocks::plainText(blocks),
              "Veritrace Zentra Report\nDataset: No dataset   Cases: 0\n");
}

TEST(ReportExporter, NumbersTablesAndFiguresAcrossFindings) {
    ReportItem first;
    first.title = "First";
    first.apaSummary = "";
    // The sixth member is the table's own title. Left unset, as here, the caption falls back to
    // the finding's title "First"; the two extra tables below set it, one to a text and one to an
    // empty string.
    first.table = ReportTable{{"p"}, {{"0.032"}}, {}, {}, {}, {}};
    ReportTable titled{{"A"}, {{"1"}}, {}, {}, {}, QStringLiteral("Own title")};
    ReportTable untitled{{"B"}, {{"2"}}, {}, {}, {}, QString()};
    first.extraTables = QList<ReportTable>{titled, untitled};
    // Bytes that can't be read as a picture produce no figure and use up no number, which is why
    // the chart of the second finding is still "Figure 1".
    first.figure = QByteArray("not an image");
    // An empty caution that is present still prints its "Caution: " label, just as the empty
    // summary above still takes a paragraph.
    first.caution = QString();
    ReportItem second;
    second.title = "Second";
    second.apaSummary = "Summary.";
    second.table = ReportTable{{"C"}, {{"3"}}, {}, {}, {}, {}};
    second.figure = chartPng(300, 200);

    auto document = ReportExporter::attributed({first, second}, "Pilot", 82);
    // The checks below address blocks by their position in this list: 6 is the first grid, 15 the
    // caution, 16 the second heading and 24 the picture. Adding or removing a paragraph shifts
    // those numbers.
    const QStringList expected{"Veritrace Zentra Report", "Dataset: Pilot   Cases: 82",
                               "1. First", "",
                               "Table 1", "First", "[grid 1]", "",
                               "Table 2", "Own title", "[grid 1]", "",
                               "Table 3", "[grid 1]", "",  // present but empty title: no caption
                               "Caution: ",
                               "2. Second", "Summary.",
                               "Table 4", "Second", "[grid 1]", "",
                               "Figure 1", "Second", QString(QChar::ObjectReplacementCharacter), ""};
    const auto blocks = blocksOf(*document);
    EXPECT_EQ(outline(blocks), expected);
    // APA style reaches the document: the p column lost its leading zero (the point is joined to
    // its digits, so no line breaks between them).
    EXPECT_EQ(view(std::get<ReportGrid>(blocks[6]), 1, 0).text, QStringLiteral(".\u2060032"));
    const auto& caution = std::get<ReportParagraph>(blocks[15]);
    EXPECT_EQ(caution.runs.first().colour, ReportStyle::systemOrange());
    const auto& heading = std::get<ReportParagraph>(blocks[16]);
    EXPECT_EQ(heading.runs.first().pointSize, 14);
    EXPECT_EQ(heading.spaceAfter, 4);
    EXPECT_EQ(std::get<ReportParagraph>(blocks[24]).runs.first().imageSize, QSizeF(300, 200));
}

TEST(ReportExporter, FiguresWiderThan460PointsShrinkToFit) {
    // The first chart is scaled by 460 / 920 = 0.5 on both sides, so its height of 400 becomes
    // 200. The second is narrower than the limit and is not enlarged.
    for (auto [width, height, shown] : {std::tuple{920, 400, QSizeF(460, 200)},
                                        std::tuple{300, 200, QSizeF(300, 200)}}) {
        ReportItem item;
        item.title = "Chart";
        item.figure = chartPng(width, height);
        auto document = ReportExporter::attributed({item}, "", 0);
        const auto blocks = blocksOf(*document);
        // Blocks 0 to 4 are the title, data line, heading, empty summary and "Figure 1", which
        // puts the caption at 5 and the picture at 6.
        const auto& picture = std::get<ReportParagraph>(blocks[6]).runs.first();
        EXPECT_FALSE(picture.image.isNull());
        EXPECT_EQ(picture.imageSize, shown);
        EXPECT_EQ(std::get<ReportParagraph>(blocks[5]).runs.first().text, item.title);  // caption falls back
    }
}

TEST(ReportExporter, PngResolutionSetsTheNaturalSize) {
    // A diagram rendered at scale 2 states 144 dpi: 600 pixels are 300 points.
    QImage image(600, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    // PNG stores its resolution as whole dots per metre: 144 / 0.0254 is about 5669.29 and is
    // rounded to 5669. Read back, 600 pixels come to about 300.015 points, hence the tolerance of
    // 0.1 below.
    image.setDotsPerMeterX(qRound(144 / 0.0254));
    image.setDotsPerMeterY(qRound(144 / 0.0254));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QSizeF size = ReportExporter::naturalSize(png, image);
    EXPECT_NEAR(size.width(), 300, 0.1);
    EXPECT_NEAR(size.height(), 100, 0.1);
}

TEST(ReportBlocks, PlainTextListsEveryParagraphAndCellOnce) {
    ReportItem item = sampleItem("Agreement", true);
    auto document = ReportExporter::attributed({item}, "Pilot", 82);
    const QString text = ReportBlocks::plainText(blocksOf(*document));
    EXPECT_TRUE(text.startsWith("Veritrace Zentra Report\nDataset: Pilot   Cases: 82\n1. Agreement\n"));
    // A spanning cell gives one line, not one per column: the empty group cell before "Pre-test"
    // covers two columns but leaves a single empty line.
    EXPECT_TRUE(text.contains("\nTable 1\nAgreement\n\nPre-test\nPost-test\n\nGroup\nn\nM\nSD\n"));
    EXPECT_TRUE(text.contains("\nTreatment\n40\n3.18\n0.91\n3.92\n0.70\n.001\n"));
    // Of the two empty lines after the caption, the first is the picture's paragraph with its
    // placeholder character dropped, and the second is the paragraph that closes the figure.
    EXPECT_TRUE(text.contains("\nFigure 1\nMean agreement by group\n\n\nCaution: "));
    EXPECT_FALSE(text.contains(QChar::ObjectReplacementCharacter));
    EXPECT_TRUE(text.endsWith("Caution: Groups were not randomly assigned.\n"));
}

TEST(ReportBlocks, CellWithSeveralParagraphsAndNestedTableStaysOneCell) {
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextTable* table = cursor.insertTable(1, 2);
    QTextCursor cell = table->cellAt(0, 0).firstCursorPosition();
    cell.insertText("first");
    cell.insertBlock();
    cell.insertText("second");
    cell.insertBlock();
    cell.insertTable(1, 2)->cellAt(0, 1).firstCursorPosition().insertText("inner");
    table->cellAt(0, 1).firstCursorPosition().insertText("right");
    const ReportGrid grid = onlyGrid(blocksOf(document));
    // The nested table must not add cells to the outer grid. The check is fatal because both cells
    // are indexed below.
    ASSERT_EQ(grid.cells.size(), 2);
    QStringList texts;
    for (const ReportParagraph& p : grid.cells[0].paragraphs) texts << p.text();
    // After the two texts come the empty block at which the nested table was inserted, the nested
    // cells "" and "inner", and the block that Qt keeps after a table.
    EXPECT_EQ(texts, QStringList({"first", "second", "", "", "inner", ""}));
    EXPECT_EQ(grid.cells[1].paragraphs.first().text(), "right");
}
