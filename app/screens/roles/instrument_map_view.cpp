/*
 * Draws a table in which each variable is given a role and ticked in or out of reliability and
 * descriptives, below a summary card with tiles and shortcuts. The page keeps no edits of its own:
 * menus, boxes and buttons call the state, and its datasetChanged signal rebuilds the page from a
 * fresh presenter model. The rebuild makes the cards, variableTable the pinned header and the
 * scrolling rows, and variableRow a single line. Header and rows stay aligned because they share
 * the width constants and the header's scroll position follows that of the rows.
 */
#include "app/screens/roles/instrument_map_view.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/reflow_grid.h"
#include "app/kit/ruled_row.h"
#include "app/kit/symbol_icons.h"
#include "app/screens/roles/role_widgets.h"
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
constexpr int warningsWidth = 250;
// Five of these gaps lie between the six columns. The widths add up to 150 + 150 + 90 + 92 + 96 +
// 250 = 828, so the minimum below comes to 878.
constexpr int cellSpacing = 10;
// The six columns and the gaps between them: narrower, the rows would cut the warnings.
constexpr int tableMinimumWidth =
    nameWidth + roleWidth + scaleWidth + reliabilityWidth + descriptivesWidth + warningsWidth + 5 * cellSpacing;
// Limits the scrolling rows alone; the height of the pinned header comes on top of it.
constexpr int tableMaximumHeight = 560;

// A row of the variable table with the 1-point rule along its bottom edge; the header row is
// painted on the card colour so rows scroll beneath it.
class TableRowWidget final : public RuledRowWidget {
public:
    TableRowWidget(bool header, QWidget* parent) : RuledRowWidget(parent), header_(header) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        // The fill goes first, or it would cover the rule that the base class draws. The painter
        // is a temporary that ends with this statement, so it is closed before the base class
        // paints on the same widget.
        if (header_) QPainter(this).fillRect(rect(), Palette::studioCard(this));
        RuledRowWidget::paintEvent(event);
    }

private:
    bool header_;
};

// The secondary tint has no fixed colour of its own: it leaves the switch and takes the
// placeholder colour of the widget's palette.
QColor badgeColor(BadgeTint tint, const QWidget* widget) {
    switch (tint) {
    case BadgeTint::brand: return Palette::veritraceBlue();
    case BadgeTint::orange: return Palette::cautionOrange();
    case BadgeTint::secondary: break;
    }
    return widget->palette().color(QPalette::PlaceholderText);
}

// Upper-cases the text itself, so callers pass ordinary words, and takes the column's width so the
// heading sits over its cells.
QLabel* headerCell(const QString& text, int width, QWidget* parent) {
    auto* label = cellLabel(text.toUpper(), width, 11, QFont::Bold, Qt::AlignLeft, parent);
    setTertiaryText(label);
    return label;
}

}  // namespace

// A dataset change redraws the whole page, which is why the handlers in the rows only call the
// state and leave the widgets alone.
InstrumentMapView::InstrumentMapView(StudioState& state, QWidget* parent) : DataScreenPage(parent), state_(state) {
    setObjectName(QStringLiteral("instrumentMapView"));
    connect(&state_, &StudioState::datasetChanged, this, &InstrumentMapView::rebuild);
    rebuild();
}

// The model is refreshed first, as both the cards here and variableTable read it from model_. The
// widgets go into the column between beginContent and finishContent.
void InstrumentMapView::rebuild() {
    model_ = InstrumentMapPresenter::present(state_);
    QVBoxLayout* column = beginContent(18);
    // The column's parent widget is the new page, and the cards are made as its children so that
    // they go away with it.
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
        // The Ignored policy disregards the tile's own width hint, so a long value or title cannot
        // widen its grid column.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        tiles->addItem(tile);
    }
    summary->bodyLayout()->addWidget(tiles);
    // The buttons take as many columns as fit, so a narrow window stacks them instead of
    // widening the page.
    auto* actions = new ReflowGrid(215, 3, 10, summary);
    auto* likert = actionButton(QStringLiteral("Auto-select Likert items"), QStringLiteral("checklist.checked"), true, actions);
    likert->setObjectName(QStringLiteral("autoSelectLikert"));
    // The state picks the items; this page only asks for it and shows the outcome once the dataset
    // signal arrives.
    connect(likert, &QPushButton::clicked, this, [this] { state_.selectLikertCandidateItemsForReliability(); });
    auto* descriptives = actionButton(QStringLiteral("Open Descriptives"), QStringLiteral("sum"), false, actions);
    // Setting the selection property is what moves the window to another screen, so this page
    // needs no navigate callback.
    connect(descriptives, &QPushButton::clicked, this, [this] { state_.selection.set(StudioScreen::descriptives); });
    auto* anova = actionButton(QStringLiteral("Open ANOVA"), QStringLiteral("chart.bar.xaxis"), false, actions);
    connect(anova, &QPushButton::clicked, this, [this] { state_.selection.set(StudioScreen::groupPatterns); });
    // Sets one policy for all three buttons: the grid decides their width and they keep their own
    // height. The order of this list is their order in the grid.
    for (QPushButton* button : {likert, descriptives, anova}) {
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        actions->addItem(button);
    }
    summary->bodyLayout()->addWidget(actions);
    // Text, colour and symbol come from the same model, so the pill cannot show a ready colour
    // beside the symbol for not ready.
    auto* pill = new StatusPill(model_.readinessText,
                                fixedColor(model_.ready ? Palette::successGreen() : Palette::cautionOrange()),
                                model_.ready ? QStringLiteral("checkmark.seal") : QStringLiteral("exclamationmark.triangle"),
                                summary);
    pill->setObjectName(QStringLiteral("readinessPill"));
    // Its width follows the font the style gives it, which is known only once it is polished.
    pill->ensurePolished();
    // The 8 extra points leave slack beyond the hint, so a text that would fill the pill exactly
    // still fits. The Fixed policy then keeps the pill from stretching across the card.
    pill->setMinimumWidth(pill->sizeHint().width() + 8);
    pill->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    summary->bodyLayout()->addWidget(pill, 0, Qt::AlignLeft);
    column->addWidget(summary);

    auto* roles = new StudioCard(QStringLiteral("Variable roles"), model_.variablesTag, content);
    roles->setObjectName(QStringLiteral("variableRolesCard"));
    // With no variables a prompt with an import button takes the table's place, so variableTable
    // is called with at least one row.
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

// Stacks two scroll areas, one for the header and one for the rows. Both contents have the same
// minimum width and cell spacing, so their columns line up and both start to scroll when the page
// gets narrower than the table.
QWidget* InstrumentMapView::variableTable(QWidget* parent) {
    auto* table = new QWidget(parent);
    table->setObjectName(QStringLiteral("variableTable"));
    auto* layout = new QVBoxLayout(table);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The header stays pinned above the rows and follows their sideways scrolling.
    auto* headerRow = new TableRowWidget(true, table);
    auto* headerCells = new QHBoxLayout(headerRow);
    headerCells->setContentsMargins(0, 6, 0, 6);
    headerCells->setSpacing(cellSpacing);
    headerCells->addWidget(headerCell(QStringLiteral("Variable"), nameWidth, headerRow));
    headerCells->addWidget(headerCell(QStringLiteral("Role"), roleWidth, headerRow));
    headerCells->addWidget(headerCell(QStringLiteral("Scale"), scaleWidth, headerRow));
    headerCells->addWidget(headerCell(QStringLiteral("Reliability"), reliabilityWidth, headerRow));
    headerCells->addWidget(headerCell(QStringLiteral("Descriptives"), descriptivesWidth, headerRow));
    headerCells->addWidget(headerCell(QStringLiteral("Warnings"), warningsWidth, headerRow));
    // Takes the width beyond the six columns, as the stretch at the end of each row does, so a
    // wide window does not spread the cells apart.
    headerCells->addStretch(1);
    headerRow->setMinimumWidth(tableMinimumWidth);
    auto* headerScroll = new QScrollArea(table);
    headerScroll->setFrameShape(QFrame::NoFrame);
    // The bar is hidden but still exists and can be moved by code, which the connection further
    // down depends on.
    headerScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    headerScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the row grow to the width of the viewport but not shrink below its minimum width; below
    // that the area scrolls.
    headerScroll->setWidgetResizable(true);
    headerScroll->setWidget(headerRow);
    // Fixed to the height of one header row, since a scroll area would otherwise ask for a height
    // unrelated to its content.
    headerScroll->setFixedHeight(headerRow->sizeHint().height());
    headerScroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(headerScroll);

    auto* rows = new QWidget(table);
    rows->setObjectName(QStringLiteral("variableRows"));
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    // Rows appear in the order the presenter gives them; no sorting happens here.
    for (const InstrumentRow& row : model_.rows) rowsLayout->addWidget(variableRow(row, rows));
    // If the area is taller than its rows, the spare height gathers below the last one instead of
    // stretching them.
    rowsLayout->addStretch(1);
    rows->setMinimumWidth(tableMinimumWidth);
    auto* rowsScroll = new QScrollArea(table);
    rowsScroll->setObjectName(QStringLiteral("variableRowsScroll"));
    rowsScroll->setFrameShape(QFrame::NoFrame);
    rowsScroll->setWidgetResizable(true);
    rowsScroll->setWidget(rows);
    rowsScroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns this property on for the widget it is given, so switching it
    // off has to come after that call; before it, the setting would be lost and the rows would
    // cover the card's colour.
    rows->setAutoFillBackground(false);
    // Room for the horizontal bar is added so that it does not hide part of the last row when it
    // appears. Rows of 300 with a bar of 15 give 315, which is used as it is; rows of 1600 are
    // held to 560 and scroll.
    const int wanted = rows->sizeHint().height() + rowsScroll->horizontalScrollBar()->sizeHint().height();
    rowsScroll->setFixedHeight(std::min(tableMaximumHeight, wanted));
    // Passes each move of the rows' bar on to the header's hidden one, so headings stay above
    // their columns. Nothing is passed the other way.
    connect(rowsScroll->horizontalScrollBar(), &QScrollBar::valueChanged, headerScroll->horizontalScrollBar(),
            &QScrollBar::setValue);
    layout->addWidget(rowsScroll);
    return table;
}

// Builds the cells in the order of the header, with the same widths, so a column added there has
// to be added here at the same place. The second line and the badge are optional, so rows can
// differ in height.
QWidget* InstrumentMapView::variableRow(const InstrumentRow& row, QWidget* parent) {
    auto* widget = new TableRowWidget(false, parent);
    widget->setObjectName(QStringLiteral("row_") + row.name);
    auto* cells = new QHBoxLayout(widget);
    cells->setContentsMargins(0, 8, 0, 8);
    cells->setSpacing(cellSpacing);

    auto* nameCell = new QWidget(widget);
    nameCell->setFixedWidth(nameWidth);
    // Set on the whole cell, so it covers the name, the second line and the badge alike.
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
        QColor fill = color;
        // The badge's background is its text colour at 14 percent opacity, so a tint is defined by
        // one colour alone.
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
    cells->addWidget(nameCell);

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
    // The style sheet removes the button's built-in menu arrow, which would otherwise appear next
    // to the chevron icon.
    role->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 6px; padding: 6px 8px;"
                                       " text-align: left; } QToolButton::menu-indicator { image: none; width: 0; }")
                            .arg(Palette::studioBackground(this).name()));
    auto* menu = new QMenu(role);
    menu->setLayoutDirection(Qt::LeftToRight);  // the button is right-to-left only for its chevron
    // The handlers run long after this method, and the row belongs to model_, which the next
    // rebuild replaces. They capture this copy of the id and never the row.
    const Uuid id = row.id;
    // A QMenu does not show the tooltips of its entries unless told to, so without this the role
    // details set below would not appear on hover.
    menu->setToolTipsVisible(true);
    for (const UserVariableRole choice : allUserVariableRoles()) {
        // The role's detail shows as the entry's tooltip and status text.
        auto* action = menu->addAction(symbolIcon(symbol(choice), Palette::veritraceBlue()), title(choice));
        // Named by the raw value, not the displayed title, so an entry can be found by role even
        // if its wording changes.
        action->setObjectName(rawValue(choice));
        action->setToolTip(detail(choice));
        action->setStatusTip(detail(choice));
        // The chosen role is turned into a variable kind, which is what the state is given. The
        // button's text is not touched here; it changes when the state's signal rebuilds the row.
        connect(action, &QAction::triggered, this, [this, id, choice] { state_.assignVariable(id, variableKind(choice)); });
    }
    role->setMenu(menu);
    cells->addWidget(role);

    auto* scale = cellLabel(row.scaleText, scaleWidth, 12, QFont::Normal, Qt::AlignLeft, widget);
    setSecondaryText(scale);
    cells->addWidget(scale);

    // Puts a check box into a holder as wide as its column, so the box keeps its own size at the
    // left while the next column still starts in the right place. It returns the box, which the
    // caller has to name and connect.
    auto box = [&](bool checked, bool enabled, int width, const QString& what) {
        auto* holder = new QWidget(widget);
        holder->setFixedWidth(width);
        auto* holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(0, 0, 0, 0);
        auto* check = new QCheckBox(holder);
        check->setChecked(checked);
        check->setEnabled(enabled);
        check->setAccessibleName(row.name + what);
        holderLayout->addWidget(check);
        holderLayout->addStretch(1);
        cells->addWidget(holder);
        return check;
    };
    // The presenter can disable this box for a variable, whereas the descriptives box below is
    // enabled in each row.
    auto* reliability = box(row.reliabilityIncluded, row.reliabilityEnabled, reliabilityWidth,
                            QStringLiteral(": include in reliability"));
    reliability->setObjectName(QStringLiteral("reliabilityBox"));
    // The clicked signal comes from the user's action and not from setChecked, so filling in a row
    // does not write back to the state.
    connect(reliability, &QCheckBox::clicked, this, [this, id](bool on) { state_.setReliabilityIncluded(on, id); });
    auto* descriptives = box(row.descriptivesIncluded, true, descriptivesWidth, QStringLiteral(": include in descriptives"));
    descriptives->setObjectName(QStringLiteral("descriptivesBox"));
    connect(descriptives, &QCheckBox::clicked, this, [this, id](bool on) { state_.setDescriptivesIncluded(on, id); });

    auto* warnings = new QLabel(row.warnings, widget);
    // Shows the text literally; with its default format a label would render text that looks like
    // markup.
    warnings->setTextFormat(Qt::PlainText);
    warnings->setWordWrap(true);
    warnings->setFixedWidth(warningsWidth);
    warnings->setFont(kitFont(12));
    // Allows two lines plus 2 points of slack: a line spacing of 16 gives 34. It is measured after
    // setFont, because the metrics belong to the current font. Longer text is cut here and can be
    // read in full in the tooltip.
    warnings->setMaximumHeight(warnings->fontMetrics().lineSpacing() * 2 + 2);
    warnings->setToolTip(row.warnings);
    if (row.hasWarnings) {
        warnings->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::cautionOrange().name()));
    } else {
        // Rows without warnings keep their text in this column, faded to 45 percent opacity so
        // that the orange ones stand out.
        QColor faint = palette().color(QPalette::PlaceholderText);
        faint.setAlphaF(0.45);
        warnings->setStyleSheet(QStringLiteral("color: rgba(%1,%2,%3,%4);")
                                    .arg(faint.red())
                                    .arg(faint.green())
                                    .arg(faint.blue())
                                    .arg(faint.alphaF()));
    }
    cells->addWidget(warnings);
    cells->addStretch(1);
    return widget;
}

}  // namespace zentra
