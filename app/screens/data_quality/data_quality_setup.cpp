#include "app/screens/data_quality/data_quality_setup.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/kit/cards.h"
#include "app/kit/filterable_check_list.h"
#include "app/kit/palette.h"
#include "app/kit/tab_order.h"
#include "app/screens/shared/data_screen_widgets.h"
#include "app/state/screens/missing_data_cards_presenter.h"
#include "app/state/studio_state.h"

namespace zentra {

namespace {

namespace QualitySetupTexts = DataQualitySetupPresenter;

QLabel* setupHeading(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(kitFont(pixelSize, QFont::Bold));
    setTertiaryText(label);
    return label;
}

QLabel* setupNote(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(kitFont(13));
    setSecondaryText(label);
    return label;
}

// A caption over its control, 8 points apart.
QWidget* qualitySetupField(const QString& caption, QWidget* control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(setupHeading(caption, 13, box));
    control->setParent(box);
    layout->addWidget(control);
    return box;
}

QFrame* qualitySetupDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QComboBox* qualitySetupPicker(const QString& accessibleName, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setAccessibleName(accessibleName);
    // The inspector is narrow: long names are cut in the closed picker, never widen the panel.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return box;
}

QComboBox* qualitySetupEntryPicker(const std::vector<PickerEntry>& entries,
                                   const QString& accessibleName, QWidget* parent) {
    QComboBox* box = qualitySetupPicker(accessibleName, parent);
    for (const auto& entry : entries) box->addItem(entry.text, entry.value);
    return box;
}

QComboBox* qualitySetupNamePicker(const QStringList& names, const QString& accessibleName,
                                  QWidget* parent) {
    QComboBox* box = qualitySetupPicker(accessibleName, parent);
    for (const auto& name : names) box->addItem(name, name);
    return box;
}

// Shows the entry tagged `value`; no entry when none is (the state may hold a stale name).
void selectTaggedEntry(QComboBox* box, const QString& value) {
    if (!box) return;
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(box->findData(value));
}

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
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("dataQualitySetup"));
    // Its variable lists, made anew with the panel's controls, rebuild their rows by themselves:
    // Tab order is kept for the whole panel.
    TabOrder::markPage(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    column_ = new QVBoxLayout(holder);
    column_->setContentsMargins(20, 20, 20, 20);
    column_->setSpacing(0);
    scroll->setWidget(holder);

    connect(&state_, &StudioState::datasetChanged, this, &DataQualitySetup::onStateChanged);
    connect(&state_, &StudioState::screenStateChanged, this, &DataQualitySetup::onStateChanged);
    rebuild();
}

void DataQualitySetup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    state_.impSeed();
    state_.clSeed();
}

QString DataQualitySetup::structureKey() const {
    QStringList parts;
    for (const auto& variable : state_.numericVariables()) {
        parts.append(QString::fromStdString(variable.name) + u'#' +
                     QString::number(variable.missingCount));
    }
    parts.append(QualitySetupTexts::showsMStepper(state_) ? QStringLiteral("mice")
                                                          : QStringLiteral("single"));
    if (QualitySetupTexts::showsPooledSection(state_)) {
        parts.append(QStringLiteral("pooled:") + QualitySetupTexts::resultNames(state_).join(u','));
        parts.append(QStringLiteral("analysis:") + state_.impAnalysis());
        if (state_.impAnalysis() != QStringLiteral("mean") &&
            state_.impAnalysis() != QStringLiteral("correlation")) {
            parts.append(QStringLiteral("outcome:") + state_.impRegOutcome());
        }
    }
    return parts.join(u'|');
}

void DataQualitySetup::onStateChanged() {
    if (structureKey() != key_) {
        rebuild();
    } else {
        sync();
    }
}

void DataQualitySetup::rebuild() {
    key_ = structureKey();
    if (content_) {
        content_->hide();
        column_->removeWidget(content_);
        content_->deleteLater();
    }
    method_ = nullptr;
    m_ = nullptr;
    targets_ = predictors_ = regPredictors_ = nullptr;
    run_ = pool_ = exploratory_ = clamp_ = nullptr;
    analysis_ = target_ = corrX_ = corrY_ = outcome_ = clVar_ = outlier_ = nullptr;
    lower_ = upper_ = nullptr;

    content_ = new QWidget(column_->parentWidget());
    content_->setObjectName(QStringLiteral("qualitySetupContent"));
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column_->addWidget(content_);
    column->addWidget(setupHeading(QStringLiteral("SETUP"), 13, content_));
    auto* title = new QLabel(QStringLiteral("Imputation & Cleaning"), content_);
    title->setWordWrap(true);
    title->setFont(kitFont(18, QFont::DemiBold));
    column->addWidget(title);

    const auto numeric = state_.numericVariables();
    if (numeric.empty()) {
        column->addWidget(evidenceLine(
            {QStringLiteral("exclamationmark.triangle"), QStringLiteral("No numeric fields"),
             QStringLiteral("Import numeric columns first."), LineTint::orange},
            content_));
        column->addStretch(1);
        return;
    }
    StudioState& state = state_;

    // ---- Imputation ----
    column->addWidget(setupHeading(QStringLiteral("IMPUTATION"), 12, content_));
    column->addWidget(setupNote(
        QStringLiteral(
            "Assumes missing-at-random (MAR). Numeric fields only; categorical imputation is "
            "not yet supported."),
        content_));
    method_ = qualitySetupEntryPicker(QualitySetupTexts::methodEntries(), QStringLiteral("Method"),
                                      content_);
    connect(method_, &QComboBox::activated, this,
            [this, &state](int i) { state.impMethod.set(method_->itemData(i).toString()); });
    column->addWidget(qualitySetupField(QStringLiteral("METHOD"), method_, content_));
    if (QualitySetupTexts::showsMStepper(state_)) {
        m_ = new QSpinBox(content_);
        m_->setObjectName(QStringLiteral("mStepper"));
        m_->setAccessibleName(QStringLiteral("Imputations (m)"));
        m_->setRange(QualitySetupTexts::minimumM, QualitySetupTexts::maximumM);
        m_->setSingleStep(1);
        connect(m_, &QSpinBox::valueChanged, this, [&state](int value) { state.impM.set(value); });
        column->addWidget(qualitySetupField(QStringLiteral("IMPUTATIONS (m)"), m_, content_));
    }
    targets_ = new FilterableCheckList(
        numeric, [&state] { return state.impTargets(); },
        [&state](const QSet<QString>& set) { state.impTargets.set(set); }, true,
        QualitySetupTexts::filterThreshold, {}, content_);
    targets_->setObjectName(QStringLiteral("imputeTargets"));
    column->addWidget(qualitySetupField(QStringLiteral("VARIABLES TO IMPUTE"), targets_, content_));
    predictors_ = new FilterableCheckList(
        numeric, [&state] { return state.impPredictors(); },
        [&state](const QSet<QString>& set) { state.impPredictors.set(set); }, true,
        QualitySetupTexts::filterThreshold, {}, content_);
    predictors_->setObjectName(QStringLiteral("imputePredictors"));
    column->addWidget(qualitySetupField(
        QStringLiteral("PREDICTORS (include the outcome + auxiliaries)"), predictors_, content_));
    run_ = actionButton(QStringLiteral("Run imputation"), QStringLiteral("wand.and.stars"), true,
                        content_);
    run_->setObjectName(QStringLiteral("runImputation"));
    connect(run_, &QPushButton::clicked, this, [&state] { state.runImputation(); });
    column->addWidget(run_);

    // ---- Pooled analysis of a chained-equation result ----
    if (QualitySetupTexts::showsPooledSection(state_)) {
        const QStringList names = QualitySetupTexts::resultNames(state_);
        column->addWidget(qualitySetupDivider(content_));
        column->addWidget(setupHeading(QStringLiteral("POOLED ANALYSIS"), 12, content_));
        analysis_ = qualitySetupEntryPicker(QualitySetupTexts::analysisEntries(),
                                            QStringLiteral("Analysis"), content_);
        analysis_->setObjectName(QStringLiteral("pooledAnalysis"));
        // Choosing another analysis recomputes at once with whatever its fields hold.
        connect(analysis_, &QComboBox::activated, this, [this, &state](int i) {
            const QString value = analysis_->itemData(i).toString();
            if (value == state.impAnalysis()) return;
            state.impAnalysis.set(value);
            state.runPooledAnalysis();
        });
        column->addWidget(qualitySetupField(QStringLiteral("ANALYSIS"), analysis_, content_));
        const QString analysis = state_.impAnalysis();
        if (analysis == QStringLiteral("mean")) {
            target_ = qualitySetupNamePicker(names, QStringLiteral("Target"), content_);
            connect(target_, &QComboBox::activated, this, [this, &state](int i) {
                state.impTarget.set(target_->itemData(i).toString());
            });
            column->addWidget(qualitySetupField(QStringLiteral("TARGET"), target_, content_));
        } else if (analysis == QStringLiteral("correlation")) {
            corrX_ = qualitySetupNamePicker(names, QStringLiteral("Variable X"), content_);
            corrY_ = qualitySetupNamePicker(names, QStringLiteral("Variable Y"), content_);
            connect(corrX_, &QComboBox::activated, this,
                    [this, &state](int i) { state.impCorrX.set(corrX_->itemData(i).toString()); });
            connect(corrY_, &QComboBox::activated, this,
                    [this, &state](int i) { state.impCorrY.set(corrY_->itemData(i).toString()); });
            column->addWidget(qualitySetupField(QStringLiteral("VARIABLE X"), corrX_, content_));
            column->addWidget(qualitySetupField(QStringLiteral("VARIABLE Y"), corrY_, content_));
        } else {
            outcome_ = qualitySetupNamePicker(names, QStringLiteral("Outcome"), content_);
            connect(outcome_, &QComboBox::activated, this, [this, &state](int i) {
                state.impRegOutcome.set(outcome_->itemData(i).toString());
            });
            column->addWidget(qualitySetupField(QStringLiteral("OUTCOME"), outcome_, content_));
            regPredictors_ = new FilterableCheckList(
                QualitySetupTexts::regressionPredictorOptions(state_),
                [&state] { return state.impRegPredictors(); },
                [&state](const QSet<QString>& set) { state.impRegPredictors.set(set); }, true,
                QualitySetupTexts::filterThreshold, {}, content_);
            regPredictors_->setObjectName(QStringLiteral("pooledPredictors"));
            column->addWidget(
                qualitySetupField(QStringLiteral("PREDICTORS"), regPredictors_, content_));
        }
        pool_ = actionButton(QStringLiteral("Run pooled analysis"), QStringLiteral("function"),
                             true, content_);
        pool_->setObjectName(QStringLiteral("runPooled"));
        connect(pool_, &QPushButton::clicked, this, [&state] { state.runPooledAnalysis(); });
        column->addWidget(pool_);
        exploratory_ = actionButton(QStringLiteral("Add exploratory completed copy"),
                                    QStringLiteral("doc.on.doc"), false, content_);
        exploratory_->setObjectName(QStringLiteral("addExploratory"));
        exploratory_->setToolTip(exploratory_->text());
        connect(exploratory_, &QPushButton::clicked, this,
                [&state] { state.addExploratoryCompletedColumns(); });
        column->addWidget(exploratory_);
        column->addWidget(setupNote(
            QStringLiteral(
                "The completed copy averages the m draws. That is convenient for plotting, but "
                "it understates the standard error. Use the pooled analysis for inference."),
            content_));
    }

    // ---- Cleaning ----
    column->addWidget(qualitySetupDivider(content_));
    column->addWidget(setupHeading(QStringLiteral("CLEANING"), 12, content_));
    clVar_ = qualitySetupNamePicker(qualitySetupNumericNames(numeric),
                                    QStringLiteral("Cleaning variable"), content_);
    clVar_->setObjectName(QStringLiteral("cleaningVariable"));
    connect(clVar_, &QComboBox::activated, this,
            [this, &state](int i) { state.clVar.set(clVar_->itemData(i).toString()); });
    column->addWidget(qualitySetupField(QStringLiteral("VARIABLE"), clVar_, content_));
    auto* bounds = new QWidget(content_);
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
    connect(lower_, &QLineEdit::textEdited, this,
            [&state](const QString& text) { state.clLower.set(text); });
    connect(upper_, &QLineEdit::textEdited, this,
            [&state](const QString& text) { state.clUpper.set(text); });
    boundsRow->addWidget(qualitySetupField(QStringLiteral("LOWER"), lower_, bounds), 1);
    boundsRow->addWidget(qualitySetupField(QStringLiteral("UPPER"), upper_, bounds), 1);
    column->addWidget(bounds);
    clamp_ = actionButton(QStringLiteral("Out-of-range to missing"), QStringLiteral("eraser"),
                          false, content_);
    clamp_->setObjectName(QStringLiteral("clampToMissing"));
    connect(clamp_, &QPushButton::clicked, this, [&state] { state.clApplyClampToMissing(); });
    column->addWidget(clamp_);
    outlier_ = qualitySetupEntryPicker(QualitySetupTexts::outlierEntries(),
                                       QStringLiteral("Outlier rule"), content_);
    outlier_->setObjectName(QStringLiteral("outlierRule"));
    connect(outlier_, &QComboBox::activated, this, [this, &state](int i) {
        if (const auto method =
                outlierMethodFromRawValue(outlier_->itemData(i).toString().toStdString())) {
            state.clOutlierMethod.set(*method);
        }
    });
    column->addWidget(qualitySetupField(QStringLiteral("OUTLIER RULE"), outlier_, content_));
    column->addWidget(setupNote(
        QStringLiteral("Flags and duplicate scan update on the left as you change these."),
        content_));
    column->addStretch(1);
    // Buttons span the panel's width and never widen it.
    for (QPushButton* button : content_->findChildren<QPushButton*>()) {
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    sync();
    // The rebuilt controls would otherwise be reached last by Tab.
    TabOrder::follow(this);
}

void DataQualitySetup::sync() {
    selectTaggedEntry(method_, state_.impMethod());
    if (m_ && m_->value() != state_.impM()) {
        const QSignalBlocker blocker(m_);
        m_->setValue(static_cast<int>(state_.impM()));
    }
    for (FilterableCheckList* list : {targets_, predictors_, regPredictors_}) {
        if (list) list->refresh();
    }
    selectTaggedEntry(analysis_, state_.impAnalysis());
    selectTaggedEntry(target_, state_.impTarget());
    selectTaggedEntry(corrX_, state_.impCorrX());
    selectTaggedEntry(corrY_, state_.impCorrY());
    selectTaggedEntry(outcome_, state_.impRegOutcome());
    selectTaggedEntry(clVar_, state_.clVar());
    syncFieldText(lower_, state_.clLower());
    syncFieldText(upper_, state_.clUpper());
    selectTaggedEntry(outlier_, QString::fromUtf8(rawValue(state_.clOutlierMethod())));
}

}  // namespace zentra
