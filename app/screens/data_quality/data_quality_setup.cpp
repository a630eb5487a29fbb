/*
 * Builds the inspector panel for imputation, pooled analysis and cleaning from the window state,
 * and writes edits straight back to that state. State signals lead to onStateChanged, which
 * compares a key of what decides the set of controls: a different key rebuilds the body, an equal
 * one only copies values into the controls already there. A rebuild starts by clearing the control
 * pointers, so that sync can skip the controls of hidden sections. The stepper and the text fields
 * are written only when their value differs and with their signals blocked, so that copying from
 * the state does not write back to it.
 */
#include "app/screens/data_quality/data_quality_setup.h"

#include "app/kit/cards.h"
#include "app/kit/filterable_check_list.h"
#include "app/screens/shared/data_screen_widgets.h"
#include "app/state/screens/missing_data_cards_presenter.h"
#include "app/state/studio_state.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zentra {

namespace {

namespace QualitySetupTexts = DataQualitySetupPresenter;

// The entries' texts, or their values.
QStringList qualityPickerColumn(const std::vector<PickerEntry>& entries, bool values) {
    // One call gives the texts and another the values, both in the vector's order, so the same
    // index in the two lists belongs to one entry.
    QStringList out;
    for (const auto& entry : entries) out.append(values ? entry.value : entry.text);
    return out;
}

// Shows the entry standing for `value`; no entry when none does (the state may hold a stale name).
void selectQualityEntry(VariablePicker* picker, const QString& value) {
    // A picker is null while its section is not built, so sync can pass every picker without
    // checking first.
    if (picker) picker->setCurrentValue(value);
}

// The user's own typing comes back here through the state. Writing only on a difference matters
// because setText moves the cursor to the end, which would disturb an edit in the middle of the
// text.
void syncFieldText(QLineEdit* field, const QString& text) {
    if (field && field->text() != text) {
        const QSignalBlocker blocker(field);
        field->setText(text);
    }
}

QStringList qualitySetupNumericNames(const std::vector<DataVariable>& numeric) {
    QStringList names;
    for (const auto& variable : numeric) names.append(QString::fromStdString(variable.name));
    return names;
}

}  // namespace

DataQualitySetup::DataQualitySetup(StudioState& state, QWidget* parent)
    : SetupPanel(QStringLiteral("Imputation & Cleaning"), parent), state_(state) {
    setObjectName(QStringLiteral("dataQualitySetup"));
    // The three signals share one slot, because the key comparison there already decides how much
    // work a change needs.
    connect(&state_, &StudioState::datasetChanged, this, &DataQualitySetup::onStateChanged);
    connect(&state_, &StudioState::imputationChanged, this, &DataQualitySetup::onStateChanged);
    connect(&state_, &StudioState::cleaningChanged, this, &DataQualitySetup::onStateChanged);
    // Seeding is tied to each showing of the panel and not to its construction.
    connect(this, &SetupPanel::shown, this, [this] {
        state_.impSeed();
        state_.clSeed();
    });
    // The first body is built directly, without waiting for a state signal.
    rebuild();
}

// Joins the facts that decide which controls exist into one comparable string. With age missing 3
// values and income none, a single-imputation method and no pooled section, the key is
// "age#3|income#0|single". With chained equations and a pooled mean over both variables it becomes
// "age#3|income#0|mice|pooled:age,income|analysis:mean".
QString DataQualitySetup::structureKey() const {
    QStringList parts;
    for (const auto& variable : state_.numericVariables()) {
        // The check lists receive the variables when they are built and a refresh passes no new
        // ones, so a changed missing count has to change the key too.
        parts.append(QString::fromStdString(variable.name) + u'#' +
                     QString::number(variable.missingCount));
    }
    parts.append(QualitySetupTexts::showsMStepper(state_) ? QStringLiteral("mice")
                                                          : QStringLiteral("single"));
    if (QualitySetupTexts::showsPooledSection(state_)) {
        parts.append(QStringLiteral("pooled:") + QualitySetupTexts::resultNames(state_).join(u','));
        parts.append(QStringLiteral("analysis:") + state_.impAnalysis());
        // The regression predictor options are computed from the state during a rebuild, so a new
        // outcome must force one. The mean's target and the correlation pair stay out of the key,
        // since sync can update those pickers in place.
        if (state_.impAnalysis() != QStringLiteral("mean") &&
            state_.impAnalysis() != QStringLiteral("correlation")) {
            parts.append(QStringLiteral("outcome:") + state_.impRegOutcome());
        }
    }
    return parts.join(u'|');
}

// Typing a bound does not alter the key, so only sync runs and the field survives. Choosing a
// method that brings in the stepper turns "single" into "mice" and leads to a rebuild.
void DataQualitySetup::onStateChanged() {
    if (structureKey() != key_) {
        rebuild();
    } else {
        sync();
    }
}

void DataQualitySetup::rebuild() {
    // Stored before the controls are made, so a state signal raised during the build finds an
    // equal key and does not start a second rebuild.
    key_ = structureKey();
    // All control pointers are cleared before the new body begins. A section skipped below leaves
    // its pointers null, which sync and the header's accessors count on.
    method_ = nullptr;
    m_ = nullptr;
    targets_ = predictors_ = regPredictors_ = nullptr;
    run_ = pool_ = nullptr;
    exploratory_ = clamp_ = nullptr;
    analysis_ = target_ = corrX_ = corrY_ = outcome_ = clVar_ = outlier_ = nullptr;
    lower_ = upper_ = nullptr;
    QVBoxLayout* column = beginBody(18);
    QWidget* content = bodyWidget();

    const auto numeric = state_.numericVariables();
    // Without numeric variables the body is just this warning and the pointers stay null. The
    // first numeric column to arrive changes the key, and the full panel is then built.
    if (numeric.empty()) {
        column->addWidget(evidenceLine(
            {QStringLiteral("exclamationmark.triangle"), QStringLiteral("No numeric fields"),
             QStringLiteral("Import numeric columns first."), LineTint::orange},
            content));
        endBody();
        return;
    }
    // The handlers capture this reference, which stands for the state object itself, so they stay
    // valid after rebuild returns as long as the state outlives the panel.
    StudioState& state = state_;

    // ---- Imputation ----
    addCaption(QStringLiteral("IMPUTATION"));
    addNote(QStringLiteral("Assumes missing-at-random (MAR). Numeric fields only; categorical imputation is "
                           "not yet supported."));
    method_ = addEntryPicker(QStringLiteral("METHOD"), QStringLiteral("Method"), QualitySetupTexts::methodEntries());
    connect(method_, &VariablePicker::chosen, this, [&state](const QString& value) { state.impMethod.set(value); });
    if (QualitySetupTexts::showsMStepper(state_)) {
        m_ = new QSpinBox(content);
        m_->setObjectName(QStringLiteral("mStepper"));
        m_->setAccessibleName(QStringLiteral("Imputations (m)"));
        m_->setRange(QualitySetupTexts::minimumM, QualitySetupTexts::maximumM);
        m_->setSingleStep(1);
        // Connected only after setRange. Raising the minimum above the box's initial 0 changes its
        // value and emits valueChanged, which would overwrite the chosen m in the state.
        connect(m_, &QSpinBox::valueChanged, this, [&state](int value) { state.impM.set(value); });
        addField(QStringLiteral("IMPUTATIONS (m)"), m_);
    }
    // The list gets one function to read the selection from the state and one to write the whole
    // set back. That is why sync can call refresh without passing a selection.
    targets_ = addVariableList(
        QStringLiteral("VARIABLES TO IMPUTE"), numeric, [&state] { return state.impTargets(); },
        [&state](const QSet<QString>& set) { state.impTargets.set(set); }, true);
    targets_->setObjectName(QStringLiteral("imputeTargets"));
    predictors_ = addVariableList(
        QStringLiteral("PREDICTORS (include the outcome + auxiliaries)"), numeric,
        [&state] { return state.impPredictors(); },
        [&state](const QSet<QString>& set) { state.impPredictors.set(set); }, true);
    predictors_->setObjectName(QStringLiteral("imputePredictors"));
    run_ = addRunButton(QStringLiteral("Run imputation"), QStringLiteral("wand.and.stars"));
    run_->setObjectName(QStringLiteral("runImputation"));
    connect(run_, &QPushButton::clicked, this, [&state] { state.runImputation(); });

    // ---- Pooled analysis of a chained-equation result ----
    if (QualitySetupTexts::showsPooledSection(state_)) {
        const QStringList names = QualitySetupTexts::resultNames(state_);
        column->addWidget(SetupForm::divider(content));
        addCaption(QStringLiteral("POOLED ANALYSIS"));
        analysis_ = addEntryPicker(QStringLiteral("ANALYSIS"), QStringLiteral("Analysis"), QualitySetupTexts::analysisEntries());
        analysis_->setObjectName(QStringLiteral("pooledAnalysis"));
        // Choosing another analysis recomputes at once with whatever its fields hold.
        connect(analysis_, &VariablePicker::chosen, this, [&state](const QString& value) {
            // Picking the analysis that is already active does not start the computation again.
            if (value == state.impAnalysis()) return;
            // The state must hold the new analysis before the run starts. The change also alters
            // the key, so the body is rebuilt with other fields; the handler therefore captures
            // the state and not the panel's controls.
            state.impAnalysis.set(value);
            state.runPooledAnalysis();
        });
        // The last branch takes every analysis other than mean and correlation. structureKey makes
        // the same split when it adds the outcome, so the two have to change together.
        const QString analysis = state_.impAnalysis();
        if (analysis == QStringLiteral("mean")) {
            target_ = addNamePicker(QStringLiteral("TARGET"), QStringLiteral("Target"), names);
            connect(target_, &VariablePicker::chosen, this, [&state](const QString& name) { state.impTarget.set(name); });
        } else if (analysis == QStringLiteral("correlation")) {
            corrX_ = addNamePicker(QStringLiteral("VARIABLE X"), QStringLiteral("Variable X"), names);
            corrY_ = addNamePicker(QStringLiteral("VARIABLE Y"), QStringLiteral("Variable Y"), names);
            connect(corrX_, &VariablePicker::chosen, this, [&state](const QString& name) { state.impCorrX.set(name); });
            connect(corrY_, &VariablePicker::chosen, this, [&state](const QString& name) { state.impCorrY.set(name); });
        } else {
            outcome_ = addNamePicker(QStringLiteral("OUTCOME"), QStringLiteral("Outcome"), names);
            connect(outcome_, &VariablePicker::chosen, this, [&state](const QString& name) { state.impRegOutcome.set(name); });
            regPredictors_ = addVariableList(
                QStringLiteral("PREDICTORS"), QualitySetupTexts::regressionPredictorOptions(state_),
                [&state] { return state.impRegPredictors(); },
                [&state](const QSet<QString>& set) { state.impRegPredictors.set(set); }, true);
            regPredictors_->setObjectName(QStringLiteral("pooledPredictors"));
        }
        pool_ = addRunButton(QStringLiteral("Run pooled analysis"), QStringLiteral("function"));
        pool_->setObjectName(QStringLiteral("runPooled"));
        connect(pool_, &QPushButton::clicked, this, [&state] { state.runPooledAnalysis(); });
        exploratory_ = actionButton(QStringLiteral("Add exploratory completed copy"),
                                    QStringLiteral("doc.on.doc"), false, content);
        exploratory_->setObjectName(QStringLiteral("addExploratory"));
        // The button takes the panel's width however long its label is, so the tooltip keeps the
        // full text readable when the label is cut off.
        exploratory_->setToolTip(exploratory_->text());
        connect(exploratory_, &QPushButton::clicked, this,
                [&state] { state.addExploratoryCompletedColumns(); });
        column->addWidget(exploratory_);
        addNote(QStringLiteral("The completed copy averages the m draws. That is convenient for plotting, but "
                               "it understates the standard error. Use the pooled analysis for inference."));
    }

    // ---- Cleaning ----
    column->addWidget(SetupForm::divider(content));
    addCaption(QStringLiteral("CLEANING"));
    clVar_ = addNamePicker(QStringLiteral("VARIABLE"), QStringLiteral("Cleaning variable"), qualitySetupNumericNames(numeric));
    clVar_->setObjectName(QStringLiteral("cleaningVariable"));
    connect(clVar_, &VariablePicker::chosen, this, [&state](const QString& name) { state.clVar.set(name); });
    auto* bounds = new QWidget(content);
    auto* boundsRow = new QHBoxLayout(bounds);
    boundsRow->setContentsMargins(0, 0, 0, 0);
    boundsRow->setSpacing(10);
    lower_ = new QLineEdit(bounds);
    lower_->setObjectName(QStringLiteral("cleaningLower"));
    lower_->setPlaceholderText(QStringLiteral("min"));
    lower_->setAccessibleName(QStringLiteral("Lower bound"));
    upper_ = new QLineEdit(bounds);
    upper_->setObjectName(QStringLiteral("cleaningUpper"));
    upper_->setPlaceholderText(QStringLiteral("max"));
    upper_->setAccessibleName(QStringLiteral("Upper bound"));
    // textEdited reports only the user's typing and not setText. The state keeps the raw text, so
    // an unfinished entry such as "-" is not reformatted while it is being typed.
    connect(lower_, &QLineEdit::textEdited, this,
            [&state](const QString& text) { state.clLower.set(text); });
    connect(upper_, &QLineEdit::textEdited, this,
            [&state](const QString& text) { state.clUpper.set(text); });
    boundsRow->addWidget(SetupForm::field(QStringLiteral("LOWER"), lower_, bounds), 1);
    boundsRow->addWidget(SetupForm::field(QStringLiteral("UPPER"), upper_, bounds), 1);
    column->addWidget(bounds);
    clamp_ = actionButton(QStringLiteral("Out-of-range to missing"), QStringLiteral("eraser"),
                          false, content);
    clamp_->setObjectName(QStringLiteral("clampToMissing"));
    connect(clamp_, &QPushButton::clicked, this, [&state] { state.clApplyClampToMissing(); });
    column->addWidget(clamp_);
    outlier_ = addEntryPicker(QStringLiteral("OUTLIER RULE"), QStringLiteral("Outlier rule"), QualitySetupTexts::outlierEntries());
    outlier_->setObjectName(QStringLiteral("outlierRule"));
    connect(outlier_, &VariablePicker::chosen, this, [&state](const QString& value) {
        // A value that matches no outlier method leaves the state as it was.
        if (const auto method = outlierMethodFromRawValue(value.toStdString())) state.clOutlierMethod.set(*method);
    });
    addNote(QStringLiteral("Flags and duplicate scan update on the left as you change these."));
    // Buttons span the panel's width and never widen it.
    for (QPushButton* button : content->findChildren<QPushButton*>()) {
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // The controls above were made without their current values; this call fills them in from the
    // state.
    sync();
    endBody();
}

// For choices whose shown text differs from what the state stores: the text is displayed, and the
// value goes to the state.
VariablePicker* DataQualitySetup::addEntryPicker(const QString& caption, const QString& accessibleName,
                                                 const std::vector<PickerEntry>& entries) {
    VariablePicker* picker = addPicker(caption, accessibleName);
    picker->setEntries(qualityPickerColumn(entries, false), qualityPickerColumn(entries, true), QString());
    return picker;
}

// For variable names, where the shown name is also the value stored in the state.
VariablePicker* DataQualitySetup::addNamePicker(const QString& caption, const QString& accessibleName,
                                                const QStringList& names) {
    VariablePicker* picker = addPicker(caption, accessibleName);
    picker->setNames(names, QString());
    return picker;
}

// Copies the state into whichever controls exist, both at the end of a rebuild and after a state
// change that keeps the same structure.
void DataQualitySetup::sync() {
    selectQualityEntry(method_, state_.impMethod());
    // setValue emits valueChanged for changes made in code too, unlike a line edit's textEdited,
    // so without the blocker this would write back to the state.
    if (m_ && m_->value() != state_.impM()) {
        const QSignalBlocker blocker(m_);
        m_->setValue(static_cast<int>(state_.impM()));
    }
    for (FilterableCheckList* list : {targets_, predictors_, regPredictors_}) {
        if (list) list->refresh();
    }
    selectQualityEntry(analysis_, state_.impAnalysis());
    selectQualityEntry(target_, state_.impTarget());
    selectQualityEntry(corrX_, state_.impCorrX());
    selectQualityEntry(corrY_, state_.impCorrY());
    selectQualityEntry(outcome_, state_.impRegOutcome());
    selectQualityEntry(clVar_, state_.clVar());
    syncFieldText(lower_, state_.clLower());
    syncFieldText(upper_, state_.clUpper());
    // The method is matched by its raw value, the same string that the picker's handler turns back
    // into a method.
    selectQualityEntry(outlier_, QString::fromUtf8(rawValue(state_.clOutlierMethod())));
}

}  // namespace zentra
