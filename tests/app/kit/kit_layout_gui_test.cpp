// The kit's widgets whose height follows their width, in the layouts screens put them in: a tile
// grid that wraps to more rows gets the height for them (nothing below it is drawn over), a
// tile's detail keeps to two lines ending in an ellipsis, and a button in a narrow panel wraps
// its label instead of cutting it.
#include "app/kit/cards.h"
#include "app/kit/reflow_grid.h"
#include "app/kit/setup_form.h"
#include "app/kit/wrapping_button.h"

#include "tests/support/layout_checks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

namespace zentra {
namespace {

std::string kitLayoutFaults(const QWidget& root) {
    return zentra::test::layoutFaults(root).join(QLatin1Char('\n')).toStdString();
}

ReflowGrid* fourTiles(QWidget* parent) {
    auto* grid = new ReflowGrid(150, 4, 12, parent);
    const QString detail = QStringLiteral("The test used because group variances were flagged as unequal and group sizes were uneven.");
    for (const QString& title : {QStringLiteral("Selected test"), QStringLiteral("Statistic"), QStringLiteral("p-value"), QStringLiteral("Cases used")}) {
        auto* tile = new MetricTile(title, QStringLiteral("Welch ANOVA"), detail, QStringLiteral("function"), grid);
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        grid->addItem(tile);
    }
    return grid;
}

// A page of cards laid out the way the evidence screens do it: a scroll area whose content is
// sized by hand from its height for the viewport's width.
TEST(KitLayout, AWrappedTileGridGetsTheHeightOfItsRows) {
    for (const int width : {360, 520, 700, 1100}) {
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        scroll.resize(width, 600);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        auto* card = new StudioCard(QStringLiteral("Plain-language result"), QStringLiteral("Welch ANOVA"), page);
        ReflowGrid* grid = fourTiles(card);
        card->bodyLayout()->addWidget(grid);
        auto* line = new EvidenceLine(QStringLiteral("checkmark.seal"), QStringLiteral("Group difference detected"),
                                      QStringLiteral("There was a statistically significant difference between groups."),
                                      fixedColor(Qt::darkGreen), std::nullopt, card);
        card->bodyLayout()->addWidget(line);
        column->addWidget(card);
        column->addStretch();
        scroll.setWidget(page);
        scroll.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
        QApplication::processEvents();
        const int columns = grid->columnCount();
        EXPECT_EQ(columns, grid->columnsFor(grid->width())) << width;
        if (width <= 520) {
            EXPECT_LT(columns, 4) << width;
        }
        EXPECT_LE(grid->geometry().bottom(), line->geometry().top()) << width;
        EXPECT_EQ(kitLayoutFaults(scroll), "") << width;
    }
}

// Growing and shrinking the window re-flows the grid and the card keeps every row (a page longer
// than its window, as a page of results is).
TEST(KitLayout, ResizingReflowsWithoutOverlap) {
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* card = new StudioCard(QStringLiteral("Result"), std::nullopt, page);
    card->bodyLayout()->addWidget(fourTiles(card));
    auto* after = new QLabel(QStringLiteral("What follows the tiles"), card);
    card->bodyLayout()->addWidget(after);
    column->addWidget(card);
    column->addStretch();
    scroll.setWidget(page);
    scroll.resize(1000, 200);
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    for (const int width : {1000, 380, 700, 1200, 400}) {
        scroll.resize(width, 200);
        zentra::test::settleLayouts();
        EXPECT_EQ(kitLayoutFaults(scroll), "") << width;
    }
}

TEST(KitLayout, TileDetailKeepsToTwoLinesWithAnEllipsis) {
    const QString detail = QStringLiteral("The test used because group variances were flagged as unequal and group sizes were uneven.");
    MetricTile tile(QStringLiteral("Selected test"), QStringLiteral("Welch"), detail, QStringLiteral("function"));
    tile.resize(190, tile.heightForWidth(190));
    tile.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tile));
    QApplication::processEvents();
    auto* label = tile.findChild<QLabel*>(QStringLiteral("tileDetail"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().count(QLatin1Char('\n')), 1) << label->text().toStdString();
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_EQ(label->toolTip(), detail);
    EXPECT_EQ(kitLayoutFaults(tile), "");
    // Wide enough for the whole text: shown whole, no tooltip.
    tile.resize(1400, tile.heightForWidth(1400));
    QApplication::processEvents();
    EXPECT_EQ(label->text(), detail);
    EXPECT_TRUE(label->toolTip().isEmpty());
    EXPECT_EQ(tile.accessibleName(), QStringLiteral("Selected test: Welch, ") + detail);
}

TEST(KitLayout, ButtonsWrapInANarrowPanelAndKeepOneLineInAWideOne) {
    for (const int width : {150, 220, 400}) {
        QWidget panel;
        auto* column = new QVBoxLayout(&panel);
        column->setContentsMargins(20, 20, 20, 20);
        QPushButton* run = prominentButton(QStringLiteral("Run Chi-square independence"), QStringLiteral("play.fill"), &panel);
        run->setSizePolicy(QSizePolicy::Ignored, run->sizePolicy().verticalPolicy());
        column->addWidget(run);
        QPushButton* copy = borderedButton(QStringLiteral("Add exploratory completed copy"), QStringLiteral("doc.on.doc"), &panel);
        column->addWidget(copy);
        column->addStretch();
        panel.resize(width, 400);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        QApplication::processEvents();
        EXPECT_EQ(kitLayoutFaults(panel), "") << width;
        EXPECT_EQ(run->text(), QStringLiteral("Run Chi-square independence"));
        auto* wrapping = qobject_cast<WrappingButton*>(run);
        ASSERT_NE(wrapping, nullptr);
        const QString drawn = wrapping->wrappedText(run->width());
        if (width >= 400) EXPECT_EQ(drawn, run->text());
        else EXPECT_TRUE(drawn.contains(QLatin1Char('\n'))) << width;
        EXPECT_EQ(QString(drawn).replace(QLatin1Char('\n'), QLatin1Char(' ')), run->text());
        // Never narrower than its longest word.
        EXPECT_GE(copy->width(), copy->minimumSizeHint().width()) << width;
    }
}

// A prompt card drawn taller than its text (a screen's only card, as an empty state is) keeps
// its line together: the title level with the 28 px icon tile, the detail right under it.
TEST(KitLayout, AnEvidenceLineGivenSpareHeightKeepsItsTextBesideItsIcon) {
    QWidget card;
    auto* column = new QVBoxLayout(&card);
    auto* line = new EvidenceLine(QStringLiteral("arrow.right.circle"), QStringLiteral("Configure on the right"),
                                  QStringLiteral("Pick the model, outcome, and predictors in the Setup panel, then Run."),
                                  fixedColor(Qt::blue), std::nullopt, &card);
    column->addWidget(line);
    card.resize(700, 260);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    QApplication::processEvents();
    ASSERT_GT(line->height(), 150);  // the spare height went to the line
    EXPECT_EQ(zentra::test::evidenceLineFaults(card), QStringList());
}

// The inspector's tabs ("Why native | Reproduce | Coach | Notes") share about 230 px: a label
// wider than its segment is drawn a pixel or two smaller, never below 9 px, and a font that
// already fits is left alone. (Kit fonts have a pixel size and no point size: shrinking by
// point size never happened.)
TEST(KitLayout, AFittedFontShrinksToItsRoomButNotBelowNinePixels) {
    const QString text = QStringLiteral("Why native");
    const QFont font = kitFont(12, QFont::Medium);
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
    const QFont same = fittedFont(font, text, static_cast<int>(natural) + 2);
    EXPECT_EQ(same.pixelSize(), 12);
    const int room = static_cast<int>(natural * 0.85);
    const QFont smaller = fittedFont(font, text, room);
    EXPECT_LT(smaller.pixelSize(), 12);
    EXPECT_GE(smaller.pixelSize(), 9);
    EXPECT_LE(QFontMetricsF(smaller).horizontalAdvance(text), room);
    EXPECT_EQ(fittedFont(font, text, 5).pixelSize(), 9);
    QFont pointSized = font;
    pointSized.setPointSizeF(9.0);
    EXPECT_LE(QFontMetricsF(fittedFont(pointSized, text, room)).horizontalAdvance(text), room + 0.5);
}

// A segmented choice whose labels are wider together than a narrow panel wraps the long label
// instead of pushing the panel wider than its column; its segments keep one height.
TEST(KitLayout, ASegmentedChoiceWrapsALongLabelInANarrowPanel) {
    for (const auto& [width, fills] : {std::pair{200, true}, std::pair{200, false}, std::pair{400, true}}) {
        QWidget panel;
        auto* column = new QVBoxLayout(&panel);
        column->setContentsMargins(0, 0, 0, 0);
        auto* choice = new SegmentedChoice({QStringLiteral("Mean"), QStringLiteral("Total"), QStringLiteral("Proportion (0/1)")},
                                           fills, &panel);
        column->addWidget(choice);
        column->addStretch();
        panel.resize(width, 200);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        QApplication::processEvents();
        EXPECT_LE(panel.minimumSizeHint().width(), width) << width;
        EXPECT_LE(choice->geometry().right(), width - 1) << width;
        for (int i = 0; i < choice->count(); ++i) {
            QPushButton* segment = choice->button(i);
            EXPECT_LE(segment->mapTo(&panel, QPoint(segment->width(), 0)).x(), width) << width << " " << i;
            EXPECT_EQ(segment->height(), choice->button(0)->height()) << width << " " << i;
        }
        auto* longest = qobject_cast<WrappingButton*>(choice->button(2));
        ASSERT_NE(longest, nullptr);
        EXPECT_EQ(longest->wrappedText(longest->width()).contains(QLatin1Char('\n')), width < 300) << width;
        EXPECT_EQ(kitLayoutFaults(panel), "") << width;
    }
}

// A disabled Run button (a fit already running, nothing chosen) must not look pressable: its
// fill is a faded blue, not the enabled one.
TEST(KitButtons, ADisabledProminentButtonLooksDisabled) {
    QWidget panel;
    auto* column = new QVBoxLayout(&panel);
    QPushButton* run = prominentButton(QStringLiteral("Run"), {}, &panel);
    column->addWidget(run);
    panel.resize(240, 80);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const auto fill = [&] {
        QApplication::processEvents();
        return run->grab().toImage().pixelColor(4, run->height() / 2);
    };
    const QColor enabled = fill();
    run->setEnabled(false);
    const QColor disabled = fill();
    EXPECT_NE(enabled, disabled);
    EXPECT_GT(disabled.lightness(), enabled.lightness());
}

}  // namespace
}  // namespace zentra
