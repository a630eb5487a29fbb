/*
 * Shows each dataset field as a row of name, role menu, scale, two inclusion boxes and warnings,
 * under a card of summary tiles and actions. Choices in a row go to StudioState by the variable's
 * id, and the page is built anew from the state on datasetChanged. The table places its cells by
 * hand: header and rows both ask arrangementFor about the same row width, which keeps the titles
 * above their cells. In a row, one routine both measures the height and places the cells, so the
 * two cannot drift apart.
 */
#include "app/screens/instrument_map/instrument_map_view.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/reflow_grid.h"
#include "app/kit/ruled_row.h"
#include "app/kit/symbol_icons.h"
#include "app/screens/shared/role_widgets.h"
#include "app/state/studio_state.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zentra {

namespace {

// Column widths of the variable table, shared by its header and its rows.
constexpr int nameWidth = 150;
constexpr int roleWidth = 150;
constexpr int scaleWidth = 90;
constexpr int reliabilityWidth = 92;
constexpr int descriptivesWidth = 96;
constexpr int cellSpacing = 10;
// The five fixed columns with the gaps between them; the warnings take the rest of the row.
constexpr int fixedColumnsWidth =
    nameWidth + roleWidth + scaleWidth + reliabilityWidth + descriptivesWidth + 4 * cellSpacing;
// Narrower than this, the warnings would be a column of a few words a line.
constexpr int warningsMinimumWidth = 220;
constexpr int tableMaximumHeight = 560;
constexpr int rowPadding = 8;
constexpr int headerPadding = 6;
constexpr int stackedLineSpacing = 6;

// How the table arranges a row at the width it has, so it never scrolls sideways: the six
// columns side by side where they fit; the warnings on a line of their own below the five
// fixed columns where only those fit; and, narrower still, each row in three lines (name and
// role in their columns; scale and the two inclusions, which then name themselves; the
// warnings), under a header of the two columns left.
enum class TableArrangement { columns, warningsBelow, stacked };

// The five columns and four gaps add up to 618, and all six need 618 + 10 + 220 = 848. So 848 and
// wider gives columns, 618 to 847 puts the warnings below, and 617 or less stacks the row. The
// wider case has to be tested first, since it also meets the second condition.
TableArrangement arrangementFor(int width) {
    if (width >= fixedColumnsWidth + cellSpacing + warningsMinimumWidth) return TableArrangement::columns;
    if (width >= fixedColumnsWidth) return TableArrangement::warningsBelow;
    return TableArrangement::stacked;
}

// Where each fixed column starts.
constexpr int roleX = nameWidth + cellSpacing;
// Each start is the previous start plus that column's width and one gap: 160 for the role, then
// 320, 420, 522 and 628. From 628 the warnings take what is left, which at a row width of 848 is
// exactly their minimum of 220.
constexpr int scaleX = roleX + roleWidth + cellSpacing;
constexpr int reliabilityX = scaleX + scaleWidth + cellSpacing;
constexpr int descriptivesX = reliabilityX + reliabilityWidth + cellSpacing;
constexpr int warningsX = descriptivesX + descriptivesWidth + cellSpacing;

// The header row, painted on the card colour with the 1-point rule along its bottom edge; its
// titles stand at the rows' column positions.
class InstrumentHeaderRow final : public RuledRowWidget {
public:
    // labels_ keeps the order of this table, and arrange relies on it: it picks positions and
    // hides titles by index, so a column added or moved here has to be changed there too.
    explicit InstrumentHeaderRow(QWidget* parent) : RuledRowWidget(parent) {
        setObjectName(QStringLiteral("variableHeader"));
        const struct {
            const char* title;
            int width;
        } columns[] = {{"Variable", nameWidth},       {"Role", roleWidth},
                       {"Scale", scaleWidth},         {"Reliability", reliabilityWidth},
                       {"Descriptives", descriptivesWidth}, {"Warnings", warningsMinimumWidth}};
        for (const auto& column : columns) {
            auto* label = cellLabel(QString::fromLatin1(column.title).toUpper(), column.width, 11, QFont::Bold, Qt::AlignLeft, this);
            setTertiaryText(label);
            labels_.push_back(label);
        }
        // Taken from the first title's hint, for example 14 + 2 * 6 = 26. arrange gets the title
        // height back by subtracting the same padding, so both must use headerPadding.
        setFixedHeight(labels_.front()->sizeHint().height() + 2 * headerPadding);
    }
    // Places the titles for rows of the given width.
    void arrange(int rowWidth) {
        const int top = headerPadding;
        const int height = this->height() - 2 * headerPadding;
        const int xs[] = {0, roleX, scaleX, reliabilityX, descriptivesX, warningsX};
        for (std::size_t i = 0; i < labels_.size(); ++i) labels_[i]->move(xs[i], top);
        for (QLabel* label : labels_) label->setFixedHeight(height);
        // Stacked rows keep only the name and the role in their columns.
        const TableArrangement arrangement = arrangementFor(rowWidth);
        // Indexes 2 to 4 are Scale, Reliability and Descriptives, and 5 is Warnings. At a row
        // width of 700 titles 0 to 4 show; at 500 only Variable and Role remain.
        for (std::size_t i = 2; i < 5; ++i) labels_[i]->setVisible(arrangement != TableArrangement::stacked);
        labels_[5]->setVisible(arrangement == TableArrangement::columns);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The temporary painter ends with this statement, which lets the base class open its own
        // on the same widget. The base paints second so that the fill does not cover its rule.
        QPainter(this).fillRect(rect(), Palette::studioCard(this));
        RuledRowWidget::paintEvent(event);
    }

private:
    std::vector<QLabel*> labels_;
};

// One variable's row. Its cells are placed by hand for the arrangement its width calls for, and
// its height follows (height for width), so the list is exactly as tall as its rows.
class InstrumentRowWidget final : public RuledRowWidget {
public:
    explicit InstrumentRowWidget(QWidget* parent) : RuledRowWidget(parent) {
        // Not Fixed: a fixed policy would make the size hint, worked out at whatever width the
        // row had before it was laid out, its minimum height, and the list would end in a gap.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Has to run before the row is measured or resized, because layoutFor uses these pointers
    // without checking them. The bare scale text is kept beside its label, since the label's own
    // text gains a prefix when the row is stacked.
    void setCells(QWidget* name, QWidget* role, QLabel* scale, QCheckBox* reliability, QCheckBox* descriptives,
                  QLabel* warnings, QString scaleText) {
        name_ = name;
        role_ = role;
        scale_ = scale;
        reliability_ = reliability;
        descriptives_ = descriptives;
        warnings_ = warnings;
        scaleText_ = std::move(scaleText);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layoutFor(width, false); }
    // Before the first layout the width can be 0, so the hint is measured at 1 or more. The
    // minimum height of 0 leaves the real height to heightForWidth, and the minimum width, 150 +
    // 10 + 150 = 310, is what the stacked form needs for name and role.
    QSize sizeHint() const override { return {fixedColumnsWidth, layoutFor(std::max(width(), 1), false)}; }
    QSize minimumSizeHint() const override { return {nameWidth + cellSpacing + roleWidth, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        RuledRowWidget::resizeEvent(event);
        // This is the one call that moves the cells; the measuring calls pass false and leave them
        // where they are.
        layoutFor(width(), true);
    }

private:
    // The row's height at `width`; with `place`, its cells are put there too.
    int layoutFor(int width, bool place) const {
        const TableArrangement arrangement = arrangementFor(width);
        const bool stacked = arrangement == TableArrangement::stacked;
        // The method is const so that heightForWidth can share it. The cast is there for placing
        // alone; a measuring call changes no cell.
        auto* self = const_cast<InstrumentRowWidget*>(this);
        // The captions are set before the hints below are read, because a box with a caption is
        // wider and the stacked line is spaced by those widths.
        if (place) {
            // Stacked, the scale and the two boxes have no column title above them.
            const QString scale = stacked ? QStringLiteral("Scale ") + scaleText_ : scaleText_;
            if (scale_->text() != scale) scale_->setText(scale);
            const QString reliabilityText = stacked ? QStringLiteral("Reliability") : QString();
            if (reliability_->text() != reliabilityText) reliability_->setText(reliabilityText);
            const QString descriptivesText = stacked ? QStringLiteral("Descriptives") : QString();
            if (descriptives_->text() != descriptivesText) descriptives_->setText(descriptivesText);
        }
        const int nameHeight = name_->sizeHint().height();
        const int roleHeight = role_->sizeHint().height();
        const int boxHeight = std::max(reliability_->sizeHint().height(), scale_->sizeHint().height());
        // At 900 the warnings get 900 - 628 = 272 beside the other columns, at 700 they get 700 -
        // 160 = 540 from the role column on, and at 500 they get the full 500.
        const int warningsWidth = arrangement == TableArrangement::columns ? width - warningsX
                                  : arrangement == TableArrangement::warningsBelow ? width - roleX
                                                                                   : width;
        // Empty warnings count as no height, which also drops the gap above them in the two
        // narrower forms. Otherwise this is the wrapped height at the width just chosen, kept at 1
        // or more.
        const int warningsHeight =
            warnings_->text().isEmpty() ? 0 : warnings_->heightForWidth(std::max(1, warningsWidth));
        // Centres a cell of height h in its line: one 18 high in a line of 36 starts 9 lower.
        // While measuring it does nothing, so the same run of calls yields the height in both
        // modes.
        const auto put = [&](QWidget* cell, int x, int y, int w, int lineHeight, int h) {
            if (place) self->placeCell(cell, QRect(x, y + (lineHeight - h) / 2, w, h));
        };
        int y = rowPadding;
        if (!stacked) {
            // With a name 36 high, role 28, boxes 18 and warnings 15, columns gives 8 + 36 + 8 =
            // 52. With the warnings below, y moves from 8 to 8 + 36 + 6 = 50 and line becomes 15,
            // so the row is 50 + 15 + 8 = 73.
            int line = std::max({nameHeight, roleHeight, boxHeight});
            if (arrangement == TableArrangement::columns) line = std::max(line, warningsHeight);
            put(name_, 0, y, nameWidth, line, nameHeight);
            put(role_, roleX, y, roleWidth, line, roleHeight);
            put(scale_, scaleX, y, scaleWidth, line, scale_->sizeHint().height());
            put(reliability_, reliabilityX, y, reliabilityWidth, line, reliability_->sizeHint().height());
            put(descriptives_, descriptivesX, y, descriptivesWidth, line, descriptives_->sizeHint().height());
            if (arrangement == TableArrangement::columns) {
                put(warnings_, warningsX, y, warningsWidth, line, warningsHeight);
            } else if (warningsHeight > 0) {
                y += line + stackedLineSpacing;
                put(warnings_, roleX, y, warningsWidth, warningsHeight, warningsHeight);
                line = warningsHeight;
            }
            // Visibility is set on every placement, not just when hiding, because the same label
            // may have been hidden under the arrangement the row had before.
            if (place) warnings_->setVisible(warningsHeight > 0 || arrangement == TableArrangement::columns);
            return y + line + rowPadding;
        }
        // Three lines, top to bottom. With the name 36 high, role 28, boxes 18 and warnings 15, y
        // goes 8, 50, 68, 74, 89 and the row is 97 high; without warnings it stops at 68 and the
        // row is 76.
        int line = std::max(nameHeight, roleHeight);
        put(name_, 0, y, nameWidth, line, nameHeight);
        put(role_, roleX, y, roleWidth, line, roleHeight);
        y += line + stackedLineSpacing;
        // The boxes now carry captions, so they take their own hinted widths instead of the column
        // widths. With the scale at 90 and the Reliability box at 85, the boxes start at 90 + 10 =
        // 100 and 90 + 85 + 20 = 195.
        const int scaleW = std::max(scaleWidth, scale_->sizeHint().width());
        const int reliabilityW = reliability_->sizeHint().width();
        const int descriptivesW = descriptives_->sizeHint().width();
        put(scale_, 0, y, scaleW, boxHeight, scale_->sizeHint().height());
        put(reliability_, scaleW + cellSpacing, y, reliabilityW, boxHeight, reliability_->sizeHint().height());
        put(descriptives_, scaleW + reliabilityW + 2 * cellSpacing, y, descriptivesW, boxHeight,
            descriptives_->sizeHint().height());
        y += boxHeight;
        if (warningsHeight > 0) {
            y += stackedLineSpacing;
            put(warnings_, 0, y, warningsWidth, warningsHeight, warningsHeight);
            y += warningsHeight;
        }
        if (place) warnings_->setVisible(warningsHeight > 0);
        return y + rowPadding;
    }
    void placeCell(QWidget* cell, const QRect& rect) {
        // Qt holds a widget's geometry within its size limits, and a wrapping label still carries
        // the fixed size from its last placement, so those limits are replaced before the geometry
        // is set.
        if (auto* label = qobject_cast<QLabel*>(cell); label && label->wordWrap()) label->setFixedSize(rect.size());
        cell->setGeometry(rect);
    }

    QWidget* name_ = nullptr;
    QWidget* role_ = nullptr;
    QLabel* scale_ = nullptr;
    QCheckBox* reliability_ = nullptr;
    QCheckBox* descriptives_ = nullptr;
    QLabel* warnings_ = nullptr;
    QString scaleText_;
};

// The rows under their pinned header; the rows scroll up and down (at most 560 points high) and
// never sideways, however narrow the card.
class InstrumentTableWidget final : public QWidget {
public:
    // The header becomes a direct child, outside the scroll area, so it stays put while the rows
    // move. setWidget hands the rows over to the scroll area, which owns them from then on.
    InstrumentTableWidget(InstrumentHeaderRow* header, QWidget* rows, QWidget* parent)
        : QWidget(parent), header_(header), rows_(rows) {
        setObjectName(QStringLiteral("variableTable"));
        header_->setParent(this);
        scroll_ = new QScrollArea(this);
        scroll_->setObjectName(QStringLiteral("variableRowsScroll"));
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setWidget(rows_);
        scroll_->viewport()->setAutoFillBackground(false);
        // Has to follow setWidget, which turns background filling on for the widget it is given;
        // undone here, the card shows through behind the rows.
        rows_->setAutoFillBackground(false);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QScrollArea* scrollArea() const { return scroll_; }

    bool hasHeightForWidth() const override { return true; }
    // The rows are measured at the width they will really get. Under a header of 26, rows of 300
    // make a table of 326, while rows of 900 are held to 560 and make 586.
    int heightForWidth(int width) const override {
        return header_->height() + std::min(tableMaximumHeight, rows_->heightForWidth(rowsWidthFor(width)));
    }
    QSize sizeHint() const override { return {nameWidth + cellSpacing + roleWidth, heightForWidth(std::max(width(), 1))}; }
    QSize minimumSizeHint() const override { return {nameWidth + cellSpacing + roleWidth, 0}; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const int rowsWidth = rowsWidthFor(width());
        header_->setGeometry(0, 0, width(), header_->height());
        // The header spans the whole table but is arranged for the rows' width. With a table of
        // 855 and a scroll bar of 10 the rows have 845 and put their warnings below, so the
        // Warnings title must go as well, though 855 alone would keep it.
        header_->arrange(rowsWidth);
        scroll_->setGeometry(0, header_->height(), width(),
                             std::min(tableMaximumHeight, rows_->heightForWidth(rowsWidth)));
    }

private:
    // The rows' width: the table's, less the vertical scroll bar when they are too many to show.
    int rowsWidthFor(int width) const {
        // Rows 540 high keep the full width; at 561 they give up the bar's width. heightForWidth
        // and resizeEvent both go through this method, so they agree on where the text wraps.
        if (rows_->heightForWidth(width) <= tableMaximumHeight) return width;
        const int bar = scroll_->verticalScrollBar()->sizeHint().width();
        return width - bar;
    }

    InstrumentHeaderRow* header_;
    QWidget* rows_;
    QScrollArea* scroll_ = nullptr;
};

// The secondary tint leaves the switch and takes the placeholder colour from the given widget's
// palette, so it follows the theme, while the other two are fixed by the kit's Palette.
QColor badgeColor(BadgeTint tint, const QWidget* widget) {
    switch (tint) {
    case BadgeTint::brand: return Palette::veritraceBlue();
    case BadgeTint::orange: return Palette::cautionOrange();
    case BadgeTint::secondary: break;
    }
    return widget->palette().color(QPalette::PlaceholderText);
}

}  // namespace

// The direct call fills the page at once; after that a dataset change is the signal that renews
// it.
InstrumentMapView::InstrumentMapView(StudioState& state, QWidget* parent) : DataScreenPage(parent), state_(state) {
    setObjectName(QStringLiteral("instrumentMapView"));
    connect(&state_, &StudioState::datasetChanged, this, &InstrumentMapView::rebuild);
    rebuild();
}

void InstrumentMapView::rebuild() {
    // Replaced before any widget is built, because variableTable reads its rows from the member
    // instead of receiving them. References into the old model end here.
    model_ = InstrumentMapPresenter::present(state_);
    QVBoxLayout* column = beginContent(18);
    QWidget* content = column->parentWidget();
    column->addWidget(new WorkspaceHeader(
        QStringLiteral("Instrument"), QStringLiteral("Instrument Map"),
        QStringLiteral("Map each field to its research role before evidence is generated. Demographic, grouping, and "
                       "administrative fields stay out of reliability unless explicitly reclassified."),
        content));

    auto* summary = new StudioCard(QStringLiteral("Live role summary"), QStringLiteral("Updates analysis screens"), content);
    summary->setObjectName(QStringLiteral("roleSummaryCard"));
    summary->bodyLayout()->setSpacing(14);
    auto* tiles = new ReflowGrid(230, 4, 12, summary);  // 4, 2 or 1 columns: never 3 over 1
    for (const TileText& t : model_.tiles) {
        auto* tile = new MetricTile(t.title, t.value, t.detail, t.symbol, tiles);
        tile->setObjectName(QStringLiteral("tile_") + t.title);
        // Ignored takes the tile's own width hint out of the reckoning, so a long text does not
        // claim more than its column.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tiles->addItem(tile);
    }
    summary->bodyLayout()->addWidget(tiles);
    // The buttons take as many columns as fit, so a narrow window stacks them instead of
    // widening the page.
    auto* actions = new ReflowGrid(215, 3, 10, summary);
    auto* likert = actionButton(QStringLiteral("Auto-select Likert items"), QStringLiteral("checklist.checked"), true, actions);
    likert->setObjectName(QStringLiteral("autoSelectLikert"));
    connect(likert, &QPushButton::clicked, this, [this] { state_.selectLikertCandidateItemsForReliability(); });
    auto* descriptives = actionButton(QStringLiteral("Open Descriptives"), QStringLiteral("sum"), false, actions);
    connect(descriptives, &QPushButton::clicked, this, [this] { state_.selection.set(StudioScreen::descriptives); });
    auto* anova = actionButton(QStringLiteral("Open ANOVA"), QStringLiteral("chart.bar.xaxis"), false, actions);
    connect(anova, &QPushButton::clicked, this, [this] { state_.selection.set(StudioScreen::groupPatterns); });
    for (QPushButton* button : {likert, descriptives, anova}) {
        // As with the tiles, the label's width makes no claim on the grid; the height stays fixed
        // at the button's hint.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        actions->addItem(button);
    }
    summary->bodyLayout()->addWidget(actions);
    auto* pill = new StatusPill(model_.readinessText,
                                fixedColor(model_.ready ? Palette::successGreen() : Palette::cautionOrange()),
                                model_.ready ? QStringLiteral("checkmark.seal") : QStringLiteral("exclamationmark.triangle"),
                                summary);
    pill->setObjectName(QStringLiteral("readinessPill"));
    // Its width follows the font the style gives it, which is known only once it is polished.
    pill->ensurePolished();
    pill->setMinimumWidth(pill->sizeHint().width() + 8);
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    summary->bodyLayout()->addWidget(pill, 0, Qt::AlignLeft);
    column->addWidget(summary);

    auto* roles = new StudioCard(QStringLiteral("Variable roles"), model_.variablesTag, content);
    roles->setObjectName(QStringLiteral("variableRolesCard"));
    // The table is built only when there are rows, and its sizing depends on that: with nothing
    // but a stretch in the layout, the rows widget would report a height for width of -1.
    if (model_.rows.empty()) {
        auto* empty = new EmptyStateView(QStringLiteral("square.and.arrow.down"), QStringLiteral("No variables to map"),
                                         QStringLiteral("Import data first, then return here to decide which fields are "
                                                        "outcomes, groups, item responses, or context fields."),
                                         fixedColor(Palette::cautionOrange()), roles);
        auto* import = actionButton(QStringLiteral("Import data"), QStringLiteral("square.and.arrow.down"), true, empty);
        connect(import, &QPushButton::clicked, this, [this] { state_.selection.set(StudioScreen::importData); });
        empty->actionsLayout()->addWidget(import);
        empty->actionsLayout()->addStretch(1);
        roles->bodyLayout()->addWidget(empty);
    } else {
        roles->bodyLayout()->addWidget(variableTable(roles));
    }
    column->addWidget(roles);
    column->addStretch(1);
    finishContent();
}

QWidget* InstrumentMapView::variableTable(QWidget* parent) {
    auto* header = new InstrumentHeaderRow(parent);
    auto* rows = new QWidget(parent);
    rows->setObjectName(QStringLiteral("variableRows"));
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    for (const InstrumentRow& row : model_.rows) rowsLayout->addWidget(variableRow(row, rows));
    // Takes up any spare height at the bottom, so the rows keep their own heights instead of being
    // spread apart.
    rowsLayout->addStretch(1);
    return new InstrumentTableWidget(header, rows, parent);
}

// Builds the cells as children of the row widget but gives them no layout; setCells at the end
// hands them over for placing by hand. Just the name cell has a layout of its own, stacking the
// name, an optional second line and an optional badge.
QWidget* InstrumentMapView::variableRow(const InstrumentRow& row, QWidget* parent) {
    auto* widget = new InstrumentRowWidget(parent);
    widget->setObjectName(QStringLiteral("row_") + row.name);

    auto* nameCell = new QWidget(widget);
    nameCell->setFixedWidth(nameWidth);
    nameCell->setToolTip(row.tooltip);
    auto* nameStack = new QVBoxLayout(nameCell);
    nameStack->setContentsMargins(0, 0, 0, 0);
    nameStack->setSpacing(2);
    nameStack->addWidget(cellLabel(row.name, nameWidth, 14, QFont::DemiBold, Qt::AlignLeft, nameCell));
    if (!row.secondLine.isEmpty()) {
        auto* second = cellLabel(row.secondLine, nameWidth, 12, QFont::Normal, Qt::AlignLeft, nameCell);
        setSecondaryText(second);
        nameStack->addWidget(second);
    }
    if (row.badge) {
        auto* badge = new QLabel(row.badge->text, nameCell);
        badge->setObjectName(QStringLiteral("scaleBadge"));
        badge->setFont(kitFont(10, QFont::Bold));
        const QColor color = badgeColor(row.badge->tint, this);
        // The fill is the text colour at 14 percent opacity, so one tint decides both and the card
        // shows through.
        QColor fill = color;
        fill.setAlphaF(0.14);
        badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2,%3,%4,%5); border-radius: 8px;"
                                            " padding: 2px 6px; }")
                                 .arg(color.name())
                                 .arg(fill.red())
                                 .arg(fill.green())
                                 .arg(fill.blue())
                                 .arg(fill.alphaF()));
        nameStack->addWidget(badge, 0, Qt::AlignLeft);
    }

    auto* role = new QToolButton(widget);
    role->setObjectName(QStringLiteral("roleMenu"));
    role->setFixedWidth(roleWidth);
    role->setText(title(row.role));
    role->setIcon(symbolIcon(QStringLiteral("chevron.up.chevron.down"), palette().color(QPalette::PlaceholderText)));
    role->setIconSize(QSize(12, 12));
    role->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    role->setLayoutDirection(Qt::RightToLeft);  // the chevron at the trailing end
    role->setPopupMode(QToolButton::InstantPopup);
    role->setFont(kitFont(12, QFont::DemiBold));
    role->setAccessibleName(row.name + QStringLiteral(": role"));
    role->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 6px; padding: 6px 8px;"
                                       " text-align: left; } QToolButton::menu-indicator { image: none; width: 0; }")
                            .arg(Palette::studioBackground(this).name()));
    auto* menu = new QMenu(role);
    menu->setLayoutDirection(Qt::LeftToRight);  // the button is right-to-left only for its chevron
    // The handlers below run after this call, when row may have gone with a replaced model_, so
    // they capture a copy of the id.
    const Uuid id = row.id;
    menu->setToolTipsVisible(true);
    for (const UserVariableRole choice : allUserVariableRoles()) {
        // The role's detail shows as the entry's tooltip and status text.
        auto* action = menu->addAction(symbolIcon(symbol(choice), Palette::veritraceBlue()), title(choice));
        action->setObjectName(rawValue(choice));
        action->setToolTip(detail(choice));
        action->setStatusTip(detail(choice));
        // Picking a role leaves the button's text as it is; the new title appears when the page is
        // rebuilt from the state.
        connect(action, &QAction::triggered, this, [this, id, choice] { state_.assignVariable(id, variableKind(choice)); });
    }
    role->setMenu(menu);

    auto* scale = cellLabel(row.scaleText, scaleWidth, 12, QFont::Normal, Qt::AlignLeft, widget);
    setSecondaryText(scale);

    // The boxes are checked before their handlers are connected, and those listen to clicked,
    // which setChecked does not emit, so building a row writes nothing back to the state.
    auto box = [&](bool checked, bool enabled, const QString& what) {
        auto* check = new QCheckBox(widget);
        check->setChecked(checked);
        check->setEnabled(enabled);
        check->setAccessibleName(row.name + what);
        return check;
    };
    // The model can bar a variable from reliability, which greys this box out but still shows its
    // value; the descriptives box is open to change for each row.
    auto* reliability = box(row.reliabilityIncluded, row.reliabilityEnabled, QStringLiteral(": include in reliability"));
    reliability->setObjectName(QStringLiteral("reliabilityBox"));
    connect(reliability, &QCheckBox::clicked, this, [this, id](bool on) { state_.setReliabilityIncluded(on, id); });
    auto* descriptives = box(row.descriptivesIncluded, true, QStringLiteral(": include in descriptives"));
    descriptives->setObjectName(QStringLiteral("descriptivesBox"));
    connect(descriptives, &QCheckBox::clicked, this, [this, id](bool on) { state_.setDescriptivesIncluded(on, id); });

    auto* warnings = new QLabel(row.warnings, widget);
    warnings->setTextFormat(Qt::PlainText);
    warnings->setObjectName(QStringLiteral("warnings"));
    warnings->setWordWrap(true);
    warnings->setFont(kitFont(12));
    warnings->setToolTip(row.warnings);
    // The text is shown either way and the flag decides only its colour: the caution colour when
    // set, otherwise the placeholder colour at 45 percent opacity, so that rows needing attention
    // stand out.
    if (row.hasWarnings) {
        warnings->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::cautionText(warnings).name()));
    } else {
        QColor faint = palette().color(QPalette::PlaceholderText);
        faint.setAlphaF(0.45);
        warnings->setStyleSheet(QStringLiteral("color: rgba(%1,%2,%3,%4);")
                                    .arg(faint.red())
                                    .arg(faint.green())
                                    .arg(faint.blue())
                                    .arg(faint.alphaF()));
    }
    widget->setCells(nameCell, role, scale, reliability, descriptives, warnings, row.scaleText);
    return widget;
}

}  // namespace zentra
