/*
 * Shows the setup form for descriptives: a variable picker, a grouping picker and two buttons, or
 * a warning in their place. Data comes in through setModel, which refills both pickers, and goes
 * out only as signals, so the form itself stores no choice beyond what the pickers show. Coming on
 * screen sends the same signal as the best guess button.
 */
#include "app/screens/workspace/descriptives_setup.h"

#include "app/screens/workspace/workspace_blocks.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zentra {

using namespace WorkspaceBlocks;

namespace {

// The picker arrives as a child of another widget; adding it to this layout moves it under the
// box, so caption and picker count as one item in the outer spacing.
QWidget* section(const QString& captionText, QComboBox* picker, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(caption(captionText, box));
    layout->addWidget(picker);
    return box;
}

// Each entry's tag is stored as item data behind its label. Qt selects the first item added to an
// empty combo box, so the index is set last; a missing index becomes -1, which shows no choice
// instead of the first entry.
void refill(QComboBox* picker, const std::vector<DescriptivesSetupEntry>& entries, std::optional<int> index) {
    const QSignalBlocker blocker(picker);
    picker->clear();
    for (const auto& entry : entries) picker->addItem(entry.label, entry.tag);
    picker->setCurrentIndex(index.value_or(-1));
}

}  // namespace

DescriptivesSetup::DescriptivesSetup(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    // Created without a parent because setWidget below passes it to the scroll area, after its
    // layout is in place.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("descriptivesSetupContent"));
    content->setBackgroundRole(QPalette::Base);
    content->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(caption(QStringLiteral("SETUP"), content));
    auto* title = new QLabel(QStringLiteral("Descriptives & Explore"), content);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    column->addWidget(title);

    warning_ = line({QStringLiteral("exclamationmark.triangle"), QStringLiteral("No numeric fields"),
                     QStringLiteral("Mark numeric fields for descriptives in Variable Roles."), EvidenceTint::orange},
                    content);
    column->addWidget(warning_);

    controls_ = new QWidget(content);
    auto* controls = new QVBoxLayout(controls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(16);
    variable_ = new QComboBox(controls_);
    group_ = new QComboBox(controls_);
    variable_->setAccessibleName(QStringLiteral("Variable"));
    group_->setAccessibleName(QStringLiteral("Group by"));
    controls->addWidget(section(QStringLiteral("VARIABLE"), variable_, controls_));
    controls->addWidget(section(QStringLiteral("GROUP BY"), group_, controls_));
    bestGuess_ = new QPushButton(QStringLiteral("Best guess"), controls_);
    editRoles_ = new QPushButton(QStringLiteral("Edit roles"), controls_);
    controls->addWidget(bestGuess_);
    controls->addWidget(editRoles_);
    column->addWidget(controls_);
    column->addStretch();
    scroll->setWidget(content);

    // Only a user's pick writes back; refilling runs with signals blocked.
    connect(variable_, &QComboBox::activated, this, [this](int i) { emit variableChosen(variable_->itemData(i).toString()); });
    // Sends the tag that refill stored for the row, not the visible label.
    connect(group_, &QComboBox::activated, this, [this](int i) { emit groupChosen(group_->itemData(i).toString()); });
    connect(bestGuess_, &QPushButton::clicked, this, &DescriptivesSetup::bestGuessRequested);
    connect(editRoles_, &QPushButton::clicked, this, &DescriptivesSetup::editRolesRequested);
    // Presenting empty arguments gives the form a defined state before its owner first calls
    // setModel.
    setModel(DescriptivesSetupPresenter::present({}, {}, {}, {}));
}

// Warning and controls exclude each other, so just one of them takes up space. The pickers are
// refilled even while hidden and are current when the controls return.
void DescriptivesSetup::setModel(const DescriptivesSetupModel& model) {
    warning_->setVisible(model.showsWarning);
    controls_->setVisible(!model.showsWarning);
    refill(variable_, model.variableEntries, model.variableIndex);
    refill(group_, model.groupEntries, model.groupIndex);
}

void DescriptivesSetup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit bestGuessRequested();  // coming on screen re-seeds stale choices, like "Best guess"
}

}  // namespace zentra
