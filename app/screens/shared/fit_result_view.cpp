/*
 * Turns a page description into widgets, replacing the whole content instead of updating parts of
 * it. A page equal to the one on screen is dropped early; any other is stored, built into a new
 * content widget and handed to the scroll area. User requests travel back through the callbacks.
 * Seeding and row buttons wait for a zero-delay timer, because they change the state and so can
 * replace the very widgets whose event is still running. The action bar pointer refers to the
 * current content, while the lead widget is carried from one content to the next.
 */
#include "app/screens/shared/fit_result_view.h"

#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/palette.h"
#include "app/screens/shared/data_screen_widgets.h"
#include "app/kit/reflow_grid.h"
#include "app/kit/result_actions.h"
#include "app/kit/ruled_row.h"
#include "app/kit/setup_form.h"
#include "app/kit/survival_chart.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>


#include <algorithm>

namespace zentra {

QColor fitLineColor(LineTint tint) { return lineTintColor(tint); }

namespace {

// The starting width of a tile column; a value that needs more room on one line raises it.
constexpr int fitTileMinimumWidth = 170;


// Plain text format keeps a note such as "p < .001" from being read as markup.
QLabel* fitNote(const QString& text, QWidget* parent) {
    auto* note = new QLabel(text, parent);
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    note->setFont(kitFont(12));
    setSecondaryText(note);
    return note;
}

// Each row is a separate horizontal layout, so columns line up because header and body rows take
// their widths from the same list. The header goes through the same row builder with index -1 and
// gets no button.
QWidget* fitTableWidget(const FitTable& table, QWidget* parent,
                        const std::function<void(int row)>& rowButton = {}) {
    const bool upper = table.style == FitTable::Style::upperBold;
    auto* grid = new QWidget();
    grid->setObjectName(QStringLiteral("fitTable"));
    auto* rows = new QVBoxLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto addRow = [&](const QStringList& cells, bool header, const QList<bool>& brand, const QList<bool>& muted, bool bold,
                      int rowIndex) {
        auto* row = new RuledRowWidget(grid);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, header ? 6 : (upper ? 8 : 7), 0, header ? 6 : (upper ? 8 : 7));
        layout->setSpacing(0);
        // Stops at the shorter of the two lists: a cell without a width is dropped, and a short
        // row leaves its last columns free.
        for (int c = 0; c < cells.size() && c < table.widths.size(); ++c) {
            auto* label = new QLabel(header && upper ? cells[c].toUpper() : cells[c], row);
            label->setTextFormat(Qt::PlainText);
            label->setFixedWidth(table.widths[c]);
            label->setAlignment((c < table.leadingColumns ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            if (header) {
                label->setFont(kitFont(upper ? 11 : 12, QFont::Bold));
                if (upper) setTertiaryText(label);
                else setSecondaryText(label);
            } else {
                label->setFont(c == 0 ? kitFont(upper ? 14 : 13, upper ? QFont::DemiBold : QFont::Normal)
                                      : kitDigitsFont(upper ? 14 : 13));
                if (c == 0 && bold) label->setFont(kitFont(upper ? 14 : 13, QFont::Bold));
                // Leading cells are shortened to 6 pixels less than their column, so a 120-pixel
                // column elides at 114; the tooltip keeps the full text.
                if (c < table.leadingColumns) label->setText(elidedName(label->fontMetrics(), cells[c], table.widths[c] - 6));
                label->setToolTip(cells[c]);
                // value() gives false past the end of the list, so a row without flags is drawn
                // plainly. Brand colour wins when a cell is flagged both brand and muted.
                if (brand.value(c)) {
                    QPalette palette = label->palette();
                    palette.setColor(QPalette::WindowText, Palette::veritraceBlue());
                    label->setPalette(palette);
                } else if (muted.value(c)) {
                    setSecondaryText(label);
                }
            }
            layout->addWidget(label);
        }
        const QString buttonText = header ? QString() : table.rowButtons.value(rowIndex);
        // The button fills the first column the cells leave free: with four cells and five widths
        // it takes the fifth width. A row that already fills its columns gets no button.
        if (!buttonText.isEmpty() && cells.size() < table.widths.size()) {
            auto* button = new QPushButton(buttonText, row);
            button->setObjectName(QStringLiteral("rowButton_%1").arg(rowIndex));
            button->setFlat(true);
            button->setFont(kitFont(13, QFont::DemiBold));
            button->setFixedWidth(table.widths[cells.size()]);
            button->setEnabled(table.rowButtonsEnabled);
            button->setCursor(Qt::PointingHandCursor);
            button->setStyleSheet(QStringLiteral("QPushButton { text-align: right; border: none; padding: 0; color: %1; }"
                                                 "QPushButton:disabled { color: gray; }")
                                      .arg(Palette::veritraceBlue().name()));
            // The callback is captured by copy, because the parameter is a reference that may no
            // longer exist when the click comes.
            QObject::connect(button, &QPushButton::clicked, button, [rowButton, rowIndex] {
                if (rowButton) rowButton(rowIndex);
            });
            layout->addWidget(button);
        }
        // Takes up the spare width, so the fixed columns stay together at the left.
        layout->addStretch();
        rows->addWidget(row);
    };
    addRow(table.headers, true, {}, {}, false, -1);
    for (qsizetype i = 0; i < table.rows.size(); ++i)
        addRow(table.rows[i], false, table.brandCells.value(i), table.mutedCells.value(i), table.boldRows.value(i),
               static_cast<int>(i));

    // Fixed widths may exceed a narrow card: the table scrolls sideways rather than widen the page.
    QScrollArea* scroll = sidewaysScroll(grid, parent);
    // The note is placed outside the sideways scroll, so it wraps to the card's width instead of
    // moving with a wide table.
    if (!table.note) return scroll;
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(scroll);
    column->addWidget(fitNote(*table.note, holder));
    return holder;
}

}  // namespace

FitResultView::FitResultView(QString accessibleName, Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setAccessibleName(accessibleName);
    // The scroll area has to exist before the first rebuild, which ends by handing it the content.
    scroll_ = PageScroll::filling(this);
    rebuild();
}

void FitResultView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (page_.seedsOnShow && actions_.seed) {
        // After this event: seeding writes the state, which hands this view a new page.
        QTimer::singleShot(0, this, [this] {
            // Checked again when the timer fires, since a page that no longer asks for seeding may
            // have arrived in between.
            if (page_.seedsOnShow && actions_.seed) actions_.seed();
        });
    }
}

void FitResultView::setPage(FitResultPage page) {
    // The state announces many changes that leave this page as it was; only the finding's fresh
    // id would differ, so the page on screen (and its scroll position) stays.
    if (page.reportItem && page_.reportItem) page.reportItem->id = page_.reportItem->id;
    if (page == page_ && content_) return;
    // Worked out before the new page overwrites the old one, as it looks for the change from not
    // seeding to seeding. A hidden view is left to showEvent, and a page that was already seeding
    // does not ask again here.
    const bool seedNow = page.seedsOnShow && !page_.seedsOnShow && isVisible();
    page_ = std::move(page);
    rebuild();
    if (seedNow && actions_.seed) {
        QTimer::singleShot(0, this, [this] {
            if (page_.seedsOnShow && actions_.seed) actions_.seed();
        });
    }
}

void FitResultView::setLead(QWidget* lead) {
    lead_ = lead;
    rebuild();
}

void FitResultView::refreshStaging() {
    if (resultActions_) resultActions_->refresh();
}

// Stacks the card's parts in a fixed order: evidence lines, survival chart with its caption, the
// owner's extra widget, then the tables. The caption depends on the chart, so without curves it is
// not shown.
QWidget* FitResultView::fitCardWidget(const FitCard& c, QWidget* parent) {
    auto* card = new StudioCard(c.title, c.tag, parent);
    card->setObjectName(c.objectName);
    for (const LineText& line : c.lines) {
        card->bodyLayout()->addWidget(
            new EvidenceLine(line.symbol, line.title, line.detail, fixedColor(fitLineColor(line.tint)), std::nullopt, card));
    }
    if (c.curves) {
        auto* chart = new SurvivalChart(card);
        chart->setObjectName(QStringLiteral("survivalChart"));
        chart->setResult(*c.curves);
        card->bodyLayout()->addWidget(chart);
        if (c.curveCaption) card->bodyLayout()->addWidget(fitNote(*c.curveCaption, card));
    }
    if (actions_.cardExtra) {
        // The callback may return null for a card that needs nothing extra.
        if (QWidget* extra = actions_.cardExtra(c, card)) card->bodyLayout()->addWidget(extra);
    }
    for (const FitTable& table : c.tables) {
        // Copied because the card belongs to the stored page, which the next setPage overwrites
        // while a click may still be waiting on its timer.
        const QString cardName = c.objectName;
        card->bodyLayout()->addWidget(fitTableWidget(table, card, [this, cardName](int row) {
            // After this click: the press rewrites the state, which rebuilds this page.
            QTimer::singleShot(0, this, [this, cardName, row] {
                if (actions_.rowButton) actions_.rowButton(cardName, row);
            });
        }));
    }
    return card;
}

void FitResultView::rebuild() {
    // The old bar goes with the old content. Clearing the pointer first means a page without a
    // finding leaves it null, which refreshStaging checks for.
    resultActions_ = nullptr;
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("fitResultContent"));
    content_->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(24, 24, 24, 28);
    column->setSpacing(18);

    // Without data the page is just the owner's empty-data card; header, lead, tiles, cards and
    // action bar are all skipped.
    if (page_.emptyDataTitle) {
        if (actions_.emptyData) column->addWidget(actions_.emptyData(*page_.emptyDataTitle, content_));
    } else {
        column->addWidget(new WorkspaceHeader(page_.eyebrow, page_.title, page_.subtitle, content_));
        if (lead_) {
            // Adding the lead to this layout also makes it a child of the new content, which the
            // check near the end relies on. It is shown explicitly because an earlier page without
            // data may have hidden it.
            column->addWidget(lead_);
            lead_->show();
        }
        for (const FitCard& c : page_.leadCards) column->addWidget(fitCardWidget(c, content_));
        if (!page_.tiles.empty()) {
            // The widest one-line need among the tiles sets the column width for the whole grid.
            // Tiles needing 150, 168 and 190 pixels give 190; if none needs more than 170, it
            // stays at 170.
            int columnWidth = fitTileMinimumWidth;
            QList<MetricTile*> tiles;
            for (const TileText& t : page_.tiles) {
                auto* tile = new MetricTile(t.title, t.value, t.detail, t.symbol);
                // A value is one number or one interval ("593.17–695.17"): drawn smaller in a
                // narrow tile, or its column widened, never broken inside.
                tile->keepValueOnOneLine(17);
                // Ignoring the horizontal size hint lets the grid decide the tile's width; the
                // minimum is already covered by the column width.
                tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                columnWidth = std::max(columnWidth, tile->oneLineMinimumWidth());
                tiles << tile;
            }
            auto* grid = new ReflowGrid(columnWidth, page_.tileColumns, 12, content_);
            grid->setObjectName(QStringLiteral("fitTiles"));
            for (MetricTile* tile : tiles) {
                tile->setParent(grid);
                grid->addItem(tile);
            }
            column->addWidget(grid);
        }
        for (const FitCard& c : page_.cards) column->addWidget(fitCardWidget(c, content_));
        if (const auto& item = page_.reportItem) {
            ResultActionsItem bar{item->title, item->apaSummary, {}};
            // The main table's title goes first and the extra tables follow in order. The copy
            // hook turns an index back into a table by this same order, so the two must change
            // together.
            if (item->table) bar.tableTitles.push_back(item->table->title);
            if (item->extraTables) {
                for (const ReportTable& extra : *item->extraTables) bar.tableTitles.push_back(extra.title);
            }
            ResultActions::Hooks hooks;
            hooks.isInReport = actions_.isInReport;
            // The hooks keep their own copy of the finding, so they don't depend on the stored
            // page staying as it is.
            const ReportItem staged = *item;
            hooks.addToReport = [this, staged] {
                if (actions_.addToReport) actions_.addToReport(staged);
            };
            hooks.copyTable = [this, staged](int index, const QString& caption) {
                if (!actions_.copyTable) return;
                if (staged.table && index == 0) {
                    actions_.copyTable(*staged.table, caption);
                    return;
                }
                // Shifts the index past the main table when there is one: index 2 is then extra
                // table 1, while without a main table it is extra table 2. An index outside the
                // list copies nothing.
                const int extra = index - (staged.table ? 1 : 0);
                if (staged.extraTables && extra >= 0 && extra < staged.extraTables->size())
                    actions_.copyTable(staged.extraTables->at(extra), caption);
            };
            resultActions_ = new ResultActions(std::move(bar), std::move(hooks), content_);
            resultActions_->setStagingBlocked(page_.stagingBlocked);
            column->addWidget(resultActions_);
        }
    }
    // A short page (a single state card) leaves the extra height to this spacer, not the cards.
    column->addStretch(1);

    // The lead outlives the page it was on: a page without data keeps it hidden on this view.
    if (lead_ && lead_->parentWidget() != content_) {
        lead_->hide();
        lead_->setParent(this);
    }
    // Comes last, when the lead has already left the old content for the new one or for this view.
    scroll_->replaceContent(content_);
}

}  // namespace zentra
