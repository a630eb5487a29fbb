/*
 * Draws an EvidenceScreenModel as a scrolling page of cards. setModel ignores an equal model and
 * otherwise rebuilds the whole page, with block() turning each variant alternative into a widget.
 * Clicks and choices leave through the callbacks in actions_, and the view changes nothing in the
 * model itself. The scroll area does not size its content: fitContent does, after each rebuild and
 * whenever eventFilter sees the viewport resize or the content ask for a new layout.
 * resultActions_ points into the current page, so it is emptied and refilled with it.
 */
#include "app/screens/shared/evidence_screen_view.h"

#include "app/kit/bayes_factor_line.h"
#include "app/kit/box_plot_chart.h"
#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/palette.h"
#include "app/screens/shared/data_screen_widgets.h"
#include "app/kit/reflow_grid.h"
#include "app/kit/result_actions.h"
#include "app/kit/ruled_row.h"
#include "app/kit/setup_form.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zentra {

namespace {

QColor evidenceTint(LineTint tint) { return lineTintColor(tint); }

// Plain text keeps a value such as "p < .001" from being read as markup. The tooltip repeats the
// text as given here, so a caller that shortens the label afterwards has to set the tooltip again.
QLabel* evidenceCell(const QString& text, QWidget* parent, const QFont& font, Qt::Alignment align) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(align | Qt::AlignVCenter);
    label->setText(text);
    label->setToolTip(text);
    return label;
}

// The narrowest value column of an equal-share table: room for "0.0000" and a minus sign.
constexpr int shareColumnMinimum = 62;

// Equal-share table: a label column of up to 170 points, the other columns sharing the rest.
QWidget* shareTable(const EvidenceTable& table, QWidget* parent) {
    // Created without a parent; setWidget below hands it to the scroll area, which then owns it.
    auto* box = new QWidget();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!table.title.isEmpty()) {
        auto* title = new QLabel(table.title, box);
        title->setFont(kitFont(13, QFont::DemiBold));
        column->addWidget(title);
        column->addSpacing(6);
    }
    // The first cell of a row is its label, between 120 and 170 wide; bold affects that cell
    // alone.
    auto addRow = [&](const QStringList& cells, bool header, bool bold) {
        auto* row = new RuledRowWidget(box);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 7, 0, 7);
        layout->setSpacing(8);
        for (int c = 0; c < cells.size(); ++c) {
            QLabel* label;
            if (c == 0) {
                label = evidenceCell(cells[c], row, kitFont(13, bold ? QFont::Bold : QFont::Medium), Qt::AlignLeft);
                label->setMinimumWidth(120);
                label->setMaximumWidth(170);
                label->setWordWrap(true);
            } else if (header) {
                label = evidenceCell(cells[c], row, kitFont(11, QFont::Bold), Qt::AlignRight);
                label->setWordWrap(true);
                setSecondaryText(label);
            } else {
                label = evidenceCell(cells[c], row, kitDigitsFont(12), Qt::AlignRight);
            }
            // Every value keeps its full text; a card too narrow for the columns scrolls sideways.
            if (c > 0) {
                // Ignored drops the text's own width from the sum, so a long number cannot take
                // room from its neighbours and the stretch factors decide. The minimum is then the
                // only floor: four value columns need 120 + 4 × 62 + 4 × 8 = 400.
                label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                label->setMinimumWidth(shareColumnMinimum);
            }
            layout->addWidget(label, c == 0 ? 2 : 1);
        }
        column->addWidget(row);
    };
    // The headers name the value columns only, so an empty cell is put before them to stand over
    // the row labels: three headers give four cells.
    addRow(QStringList{QString()} + table.headers, true, false);
    // boldRows may be shorter than rows, or empty; a row without a flag is drawn in the regular
    // weight.
    for (qsizetype i = 0; i < table.rows.size(); ++i)
        addRow(table.rows[i], false, static_cast<size_t>(i) < table.boldRows.size() && table.boldRows[static_cast<size_t>(i)]);
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(box);
    scroll->viewport()->setAutoFillBackground(false);
    box->setAutoFillBackground(false);
    // The scroll area stretches the box to the viewport but stops squeezing it at this width;
    // below that the sideways bar takes over.
    box->setMinimumWidth(box->minimumSizeHint().width());
    // The vertical bar is off, so the area has to be tall enough for all rows. The bar's height is
    // added in advance, or the last row would be covered once it appears.
    scroll->setMinimumHeight(box->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
    return scroll;
}

// Fixed-width table with capital headers, scrolling sideways in a narrow card.
QWidget* fixedTable(const EvidenceTable& table, QWidget* parent) {
    auto* grid = new QWidget();
    auto* rows = new QVBoxLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto addRow = [&](const QStringList& cells, bool header, bool bold) {
        auto* row = new RuledRowWidget(grid);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, header ? 6 : 8, 0, header ? 6 : 8);
        layout->setSpacing(0);
        // Stops at the shorter of the two lists: a cell without a width is not drawn.
        for (int c = 0; c < cells.size() && static_cast<size_t>(c) < table.widths.size(); ++c) {
            const int width = table.widths[static_cast<size_t>(c)];
            QLabel* label;
            if (header) {
                label = evidenceCell(cells[c].toUpper(), row, kitFont(10, QFont::Bold), Qt::AlignLeft);
                setTertiaryText(label);
            } else {
                label = evidenceCell(QString(), row,
                                     c == 0 ? kitFont(13, bold ? QFont::Bold : QFont::DemiBold) : kitDigitsFont(12),
                                     Qt::AlignLeft);
                // The columns have no spacing between them, so the text is cut 8 short of its
                // column to leave a gap: a column of 90 shows at most 82. The label's font must
                // already be set, as the cut is measured with it, and the tooltip keeps the full
                // text.
                label->setText(elidedName(label->fontMetrics(), cells[c], width - 8));
                label->setToolTip(cells[c]);
            }
            label->setFixedWidth(width);
            layout->addWidget(label);
        }
        // Takes the spare width, so the columns stay packed to the left at their exact widths.
        layout->addStretch();
        rows->addWidget(row);
    };
    // Unlike the equal-share table, the headers here include the first column and are matched to
    // the widths from index 0.
    addRow(table.headers, true, false);
    for (qsizetype i = 0; i < table.rows.size(); ++i)
        addRow(table.rows[i], false, static_cast<size_t>(i) < table.boldRows.size() && table.boldRows[static_cast<size_t>(i)]);
    QScrollArea* scroll = sidewaysScroll(grid, parent);
    return scroll;
}

// Header-less rows of fixed cells and one free wrapping cell; scrolls sideways in a narrow card.
QWidget* ruledRows(const EvidenceRuledRows& block, QWidget* parent) {
    auto* grid = new QWidget();
    auto* rows = new QVBoxLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The width the widest row needs; it becomes the grid's minimum once all rows are built.
    int fixedWidth = 0;
    for (const auto& cells : block.rows) {
        auto* row = new RuledRowWidget(grid);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(0);
        int width = 0;
        bool hasFree = false;
        for (const auto& cell : cells) {
            auto* label = evidenceCell(QString(), row, cell.semibold ? kitFont(13, QFont::DemiBold) : kitDigitsFont(12), Qt::AlignLeft);
            // A cell with neither of these tones keeps the label's default text colour.
            if (cell.tone == EvidenceRuledRows::Tone::orange) {
                QPalette palette = label->palette();
                palette.setColor(QPalette::WindowText, Palette::cautionText(label));
                label->setPalette(palette);
            } else if (cell.tone == EvidenceRuledRows::Tone::secondary) {
                setSecondaryText(label);
            }
            // A positive width makes a fixed column, cut 8 short as in the fixed table; zero or
            // less marks the free cell.
            if (cell.width > 0) {
                label->setText(elidedName(label->fontMetrics(), cell.text, cell.width - 8));
                label->setFixedWidth(cell.width);
                width += cell.width;
                layout->addWidget(label);
            } else {
                // The free cell replaces the font chosen above, so semibold has no effect on it,
                // while its tone stays. It counts as 160 in the row's width: fixed cells of 120
                // and 80 beside it make 360.
                label->setText(cell.text);
                label->setFont(kitFont(12));
                label->setWordWrap(true);
                label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
                label->setMinimumWidth(160);
                width += 160;
                hasFree = true;
                layout->addWidget(label, 1);
            }
        }
        // A free cell already takes the spare width; a row without one needs the stretch to keep
        // its cells at the left.
        if (!hasFree) layout->addStretch();
        fixedWidth = std::max(fixedWidth, width);
        rows->addWidget(row);
    }
    // Keeps the free cells from being squeezed below their 160; a narrower card scrolls instead.
    grid->setMinimumWidth(fixedWidth);
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(grid);
    scroll->viewport()->setAutoFillBackground(false);
    grid->setAutoFillBackground(false);
    grid->adjustSize();
    scroll->setMinimumHeight(grid->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
    return scroll;
}

}  // namespace

// Ends by building a page from the still empty model, so content_ is set from here on and the
// other methods have a page to work with.
EvidenceScreenView::EvidenceScreenView(QString accessibleName, Actions actions, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setAccessibleName(accessibleName);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    // Sized by hand (fitContent): a page shorter than the window keeps its cards at their own
    // height instead of sharing the window's height out among them.
    scroll_->setWidgetResizable(false);
    // Since the area does not resize its content, a change of the viewport's size has to be caught
    // in eventFilter.
    scroll_->viewport()->installEventFilter(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll_);
    rebuild();
}

void EvidenceScreenView::paintEvent(QPaintEvent*) {
    // The page is kept to its content's height: below a short page the window's surface would
    // show, a different grey from the page's own background.
    QPainter p(this);
    p.fillRect(rect(), Palette::studioBackground(this));
}

// Runs the callback at each show event, not just the first, so it has to bear being called
// repeatedly.
void EvidenceScreenView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (actions_.shown) actions_.shown();
}

void EvidenceScreenView::setModel(const EvidenceScreenModel& model) {
    // Skipping an equal model keeps the widgets as they are, with keyboard focus and any open
    // list; a rebuild would replace them all.
    if (model == model_ && content_) return;
    model_ = model;
    rebuild();
}

// Refreshes the bars in place, without a rebuild. The pointers are good because rebuild empties
// the list before it retires the page that owns them.
void EvidenceScreenView::refreshStaging() {
    for (ResultActions* bar : resultActions_) bar->refresh();
}

// A block holds exactly one alternative, so the order of these tests does not affect the result.
// Handlers capture copies of the callbacks and strings they need, not references into the model,
// which setModel overwrites while the old widgets still exist.
QWidget* EvidenceScreenView::block(const EvidenceBlock& b, QWidget* parent) {
    if (const auto* tiles = std::get_if<EvidenceTiles>(&b)) {
        auto* grid = new ReflowGrid(150, tiles->maxColumns, 12, parent);
        for (const TileText& t : tiles->tiles) {
            auto* tile = new MetricTile(t.title, t.value, t.detail, t.symbol, grid);
            // The grid decides a tile's width; a long value or detail must not widen it.
            tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            grid->addItem(tile);
        }
        return grid;
    }
    if (const auto* bayes = std::get_if<EvidenceBayesFactor>(&b)) {
        return makeBayesFactorLine({bayes->result.bf10, bayes->result.logBF10, bayes->result.rscale}, bayes->alternative,
                                   bayes->null, bayes->priorNote, parent);
    }
    if (const auto* line = std::get_if<LineText>(&b)) {
        return new EvidenceLine(line->symbol, line->title, line->detail, fixedColor(evidenceTint(line->tint)), std::nullopt, parent);
    }
    if (const auto* ruled = std::get_if<EvidenceRuledRows>(&b)) return ruledRows(*ruled, parent);
    if (const auto* table = std::get_if<EvidenceTable>(&b)) {
        // Column widths in the model select the fixed table; without them the columns share the
        // card's width.
        return table->widths.empty() ? shareTable(*table, parent) : fixedTable(*table, parent);
    }
    if (const auto* empty = std::get_if<EvidenceEmpty>(&b)) {
        auto* view = new EmptyStateView(empty->symbol, empty->title, empty->detail, fixedColor(Palette::cautionOrange()), parent);
        // An empty label means there is nowhere to go, and the view is shown without a button.
        if (!empty->buttonLabel.isEmpty()) {
            QPushButton* button = empty->prominent ? prominentButton(empty->buttonLabel, empty->buttonSymbol, view)
                                                   : borderedButton(empty->buttonLabel, empty->buttonSymbol, view);
            const QString target = empty->targetScreen;
            auto go = actions_.navigate;
            connect(button, &QPushButton::clicked, view, [go, target] {
                if (go) go(target);
            });
            // Index 0 puts the button ahead of whatever the actions row already holds.
            view->actionsLayout()->insertWidget(0, button);
        }
        return view;
    }
    if (const auto* note = std::get_if<EvidenceNote>(&b)) {
        auto* label = new QLabel(note->text, parent);
        label->setWordWrap(true);
        label->setFont(kitFont(13));
        setSecondaryText(label);
        return label;
    }
    if (const auto* values = std::get_if<EvidenceValueRows>(&b)) {
        auto* box = new QWidget(parent);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (const auto& [label, value] : values->rows) column->addWidget(new ValueRow(label, value, box));
        return box;
    }
    if (const auto* pills = std::get_if<EvidencePills>(&b)) {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        for (const auto& pill : pills->pills)
            layout->addWidget(new StatusPill(pill.text, fixedColor(evidenceTint(pill.tint)), pill.symbol, row));
        layout->addStretch();
        if (!pills->note.isEmpty()) {
            auto* note = new QLabel(pills->note, row);
            note->setFont(kitFont(13));
            note->setWordWrap(true);
            // The note gives up its own preferred width and wraps in the room the pills leave, so
            // a long sentence does not widen the card.
            note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            setSecondaryText(note);
            layout->addWidget(note, 1);
        }
        return row;
    }
    if (const auto* box = std::get_if<EvidenceBoxPlot>(&b)) {
        auto* holder = new QWidget(parent);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* caption = new QLabel(box->caption.toUpper(), holder);
        caption->setFont(kitFont(12, QFont::Bold));
        setTertiaryText(caption);
        column->addWidget(caption);
        auto* chart = new BoxPlotChart(holder);
        chart->setChartHeight(220);
        std::vector<BoxPlotGroup> groups;
        // The groups keep the model's order; names become standard strings for the chart and the
        // values are copied, leaving the model untouched.
        for (const auto& [name, values] : box->groups) groups.push_back({name.toStdString(), values});
        chart->setGroups(std::move(groups));
        column->addWidget(chart);
        return holder;
    }
    if (const auto* chooser = std::get_if<EvidenceChooser>(&b)) {
        auto* holder = new QWidget(parent);
        auto* column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto* combo = new QComboBox(holder);
        combo->setObjectName(QStringLiteral("testChooser"));
        combo->addItems(chooser->options);
        combo->setCurrentIndex(chooser->current);
        combo->setMaximumWidth(320);
        auto choose = actions_.choose;
        // activated fires only when the user picks an entry, not for addItems or setCurrentIndex,
        // so filling the list cannot call back and start another rebuild. The callback gets the
        // entry's text, not its index.
        connect(combo, &QComboBox::activated, holder, [combo, choose](int) {
            if (choose) choose(combo->currentText());
        });
        column->addWidget(combo, 0, Qt::AlignLeft);
        return holder;
    }
    if (const auto* pickers = std::get_if<EvidencePickers>(&b)) {
        auto* row = new QWidget(parent);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(16);
        for (const auto& picker : pickers->pickers) {
            auto* box = new QWidget(row);
            auto* column = new QVBoxLayout(box);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(6);
            auto* caption = new QLabel(picker.caption, box);
            caption->setFont(kitFont(11, QFont::Bold));
            setTertiaryText(caption);
            column->addWidget(caption);
            auto* combo = new NameComboBox(box);
            combo->setAccessibleName(picker.caption);
            combo->addItems(picker.options);
            // A current name missing from the options gives -1, which leaves the box with nothing
            // selected instead of showing a wrong name.
            combo->setCurrentIndex(static_cast<int>(picker.options.indexOf(picker.current)));
            // Sizes the box for about 8 characters and not for its longest entry, so long names do
            // not push the pickers apart.
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(8);
            auto pick = actions_.pick;
            // The key tells the callback which picker was used, since all of them report through
            // the same function.
            const QString key = picker.key;
            connect(combo, &QComboBox::activated, box, [combo, pick, key](int) {
                if (pick) pick(key, combo->currentText());
            });
            column->addWidget(combo);
            layout->addWidget(box, 1);
        }
        layout->addStretch();
        return row;
    }
    // An alternative without a branch above becomes an empty widget, so callers can add the result
    // to a layout without testing for null.
    return new QWidget(parent);
}

// Builds the new page completely before swapping it in: QScrollArea expects a widget to have its
// layout before setWidget.
void EvidenceScreenView::rebuild() {
    // Read before the swap, while the bar still belongs to the old page; the first build starts at
    // the top.
    const int scrollPosition = content_ ? scroll_->verticalScrollBar()->value() : 0;
    // These bars belong to the page about to be replaced and would dangle once it is deleted.
    resultActions_.clear();
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("evidenceContent"));
    content_->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(24, 24, 24, 28);
    column->setSpacing(18);
    column->addWidget(new WorkspaceHeader(model_.eyebrow, model_.title, model_.subtitle, content_));
    if (model_.headTiles) column->addWidget(block(*model_.headTiles, content_));
    for (const EvidenceCard& card : model_.cards) {
        auto* widget = new StudioCard(card.title, card.tag, content_);
        // A long title beside a long tag wraps instead of widening a narrow window's page.
        if (auto* title = widget->findChild<QLabel*>(QStringLiteral("cardTitle"))) {
            title->setWordWrap(true);
            // The large factor gives the title most of the header's width before it has to wrap. A
            // header with another kind of layout is left alone.
            if (auto* header = qobject_cast<QHBoxLayout*>(title->parentWidget()->layout())) header->setStretchFactor(title, 10);
        }
        auto* body = widget->bodyLayout();
        for (const EvidenceBlock& b : card.blocks) body->addWidget(block(b, widget));
        // Only a card with a report item gets an action bar, placed below its blocks.
        if (const auto& item = card.item) {
            ResultActionsItem bar{item->title, item->apaSummary, {}};
            if (item->table) bar.tableTitles.push_back(item->table->title);
            ResultActions::Hooks hooks;
            hooks.isInReport = actions_.isInReport;
            // A full copy, so the bar stages or copies the result it was built for even if the
            // model has been replaced by then.
            const ReportItem staged = *item;
            hooks.addToReport = [this, staged] {
                if (actions_.addToReport) actions_.addToReport(staged);
            };
            // The table index is ignored because an item carries at most one table; without a
            // table nothing is copied.
            hooks.copyTable = [this, staged](int, const QString& caption) {
                if (actions_.copyTable && staged.table) actions_.copyTable(*staged.table, caption);
            };
            auto* actions = new ResultActions(std::move(bar), std::move(hooks), widget);
            body->addWidget(actions);
            resultActions_.push_back(actions);
        }
        column->addWidget(widget);
    }
    column->addStretch();
    // Taken out first because setWidget would delete the old page at once. The click or choice
    // that led here may come from a button or list on that page, which must survive until its
    // signal has returned, hence deleteLater.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(content_);
    // The page's height follows its width (tile grids wrap, texts wrap): refit it whenever a
    // child asks for another size, not only when the viewport is resized.
    content_->installEventFilter(this);
    fitContent();
    // Must follow fitContent, since the bar's range comes from the content's size. A value beyond
    // the range is clamped: an old offset of 900 on a page that now scrolls to 400 ends at 400.
    scroll_->verticalScrollBar()->setValue(scrollPosition);
}

void EvidenceScreenView::fitContent() {
    if (!content_) return;
    // Fills the viewport but never goes below the content's minimum: with a minimum of 640, a
    // viewport of 700 gives 700 and one of 600 gives 640.
    const int width = std::max(scroll_->viewport()->width(), content_->minimumSizeHint().width());
    // Wrapping makes the height depend on the width, so it is asked for at the width just chosen;
    // the plain size hint serves only a layout without that dependence.
    const int height = content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
    content_->resize(width, height);
}

// Only watches: both events still go on to their own widgets through the base call. A retired page
// no longer matches content_, so its late layout requests do not refit the new one.
bool EvidenceScreenView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) fitContent();
    if (watched == content_ && event->type() == QEvent::LayoutRequest) fitContent();
    return QWidget::eventFilter(watched, event);
}

}  // namespace zentra
