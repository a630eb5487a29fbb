/*
 * Runs a live regression and a two-field correlation whose choices live in one value, fields_, and
 * are not written to the window's state. A control copies that value, changes one choice and
 * passes it to setFields, which stores it and rebuilds the page. Each rebuild gives the dataset,
 * the numeric names and the fields to presentRelationships and turns the model it returns into
 * cards. A dataset change rebuilds with the same fields, while seeding of the fields happens when
 * the page is shown.
 */
#include "app/screens/relationships/relationships_view.h"

#include "app/kit/bayes_factor_line.h"
#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/scatter_chart.h"
#include "app/kit/setup_form.h"
#include "app/screens/shared/relationship_kit.h"
#include "app/state/studio_state.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentra {

namespace {

// A picker inside a card of the page: as wide as its names up to `maximumWidth`.
VariablePicker* relationshipsPicker(const QString& accessibleName, int maximumWidth, QWidget* parent) {
    // The Preferred policy lets the picker shrink in a narrow window, and the maximum keeps it
    // from filling the card. The caller still has to give it entries and connect it.
    auto* picker = new VariablePicker(accessibleName, parent);
    picker->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    picker->setMaximumWidth(maximumWidth);
    return picker;
}

}  // namespace

// The first rebuild runs with fields that have not been seeded yet; showEvent seeds them and
// redraws if that changes anything.
RelationshipsView::RelationshipsView(StudioState& state, std::function<void(const QString&)> navigate, QWidget* parent)
    : QWidget(parent), state_(state), navigate_(std::move(navigate)) {
    setAccessibleName(QStringLiteral("Relationships"));
    scroll_ = PageScroll::filling(this);
    connect(&state_, &StudioState::datasetChanged, this, &RelationshipsView::rebuild);
    rebuild();
}

// A variable's name is both its label and its key here: the pickers, the predictor set and the
// scatter's axis labels all work with these strings.
QStringList RelationshipsView::numericNames() const {
    QStringList names;
    for (const DataVariable& variable : state_.numericVariables()) names.append(QString::fromStdString(variable.name));
    return names;
}

// Replaces the whole set of choices and redraws without comparing old and new, so a caller that
// wants to spare a needless redraw has to compare first, as showEvent does. The controls pass a
// changed copy of fields_ rather than editing it in place, which keeps the stored fields and the
// drawn page in step.
void RelationshipsView::setFields(RelationshipsFields fields) {
    fields_ = std::move(fields);
    rebuild();
}

void RelationshipsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Seeds a copy and compares it with the current fields, so showing a page whose choices need
    // no seeding keeps its widgets. Seeding touches only this view's own value, not the window's
    // state, and so runs directly in the event without a timer.
    RelationshipsFields seeded = fields_;
    seedRelationshipsFields(seeded, numericNames());
    if (!(seeded == fields_)) setFields(std::move(seeded));
}

// Lays out the setup card, then the card or cards for the model's area, then the correlation card.
// The setup and correlation cards are there on each pass, with a hint inside when there are too
// few numeric fields.
void RelationshipsView::rebuild() {
    const QStringList numeric = numericNames();
    // The model arrives with its texts, table rows and scatter points worked out, so the rest of
    // the method only arranges them. It is a local, which is why the callbacks below copy what
    // they need from it.
    const RelationshipsScreenModel model = presentRelationships(state_.dataset(), numeric, fields_);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("relationshipsContent"));
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 28);
    column->setSpacing(18);
    column->addWidget(new WorkspaceHeader(
        QStringLiteral("Evidence"), QStringLiteral("Relationships (Regression)"),
        QStringLiteral("Build a multiple linear regression: choose one numeric outcome and one or more numeric predictors. "
                       "Coefficients, standard errors, p-values, and standardized betas are computed with the native engine."),
        content));

    auto* setup = new StudioCard(QStringLiteral("Regression setup"), QStringLiteral("Live calculation"), content);
    // The same flag is tested again for the correlation card, so both cards switch to their hints
    // together.
    if (model.needFields) {
        auto* empty = new EmptyStateView(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Need at least two numeric fields"),
                                         QStringLiteral("Multiple regression needs one numeric outcome and at least one numeric "
                                                        "predictor. Confirm variable roles first."),
                                         fixedColor(Palette::cautionOrange()), setup);
        auto* button = prominentButton(QStringLiteral("Open Variable Roles"), QStringLiteral("map"), empty);
        connect(button, &QPushButton::clicked, this, [this] {
            // The text is the raw value of the target screen and has to match it exactly. Without
            // a navigate callback the button does nothing.
            if (navigate_) navigate_(QStringLiteral("instrumentMap"));
        });
        // Index 0 puts the button ahead of whatever the actions layout already holds.
        empty->actionsLayout()->insertWidget(0, button);
        setup->bodyLayout()->addWidget(empty);
    } else {
        setup->bodyLayout()->addWidget(SetupForm::caption(QStringLiteral("OUTCOME (DEPENDENT)"), setup));
        VariablePicker* outcome = relationshipsPicker(QString(), 280, setup);
        outcome->setObjectName(QStringLiteral("relationshipsOutcome"));
        outcome->setNames(model.outcomes, fields_.outcomeName);
        connect(outcome, &VariablePicker::chosen, this, [this](const QString& name) {
            // Changes the outcome in a copy and leaves the other choices as they are. The call to
            // setFields comes last because it replaces the page that holds the picker sending this
            // signal.
            RelationshipsFields next = fields_;
            next.outcomeName = name;
            setFields(std::move(next));
        });
        setup->bodyLayout()->addWidget(outcome);
        setup->bodyLayout()->addWidget(SetupForm::caption(QStringLiteral("PREDICTORS (INDEPENDENT)"), setup));
        auto* grid = new QWidget(setup);
        auto* gridLayout = new QGridLayout(grid);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        gridLayout->setSpacing(8);
        for (std::size_t i = 0; i < model.predictorRows.size(); ++i) {
            // The callback needs its own copy of the name, as the row it comes from goes away with
            // the model at the end of this method.
            const QString name = model.predictorRows[i].name;
            // Fills the grid four to a row, left to right: index 5 gives row 5 / 4 = 1 and column
            // 5 % 4 = 1, counted from zero, which is the second check of the second row.
            gridLayout->addWidget(checkRow(name, model.predictorRows[i].ticked,
                                           [this, name] {
                                               RelationshipsFields next = fields_;
                                               // The result of remove tells whether the name was in
                                               // the set, which makes this a toggle. With A and B
                                               // chosen, a click on A removes it and leaves B; the
                                               // next click finds no A to remove and inserts it.
                                               if (!next.predictorNames.remove(name)) next.predictorNames.insert(name);
                                               setFields(std::move(next));
                                           },
                                           grid),
                                  static_cast<int>(i) / 4, static_cast<int>(i) % 4, Qt::AlignLeft);
        }
        setup->bodyLayout()->addWidget(grid);
        auto* pills = new QHBoxLayout;
        for (const RelationshipsPill& pill : model.pills) {
            auto* shown = new StatusPill(pill.text, fixedColor(lineTintColor(pill.tint)), pill.symbol, setup);
            // A few points beyond its own hint: the pill elides a text that fills its room exactly.
            shown->setMinimumWidth(shown->sizeHint().width() + 4);
            pills->addWidget(shown);
        }
        // The stretch takes the spare width, so the pills stay together on the left at their own
        // sizes.
        pills->addStretch();
        setup->bodyLayout()->addLayout(pills);
    }
    column->addWidget(setup);

    using Area = RelationshipsScreenModel::Area;
    // Exactly one of these branches can run. An area that matches none of the three adds no card,
    // and the correlation card then follows the setup card directly.
    if (model.area == Area::blocked) {
        auto* card = new StudioCard(QStringLiteral("Readiness"), QStringLiteral("Blocked"), content);
        for (const LineText& line : model.readinessLines) card->bodyLayout()->addWidget(evidenceLine(line, card));
        column->addWidget(card);
    } else if (model.area == Area::result) {
        column->addWidget(tileGrid(model.tiles, content));
        auto* coefficients = new StudioCard(QStringLiteral("Coefficients"), QStringLiteral("OLS via the native engine"), content);
        // The seven widths, 710 in all, go by position with the columns of coefficientHeaders, so
        // a column added or moved in the presenter needs the same change here.
        coefficients->bodyLayout()->addWidget(famTable(model.coefficientHeaders, model.coefficientRows, coefficients, std::vector<int>{150, 90, 90, 70, 80, 160, 70}));
        column->addWidget(coefficients);
        auto* readiness = new StudioCard(QStringLiteral("Readiness"), model.readinessTag, content);
        for (const LineText& line : model.readinessLines) readiness->bodyLayout()->addWidget(evidenceLine(line, readiness));
        column->addWidget(readiness);
        auto* report = new StudioCard(QStringLiteral("Report-ready summary"), QStringLiteral("APA style"), content);
        for (const LineText& line : model.reportLines) report->bodyLayout()->addWidget(evidenceLine(line, report));
        column->addWidget(report);
    } else if (model.area == Area::addPredictor) {
        // Stands where the figures would be, so the page says why there is no result while the
        // outcome is set but no predictor is ticked.
        auto* card = new StudioCard(QStringLiteral("Add at least one predictor"), QStringLiteral("Check setup"), content);
        card->bodyLayout()->addWidget(new EmptyStateView(
            QStringLiteral("slider.horizontal.3"), QStringLiteral("No regression result yet"),
            QStringLiteral("Select one or more numeric predictors above. With more cases than coefficients, Veritrace estimates the "
                           "model immediately."),
            fixedColor(Palette::cautionOrange()), card));
        column->addWidget(card);
    }

    // This card has its own pair of fields and its own control variable, apart from the outcome
    // and predictors above, so it works even while the regression is blocked or has no predictor.
    auto* correlation = new StudioCard(QStringLiteral("Correlation between two fields"), QStringLiteral("Pearson / Spearman / Kendall"), content);
    correlation->setObjectName(QStringLiteral("relationshipsCorrelation"));
    if (model.needFields) {
        correlation->bodyLayout()->addWidget(evidenceLine({QStringLiteral("info.circle"), QStringLiteral("Need two numeric fields"),
                                                           QStringLiteral("Confirm at least two numeric variables to correlate."),
                                                           LineTint::brand},
                                                          correlation));
    } else {
        auto* pickers = new QHBoxLayout;
        pickers->setSpacing(14);
        // Makes one of the three correlation pickers. The pointer to member says which choice the
        // picker writes, so a single lambda serves them all; it is copied into the callback, which
        // runs long after the locals captured by reference are gone.
        auto addPicker = [&](const QString& caption, const QStringList& labels, const QStringList& values, const QString& current,
                             QString RelationshipsFields::*field) {
            VariablePicker* picker = relationshipsPicker(caption, 240, correlation);
            picker->setEntries(labels, values, current);
            connect(picker, &VariablePicker::chosen, this, [this, field](const QString& value) {
                RelationshipsFields next = fields_;
                // Writes through the pointer to member: for the first picker this sets corrXName
                // and leaves corrYName and controlName as they were.
                next.*field = value;
                setFields(std::move(next));
            });
            pickers->addWidget(SetupForm::field(caption, picker, correlation));
        };
        // Both variable pickers offer the full list of numeric names, so the same field can be
        // picked twice; the sameField branch below answers that case.
        addPicker(QStringLiteral("FIRST VARIABLE"), numeric, numeric, fields_.corrXName, &RelationshipsFields::corrXName);
        addPicker(QStringLiteral("SECOND VARIABLE"), numeric, numeric, fields_.corrYName, &RelationshipsFields::corrYName);
        // Labels and values are parallel lists, with None paired to an empty value. For options A
        // and B the labels None, A, B go with the values empty, A, B, so picking None clears
        // controlName.
        addPicker(QStringLiteral("CONTROL FOR (PARTIAL)"), QStringList{QStringLiteral("None")} + model.controlOptions,
                  QStringList{QString()} + model.controlOptions, fields_.controlName, &RelationshipsFields::controlName);
        pickers->addStretch();
        correlation->bodyLayout()->addLayout(pickers);
        // A field paired with itself gets a prompt in place of the table, the Bayes factor and the
        // chart. The pickers above stay, so the choice can be put right on the spot.
        if (model.sameField) {
            correlation->bodyLayout()->addWidget(evidenceLine({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Pick two different fields"),
                                                               QStringLiteral("Choose two distinct numeric variables to correlate."),
                                                               LineTint::orange},
                                                              correlation));
        } else {
            QList<QStringList> rows;
            // The cells have to follow the order of the headers below: method, coefficient, p, n.
            // The widths passed with the table go by the same order.
            for (const CorrelationRowText& row : model.correlationRows) rows.append({row.label, row.coefficient, row.p, row.n});
            correlation->bodyLayout()->addWidget(famTable({QStringLiteral("Method"), QStringLiteral("Coefficient"), QStringLiteral("p"),
                                                           QStringLiteral("n")},
                                                          rows, correlation, std::vector<int>{220, 120, 90, 60}));
            correlation->bodyLayout()->addWidget(evidenceLine(
                {QStringLiteral("info.circle"), QStringLiteral("Which to read"),
                 QStringLiteral("Use Pearson for linear association on interval data; Spearman or Kendall for ordinal or "
                                "monotone-nonlinear data. Partial r holds the control variable constant."),
                 LineTint::brand},
                correlation));
            // The value is optional, and without it the line is left out. The scale in the
            // explanatory text is written out by hand while the one passed along comes from the
            // model, so the two have to be kept equal.
            if (model.bayesFactor) {
                correlation->bodyLayout()->addWidget(makeBayesFactorLine(
                    {model.bayesFactor->bf10, model.bayesFactor->logBF10, model.bayesFactor->rscale}, QStringLiteral("a correlation"),
                    QStringLiteral("no correlation"), QStringLiteral("Applies to the Pearson r. JZS linear-model prior, r scale 0.35"),
                    correlation));
            }
            auto* caption = new QLabel(QStringLiteral("Scatter with least-squares fit"), correlation);
            caption->setFont(kitFont(13, QFont::Bold));
            setTertiaryText(caption);
            correlation->bodyLayout()->addWidget(caption);
            auto* scatter = new ScatterChart(correlation);
            scatter->setChartHeight(240);
            // The points come from the model and the axis names from the fields that model was
            // made from, so the labels match the data drawn.
            scatter->setData(model.scatterX, model.scatterY, fields_.corrXName, fields_.corrYName, true);
            correlation->bodyLayout()->addWidget(scatter);
        }
    }
    column->addWidget(correlation);
    column->addStretch();

    // Swapped in once the page is complete. A rebuild often starts inside a signal from a control
    // on the old page, so replaceContent has to let that page go later, not during this call.
    scroll_->replaceContent(content);
}

}  // namespace zentra
