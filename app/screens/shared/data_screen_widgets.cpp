/*
 * Builds the common pieces of the data screens and swaps whole pages of them in and out. The free
 * functions turn presenter texts into widgets and style tables, reading the appearance colours
 * once, when they are called. DataScreenPage builds off screen: beginContent() hands out the
 * layout of a hidden widget, the caller fills it, and finishContent() puts it in the scroll area
 * in place of the old one. A table should be styled before its height is fitted, because the fit
 * reads the row and header heights set by the styling.
 */
#include "app/screens/shared/data_screen_widgets.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/kit/wrapping_button.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace zentra {

QColor lineTintColor(LineTint tint) {
    switch (tint) {
    case LineTint::brand: return Palette::veritraceBlue();
    case LineTint::orange: return Palette::cautionOrange();
    case LineTint::green: return Palette::successGreen();
    case LineTint::red: return Palette::violationRed();
    case LineTint::gray: return QColor(142, 142, 147);
    }
    // Reached only by a value outside the enumerators, which then gets the brand colour.
    return Palette::veritraceBlue();
}

EvidenceLine* evidenceLine(const LineText& text, QWidget* parent) {
    return new EvidenceLine(text.symbol, text.title, text.detail, fixedColor(lineTintColor(text.tint)), std::nullopt, parent);
}

// The row is returned without a parent, so the caller has to add it to a layout; the tiles
// themselves already belong to `parent`. Equal stretch gives the tiles equal shares of the spare
// width, and the title becomes part of each object name so that a tile can be looked up by it.
QHBoxLayout* tileRow(const std::vector<TileText>& tiles, QWidget* parent) {
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    for (const TileText& tile : tiles) {
        auto* widget = new MetricTile(tile.title, tile.value, tile.detail, tile.symbol, parent);
        widget->setObjectName(QStringLiteral("tile_") + tile.title);
        row->addWidget(widget, 1);
    }
    return row;
}

QPushButton* actionButton(const QString& label, const QString& symbol, bool prominent, QWidget* parent) {
    auto* button = new WrappingButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(16, 16));
    const QColor blue = Palette::veritraceBlue();
    if (prominent) {
        button->setIcon(symbolIcon(symbol, Qt::white));
        // darker(112) divides the colour's brightness by 1.12, so hover is a little darker than
        // the normal fill and pressed (125) darker still.
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1; border-radius: 7px;"
                                             " padding: 6px 14px; font-weight: 600; }"
                                             " QPushButton:hover { background: %2; border-color: %2; }"
                                             " QPushButton:pressed { background: %3; }")
                                  .arg(blue.name(), blue.darker(112).name(), blue.darker(125).name()));
    } else {
        button->setIcon(symbolIcon(symbol, blue));
        const QColor line = Palette::studioLine(Palette::appearanceOf(parent));
        const QColor card = Palette::studioCard(Palette::appearanceOf(parent));
        // HexArgb keeps the alpha of the line colour, which a plain name() would drop. The colours
        // are fixed into the style sheet here, so a button has to be built again to take on
        // another appearance.
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 7px;"
                                             " padding: 6px 12px; }"
                                             " QPushButton:hover { border-color: %3; }"
                                             " QPushButton:pressed { background: %4; }")
                                  .arg(card.name(), line.name(QColor::HexArgb), blue.name(),
                                       Palette::veritraceBlueSoft(Palette::appearanceOf(parent)).name()));
    }
    return button;
}

void styleDataTable(QTableView* table, bool rowNumbers) {
    const Appearance appearance = Palette::appearanceOf(table);
    const QColor line = Palette::studioLine(appearance);
    const QString lineColor = QStringLiteral("rgba(%1,%2,%3,%4)").arg(line.red()).arg(line.green()).arg(line.blue()).arg(line.alphaF());
    const QString headerFill = Palette::studioBackground(appearance).name();
    const QString cardFill = Palette::studioCard(appearance).name();
    table->setStyleSheet(QStringLiteral(
        "QTableView { background: %1; gridline-color: %2; border: 1px solid %2; border-radius: 0px;"
        "  selection-background-color: %4; selection-color: palette(text); }"
        "QTableView::item { padding-left: 9px; padding-right: 9px; }"
        "QHeaderView { background: %3; }"
        "QHeaderView::section { background: %3; border: none; border-right: 1px solid %2; border-bottom: 1px solid %2;"
        "  padding: 8px 9px; font-weight: 600; }"
        "QHeaderView::section:vertical { padding: 0px 8px; font-weight: 400; color: palette(placeholder-text); }"
        "QTableCornerButton::section { background: %3; border: none; border-right: 1px solid %2; border-bottom: 1px solid %2; }")
                             .arg(cardFill, lineColor, headerFill, Palette::veritraceBlueSoft(appearance).name()));
    table->setShowGrid(true);
    table->setWordWrap(false);
    table->setTextElideMode(Qt::ElideRight);
    // The table is for reading only: no editing, no selection and no keyboard focus, so Tab passes
    // over it.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setHighlightSections(false);
    table->verticalHeader()->setVisible(rowNumbers);
    table->verticalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->verticalHeader()->setHighlightSections(false);
    // A fixed row height lets the view place rows without asking the model for sizes, which
    // keeps scrolling through a long data set cheap.
    const int rowHeight = table->fontMetrics().height() + 16;
    // Fixed also stops the user from dragging rows to another height, so rows times the default
    // size stays the true body height that fitTableHeight() relies on. With a font height of 17,
    // rows are 33 pixels high and the header below gets 37.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    table->verticalHeader()->setMinimumSectionSize(rowHeight);
    // The header's height is fixed too, so a table can be sized to its rows before it is shown.
    table->horizontalHeader()->setFixedHeight(rowHeight + 4);
}

// With a header of 37, rows of 33, a frame of 1 and a scroll bar of 14, a table of 4 rows and a
// maximum of 10 gets 37 + 132 + 2 + 14 = 185 pixels. Without a model only the row part drops to
// zero. The height does not follow the model, so call this again when the number of rows changes.
void fitTableHeight(QTableView* table, int maximumRows) {
    const int rows = std::min(table->model() ? table->model()->rowCount() : 0, maximumRows);
    // isHidden() tells whether the header was switched off; isVisible() would also be false for a
    // table that is not on screen yet.
    const int header = table->horizontalHeader()->isHidden() ? 0 : table->horizontalHeader()->height();
    // Room for the horizontal scroll bar, so a wide table never hides its last row under it.
    const int scrollBar = table->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, table);
    table->setFixedHeight(header + rows * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth() + scrollBar);
}

DataScreenPage::DataScreenPage(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // An unfilled viewport lets the background painted by paintEvent() show through.
    scroll_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll_);
}

QVBoxLayout* DataScreenPage::beginContent(int spacing) {
    // Drops content that was begun but never finished; deleting null does nothing on the usual
    // path.
    delete pending_;
    // Parented at once so the pieces see the window's appearance while they are built.
    pending_ = new QWidget(this);
    // An explicitly hidden child stays hidden when the page is shown, so half-built content does
    // not appear over the page. finishContent() has to call show() for the same reason.
    pending_->hide();
    pending_->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(pending_);
    column->setContentsMargins(32, 28, 32, 32);
    column->setSpacing(spacing);
    return column;
}

void DataScreenPage::finishContent() {
    if (!pending_) return;
    // Read before the swap, since exchanging the widget changes the scroll range. The first
    // content starts at the top.
    const int position = content_ ? scroll_->verticalScrollBar()->value() : 0;
    // setWidget() deletes the widget it replaces, so the old one is taken out first. Its deletion
    // waits for the event loop, which lets a button inside it start a rebuild and still finish its
    // own click handling.
    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(pending_);
    pending_->show();
    content_ = pending_;
    pending_ = nullptr;
    if (old) old->deleteLater();
    // The bar limits the value to its range, so shorter content ends up at its end at the latest.
    scroll_->verticalScrollBar()->setValue(position);
}

void DataScreenPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Palette::studioBackground(this));
}

}  // namespace zentra
