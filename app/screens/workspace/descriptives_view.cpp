/*
 * Draws the descriptives page from a ready-made screen model: tiles, a readout, charts, normality
 * lines, a stem-and-leaf, a grouped table and the list of included fields. setModel stores the
 * model and rebuild creates a complete new content widget from it, then swaps it into the scroll
 * area and puts the scroll position back. User actions leave through the Actions callbacks, which
 * are tested before each call because they may be empty. refreshStaging updates the result buttons
 * alone, without a rebuild.
 */
#include "app/screens/workspace/descriptives_view.h"

#include "app/kit/box_plot_chart.h"
#include "app/kit/cards.h"
#include "app/kit/histogram_chart.h"
#include "app/kit/palette.h"
#include "app/kit/reflow_grid.h"
#include "app/kit/result_actions.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace zentra {

QColor descriptivesTintColor(EvidenceTint tint) {
    switch (tint) {
    case EvidenceTint::brand: return Palette::veritraceBlue();
    case EvidenceTint::orange: return Palette::cautionOrange();
    case EvidenceTint::grey: return QColor(142, 142, 147);
    }
    // Reached only by a value outside the named tints, since each case above returns.
    return Palette::veritraceBlue();
}

namespace {

constexpr int nameColumnWidth = 170;
constexpr int valueColumnWidth = 72;
constexpr int tileMinimumWidth = 170;

ColorSource tintOf(EvidenceTint tint) { return fixedColor(descriptivesTintColor(tint)); }

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(12, QFont::Bold));
    setTertiaryText(label);
    return label;
}

// A fixed-pitch font gives digits equal width, so figures line up from one row to the next in the
// stem-and-leaf lines and the table columns.
QFont digitsFont(int pixelSize) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    return font;
}

// A widget with a 1-point hairline along its bottom edge: the rule under table rows.
class RuledRow final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The rule is painted inside the widget, over its last pixel row: a row 30 high fills y 29 to
    // 30. The colour is looked up at each paint with the widget itself, not stored.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1, width(), 1), Palette::studioLine(this));
    }
};

// The stem-and-leaf lines, each cut to the leaves that fit the card's width (at most
// stemLeafLimit) with "+k" for the rest: a variable with thousands of values must not widen the
// page past the window.
class StemLinesLabel final : public QLabel {
public:
    // Starts with the full leaf limit because the final width is not known yet; the first resize
    // cuts the lines down. The ignored horizontal policy keeps the text length from steering the
    // layout.
    StemLinesLabel(std::vector<DescriptivesStemRow> rows, QWidget* parent) : QLabel(parent), rows_(std::move(rows)) {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        showLines(DescriptivesPresenter::stemLeafLimit);
    }

    // A minimum width of zero lets the label shrink below its longest line. Without it the text
    // would hold the page wide and no narrower width would arrive to cut the leaves.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    // Text follows width here, and width does not follow text, thanks to the size hints above. A
    // new leaf count can therefore change the label's contents without setting off another change
    // of width.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        showLines(leavesThatFit(event->size().width()));
    }

private:
    // The most leaves (8 at least, stemLeafLimit at most) with which every line fits the width.
    int leavesThatFit(int width) const {
        // Metrics are read at each resize, so they match the font set after construction.
        const QFontMetrics metrics = fontMetrics();
        int best = DescriptivesPresenter::stemLeafLimit;
        // Each row can only lower the limit for the rows after it, so the last value suits them
        // all: if the first row fits 20 leaves and the second 12, the third is searched from 8 to
        // 12.
        for (const auto& row : rows_) {
            int low = 8;
            int high = best;
            while (low < high) {
                // Rounding up makes the search end. With low 8 and high 9 it tries 9 and either
                // accepts it or drops high to 8; rounding down would try 8, keep low at 8 and loop
                // forever.
                const int mid = (low + high + 1) / 2;
                if (metrics.horizontalAdvance(DescriptivesPresenter::stemLineText(row, mid)) <= width) low = mid;
                else high = mid - 1;
            }
            // low is 8 even when eight leaves do not fit, as the search never tries fewer. Such a
            // line is cut off at the label's edge.
            best = low;
        }
        return best;
    }

    void showLines(int maxLeaves) {
        // Resizes that leave the leaf count as it was skip rebuilding the text, which also keeps a
        // mouse selection. The starting value of -1 stands for nothing shown yet.
        if (maxLeaves == shownLeaves_) return;
        shownLeaves_ = maxLeaves;
        QStringList lines;
        for (const auto& row : rows_) lines << DescriptivesPresenter::stemLineText(row, maxLeaves);
        setText(lines.join(QLatin1Char('\n')));
    }

    std::vector<DescriptivesStemRow> rows_;
    int shownLeaves_ = -1;
};

// One row of the included-fields list: the name, then seven small label-over-value cells that
// move under one another when the card is narrow.
QWidget* summaryRow(const DescriptivesListRow& row, QWidget* parent) {
    auto* widget = new RuledRow(parent);
    widget->setAccessibleName(row.name);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 7, 0, 7);
    layout->setSpacing(4);
    auto* name = new QLabel(widget);
    name->setFont(kitFont(13, QFont::DemiBold));
    name->setFixedWidth(nameColumnWidth);
    // The name is cut with the metrics of the font set just above, so the font has to come first.
    // The tooltip keeps the full name.
    name->setText(name->fontMetrics().elidedText(row.name, Qt::ElideRight, nameColumnWidth));
    name->setToolTip(row.name);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(name, 0, Qt::AlignTop);
    // The column limit is the number of cells, so a wide card shows them on one line. Fixed-width
    // boxes keep the same cell at the same offset in each row of the list.
    auto* cells = new ReflowGrid(valueColumnWidth, static_cast<int>(row.cells.size()), 4, widget);
    for (const DescriptivesCell& cell : row.cells) {
        auto* box = new QWidget(cells);
        box->setFixedWidth(valueColumnWidth);
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(1);
        auto* label = new QLabel(cell.label.toUpper(), box);
        label->setFont(kitFont(10, QFont::Bold));
        setTertiaryText(label);
        auto* value = new QLabel(cell.value, box);
        value->setFont(kitFont(13));
        stack->addWidget(label);
        stack->addWidget(value);
        stack->addStretch();
        cells->addItem(box);
    }
    // Packed to the left as long as they fit in one line.
    layout->addWidget(cells);
    layout->addStretch();
    return widget;
}

// Adds a button only when the model supplies a label. The click handler copies both the callback
// and the target name, because the model these references point into can be replaced while the
// button still exists.
QWidget* emptyState(const DescriptivesEmptyState& state, QWidget* parent, const std::function<void(const QString&)>& go) {
    auto* view = new EmptyStateView(state.icon, state.title, state.detail, tintOf(EvidenceTint::orange), parent);
    if (!state.buttonLabel.isEmpty()) {
        auto* button = prominentButton(state.buttonLabel, state.buttonIcon, view);
        const QString target = state.targetScreen;
        QObject::connect(button, &QPushButton::clicked, view, [go, target] {
            if (go) go(target);
        });
        // Inserted at index 0 to stand ahead of whatever the actions layout already holds.
        view->actionsLayout()->insertWidget(0, button);
    }
    return view;
}

QWidget* evidence(const DescriptivesLine& line, QWidget* parent) {
    return new EvidenceLine(line.icon, line.title, line.detail, tintOf(line.tint), std::nullopt, parent);
}

// The grouped table: fixed column widths, scrolling sideways when the card is narrower.
QWidget* groupedTableWidget(const DescriptivesGroupedTable& table, QWidget* parent) {
    if (table.emptyState) {
        return new EmptyStateView(table.emptyState->icon, table.emptyState->title, table.emptyState->detail,
                                  tintOf(EvidenceTint::orange), parent);
    }
    // The widths add up to 900 pixels, the space the table needs before it has to scroll sideways.
    // Header and body rows use the same array, which is what lines up their columns.
    static constexpr int widths[] = {170, 60, 80, 90, 90, 90, 80, 80, 80, 80};
    auto* grid = new QWidget();
    grid->setObjectName(QStringLiteral("groupedTable"));
    auto* rows = new QVBoxLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Builds header and body rows alike, so both share one column geometry. Cells past the tenth
    // are dropped, as the width array ends there, and a shorter row leaves its right side empty.
    auto addRow = [&](const QStringList& cells, bool header, bool small = false) {
        auto* row = new RuledRow(grid);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, header ? 6 : 8, 0, header ? 6 : 8);
        layout->setSpacing(0);
        for (int c = 0; c < cells.size() && c < 10; ++c) {
            auto* label = new QLabel(header ? cells[c].toUpper() : cells[c], row);
            label->setTextFormat(Qt::PlainText);
            label->setFixedWidth(widths[c]);
            label->setAlignment((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            if (header) {
                label->setFont(kitFont(10, QFont::Bold));
                setTertiaryText(label);
            } else {
                label->setFont(c == 0 ? kitFont(13, QFont::DemiBold) : digitsFont(12));
                // Shortens the name to 162 of the 170 pixels, which leaves a gap before the next
                // column. The tooltip set below carries the uncut text.
                if (c == 0) label->setText(label->fontMetrics().elidedText(cells[c], Qt::ElideRight, widths[c] - 8));
                // Only the name of a small group turns orange; its figures keep the normal colour.
                if (c == 0 && small) {
                    QPalette palette = label->palette();
                    palette.setColor(QPalette::WindowText, descriptivesTintColor(EvidenceTint::orange));
                    label->setPalette(palette);
                }
                label->setToolTip(cells[c]);
            }
            layout->addWidget(label);
        }
        layout->addStretch();
        rows->addWidget(row);
    };
    addRow(table.headers, true);
    // value(i) yields false for a row that has no flag, so a shorter flag list leaves the
    // remaining rows unmarked.
    for (qsizetype i = 0; i < table.rows.size(); ++i) addRow(table.rows[i], false, table.smallGroup.value(i));
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(grid);
    scroll->viewport()->setAutoFillBackground(false);
    // Comes after setWidget on purpose: that call turns the widget's background fill on, and the
    // card behind the table would be covered.
    grid->setAutoFillBackground(false);
    grid->adjustSize();
    // The vertical bar is switched off, so the area must be tall enough for all rows. The height
    // of the horizontal bar is added so that it does not hide the last row when it appears.
    scroll->setMinimumHeight(grid->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
    if (!table.footnote) return scroll;
    // With a footnote, both go into one holder and the scroll area moves under it; without one,
    // the scroll area is returned directly.
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(scroll);
    auto* footnote = new QLabel(*table.footnote, holder);
    footnote->setTextFormat(Qt::PlainText);
    footnote->setWordWrap(true);
    footnote->setFont(kitFont(11));
    setSecondaryText(footnote);
    column->addWidget(footnote);
    return holder;
}

}  // namespace

// Builds a page from the default model right away, so the scroll area has content before setModel
// is called.
DescriptivesView::DescriptivesView(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    setAccessibleName(QStringLiteral("Descriptives & Explore"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll_);
    rebuild();
}

// Reports each time the view comes on screen, which lets the owner refresh what it shows.
void DescriptivesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (actions_.shown) actions_.shown();
}

// Keeps its own copy of the model, since rebuild reads it after the caller's object may be gone.
void DescriptivesView::setModel(const DescriptivesScreenModel& model) {
    model_ = model;
    rebuild();
}

void DescriptivesView::refreshStaging() {
    if (resultActions_) resultActions_->refresh();
}

// Creates all widgets anew instead of updating them, so sections may come and go freely with the
// model. Pointers into the old content must not be kept across this call.
void DescriptivesView::rebuild() {
    // Read before anything changes, because swapping the content resets the bar. On the first
    // build there is no content and the page starts at 0.
    const int scrollPosition = content_ ? scroll_->verticalScrollBar()->value() : 0;
    // The old bar goes away with the old content. Clearing the pointer first means refreshStaging
    // finds null, not a deleted widget, when the new model has no report item.
    resultActions_ = nullptr;
    content_ = new QWidget(this);  // parented at once so the kit resolves the window's appearance
    content_->setObjectName(QStringLiteral("descriptivesContent"));
    content_->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(24, 24, 24, 28);
    column->setSpacing(18);

    column->addWidget(new WorkspaceHeader(
        QStringLiteral("Evidence"), QStringLiteral("Descriptive statistics"),
        QStringLiteral("Summaries are computed natively from local numeric fields and keep missing counts visible."),
        content_));

    auto* variableCard = new StudioCard(QStringLiteral("Choose variable"), QStringLiteral("Live calculation"), content_);
    if (model_.variableEmptyState) {
        variableCard->bodyLayout()->addWidget(emptyState(*model_.variableEmptyState, variableCard, actions_.navigate));
    } else {
        variableCard->bodyLayout()->addWidget(evidence(model_.chooseLine, variableCard));
    }
    column->addWidget(variableCard);

    // Everything that depends on a chosen variable sits in this block; without one, the page goes
    // straight from the first card to the list of fields.
    if (const auto& block = model_.block) {
        // Up to four equal columns, fewer in a narrow window.
        auto* grid = new ReflowGrid(tileMinimumWidth, 4, 12, content_);
        grid->setObjectName(QStringLiteral("descriptivesTiles"));
        for (const DescriptivesTile& t : block->tiles) {
            auto* tile = new MetricTile(t.title, t.value, t.detail, t.icon, grid);
            // A long value (three modes) wraps inside its tile instead of widening its column.
            tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            grid->addItem(tile);
        }
        column->addWidget(grid);

        auto* readout = new StudioCard(QStringLiteral("Plain-language readout"), block->readoutTag, content_);
        readout->bodyLayout()->addWidget(evidence(block->readout, readout));
        column->addWidget(readout);

        auto* distribution = new StudioCard(QStringLiteral("Distribution"), block->distributionTag, content_);
        auto* histogram = new HistogramChart(distribution);
        histogram->setChartHeight(180);
        histogram->setValues(block->histogramValues);
        auto* box = new BoxPlotChart(distribution);
        box->setChartHeight(220);
        std::vector<BoxPlotGroup> groups;
        for (const auto& g : block->boxGroups) groups.push_back({g.name, g.values});
        box->setGroups(std::move(groups));
        auto* body = distribution->bodyLayout();
        // With groups the box plots come first, as they set the groups side by side; for a single
        // variable the histogram leads.
        if (block->grouped) {
            body->addWidget(caption(block->boxPlotCaption, distribution));
            body->addWidget(box);
            body->addWidget(caption(block->histogramCaption, distribution));
            body->addWidget(histogram);
        } else {
            body->addWidget(caption(block->histogramCaption, distribution));
            body->addWidget(histogram);
            body->addWidget(caption(block->boxPlotCaption, distribution));
            body->addWidget(box);
        }
        column->addWidget(distribution);

        auto* normality = new StudioCard(QStringLiteral("Normality"), QStringLiteral("Shapiro-Wilk + Lilliefors"), content_);
        for (const auto& l : block->normalityLines) normality->bodyLayout()->addWidget(evidence(l, normality));
        column->addWidget(normality);

        if (block->stemTag) {
            auto* stem = new StudioCard(QStringLiteral("Stem-and-leaf"), *block->stemTag, content_);
            auto* lines = new StemLinesLabel(block->stemRows, stem);
            lines->setObjectName(QStringLiteral("stemLines"));
            // The font is set before the label gets its size from the layout, so the leaves are
            // measured with the font they are drawn in.
            lines->setFont(digitsFont(14));
            stem->bodyLayout()->addWidget(lines);
            auto* units = new QLabel(block->stemUnitsLine, stem);
            units->setFont(kitFont(12));
            setSecondaryText(units);
            stem->bodyLayout()->addWidget(units);
            column->addWidget(stem);
        }

        // Needs both the tag and the table, as each is dereferenced below.
        if (block->groupedTag && block->groupedTable) {
            auto* grouped = new StudioCard(QStringLiteral("Grouped descriptives"), *block->groupedTag, content_);
            grouped->bodyLayout()->addWidget(groupedTableWidget(*block->groupedTable, grouped));
            column->addWidget(grouped);
        }

        if (const auto& item = block->reportItem) {
            ResultActionsItem bar{item->title, item->apaSummary, {}};
            // A single title is passed at most, so an item without a table offers none.
            if (item->table) bar.tableTitles.push_back(item->table->title);
            ResultActions::Hooks hooks;
            hooks.isInReport = actions_.isInReport;
            // The handlers keep their own copy of the item. It stays valid after setModel
            // overwrites the model while the old buttons still wait for deletion.
            const ReportItem staged = *item;
            hooks.addToReport = [this, staged] {
                if (actions_.addToReport) actions_.addToReport(staged);
            };
            // The table number is ignored because the item holds one table at most; the caption
            // comes from the result bar.
            hooks.copyTable = [this, staged](int, const QString& caption) {
                if (actions_.copyTable && staged.table) actions_.copyTable(*staged.table, caption);
            };
            resultActions_ = new ResultActions(std::move(bar), std::move(hooks), content_);
            column->addWidget(resultActions_);
        }
    }

    auto* list = new StudioCard(QStringLiteral("Included numeric summaries"), model_.listTag, content_);
    if (model_.listEmptyState) {
        list->bodyLayout()->addWidget(emptyState(*model_.listEmptyState, list, actions_.navigate));
    } else {
        // Spacing is 0 because the rows carry their own margins, and each draws its rule along the
        // bottom edge.
        auto* rows = new QVBoxLayout;
        rows->setSpacing(0);
        for (const auto& row : model_.listRows) rows->addWidget(summaryRow(row, list));
        list->bodyLayout()->addLayout(rows);
        if (model_.listNotice) {
            auto* notice = new QLabel(*model_.listNotice, list);
            notice->setFont(kitFont(12));
            setSecondaryText(notice);
            list->bodyLayout()->addWidget(notice);
        }
    }
    column->addWidget(list);
    // The owner may supply a last card. It is requested anew on each rebuild, since the earlier
    // one is deleted with the old content.
    if (actions_.closingCard) column->addWidget(actions_.closingCard(content_));
    column->addStretch();

    // The old content may hold the button whose click led here: delete it once control is back
    // in the event loop.
    if (QWidget* old = scroll_->takeWidget()) {
        // takeWidget returns the old page without a parent, so nothing else would free it. It must
        // also be taken before setWidget, which would delete it at once.
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(content_);
    // Qt limits the value to the bar's range, so a position past the end of a shorter page stops
    // at the maximum.
    scroll_->verticalScrollBar()->setValue(scrollPosition);
}

}  // namespace zentra
