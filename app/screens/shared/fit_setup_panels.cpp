/*
 * Builds the setup forms for two model-fit screens from a model and reports each choice through a
 * hook. Neither form changes its own model: a choice goes out to the owner, and the form follows
 * when setModel brings a different one. An equal model is ignored; any other clears the body and
 * builds every field again, so pointers to fields last only until the next rebuild. Covariate rows
 * are found by object name instead of being stored.
 */
#include "app/screens/shared/fit_setup_panels.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/screens/shared/fit_result_view.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentra {

namespace {

// A covariate row: a flat button with a tick box symbol, brand blue while ticked.
QPushButton* covariateRow(const QString& name, bool checked, QWidget* parent) {
    // Colour and icon are both fixed from the tick state when the row is built, so a click shows
    // in them once a new model rebuilds the row.
    const QColor tint = Palette::tickText(checked, parent);
    auto* button = new QPushButton(tickBoxIcon(checked, parent),
                                   name, parent);
    // covariateButton finds the row by this prefix and name, so the two must stay the same.
    button->setObjectName(QStringLiteral("covariate_") + name);
    button->setFlat(true);
    button->setCheckable(true);
    button->setChecked(checked);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 2px 0; color: %1; }")
                              .arg(tint.name()));
    return button;
}

// The covariate rows under one caption; a click on a row reports its name.
template <class Covariates>
void addCovariateRows(SetupPanel& panel, const QString& caption, const Covariates& covariates,
                      const std::function<void(const QString&)>& toggle) {
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(6);
    for (const auto& covariate : covariates) {
        auto* row = covariateRow(covariate.name, covariate.checked, rows);
        const QString name = covariate.name;
        // The hook and the name are copied into the connection, since the references passed in do
        // not last until the click.
        QObject::connect(row, &QPushButton::clicked, &panel, [toggle, name] {
            if (toggle) toggle(name);
        });
        rowsLayout->addWidget(row);
    }
    panel.addField(caption, rows);
}

// "—" or "None (overall)" first stands for no variable: its value is the empty name.
QStringList fitPickerValues(const QStringList& choices) {
    // Blanks the first value and leaves the labels alone: "—", "age", "income" gives "", "age",
    // "income". The list keeps its length, so labels and values still pair up by position; an
    // empty list stays empty.
    QStringList values = choices;
    if (!values.isEmpty()) values.first().clear();
    return values;
}

}  // namespace

// ---- Mediation and moderation ----

MediationSetupPanel::MediationSetupPanel(Hooks hooks, QWidget* parent)
    : SetupPanel(QStringLiteral("Mediation & moderation"), parent), hooks_(std::move(hooks)) {
    setAccessibleName(QStringLiteral("Mediation & moderation setup"));
    connect(this, &SetupPanel::shown, this, [this] {
        if (hooks_.shown) hooks_.shown();
    });
}

// The role's number is the index into the array, in the order in which rebuild fills it.
QComboBox* MediationSetupPanel::picker(MediationRole role) const { return pickers_[static_cast<int>(role)]; }

QPushButton* MediationSetupPanel::modeButton(MediationScreenMode mode) const {
    // Null until the first model has built the form.
    return modes_ ? modes_->button(mode == MediationScreenMode::mediation ? 0 : 1) : nullptr;
}

QPushButton* MediationSetupPanel::covariateButton(const QString& name) const {
    return body()->parentWidget()->findChild<QPushButton*>(QStringLiteral("covariate_") + name);
}

void MediationSetupPanel::setModel(const MediationSetupModel& model) {
    // The first model always builds, because nothing is stored yet. After that an equal one leaves
    // the fields, and whatever the user is doing in them, untouched.
    if (model_ && *model_ == model) return;
    model_ = model;
    rebuild();
}

void MediationSetupPanel::rebuild() {
    const MediationSetupModel& m = *model_;
    beginBody();
    modes_ = addChoice(QStringLiteral("MODE"), {QStringLiteral("Mediation"), QStringLiteral("Moderation")});
    // Set before the signal is connected, so showing the model's mode cannot be reported as a
    // user's choice. The same order is kept for the pickers below.
    modes_->setCurrent(m.mode == MediationScreenMode::moderation ? 1 : 0);
    connect(modes_, &SegmentedChoice::chosen, this, [this](int index) {
        if (hooks_.chooseMode) hooks_.chooseMode(index == 0 ? MediationScreenMode::mediation : MediationScreenMode::moderation);
    });
    // Values and captions are listed in the order of the MediationRole numbers, because the loop
    // index is cast to the role that the hook receives.
    const QString values[3] = {m.x, m.third, m.y};
    const QString captions[3] = {QStringLiteral("PREDICTOR (X)"), m.thirdCaption, QStringLiteral("OUTCOME (Y)")};
    for (int r = 0; r < 3; ++r) {
        pickers_[r] = addPicker(captions[r], captions[r]);
        pickers_[r]->setEntries(m.choices, fitPickerValues(m.choices), values[r]);
        // Copied for each pass, so every picker reports its own role and not the last loop value.
        const auto role = static_cast<MediationRole>(r);
        connect(pickers_[r], &VariablePicker::chosen, this, [this, role](const QString& name) {
            if (hooks_.chooseRole) hooks_.chooseRole(role, name);
        });
    }
    addCovariateRows(*this, QStringLiteral("COVARIATES (OPTIONAL)"), m.covariates, hooks_.toggleCovariate);
    addNote(m.caption);
    run_ = addRunButton(m.runLabel);
    run_->setObjectName(QStringLiteral("runButton"));
    run_->setReady(m.runEnabled);
    connect(run_, &QPushButton::clicked, this, [this] {
        if (hooks_.run) hooks_.run();
    });
    endBody();
}

// ---- Survival ----

SurvivalSetupPanel::SurvivalSetupPanel(Hooks hooks, QWidget* parent)
    : SetupPanel(QStringLiteral("Survival"), parent), hooks_(std::move(hooks)) {
    setAccessibleName(QStringLiteral("Survival setup"));
    connect(this, &SetupPanel::shown, this, [this] {
        if (hooks_.shown) hooks_.shown();
    });
}

QPushButton* SurvivalSetupPanel::modeButton(SurvivalAnalysisMode mode) const {
    return modes_ ? modes_->button(mode == SurvivalAnalysisMode::kaplanMeier ? 0 : 1) : nullptr;
}

QPushButton* SurvivalSetupPanel::covariateButton(const QString& name) const {
    return body()->parentWidget()->findChild<QPushButton*>(QStringLiteral("covariate_") + name);
}

void SurvivalSetupPanel::setModel(const SurvivalSetupModel& model) {
    if (model_ && *model_ == model) return;
    model_ = model;
    rebuild();
}

void SurvivalSetupPanel::rebuild() {
    const SurvivalSetupModel& m = *model_;
    beginBody();
    // Cleared up front because not every path builds every field: a model lacking fields stops
    // after one line, and the group picker exists for Kaplan–Meier alone. Without this the
    // pointers would still refer to the previous form.
    time_ = event_ = group_ = nullptr;
    modes_ = nullptr;
    run_ = nullptr;
    // When needed fields are missing, one explanatory line replaces the whole form, run button
    // included.
    if (m.needFields) {
        body()->addWidget(new EvidenceLine(m.needFields->symbol, m.needFields->title, m.needFields->detail,
                                           fixedColor(fitLineColor(m.needFields->tint)), std::nullopt, bodyWidget()));
        endBody();
        return;
    }
    const bool km = m.mode == SurvivalAnalysisMode::kaplanMeier;
    modes_ = addChoice(QStringLiteral("METHOD"), {QStringLiteral("Kaplan–Meier"), QStringLiteral("Cox PH")});
    modes_->setCurrent(km ? 0 : 1);
    connect(modes_, &SegmentedChoice::chosen, this, [this](int index) {
        if (hooks_.chooseMode) hooks_.chooseMode(index == 0 ? SurvivalAnalysisMode::kaplanMeier : SurvivalAnalysisMode::cox);
    });
    time_ = addPicker(QStringLiteral("TIME"), QStringLiteral("Time"));
    time_->setNames(m.timeChoices, m.time);
    connect(time_, &VariablePicker::chosen, this, [this](const QString& name) {
        if (hooks_.chooseTime) hooks_.chooseTime(name);
    });
    event_ = addPicker(QStringLiteral("EVENT (0 = censored)"), QStringLiteral("Event"));
    event_->setNames(m.eventChoices, m.event);
    connect(event_, &VariablePicker::chosen, this, [this](const QString& name) {
        if (hooks_.chooseEvent) hooks_.chooseEvent(name);
    });
    if (km) {
        group_ = addPicker(QStringLiteral("GROUP (OPTIONAL)"), QStringLiteral("Group"));
        // Index 0 is the entry for no group, so it selects the empty name that fitPickerValues
        // puts first. With "None (overall)", "sex", "arm", index 2 selects "arm"; an index past
        // the end also falls back to the empty name.
        group_->setEntries(m.groupChoices, fitPickerValues(m.groupChoices),
                           m.groupIndex > 0 ? m.groupChoices.value(m.groupIndex) : QString());
        connect(group_, &VariablePicker::chosen, this, [this](const QString& name) {
            if (hooks_.chooseGroup) hooks_.chooseGroup(name);
        });
    } else {
        // Cox takes covariates in place of the single group, so group_ stays null in this mode.
        addCovariateRows(*this, QStringLiteral("COVARIATES"), m.covariates, hooks_.toggleCovariate);
    }
    if (m.codingLine) {
        auto* line = new EvidenceLine(m.codingLine->symbol, m.codingLine->title, m.codingLine->detail,
                                      fixedColor(fitLineColor(m.codingLine->tint)), std::nullopt, bodyWidget());
        line->setObjectName(QStringLiteral("codingLine"));
        body()->addWidget(line);
    }
    addNote(m.note);
    run_ = addRunButton(m.runLabel);
    run_->setObjectName(QStringLiteral("runButton"));
    run_->setReady(m.runEnabled);
    connect(run_, &QPushButton::clicked, this, [this] {
        if (hooks_.run) hooks_.run();
    });
    endBody();
}

}  // namespace zentra
