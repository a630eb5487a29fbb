/*
 * Builds the survey estimate's result page and setup panel and ties both to the shared
 * StudioState. A choice in the panel travels through a hook into the state; when the state reports
 * a survey change, the followers registered here present it afresh and hand the result to the
 * panel's setModel or the view's setPage. The panel itself knows nothing of the state, only its
 * hooks and the model it is given. Both factories capture the state by reference, so it must
 * outlive the widgets they return.
 */
#include "app/screens/survey/survey_screens.h"

#include "app/kit/cards.h"
#include "app/screens/shared/fit_screen.h"
#include "app/state/studio_state.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentra {

namespace {

// Labels for an optional picker. Must stay index for index in step with svNoneValues: for the
// single column "region" the labels are "None", "region" and the values are a null string,
// "region".
QStringList svWithNone(const QStringList& names) {
    QStringList out{QStringLiteral("None")};
    out << names;
    return out;
}

// The leading null string is what the picker pairs with the "None" label, so a real column called
// "None" still has a distinct value.
QStringList svNoneValues(const QStringList& names) {
    QStringList out{QString()};
    out << names;
    return out;
}

// The text of a check box that wraps in a narrow inspector instead of being cut at its edge. A
// click on it toggles the box, as a check box's own text does.
class SvCheckText final : public QLabel {
public:
    SvCheckText(const QString& text, QCheckBox* box, QWidget* parent) : QLabel(text, parent), box_(box) {
        setWordWrap(true);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setCursor(Qt::PointingHandCursor);
        // An ignored horizontal policy keeps the length of the text from setting the row's width;
        // the label takes what the layout has left and wraps there.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The widget that was pressed also receives the release, even when the pointer has left
        // it, so the rectangle test lets the user cancel by dragging away. Using click() sends the
        // change through the box's own toggled signal, and a disabled box ignores it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) box_->click();
        QLabel::mouseReleaseEvent(event);
    }

private:
    QCheckBox* box_;
};

}  // namespace

SurveySetupPanel::SurveySetupPanel(Hooks hooks, QWidget* parent) : SetupPanel(QStringLiteral("Survey Design"), parent), hooks_(std::move(hooks)) {
    setAccessibleName(QStringLiteral("Survey design setup"));
    QVBoxLayout* column = beginBody();
    QWidget* content = bodyWidget();
    // Makes one handler per field. The field name is copied into the inner lambda, since the
    // handler runs long after this constructor has returned.
    auto choose = [this](const QString& field) {
        return [this, field](const QString& value) {
            if (hooks_.choose) hooks_.choose(field, value);
        };
    };
    weight_ = addPicker(QStringLiteral("WEIGHT (numeric, > 0)"), QStringLiteral("Weight"));
    connect(weight_, &VariablePicker::chosen, this, choose(QStringLiteral("weight")));
    strata_ = addPicker(QStringLiteral("STRATA"), QStringLiteral("Strata"));
    connect(strata_, &VariablePicker::chosen, this, choose(QStringLiteral("strata")));
    cluster_ = addPicker(QStringLiteral("CLUSTER / PSU"), QStringLiteral("Cluster"));
    connect(cluster_, &VariablePicker::chosen, this, choose(QStringLiteral("cluster")));

    auto* weighted = new QWidget(content);
    auto* weightedColumn = new QVBoxLayout(weighted);
    weightedColumn->setContentsMargins(0, 0, 0, 0);
    weightedColumn->setSpacing(SetupForm::fieldSpacing);
    weightedColumn->addWidget(SetupForm::caption(QStringLiteral("WEIGHTED SURVEY DATASET"), weighted));
    const QString switchText = QStringLiteral("Treat this as a weighted survey file");
    auto* switchRow = new QWidget(weighted);
    auto* switchLayout = new QHBoxLayout(switchRow);
    switchLayout->setContentsMargins(0, 0, 0, 0);
    switchLayout->setSpacing(6);
    // The box carries no text of its own because the label beside it shows the wrapping text, so
    // the accessible name has to supply it to screen readers.
    weightsActive_ = new QCheckBox(switchRow);
    weightsActive_->setObjectName(QStringLiteral("surveyWeightsSwitch"));
    weightsActive_->setAccessibleName(switchText);
    switchLayout->addWidget(weightsActive_, 0, Qt::AlignTop);
    switchLayout->addWidget(new SvCheckText(switchText, weightsActive_, switchRow), 1, Qt::AlignTop);
    weightedColumn->addWidget(switchRow);
    weightedColumn->addWidget(SetupForm::note(SurveyPresenter::weightsNote, weighted));
    column->addWidget(weighted);
    // toggled also fires when the box is changed from code, which is why setModel blocks signals
    // around its own update.
    connect(weightsActive_, &QCheckBox::toggled, this, [this](bool on) {
        if (hooks_.setWeightsActive) hooks_.setWeightsActive(on);
    });

    column->addWidget(SetupForm::divider(content));
    variable_ = addPicker(QStringLiteral("VARIABLE TO ESTIMATE"), QStringLiteral("Variable to estimate"));
    connect(variable_, &VariablePicker::chosen, this, choose(QStringLiteral("variable")));
    // The segment order is a contract: the index goes to SurveyPresenter::estimandAt on a click
    // and comes back as the model's estimandIndex, so a reordering must be made in the presenter
    // too.
    estimand_ = addChoice(QStringLiteral("ESTIMAND"), {QStringLiteral("Mean"), QStringLiteral("Total"), QStringLiteral("Proportion (0/1)")});
    // At 1024 wide, with the panel's vertical scroll bar showing, the segments' usual side padding
    // around "Proportion" made the row 8 pixels wider than the panel, which then scrolled
    // sideways: these three segments pad 4 pixels a side.
    for (int i = 0; i < estimand_->count(); ++i) {
        QPushButton* segment = estimand_->button(i);
        // The replacement works only while the segment's style sheet contains exactly this padding
        // text. If the kit's wording changes, nothing is replaced and the row becomes too wide
        // again.
        segment->setStyleSheet(segment->styleSheet().replace(QStringLiteral("padding: 5px 8px;"), QStringLiteral("padding: 5px 4px;")));
    }
    connect(estimand_, &SegmentedChoice::chosen, this, [this](int index) {
        if (hooks_.choose) hooks_.choose(QStringLiteral("estimand"), SurveyPresenter::estimandAt(index));
    });
    proportionNote_ = addNote(SurveyPresenter::proportionNote);
    // Stays hidden until a model asks for it in setModel.
    proportionNote_->hide();
    run_ = addRunButton(QStringLiteral("Run estimate"));
    run_->setObjectName(QStringLiteral("surveyRunButton"));
    run_->setReady(true);
    connect(run_, &QPushButton::clicked, this, [this] {
        if (hooks_.run) hooks_.run();
    });
    endBody();
    connect(this, &SetupPanel::shown, this, [this] {
        if (hooks_.shown) hooks_.shown();
    });
}

void SurveySetupPanel::setModel(const SurveySetupModel& model) {
    // An equal model leaves every widget untouched, so repeated change signals cost only a
    // comparison. The first call always goes through because model_ is still empty.
    if (model_ && *model_ == model) return;
    model_ = model;
    weight_->setNames(model.weightChoices, model.weight);
    strata_->setEntries(svWithNone(model.designChoices), svNoneValues(model.designChoices), model.strata);
    cluster_->setEntries(svWithNone(model.designChoices), svNoneValues(model.designChoices), model.cluster);
    variable_->setNames(model.variableChoices, model.variable);
    estimand_->setCurrent(model.estimandIndex);
    {
        // Without the blocker, setChecked would emit toggled and the hook would write the value
        // straight back into the state the model came from. The blocker's scope ends right after,
        // so user clicks are heard again.
        const QSignalBlocker blocker(weightsActive_);
        weightsActive_->setChecked(model.weightsActive);
    }
    proportionNote_->setVisible(model.showsProportionNote);
    run_->setBusy(model.busy);
}

// Returns the view without a parent, so the caller has to take ownership.
QWidget* makeSurveyScreen(const ScreenContext& context) {
    StudioState& state = context.state;
    FitResultView::Actions actions = fitActions(context, [&state] { state.svSeed(); });
    // Data without numeric columns: the card's way on is a new import.
    actions.cardExtra = [&state](const FitCard& card, QWidget* holder) -> QWidget* {
        // Cards other than the one for missing numeric columns get no extra widget.
        if (card.objectName != QLatin1String("needNumericCard")) return nullptr;
        auto* row = new QWidget(holder);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* button = prominentButton(QStringLiteral("Import data"), QStringLiteral("square.and.arrow.down"), row);
        button->setObjectName(QStringLiteral("surveyImportData"));
        // The row is the connection's context, so the handler goes away together with the card's
        // row.
        QObject::connect(button, &QPushButton::clicked, row, [&state] { state.selection.set(StudioScreen::importData); });
        layout->addWidget(button);
        layout->addStretch();
        return row;
    };
    auto* view = new FitResultView(QStringLiteral("Survey design"), std::move(actions));
    followFitState(state, &StudioState::surveyChanged, view,
                   [&state, view] { view->setPage(SurveyPresenter::present(SurveyPresenter::snapshot(state))); });
    // A report change refreshes only the staging part of the view; the page is not presented
    // again.
    QObject::connect(&state, &StudioState::reportChanged, view, [view] { view->refreshStaging(); });
    return view;
}

QWidget* makeSurveySetup(const ScreenContext& context) {
    StudioState& state = context.state;
    SurveySetupPanel::Hooks hooks;
    hooks.choose = [&state](const QString& field, const QString& value) {
        using F = StudioState::SvField;
        // Any name not matched above falls through to the estimand, so a new field needs its own
        // branch here as well as in the panel.
        const F which = field == QLatin1String("weight")     ? F::weight
                        : field == QLatin1String("strata")   ? F::strata
                        : field == QLatin1String("cluster")  ? F::cluster
                        : field == QLatin1String("variable") ? F::variable
                                                             : F::estimand;
        state.svChoose(which, value);
    };
    hooks.setWeightsActive = [&state](bool on) { state.surveyWeightsActive.set(on); };
    hooks.run = [&state] { state.runSurvey(); };
    // Seeds the survey choices each time the panel reports being shown, with the same call that
    // the result page passes to fitActions.
    hooks.shown = [&state] { state.svSeed(); };
    auto* panel = new SurveySetupPanel(std::move(hooks));
    followFitState(state, &StudioState::surveyChanged, panel, [&state, panel] { panel->setModel(SurveyPresenter::presentSetup(state)); });
    return panel;
}

void registerSurveyScreens(ScreenRegistry& registry) { registry.add(StudioScreen::survey, {makeSurveyScreen, makeSurveySetup, {}}); }

}  // namespace zentra
