/*
 * Turns presenter texts and core findings into the widgets of the result and setup areas. Tables,
 * tiles and cards are built once from the values passed in and do not follow later changes, so a
 * new result needs new widgets. Clicks travel back through callbacks stored in the widgets, which
 * hold copies of what they need; the action bar also keeps a pointer to the studio state, which
 * must outlive it. Both table overloads end in the one that takes a list of widths.
 */
#include "app/screens/shared/relationship_kit.h"

#include "app/kit/assumption_checks_view.h"
#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/palette.h"
#include "app/kit/reflow_grid.h"
#include "app/kit/result_actions.h"
#include "app/kit/ruled_row.h"
#include "app/kit/setup_form.h"
#include "app/kit/symbol_icons.h"
#include "app/report/report_clipboard.h"
#include "app/state/studio_state.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zentra {

namespace relationship_kit_detail {

QFont famDigitsFont(int pixelSize, QFont::Weight weight) {
    // The kit's face sets its digits at equal widths, so columns of numbers line up.
    return kitFont(pixelSize, weight);
}

}  // namespace relationship_kit_detail

// Plain text format keeps a title containing characters such as "<" from being read as markup. The
// fixed width has to equal that of the cells below, or the header drifts from its column.
QLabel* famHeader(const QString& title, int width, Qt::Alignment align, QWidget* parent) {
    auto* label = new QLabel(title.toUpper(), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(kitFont(11, QFont::Bold));
    setTertiaryText(label);
    label->setFixedWidth(width);
    label->setAlignment(align | Qt::AlignVCenter);
    return label;
}

// Four headers with the default widths give 150, 90, 90, 90. The list has at least two entries, so
// with one header or none, cells past the first column still get otherWidth rather than repeating
// the wide first one.
QWidget* famTable(const QStringList& headers, const QList<QStringList>& rows, QWidget* parent, int firstWidth,
                  int otherWidth) {
    std::vector<int> widths{firstWidth};
    for (qsizetype c = 1; c < std::max<qsizetype>(headers.size(), 2); ++c) widths.push_back(otherWidth);
    return famTable(headers, rows, parent, widths);
}

// The result is the scroll area around the table, not the table itself; the object name "famTable"
// belongs to the inner widget. The widths are read during this call and not kept.
QWidget* famTable(const QStringList& headers, const QList<QStringList>& rows, QWidget* parent, const std::vector<int>& widths) {
    auto widthOf = [&widths](qsizetype c) {
        // With widths 150 and 90, column 3 uses index min(3, 1) = 1 and gets 90. The empty case
        // must be tested first, because size() - 1 would wrap around to a huge index.
        return widths.empty() ? 90 : widths[std::min(static_cast<std::size_t>(c), widths.size() - 1)];
    };
    auto* grid = new QWidget();
    grid->setObjectName(QStringLiteral("famTable"));
    auto* column = new QVBoxLayout(grid);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new RuledRowWidget(grid);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 6, 0, 6);
    headerLayout->setSpacing(0);
    for (qsizetype c = 0; c < headers.size(); ++c) {
        // A header reading like the first one lines up with the first column.
        const bool first = headers[c] == headers.first();
        headerLayout->addWidget(famHeader(headers[c], widthOf(c), first ? Qt::AlignLeft : Qt::AlignRight, header));
    }
    headerLayout->addStretch();
    column->addWidget(header);
    for (const QStringList& cells : rows) {
        auto* row = new RuledRowWidget(grid);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(0);
        // Counts the row's own cells, not the headers: a short row ends early with the stretch
        // filling the rest, and extra cells take the last width.
        for (qsizetype c = 0; c < cells.size(); ++c) {
            const int width = widthOf(c);
            auto* label = new QLabel(row);
            label->setTextFormat(Qt::PlainText);
            // The font has to be set before the text is shortened below, since the label's font
            // metrics decide how much fits.
            label->setFont(relationship_kit_detail::famDigitsFont(13, c == 0 ? QFont::DemiBold : QFont::Normal));
            label->setFixedWidth(width);
            label->setAlignment((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
            if (c == 0) {
                showElidedName(label, cells[c], width - 4);
            } else {
                // The text is cut 4 points short of the column, so a 90-point column shows up to
                // 86 points of text and neighbouring cells do not touch, as the layout has no
                // spacing. The tooltip carries the full value whether or not it was cut.
                label->setText(label->fontMetrics().elidedText(cells[c], Qt::ElideRight, width - 4));
                label->setToolTip(cells[c]);
            }
            layout->addWidget(label);
        }
        layout->addStretch();
        column->addWidget(row);
    }
    QScrollArea* scroll = sidewaysScroll(grid, parent);
    return scroll;
}

QWidget* tileGrid(const std::vector<TileText>& tiles, QWidget* parent) {
    auto* grid = new ReflowGrid(130, 4, 12, parent);
    grid->setObjectName(QStringLiteral("regressionTiles"));
    for (const TileText& t : tiles) {
        auto* tile = new MetricTile(t.title, t.value, t.detail, t.symbol, grid);
        // The tile's own preferred width is ignored, so the grid's column width decides and a long
        // value cannot stretch one tile beyond the others.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        grid->addItem(tile);
    }
    return grid;
}

// The icon and tint are fixed from ticked when the row is built, while a checkable button flips
// its checked state on a click by itself. The toggle callback therefore has to lead to a rebuilt
// row for the two to agree again. An empty callback is allowed and does nothing.
QWidget* checkRow(const QString& name, bool ticked, std::function<void()> toggle, QWidget* parent) {
    auto* button = new NameTickRow(parent);
    const QColor tint = Palette::tickText(ticked, parent);
    button->setIcon(tickBoxIcon(ticked, parent));
    button->setText(name);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setCheckable(true);
    button->setChecked(ticked);
    button->setFont(kitFont(13));
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, tint);
    button->setPalette(palette);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }").arg(tint.name()));
    QObject::connect(button, &QToolButton::clicked, button, [toggle = std::move(toggle)] {
        if (toggle) toggle();
    });
    return button;
}

// Converts the findings one for one and in order, reading their strings as UTF-8.
std::vector<AssumptionFindingText> assumptionFindingTexts(const std::vector<AssumptionFinding>& findings) {
    std::vector<AssumptionFindingText> texts;
    for (const AssumptionFinding& f : findings) {
        AssumptionFindingText text;
        text.check = QString::fromStdString(f.check);
        text.target = QString::fromStdString(f.target);
        text.statisticLabel = QString::fromStdString(f.statisticLabel);
        text.statistic = f.statistic;
        text.pValue = f.pValue;
        // Whatever is neither a violation nor a caution becomes a pass, so a severity added to the
        // core enum would show as a pass until it is mapped here.
        text.severity = f.severity == AssumptionSeverity::violation ? AssumptionSeverityLevel::violation
                        : f.severity == AssumptionSeverity::caution ? AssumptionSeverityLevel::caution
                                                                    : AssumptionSeverityLevel::pass;
        text.explanation = QString::fromStdString(f.explanation);
        for (const AssumptionRemedy& r : f.remedies) {
            // A missing hint stays an empty optional, which keeps it distinct from a hint whose
            // text is empty.
            std::optional<QString> hint;
            if (r.procedureHint) hint = QString::fromStdString(*r.procedureHint);
            text.remedies.push_back({QString::fromStdString(r.title), QString::fromStdString(r.detail), hint});
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

// The hooks copy the item because the bar can outlast the caller's reference. Unlike
// findingActions, this does not connect to reportChanged, so it does not refresh the bar when the
// report changes elsewhere.
ResultActions* resultActionsFor(StudioState& state, const ReportItem& item, QWidget* parent) {
    ResultActionsItem bar{item.title, item.apaSummary, {}};
    if (item.table) bar.tableTitles.push_back(item.table->title);
    ResultActions::Hooks hooks;
    StudioState* target = &state;
    hooks.isInReport = [target](const QString& title, const QString& apaSummary) {
        for (const ReportItem& staged : target->reportItems()) {
            // A finding counts as staged when title and summary both match. If a rerun keeps the
            // title but changes a number in the summary, it counts as new and can be added beside
            // the earlier one.
            if (staged.title == title && staged.apaSummary == apaSummary) return true;
        }
        return false;
    };
    hooks.addToReport = [target, item] { target->addToReport(item); };
    // The table index is ignored because at most one table title is offered above.
    hooks.copyTable = [item](int, const QString& caption) {
        if (item.table) ReportClipboard::copyTable(*item.table, caption);
    };
    return new ResultActions(std::move(bar), std::move(hooks), parent);
}

QWidget* needFieldsCard(const QString& title, const QString& detail, std::function<void(const QString&)> navigate,
                        QWidget* parent) {
    auto* card = new StudioCard(QStringLiteral("Need numeric fields"), QStringLiteral("Setup"), parent);
    auto* empty = new EmptyStateView(QStringLiteral("exclamationmark.triangle"), title, detail, fixedColor(Palette::cautionOrange()), card);
    auto* button = borderedButton(QStringLiteral("Open Variable Roles"), QStringLiteral("map"), empty);
    QObject::connect(button, &QPushButton::clicked, button, [navigate = std::move(navigate)] {
        // This string is the key navigate receives and is independent of the button's wording, so
        // relabelling the button must not change it.
        if (navigate) navigate(QStringLiteral("instrumentMap"));
    });
    empty->actionsLayout()->insertWidget(0, button);
    card->bodyLayout()->addWidget(empty);
    return card;
}

}  // namespace zentra
