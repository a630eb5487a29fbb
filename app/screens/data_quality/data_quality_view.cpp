/*
 * Draws the data quality page as a column of cards over one data set. When the data revision has
 * moved, DataQualityView recomputes its model, hands it to the bar chart and the flag list, and
 * refreshes the two group cards. Those cards share one cycle: a choice updates the stored inputs,
 * a presenter turns them into a text model, and a render method clears its area and lays the model
 * out again. The composition card renders its input rows apart from its result, so that typing a
 * figure does not destroy the field being typed in.
 */
#include "app/screens/data_quality/data_quality_view.h"

#include "app/kit/cards.h"
#include "app/kit/elided_name.h"
#include "app/kit/palette.h"
#include "app/kit/result_actions.h"
#include "app/kit/setup_form.h"
#include "app/kit/symbol_icons.h"
#include "app/screens/data_quality/missing_data_cards.h"
#include "app/screens/shared/role_widgets.h"
#include "app/state/studio_state.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zentra {

namespace {

// The benchmark table fits the narrowest window beside an open inspector, fields included.
constexpr int benchmarkLabelWidth = 150;
constexpr int benchmarkShareWidth = 110;

QLabel* secondaryParagraph(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Plain text keeps characters such as "<" in the text from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(kitFont(pixelSize));
    setSecondaryText(label);
    return label;
}

QLabel* pickerLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(13, QFont::DemiBold));
    return label;
}

QComboBox* namePicker(QWidget* parent) {
    auto* picker = new NameComboBox(parent);
    picker->setMaximumWidth(260);
    picker->setMinimumWidth(160);
    // The width follows a minimum content length and not the longest entry, so a long variable
    // name cannot push the row wider.
    picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return picker;
}

// A table of fixed-width columns: the first left-aligned, the rest right-aligned; a header row
// in small bold secondary text over the body rows, each with a rule under it.
class RuledGrid final : public QWidget {
public:
    explicit RuledGrid(QWidget* parent) : QWidget(parent) {}

protected:
    // The grid paints the rules itself, behind its rows, so that each runs the full width of the
    // grid and not just the width of the cells.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Only rows made by ruledRow carry this property. The benchmark table's input lines do
            // not, so there only the header gets a rule.
            if (child->property("ruled").toBool()) {
                // QRect's bottom is the last pixel row inside the child, so one more lies just
                // below it: a row at y 0 with height 30 has bottom 29 and its rule at y 30.
                p.fillRect(QRectF(0, child->geometry().bottom() + 1, width(), 1), Palette::studioLine(this));
            }
        }
    }
};

// Lays out one table line. Header and body rows stay aligned because the caller passes the same
// widths for both.
QWidget* ruledRow(const QStringList& texts, const std::vector<int>& widths, QWidget* parent, int padding,
                  const std::function<void(int, QLabel*)>& style) {
    auto* row = new QWidget(parent);
    row->setProperty("ruled", true);
    auto* cells = new QHBoxLayout(row);
    cells->setContentsMargins(0, padding, 0, padding);
    cells->setSpacing(0);
    for (int i = 0; i < texts.size(); ++i) {
        // Columns past the end of the widths reuse the last one: widths 190, 120, 80 with five
        // texts give 190, 120, 80, 80, 80. The list must hold at least one width, or the index
        // would fall before its start.
        const int width = widths[static_cast<std::size_t>(std::min<qsizetype>(i, static_cast<qsizetype>(widths.size()) - 1))];
        auto* label = cellLabel(texts[i], width, 13, QFont::Normal, i == 0 ? Qt::AlignLeft : Qt::AlignRight, row);
        // Applied after the default font and alignment, so the callback can override them per
        // column. An empty function leaves the defaults.
        if (style) style(i, label);
        cells->addWidget(label);
    }
    // Takes up the spare width on the right, so the columns keep their fixed widths and positions.
    cells->addStretch(1);
    return row;
}

// Empties a layout that is about to be filled again. Taking index 0 until nothing is left avoids
// skipping items, as the rest move up after each removal.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            // Hiding and detaching take the widget off the screen at once. The deletion itself
            // waits for the event loop, because the call may come from a signal of a widget in
            // this very layout.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // A nested row, such as the weighting hint in the composition result, holds widgets of its
        // own. They must be cleared before the item goes, since deleting a layout does not delete
        // the widgets it arranges.
        if (QLayout* child = item->layout()) clearLayout(child);
        delete item;
    }
}

}  // namespace

// ---- Chart ----

MissingBarsChart::MissingBarsChart(QWidget* parent) : ChartView(parent) {
    setObjectName(QStringLiteral("missingBarsChart"));
    setChartHeight(220);
}

void MissingBarsChart::setBars(std::vector<MissingBar> bars) {
    bars_ = std::move(bars);
    update();
}

// Draws the frame and baseline first, then the bars, then the names, all placed by the same slot
// width so that a name sits under its bar.
void MissingBarsChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    std::int64_t highest = 0;
    for (const MissingBar& bar : bars_) highest = std::max(highest, bar.missing);
    // The top of the scale is at least 1, so a data set with nothing missing still gets an axis
    // with a real range to map onto.
    const AxisScale yScale = ChartAxis::niceScale(0.0, static_cast<double>(std::max<std::int64_t>(highest, 1)), 5, true);
    const Frame frame = paintValueFrame(painter, yScale, QStringLiteral("Missing"), QStringLiteral("Variable"));
    painter.setPen(QPen(secondaryTextColor(), 1.0));
    painter.drawLine(frame.plot.bottomLeft(), frame.plot.bottomRight());
    // With no bars the empty axes remain, and the division by the bar count below is not reached.
    if (bars_.empty()) return;
    const double slot = frame.plot.width() / static_cast<double>(bars_.size());
    // A bar fills 70 percent of its slot. Ten bars on a 600 pixel plot give slots of 60, bars of
    // 42 and 9 pixels of space on each side. Very narrow slots still get a bar one pixel wide.
    const double barWidth = std::max(1.0, slot * 0.7);
    const QColor blue = markColor();
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        const double x = frame.plot.left() + slot * static_cast<double>(i) + (slot - barWidth) / 2.0;
        // Screen y grows downwards, so the lower end of the scale maps to the plot's bottom and
        // the upper end to its top.
        const double top = mapLinear(static_cast<double>(bars_[i].missing), yScale.lower, yScale.upper, frame.plot.bottom(),
                                     frame.plot.top());
        const QRectF bar(QPointF(x, top), QPointF(x + barWidth, frame.plot.bottom()));
        // A variable with nothing missing has no bar, but it keeps its slot and can still get its
        // name below.
        if (bar.height() <= 0) continue;
        QLinearGradient gradient(bar.topLeft(), bar.bottomLeft());
        gradient.setColorAt(0.0, blue);
        QColor faded = blue;
        faded.setAlphaF(0.55);
        gradient.setColorAt(1.0, faded);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        painter.drawRoundedRect(bar, 2.0, 2.0);
    }
    // Names under the bars; when they are too narrow, every k-th name.
    QFont tickFont = font();
    tickFont.setPointSizeF(tickFont.pointSizeF() * 0.85);
    painter.setFont(tickFont);
    const QFontMetricsF metrics(tickFont);
    const double wanted = metrics.horizontalAdvance(QStringLiteral("MMMM"));
    // The slot must fit about four wide letters. With 80 bars on 600 pixels a slot is 7.5; if 40
    // are wanted, 40 / 7.5 rounds up to 6 and every sixth name is drawn. The result is at least 1,
    // which the loop below needs in order to advance.
    const std::size_t every = slot >= wanted ? 1 : static_cast<std::size_t>(std::ceil(wanted / slot));
    painter.setPen(secondaryTextColor());
    for (std::size_t i = 0; i < bars_.size(); i += every) {
        // A name may use the slots of the names left out after it, less 4 pixels that keep
        // neighbours apart. Six slots of 7.5 leave 41 pixels; longer names are elided.
        const double room = slot * static_cast<double>(every) - 4.0;
        // Centred on the name's own bar and not on the group of slots it stands for.
        const double cx = frame.plot.left() + slot * (static_cast<double>(i) + 0.5);
        const QString label = metrics.elidedText(bars_[i].name, Qt::ElideRight, room);
        painter.drawText(QRectF(cx - room / 2.0, frame.plot.bottom() + 3.0, room, metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                         label);
    }
}

// ---- Missingness by group ----

MissingnessByGroupCard::MissingnessByGroupCard(StudioState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("missingnessByGroupCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    card_ = new StudioCard(QStringLiteral("Missingness by group"), QStringLiteral("Who didn't answer"), this);
    card_->bodyLayout()->setSpacing(12);
    outer->addWidget(card_);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(10);
    pickerRow->addWidget(pickerLabel(QStringLiteral("Group by"), card_));
    picker_ = namePicker(card_);
    picker_->setObjectName(QStringLiteral("missingnessGroupPicker"));
    pickerRow->addWidget(picker_);
    pickerRow->addStretch(1);
    card_->bodyLayout()->addLayout(pickerRow);
    body_ = new QWidget(card_);
    auto* bodyLayout = new QVBoxLayout(body_);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(12);
    card_->bodyLayout()->addWidget(body_);
    // activated fires only for a choice by the user, so refilling the picker from code does not
    // start a computation.
    connect(picker_, &QComboBox::activated, this, [this](int index) { chooseGroup(pickedName(picker_, index)); });
    refreshChoices();
    render();
}

// Renews the choices after a data change and passes the chosen name along, so that the picker can
// go on showing it.
void MissingnessByGroupCard::refreshChoices() {
    fillNamePicker(picker_, QStringLiteral("\u2014"), MissingnessByGroupPresenter::groupChoices(state_.dataset()), groupName_);
}

// The name is stored first because the computation, the picker and the rendering all read it.
// Rendering comes last, as it needs the new result as well.
void MissingnessByGroupCard::chooseGroup(const QString& name) {
    groupName_ = name;
    result_ = MissingnessByGroupPresenter::compute(state_.dataset(), groupName_);
    fillNamePicker(picker_, QStringLiteral("\u2014"), MissingnessByGroupPresenter::groupChoices(state_.dataset()), groupName_);
    render();
}

// Turns the chosen group and its result into a model and rebuilds everything under the picker from
// it.
void MissingnessByGroupCard::render() {
    model_ = MissingnessByGroupPresenter::present(groupName_, result_);
    auto* layout = static_cast<QVBoxLayout*>(body_->layout());
    clearLayout(layout);
    // The intro and the single line each stand in for the table, so either one ends the method.
    // Only a model with neither goes on to build the table.
    if (model_.intro) {
        layout->addWidget(secondaryParagraph(*model_.intro, 13, body_));
        return;
    }
    if (model_.line) {
        layout->addWidget(evidenceLine(*model_.line, body_));
        return;
    }
    // The first column is 190 wide, the last 80, and those between, one per group, 120. Four
    // headers give 190, 120, 120, 80.
    std::vector<int> widths{190};
    for (qsizetype i = 1; i + 1 < model_.headers.size(); ++i) widths.push_back(120);
    widths.push_back(80);
    auto* table = new RuledGrid(body_);
    table->setObjectName(QStringLiteral("missingnessTable"));
    auto* rows = new QVBoxLayout(table);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    rows->addWidget(ruledRow(model_.headers, widths, table, 6, [](int, QLabel* label) {
        label->setFont(kitFont(11, QFont::Bold));
        setSecondaryText(label);
    }));
    for (const MissingnessTableRow& row : model_.rows) {
        // The order has to match the headers: variable name, one percentage per group, then the
        // spread.
        QStringList texts{row.variable};
        texts << row.groupPercents << row.spread;
        const int last = static_cast<int>(texts.size()) - 1;
        const bool flagged = row.flagged;
        // A flagged row stands out in its name and its spread, both in the caution colour. The
        // group percentages keep the default look, and an unflagged spread is toned down.
        rows->addWidget(ruledRow(texts, widths, table, 7, [flagged, last](int i, QLabel* label) {
            if (i == 0 && flagged) {
                label->setFont(kitFont(13, QFont::DemiBold));
                label->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::cautionText(label).name()));
            } else if (i == last) {
                label->setFont(kitFont(13, flagged ? QFont::Bold : QFont::Normal));
                if (flagged) label->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::cautionText(label).name()));
                else setSecondaryText(label);
            }
        }));
    }
    // The columns have fixed widths, so a table with many groups scrolls sideways and does not
    // widen the card.
    layout->addWidget(sidewaysScroll(table, body_));
    if (model_.footnote) layout->addWidget(secondaryParagraph(*model_.footnote, 11, body_));
    for (const LineText& caution : model_.cautions) layout->addWidget(evidenceLine(caution, body_));
    if (model_.evenLine) layout->addWidget(evidenceLine(*model_.evenLine, body_));
    if (model_.item) layout->addWidget(findingActions(state_, *model_.item, body_));
}

// ---- Composition ----

CompositionBenchmarkCard::CompositionBenchmarkCard(StudioState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("compositionBenchmarkCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    card_ = new StudioCard(QStringLiteral("Sample vs population"), QStringLiteral("Who's missing"), this);
    card_->bodyLayout()->setSpacing(12);
    outer->addWidget(card_);
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(10);
    pickerRow->addWidget(pickerLabel(QStringLiteral("Demographic"), card_));
    picker_ = namePicker(card_);
    picker_->setObjectName(QStringLiteral("compositionVariablePicker"));
    pickerRow->addWidget(picker_);
    pickerRow->addStretch(1);
    card_->bodyLayout()->addLayout(pickerRow);
    // The intro's wording is fetched once, from a model with no variable chosen. After this only
    // its visibility changes.
    intro_ = secondaryParagraph(
        CompositionPresenter::present(state_.dataset(), QString(), {}, std::nullopt).intro.value_or(QString()), 13, card_);
    card_->bodyLayout()->addWidget(intro_);
    rows_ = new QWidget(card_);
    auto* rowsLayout = new QVBoxLayout(rows_);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    card_->bodyLayout()->addWidget(rows_);
    check_ = new QPushButton(QStringLiteral("Check representation"), card_);
    check_->setObjectName(QStringLiteral("checkRepresentation"));
    check_->setIcon(symbolIcon(QStringLiteral("person.2.badge.gearshape"), Qt::white));
    const QColor blue = Palette::veritraceBlue();
    check_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 7px; padding: 6px 14px;"
                                         " font-weight: 600; } QPushButton:disabled { background: %2; color: %3; }")
                              .arg(blue.name(), blue.lighter(160).name(), QColor(245, 245, 245).name()));
    connect(check_, &QPushButton::clicked, this, &CompositionBenchmarkCard::runCheck);
    card_->bodyLayout()->addWidget(check_, 0, Qt::AlignLeft);
    resultArea_ = new QWidget(card_);
    auto* resultLayout = new QVBoxLayout(resultArea_);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->setSpacing(12);
    card_->bodyLayout()->addWidget(resultArea_);
    connect(picker_, &QComboBox::activated, this, [this](int index) { chooseVariable(pickedName(picker_, index)); });
    // Must come last: it fills the picker and renders both parts, which uses every widget created
    // above.
    refreshFromData();
}

// The typed figures are keyed by the old variable's category labels, so they are dropped together
// with the result based on them.
void CompositionBenchmarkCard::chooseVariable(const QString& name) {
    variable_ = name;
    benchmarkText_.clear();
    result_.reset();
    refreshFromData();
}

// A result computed from the earlier figures no longer fits, so it is removed until the check is
// run again. Only the result part is rendered: calling renderRows here would delete the field the
// user is typing in.
void CompositionBenchmarkCard::setBenchmark(const QString& label, const QString& text) {
    benchmarkText_[label] = text;
    result_.reset();
    renderResult();
}

void CompositionBenchmarkCard::runCheck() {
    result_ = CompositionPresenter::runCheck(state_.dataset(), variable_, benchmarkText_);
    renderResult();
}

// Used after a data change as well as after a new choice. The typed figures are not touched here,
// so they outlive the input fields, which are created afresh.
void CompositionBenchmarkCard::refreshFromData() {
    fillNamePicker(picker_, QStringLiteral("\u2014"), MissingnessByGroupPresenter::groupChoices(state_.dataset()), variable_);
    renderRows();
    renderResult();
}

// Rebuilds the table of categories with one input field each. While the model carries an intro,
// the intro takes the place of both the table and the check button.
void CompositionBenchmarkCard::renderRows() {
    model_ = CompositionPresenter::present(state_.dataset(), variable_, benchmarkText_, result_);
    intro_->setVisible(model_.intro.has_value());
    rows_->setVisible(!model_.intro);
    check_->setVisible(!model_.intro);
    auto* layout = static_cast<QVBoxLayout*>(rows_->layout());
    // Cleared even when only the intro will show, so that no fields of an earlier variable remain
    // in the hidden area.
    clearLayout(layout);
    if (model_.intro) return;
    auto* table = new RuledGrid(rows_);
    table->setObjectName(QStringLiteral("benchmarkTable"));
    auto* lines = new QVBoxLayout(table);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    lines->addWidget(ruledRow({QStringLiteral("Category"), QStringLiteral("Sample"), QStringLiteral("Population %")},
                              {benchmarkLabelWidth, benchmarkShareWidth, 130}, table, 6, [](int, QLabel* label) {
                                  label->setFont(kitFont(11, QFont::Bold));
                                  setSecondaryText(label);
                              }));
    for (const CompositionRowText& row : model_.rows) {
        auto* line = new QWidget(table);
        auto* cells = new QHBoxLayout(line);
        cells->setContentsMargins(0, 5, 0, 5);
        cells->setSpacing(0);
        cells->addWidget(cellLabel(row.label, benchmarkLabelWidth, 13, QFont::Normal, Qt::AlignLeft, line));
        cells->addWidget(cellLabel(row.sample, benchmarkShareWidth, 13, QFont::Normal, Qt::AlignRight, line));
        // The gap of 20 and the field of 110 add up to the 130 of the "Population %" header, so
        // the field ends where its heading ends.
        cells->addSpacing(20);
        auto* field = new QLineEdit(line);
        field->setObjectName(QStringLiteral("benchmark_") + row.label);
        field->setPlaceholderText(QStringLiteral("\u2014"));
        field->setAlignment(Qt::AlignRight);
        field->setFixedWidth(110);
        // Restores what was typed before the rows were rebuilt; a category without an entry gets
        // an empty field and shows the placeholder.
        field->setText(benchmarkText_.value(row.label));
        // The handler needs its own copy. The row belongs to model_, which renderResult replaces
        // on each keystroke, so a reference to it would be left dangling.
        const QString label = row.label;
        connect(field, &QLineEdit::textEdited, this, [this, label](const QString& text) { setBenchmark(label, text); });
        cells->addWidget(field);
        cells->addStretch(1);
        lines->addWidget(line);
    }
    layout->addWidget(sidewaysScroll(table, rows_));
}

// Presents the model again because both the button and the findings depend on the current figures.
// It runs after each edit and each check, and leaves the input rows alone.
void CompositionBenchmarkCard::renderResult() {
    model_ = CompositionPresenter::present(state_.dataset(), variable_, benchmarkText_, result_);
    // Set before the early return below, since the button has to follow the typed figures while
    // there is no result yet.
    check_->setEnabled(model_.canCheck);
    auto* layout = static_cast<QVBoxLayout*>(resultArea_->layout());
    clearLayout(layout);
    // The area is hidden when it has nothing to show, so the card's spacing leaves no gap for it.
    resultArea_->setVisible(result_.has_value() && !model_.intro);
    if (!result_ || model_.intro) return;
    for (const LineText& finding : model_.findings) layout->addWidget(evidenceLine(finding, resultArea_));
    // The fit text can be selected with the mouse, so it can be copied out of the window.
    if (model_.fitText) {
        auto* fit = new QLabel(*model_.fitText, resultArea_);
        fit->setObjectName(QStringLiteral("fitText"));
        fit->setFont(kitFont(13));
        fit->setWordWrap(true);
        fit->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(fit);
    }
    for (const LineText& caution : model_.cautions) layout->addWidget(evidenceLine(caution, resultArea_));
    if (model_.showsWeightingHint) {
        // This row is added as a nested layout, with its widgets parented to the result area;
        // clearLayout reaches them by descending into it.
        auto* hint = new QHBoxLayout;
        hint->setSpacing(6);
        auto* icon = new QLabel(resultArea_);
        icon->setPixmap(symbolIcon(QStringLiteral("scalemass"), Palette::veritraceBlue()).pixmap(16, 16));
        hint->addWidget(icon);
        hint->addWidget(secondaryParagraph(QStringLiteral("Post-stratification weights can adjust estimates for this."), 13,
                                           resultArea_));
        auto* open = new QPushButton(QStringLiteral("Open Survey Design"), resultArea_);
        open->setFlat(true);
        open->setCursor(Qt::PointingHandCursor);
        open->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; border: none; }")
                                .arg(Palette::veritraceBlue().name()));
        // Changes the screen by writing the selection in the state; the card itself opens nothing.
        connect(open, &QPushButton::clicked, this, [this] { state_.selection.set(StudioScreen::survey); });
        hint->addWidget(open);
        hint->addStretch(1);
        layout->addLayout(hint);
    }
    if (model_.item) layout->addWidget(findingActions(state_, *model_.item, resultArea_));
}

// ---- The screen ----

DataQualityView::DataQualityView(StudioState& state, QWidget* parent) : DataScreenPage(parent), state_(state) {
    setObjectName(QStringLiteral("dataQualityView"));
    QVBoxLayout* column = beginContent(18);
    QWidget* content = column->parentWidget();
    column->addWidget(new WorkspaceHeader(
        QStringLiteral("Evidence"), QStringLiteral("Data quality"),
        QStringLiteral("Inspect missingness and classification risks before treating any output as evidence."), content));
    column->addWidget(new MissingDataCard(state_, content));
    // This card and the composition card are kept as members because refresh calls them. The
    // missing data, imputation and cleaning cards are given the state and are not touched by
    // refresh.
    missingness_ = new MissingnessByGroupCard(state_, content);
    column->addWidget(missingness_);
    composition_ = new CompositionBenchmarkCard(state_, content);
    column->addWidget(composition_);
    column->addWidget(new ImputationResultsCard(state_, content));
    column->addWidget(new DataCleaningResultsCard(state_, content));

    auto* chartCard = new StudioCard(QStringLiteral("Missingness by variable"), QStringLiteral("Local scan"), content);
    chartCard->setObjectName(QStringLiteral("missingnessChartCard"));
    chart_ = new MissingBarsChart(chartCard);
    chartCard->bodyLayout()->addWidget(chart_);
    auto* note = secondaryParagraph(QStringLiteral("Showing the first 80 variables to keep the preview responsive."), 13, chartCard);
    note->setObjectName(QStringLiteral("chartNote"));
    chartCard->bodyLayout()->addSpacing(8);
    chartCard->bodyLayout()->addWidget(note);
    // The note is always created, and refresh shows or hides it depending on whether the model has
    // one.
    chartNote_ = note;
    column->addWidget(chartCard);

    flagsCard_ = new StudioCard(QStringLiteral("Quality flags"), QStringLiteral("Evidence guardrails"), content);
    flagsCard_->setObjectName(QStringLiteral("qualityFlagsCard"));
    column->addWidget(flagsCard_);
    column->addStretch(1);
    finishContent();

    connect(&state_, &StudioState::datasetChanged, this, &DataQualityView::refresh);
    // Comes after all the cards are in place, because refresh writes to the chart, its note, the
    // flags card and both group cards.
    refresh();
}

void DataQualityView::refresh() {
    // The data set's signal also carries changes of the log (every fit that lands writes a
    // line): nothing shown here changed then, and redrawing every flag would stall the window.
    if (shownRevision_ == state_.dataRevision()) return;
    // Recorded before the work, so another signal for the same revision returns at the check
    // above.
    shownRevision_ = state_.dataRevision();
    DataQualityModel model = DataQualityPresenter::present(state_.dataset());
    // The flag list is touched only when it does not exist yet or the flags differ. The old flags
    // are needed for the comparison inside showFlags, so model_ may be replaced only after this
    // call.
    if (!flags_ || model.flags != model_.flags) showFlags(model_.flags, model.flags);
    model_ = std::move(model);
    chart_->setBars(model_.bars);
    chartNote_->setVisible(model_.chartNote.has_value());
    missingness_->refreshChoices();
    composition_->refreshFromData();
}

// The lines are laid into a list that is not shown yet, which is then shown whole: a line added
// to a list on screen is shown on its own a moment later, and each such showing lays the whole
// list out again, which for a data set with many flagged variables held the window for a good
// part of a second. Flags of new variables (columns added at the end) come as one more such list
// below the lines already shown.
void DataQualityView::showFlags(const std::vector<LineText>& shown, const std::vector<LineText>& flags) {
    // Takes a range, so the same code builds either the whole list or just the new tail. The
    // widget starts without a parent, and the caller has to give it one, which then owns it. An
    // empty range still gives a list, so flags_ is set even when there are no flags.
    const auto linesOf = [](const LineText* begin, const LineText* end) {
        auto* list = new QWidget;
        auto* layout = new QVBoxLayout(list);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        for (const LineText* flag = begin; flag != end; ++flag) layout->addWidget(evidenceLine(*flag, list));
        return list;
    };
    // Appending works only if the lines already shown are an exact beginning of the new ones. With
    // A, B shown, A, B, C adds just C, while A, C, B or A alone rebuilds the list. The size is
    // tested first because std::equal reads as many new flags as there are old ones.
    if (flags_ && flags.size() > shown.size() && std::equal(shown.begin(), shown.end(), flags.begin())) {
        QWidget* more = linesOf(flags.data() + shown.size(), flags.data() + flags.size());
        more->setObjectName(QStringLiteral("moreQualityFlags"));
        // The addition becomes a child of the first list, so deleting flags_ later removes it
        // along with the lines above it.
        more->setParent(flags_);
        flags_->layout()->addWidget(more);
        return;
    }
    QWidget* list = linesOf(flags.data(), flags.data() + flags.size());
    list->setObjectName(QStringLiteral("qualityFlags"));
    // Nothing in the old list can be on the stack (its lines hold no controls).
    delete flags_;
    // On the first call flags_ is null and the delete above does nothing. Later the old list is
    // gone before the new one joins the card, so the two are not laid out together.
    list->setParent(flagsCard_);
    flagsCard_->bodyLayout()->addWidget(list);
    // Replaces the pointer to the list just deleted, which the next call would otherwise use.
    flags_ = list;
}

}  // namespace zentra
