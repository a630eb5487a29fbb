/*
 * Draws the screen's model as one column of sections and, on each new model, rebuilds the sections
 * whose part of it changed. setModel() swaps the model in, update() compares old and new section
 * by section, build() makes a section's widget or returns null, and place() inserts it and retires
 * the old one. The list of summaries is instead updated row by row through updateList(). sections_
 * holds the current widgets in page order, null where a section is absent. The user's requests
 * leave through the Actions hooks.
 */
#include "app/screens/descriptives/descriptives_view.h"

#include "app/kit/box_plot_chart.h"
#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/histogram_chart.h"
#include "app/kit/palette.h"
#include "app/kit/reflow_grid.h"
#include "app/kit/result_actions.h"
#include "app/kit/ruled_row.h"
#include "app/kit/setup_form.h"
#include "app/kit/tab_order.h"
#include "app/screens/shared/weighted_card_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace zentra {

QColor descriptivesTintColor(EvidenceTint tint) {
    switch (tint) {
    case EvidenceTint::brand: return Palette::veritraceBlue();
    case EvidenceTint::orange: return Palette::cautionOrange();
    case EvidenceTint::grey: return QColor(142, 142, 147);
    }
    // Reached by a value outside the enumerators alone. The switch has no default label, so a
    // compiler can warn when a new tint is not handled.
    return Palette::veritraceBlue();
}

namespace {

// In pixels. The summary row uses the name width both for its label and for shortening the name,
// so the two agree.
constexpr int nameColumnWidth = 170;
constexpr int valueColumnWidth = 72;
constexpr int tileMinimumWidth = 170;

ColorSource tintOf(EvidenceTint tint) { return fixedColor(descriptivesTintColor(tint)); }

// The stem-and-leaf lines, each cut to the leaves that fit the card's width (at most
// stemLeafLimit) with "+k" for the rest: a variable with thousands of values must not widen the
// page past the window.
class StemLinesLabel final : public QLabel {
public:
    StemLinesLabel(std::vector<DescriptivesStemRow> rows, QWidget* parent) : QLabel(parent), rows_(std::move(rows)) {
        setTextFormat(Qt::PlainText);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // With Ignored the layout may make the label narrower than its text. Otherwise a long line
        // would hold the card wide, and resizeEvent() would never see the width it has to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // Starts with the full limit, as the width is not known yet; the first resize cuts the
        // lines.
        showLines(DescriptivesPresenter::stemLeafLimit);
    }

    // The width gives way completely, but the height still covers the lines.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // A new text can change the label's height and so lead to another resize. That one has the
        // same width, gives the same count and stops in showLines().
        showLines(leavesThatFit(event->size().width()));
    }

private:
    // The most leaves (8 at least, stemLeafLimit at most) with which every line fits the width.
    int leavesThatFit(int width) const {
        // Read on each call, because build() sets the font after the constructor has run.
        const QFontMetrics metrics = fontMetrics();
        // Carried from row to row as the next upper bound, so it can only fall: the row that needs
        // the most room decides for all, and a short row leaves it unchanged.
        int best = DescriptivesPresenter::stemLeafLimit;
        for (const auto& row : rows_) {
            // Eight leaves are taken without measuring. In a very narrow card a line may therefore
            // be wider than the label.
            int low = 8;
            int high = best;
            while (low < high) {
                // Rounded up so that the search ends: with low 8 and high 9, rounding down would
                // try 8 again and again. From 8 and 40 it tries 24, then goes on with 24 to 40 if
                // that line fits, or 8 to 23 if not.
                const int mid = (low + high + 1) / 2;
                if (metrics.horizontalAdvance(DescriptivesPresenter::stemLineText(row, mid)) <= width) low = mid;
                else high = mid - 1;
            }
            best = low;
        }
        return best;
    }

    void showLines(int maxLeaves) {
        // Dragging the window's edge resizes many times with the same count; the text is then left
        // alone. The initial -1 matches no count, so the first call always writes.
        if (maxLeaves == shownLeaves_) return;
        shownLeaves_ = maxLeaves;
        QStringList lines;
        for (const auto& row : rows_) lines << DescriptivesPresenter::stemLineText(row, maxLeaves);
        setText(lines.join(QLatin1Char('\n')));
    }

    std::vector<DescriptivesStemRow> rows_;
    int shownLeaves_ = -1;
};

}  // namespace

// One row of the included-fields list: the name, then seven small label-over-value cells that
// move under one another when the card is narrow. A row whose cells keep their labels takes new
// figures in place.
class DescriptivesSummaryRow final : public RuledRowWidget {
public:
    // labels_ is taken from the same row that showRow() gets at the end of the constructor, so
    // that first call cannot be refused and fills in the name and the values.
    DescriptivesSummaryRow(const DescriptivesListRow& row, QWidget* parent) : RuledRowWidget(parent), labels_(labelsOf(row)) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 7, 0, 7);
        layout->setSpacing(4);
        name_ = new QLabel(this);
        name_->setFont(kitFont(13, QFont::DemiBold));
        name_->setFixedWidth(nameColumnWidth);
        name_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        layout->addWidget(name_, 0, Qt::AlignTop);
        // The column limit is the number of cells, so a wide card keeps them in one line.
        auto* cells = new ReflowGrid(valueColumnWidth, static_cast<int>(row.cells.size()), 4, this);
        for (const DescriptivesCell& cell : row.cells) {
            auto* box = new QWidget(cells);
            // A fixed width keeps the figures of different rows under one another, whatever their
            // length.
            box->setFixedWidth(valueColumnWidth);
            auto* stack = new QVBoxLayout(box);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(1);
            auto* label = new QLabel(cell.label.toUpper(), box);
            label->setFont(kitFont(10, QFont::Bold));
            setTertiaryText(label);
            auto* value = new QLabel(box);
            value->setFont(kitFont(13));
            stack->addWidget(label);
            stack->addWidget(value);
            stack->addStretch();
            cells->addItem(box);
            values_.push_back(value);
        }
        // Packed to the left as long as they fit in one line.
        layout->addWidget(cells);
        layout->addStretch();
        showRow(row);
    }

    // Shows the row's texts; false when its cells differ from the ones this row was built with.
    bool showRow(const DescriptivesListRow& row) {
        // Equal labels also mean an equal number of cells, which keeps the index into row.cells in
        // range below.
        if (labelsOf(row) != labels_) return false;
        // Compared with the tooltip because the label itself may hold a shortened name. Two long
        // names could look the same once shortened.
        if (row.name != name_->toolTip()) {
            setAccessibleName(row.name);
            name_->setText(elidedName(name_->fontMetrics(), row.name, nameColumnWidth));
            name_->setToolTip(row.name);
        }
        for (std::size_t i = 0; i < values_.size(); ++i) {
            if (values_[i]->text() != row.cells[i].value) values_[i]->setText(row.cells[i].value);
        }
        return true;
    }

private:
    // Taken as the model spells them, not in the capitals shown on screen, so comparisons do not
    // depend on the display.
    static QStringList labelsOf(const DescriptivesListRow& row) {
        QStringList labels;
        for (const DescriptivesCell& cell : row.cells) labels << cell.label;
        return labels;
    }

    QStringList labels_;
    QLabel* name_ = nullptr;
    // One label per cell, in the order of the cells. The labels belong to their parent widgets;
    // these pointers are for updating them.
    std::vector<QLabel*> values_;
};

// The rows of the included-fields card, one under another, updated row by row: a data set with
// many numeric fields keeps its hundreds of labels when another variable is chosen or one
// column is edited.
class DescriptivesSummaryRows final : public QWidget {
public:
    explicit DescriptivesSummaryRows(QWidget* parent) : QWidget(parent) {
        rows_ = new QVBoxLayout(this);
        rows_->setContentsMargins(0, 0, 0, 0);
        rows_->setSpacing(0);
    }

    void setRows(const std::vector<DescriptivesListRow>& rows) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The test does the work too: showRow() writes the new figures and returns true, and
            // the row is finished. False means that the row is new or that its cells have other
            // labels, and a widget is built.
            if (i < widgets_.size() && widgets_[i]->showRow(rows[i])) continue;
            auto* widget = new DescriptivesSummaryRow(rows[i], this);
            if (i < widgets_.size()) {
                // replaceWidget() hands back the layout item of the old row, which the caller must
                // delete; the old widget is deleted separately.
                delete rows_->replaceWidget(widgets_[i], widget);
                delete widgets_[i];
                widgets_[i] = widget;
                // A new child comes last among its siblings, which is already right for the last
                // row.
                if (i + 1 < widgets_.size()) widget->stackUnder(widgets_[i + 1]);  // children in reading order
            } else {
                rows_->addWidget(widget);
                widgets_.push_back(widget);
            }
            widget->show();
        }
        // Surplus rows go from the end. Going from 5 rows to 3, the first three take new figures
        // and the last two are deleted; a deleted widget leaves its layout by itself.
        while (widgets_.size() > rows.size()) {
            delete widgets_.back();
            widgets_.pop_back();
        }
        // An empty list takes no room (nor the spacing around it) in the card.
        setVisible(!rows.empty());
    }

private:
    QVBoxLayout* rows_ = nullptr;
    // Entry i is the widget of row i and stands at place i in the layout; setRows() must keep the
    // two in step.
    std::vector<DescriptivesSummaryRow*> widgets_;
};

namespace {

QWidget* emptyState(const DescriptivesEmptyState& state, QWidget* parent, const std::function<void(const QString&)>& go) {
    auto* view = new EmptyStateView(state.icon, state.title, state.detail, tintOf(EvidenceTint::orange), parent);
    if (!state.buttonLabel.isEmpty()) {
        auto* button = prominentButton(state.buttonLabel, state.buttonIcon, view);
        // Copied, like the callback, because the model that holds it can be replaced while the
        // button is still on the page.
        const QString target = state.targetScreen;
        QObject::connect(button, &QPushButton::clicked, view, [go, target] {
            if (go) go(target);
        });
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
    // In pixels, one per column, 900 together. The limit of 10 in the loop below is the length of
    // this array and must change with it; further cells are not shown.
    static constexpr int widths[] = {170, 60, 80, 90, 90, 90, 80, 80, 80, 80};
    auto* grid = new QWidget();
    grid->setObjectName(QStringLiteral("groupedTable"));
    auto* rows = new QVBoxLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // Header and body rows share this code and these widths, so the columns line up. small marks a
    // group whose name is drawn in orange.
    auto addRow = [&](const QStringList& cells, bool header, bool small = false) {
        auto* row = new RuledRowWidget(grid);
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
                label->setFont(c == 0 ? kitFont(13, QFont::DemiBold) : kitDigitsFont(12));
                // Eight pixels less than the column, so a shortened name does not touch the next
                // figure. The tooltip below keeps the full text.
                if (c == 0) label->setText(elidedName(label->fontMetrics(), cells[c], widths[c] - 8));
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
    // value() gives false for a row without a flag, so a shorter list of flags just means no
    // orange names.
    for (qsizetype i = 0; i < table.rows.size(); ++i) addRow(table.rows[i], false, table.smallGroup.value(i));
    QScrollArea* scroll = sidewaysScroll(grid, parent);
    // Without a footnote the scroll area itself is the result; with one, both go into a holder, so
    // the caller still gets a single widget.
    if (!table.footnote) return scroll;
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

namespace {

// Report items are built with a fresh id on every presentation; what the bar stages and copies
// is the rest of the item.
bool sameFinding(const std::optional<ReportItem>& a, const std::optional<ReportItem>& b) {
    // Two absent findings are the same; one absent and one present are not.
    if (!a || !b) return a.has_value() == b.has_value();
    // Overwriting the id in a copy lets the item's own comparison cover the remaining fields,
    // including ones added later.
    ReportItem withSameId = *a;
    withSameId.id = b->id;
    return withSameId == *b;
}

using Block = DescriptivesVariableBlock;

// Whether two blocks (either may be absent) agree on the fields `same` compares.
template <class Same>
bool sameBlockPart(const std::optional<Block>& a, const std::optional<Block>& b, Same same) {
    // Absent on both sides counts as the same, so a section that was missing and stays missing is
    // not built again.
    if (!a || !b) return a.has_value() == b.has_value();
    return same(*a, *b);
}

}  // namespace

DescriptivesView::DescriptivesView(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    setAccessibleName(QStringLiteral("Descriptives & Explore"));
    // The closing card rebuilds its own body: it asks for the whole page's Tab order.
    TabOrder::markPage(this);
    scroll_ = PageScroll::filling(this);

    content_ = new QWidget(this);  // parented at once so the kit resolves the window's appearance
    content_->setObjectName(QStringLiteral("descriptivesContent"));
    content_->setAutoFillBackground(false);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(24, 24, 24, 28);
    column_->setSpacing(18);
    column_->addWidget(new WorkspaceHeader(
        QStringLiteral("Evidence"), QStringLiteral("Descriptive statistics"),
        QStringLiteral("Summaries are computed natively from local numeric fields and keep missing counts visible."),
        content_));
    // The demographics card follows the window's state by itself: built once.
    if (actions_.closingCard) column_->addWidget(actions_.closingCard(content_));
    column_->addStretch();
    // Builds each section from the empty model, with nothing to compare. The header must already
    // be in the column, as place() counts from it; the closing card and the stretch move down as
    // sections are inserted above them.
    update(nullptr);
    scroll_->replaceContent(content_);
}

void DescriptivesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (actions_.shown) actions_.shown();
}

// The cast holds because build() fills this slot from findingBar() or leaves it null, which is
// returned when there is no finding.
ResultActions* DescriptivesView::resultActions() const { return static_cast<ResultActions*>(sections_[actionBar]); }

void DescriptivesView::setModel(const DescriptivesScreenModel& model) {
    // The old model is moved out and the new one stored in one step, so update() can compare the
    // two while build() already reads the new one from model_.
    DescriptivesScreenModel shown = std::exchange(model_, model);
    update(&shown);
}

void DescriptivesView::refreshStaging() {
    // The variable's finding and the weighted card's.
    for (ResultActions* bar : findChildren<ResultActions*>()) bar->refresh();
}

// A null pointer means that nothing has been drawn yet, and each section is built. Otherwise it
// points to the model on screen, and a section with equal data keeps its widget, along with such
// things as a text selection in it.
void DescriptivesView::update(const DescriptivesScreenModel* shown) {
    const DescriptivesScreenModel& now = model_;
    bool rebuilt = false;
    // Goes in page order, so the sections before the current one are already up to date when
    // place() counts them.
    for (int s = 0; s < sectionCount; ++s) {
        const auto section = static_cast<Section>(s);
        if (shown) {
            const DescriptivesScreenModel& was = *shown;
            bool same = false;
            switch (section) {
            case variableCard:
                same = was.variableEmptyState == now.variableEmptyState && was.chooseLine == now.chooseLine &&
                       was.showsVariableCard == now.showsVariableCard;
                break;
            case tilesGrid:
                same = sameBlockPart(was.block, now.block, [](const Block& a, const Block& b) { return a.tiles == b.tiles; });
                break;
            case weightedCard:
                same = sameBlockPart(was.block, now.block, [](const Block& a, const Block& b) {
                    if (!a.weightedCard || !b.weightedCard) return a.weightedCard.has_value() == b.weightedCard.has_value();
                    // The finding needs its own comparison because of its id. Once that agrees, it
                    // is made identical in the copy, so the last comparison decides on the rest of
                    // the card.
                    WeightedCardModel withSameFinding = *a.weightedCard;
                    if (!sameFinding(withSameFinding.item, b.weightedCard->item)) return false;
                    withSameFinding.item = b.weightedCard->item;
                    return withSameFinding == *b.weightedCard;
                });
                break;
            case readoutCard:
                same = sameBlockPart(was.block, now.block, [](const Block& a, const Block& b) {
                    return a.readoutTag == b.readoutTag && a.readout == b.readout;
                });
                break;
            case distributionCard:
                // The values are compared as well as the captions: an edited figure can change the
                // charts while every text stays the same. grouped counts too, because it sets the
                // order of the two charts.
                same = sameBlockPart(was.block, now.block, [](const Block& a, const Block& b) {
                    return a.grouped == b.grouped && a.distributionTag == b.distributionTag &&
                           a.histogramCaption == b.histogramCaption && a.boxPlotCaption == b.boxPlotCaption &&
                           a.histogramValues == b.histogramValues && a.boxGroups == b.boxGroups;
                });
                break;
            case normalityCard:
                same = sameBlockPart(was.block, now.block,
                                     [](const Block& a, const Block& b) { return a.normalityLines == b.normalityLines; });
                break;
            case stemCard:
                same = sameBlockPart(was.block, now.block, [](const Block& a, const Block& b) {
                    return a.stemTag == b.stemTag && a.stemRows == b.stemRows && a.stemUnitsLine == b.stemUnitsLine;
                });
                break;
            case groupedCard:
                same = sameBlockPart(was.block, now.block, [](const Block& a, const Block& b) {
                    return a.groupedTag == b.groupedTag && a.groupedTable == b.groupedTable;
                });
                break;
            case actionBar:
                same = sameBlockPart(was.block, now.block,
                                     [](const Block& a, const Block& b) { return sameFinding(a.reportItem, b.reportItem); });
                break;
            case listCard:
                // Unlike the other cases this one changes the page: it updates the existing card
                // and returns false when the card has to be built anew.
                same = updateList(was);
                break;
            case sectionCount: break;
            }
            if (same) continue;
        }
        // build() may return null; place() then just takes the old widget away.
        place(section, build(section));
        rebuilt = true;
    }
    // A part built now would otherwise be reached last by Tab (the closing card, made before
    // any part, first).
    if (rebuilt) TabOrder::follow(this);
}

void DescriptivesView::place(Section section, QWidget* widget) {
    QWidget* old = sections_[section];
    // Counts the widgets standing before this section: with two earlier sections present the index
    // is 1 + 2 = 3, after the header at 0 and the sections at 1 and 2. Absent sections take no
    // place in the column.
    int index = 1;  // after the header
    for (int s = 0; s < section; ++s) index += sections_[s] ? 1 : 0;
    if (widget) {
        column_->insertWidget(index, widget);
        // Among the page's children too it goes where it stands on the page, so a walk over
        // them (accessibility, tests) meets the parts in reading order.
        for (int next = index + 1; next < column_->count(); ++next) {
            QWidget* after = column_->itemAt(next)->widget();
            // Stretches have no widget and are passed over. The old widget still stands right
            // after the new one and is about to go, so it cannot serve as the neighbour.
            if (after && after != old) {
                widget->stackUnder(after);
                break;
            }
        }
        // A widget added to a page already on screen starts hidden.
        widget->show();
    }
    sections_[section] = widget;
    if (old) {
        // Out of the layout at once, so its space closes now although the deletion comes later.
        column_->removeWidget(old);
        // The old part may hold the button whose click led here: delete it once control is
        // back in the event loop.
        old->hide();
        old->deleteLater();
    }
}

// Brings the list card from the shown model to the current one. True means that the card is now
// right; false asks update() to build a new one.
bool DescriptivesView::updateList(const DescriptivesScreenModel& shown) {
    const DescriptivesScreenModel& now = model_;
    // An empty state that appears, goes or changes alters the whole content of the card.
    if (now.listEmptyState != shown.listEmptyState) return false;
    // With the same empty state there are no rows to update; a new tag alone is enough to build
    // the card again.
    if (now.listEmptyState) return now.listTag == shown.listTag;
    // Both are needed for an update in place, and build() leaves listRows_ null when it draws an
    // empty state.
    if (!listRows_ || !sections_[listCard]) return false;
    auto* card = static_cast<StudioCard*>(sections_[listCard]);
    if (card->tag() != std::optional<QString>(now.listTag)) card->setTag(now.listTag);
    // Skipped when the rows are equal, so choosing another variable need not go through the whole
    // list.
    if (now.listRows != shown.listRows) listRows_->setRows(now.listRows);
    if (now.listNotice != shown.listNotice) {
        // The label exists even without a notice, so one can appear or go without a new card.
        listNotice_->setText(now.listNotice.value_or(QString()));
        listNotice_->setVisible(now.listNotice.has_value());
    }
    return true;
}

ResultActions* DescriptivesView::findingBar(const ReportItem& finding, QWidget* parent) {
    // The hooks keep their own copy: the model can be replaced while the bar stays. A bar kept
    // because its finding is the same apart from the id goes on staging the item it was built
    // with.
    const ReportItem staged = finding;
    ResultActionsItem bar{staged.title, staged.apaSummary, {}};
    // At most one title, so the copy hook below can ignore the index it is given. A finding
    // without a table offers none.
    if (staged.table) bar.tableTitles.push_back(staged.table->title);
    ResultActions::Hooks hooks;
    hooks.isInReport = actions_.isInReport;
    hooks.addToReport = [this, staged] {
        if (actions_.addToReport) actions_.addToReport(staged);
    };
    hooks.copyTable = [this, staged](int, const QString& caption) {
        if (actions_.copyTable && staged.table) actions_.copyTable(*staged.table, caption);
    };
    return new ResultActions(std::move(bar), std::move(hooks), parent);
}

// Makes the widget of one section from model_, or returns null when the model has nothing for it.
// Inserting it and removing the old one is left to place().
QWidget* DescriptivesView::build(Section section) {
    const std::optional<Block>& block = model_.block;
    switch (section) {
    case variableCard: {
        if (!model_.showsVariableCard) return nullptr;
        auto* card = new StudioCard(QStringLiteral("Choose variable"), QStringLiteral("Live calculation"), content_);
        if (model_.variableEmptyState) {
            card->bodyLayout()->addWidget(emptyState(*model_.variableEmptyState, card, actions_.navigate));
        } else {
            card->bodyLayout()->addWidget(evidence(model_.chooseLine, card));
        }
        return card;
    }
    case tilesGrid: {
        if (!block) return nullptr;
        // Up to four equal columns, fewer in a narrow window.
        auto* grid = new ReflowGrid(tileMinimumWidth, 4, 12, content_);
        grid->setObjectName(QStringLiteral("descriptivesTiles"));
        for (const DescriptivesTile& t : block->tiles) {
            auto* tile = new MetricTile(t.title, t.value, t.detail, t.icon, grid);
            // A long value (three modes) wraps inside its tile instead of widening its column.
            tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            grid->addItem(tile);
        }
        return grid;
    }
    case weightedCard: {
        if (!block || !block->weightedCard) return nullptr;
        // The weighted card gets its action bar from findingBar() too, so both bars use the same
        // hooks and refreshStaging() finds them both.
        return weightedCardWidget(*block->weightedCard, [this](const ReportItem& item, QWidget* parent) -> QWidget* {
            return findingBar(item, parent);
        }, content_);
    }
    case readoutCard: {
        if (!block) return nullptr;
        auto* card = new StudioCard(QStringLiteral("Plain-language readout"), block->readoutTag, content_);
        card->bodyLayout()->addWidget(evidence(block->readout, card));
        return card;
    }
    case distributionCard: {
        if (!block) return nullptr;
        auto* card = new StudioCard(QStringLiteral("Distribution"), block->distributionTag, content_);
        auto* histogram = new HistogramChart(card);
        histogram->setChartHeight(180);
        histogram->setValues(block->histogramValues);
        auto* box = new BoxPlotChart(card);
        box->setChartHeight(220);
        std::vector<BoxPlotGroup> groups;
        for (const auto& g : block->boxGroups) groups.push_back({g.name, g.values});
        box->setGroups(std::move(groups));
        auto* body = card->bodyLayout();
        // The same charts and captions in a different order: grouped data show the box plots
        // first, a single sample shows the histogram first.
        if (block->grouped) {
            body->addWidget(SetupForm::caption(block->boxPlotCaption, card));
            body->addWidget(box);
            body->addWidget(SetupForm::caption(block->histogramCaption, card));
            body->addWidget(histogram);
        } else {
            body->addWidget(SetupForm::caption(block->histogramCaption, card));
            body->addWidget(histogram);
            body->addWidget(SetupForm::caption(block->boxPlotCaption, card));
            body->addWidget(box);
        }
        return card;
    }
    case normalityCard: {
        if (!block) return nullptr;
        auto* card = new StudioCard(QStringLiteral("Normality"), QStringLiteral("Shapiro-Wilk + Lilliefors"), content_);
        for (const auto& l : block->normalityLines) card->bodyLayout()->addWidget(evidence(l, card));
        return card;
    }
    case stemCard: {
        if (!block || !block->stemTag) return nullptr;
        auto* card = new StudioCard(QStringLiteral("Stem-and-leaf"), *block->stemTag, content_);
        // The text is laid out for the real width when the label is first resized, by which time
        // the font set below is in place.
        auto* lines = new StemLinesLabel(block->stemRows, card);
        lines->setObjectName(QStringLiteral("stemLines"));
        lines->setFont(kitDigitsFont(14));
        card->bodyLayout()->addWidget(lines);
        auto* units = new QLabel(block->stemUnitsLine, card);
        units->setFont(kitFont(12));
        setSecondaryText(units);
        card->bodyLayout()->addWidget(units);
        return card;
    }
    case groupedCard: {
        // The tag and the table are separate optionals, and both are read below, so both must be
        // present.
        if (!block || !block->groupedTag || !block->groupedTable) return nullptr;
        auto* card = new StudioCard(QStringLiteral("Grouped descriptives"), *block->groupedTag, content_);
        card->bodyLayout()->addWidget(groupedTableWidget(*block->groupedTable, card));
        return card;
    }
    case actionBar: {
        if (!block || !block->reportItem) return nullptr;
        return findingBar(*block->reportItem, content_);
    }
    case listCard: {
        // Built even when no variable is chosen: this card depends on the list alone, not on the
        // block.
        auto* card = new StudioCard(QStringLiteral("Included numeric summaries"), model_.listTag, content_);
        // These still point into the old card, which place() will delete. Cleared first, they stay
        // null when the empty state is drawn, and updateList() does not touch a widget that is
        // gone.
        listRows_ = nullptr;
        listNotice_ = nullptr;
        if (model_.listEmptyState) {
            card->bodyLayout()->addWidget(emptyState(*model_.listEmptyState, card, actions_.navigate));
            return card;
        }
        listRows_ = new DescriptivesSummaryRows(card);
        listRows_->setRows(model_.listRows);
        card->bodyLayout()->addWidget(listRows_);
        listNotice_ = new QLabel(model_.listNotice.value_or(QString()), card);
        listNotice_->setFont(kitFont(12));
        setSecondaryText(listNotice_);
        // Hidden rather than left out when there is no notice, because updateList() expects the
        // label to exist whenever the rows do.
        listNotice_->setVisible(model_.listNotice.has_value());
        card->bodyLayout()->addWidget(listNotice_);
        return card;
    }
    case sectionCount: break;
    }
    return nullptr;
}

}  // namespace zentra
