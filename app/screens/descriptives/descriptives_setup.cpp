/*
 * Shows two pickers with two buttons, or a warning in their place, and fills them from the model
 * it is given. The panel keeps no choice of its own: a pick leaves as a signal, and what the
 * pickers show next comes from the following setModel() call. The constructor ends by drawing an
 * empty model, so the panel is consistent before real data arrive.
 */
#include "app/screens/descriptives/descriptives_setup.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"

#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zentra {

namespace {

// Labels and tags run in parallel, one pair per entry, so the index counts in both. With tags "",
// "age" and "sex", index 2 selects "sex".
void refillDescriptivesPicker(VariablePicker* picker, const std::vector<DescriptivesSetupEntry>& entries, std::optional<int> index) {
    QStringList labels;
    QStringList tags;
    for (const auto& entry : entries) {
        labels.append(entry.label);
        tags.append(entry.tag);
    }
    // value() gives an empty string for an index outside the list instead of failing.
    picker->setEntries(labels, tags, index ? tags.value(*index) : QString());
    // No entry chosen (a stale name) shows as no selection, even where an entry stands for "".
    if (!index) {
        // Moving the index makes a combo box announce a change; blocked, the move to -1 is not
        // taken for a choice.
        const QSignalBlocker blocker(picker);
        picker->setCurrentIndex(-1);
    }
}

}  // namespace

DescriptivesSetup::DescriptivesSetup(QWidget* parent) : SetupPanel(QStringLiteral("Descriptives & Explore"), parent) {
    warning_ = new EvidenceLine(QStringLiteral("exclamationmark.triangle"), QStringLiteral("No numeric fields"),
                                QStringLiteral("Mark numeric fields for descriptives in Variable Roles."),
                                fixedColor(Palette::cautionOrange()), std::nullopt, bodyWidget());
    body()->addWidget(warning_);

    controls_ = new QWidget(bodyWidget());
    auto* controls = new QVBoxLayout(controls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(SetupForm::sectionSpacing);
    variable_ = new VariablePicker(QStringLiteral("Variable"), controls_);
    group_ = new VariablePicker(QStringLiteral("Group by"), controls_);
    controls->addWidget(SetupForm::field(QStringLiteral("VARIABLE"), variable_, controls_));
    controls->addWidget(SetupForm::field(QStringLiteral("GROUP BY"), group_, controls_));
    bestGuess_ = borderedButton(QStringLiteral("Best guess"), QStringLiteral("wand.and.sparkles"), controls_);
    editRoles_ = borderedButton(QStringLiteral("Edit roles"), QStringLiteral("map"), controls_);
    controls->addWidget(bestGuess_);
    controls->addWidget(editRoles_);
    body()->addWidget(controls_);

    // Only a user's pick writes back; refilling runs with signals blocked.
    connect(variable_, &VariablePicker::chosen, this, &DescriptivesSetup::variableChosen);
    connect(group_, &VariablePicker::chosen, this, &DescriptivesSetup::groupChosen);
    connect(bestGuess_, &QPushButton::clicked, this, &DescriptivesSetup::bestGuessRequested);
    connect(editRoles_, &QPushButton::clicked, this, &DescriptivesSetup::editRolesRequested);
    // Comes after the widgets are made, since setModel() uses the warning, the controls and both
    // pickers without checking them.
    setModel(DescriptivesSetupPresenter::present({}, {}, {}, {}));
}

void DescriptivesSetup::setModel(const DescriptivesSetupModel& model) {
    // Exactly one of the two is shown. The pickers are refilled even while hidden, so they are up
    // to date when the warning goes.
    warning_->setVisible(model.showsWarning);
    controls_->setVisible(!model.showsWarning);
    refillDescriptivesPicker(variable_, model.variableEntries, model.variableIndex);
    refillDescriptivesPicker(group_, model.groupEntries, model.groupIndex);
}

}  // namespace zentra
