#include "app/screens/descriptives/descriptives_setup.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zentra {

namespace {

QLabel* caption(const QString& text, int pixelSize, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(kitFont(pixelSize, QFont::Bold));
    setTertiaryText(label);
    return label;
}

QWidget* section(const QString& captionText, QComboBox* picker, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(caption(captionText, 12, box));
    layout->addWidget(picker);
    return box;
}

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

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("descriptivesSetupContent"));
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    column->addWidget(caption(QStringLiteral("SETUP"), 13, content));
    auto* title = new QLabel(QStringLiteral("Descriptives & Explore"), content);
    title->setFont(kitFont(14, QFont::DemiBold));
    column->addWidget(title);

    warning_ = new EvidenceLine(QStringLiteral("exclamationmark.triangle"), QStringLiteral("No numeric fields"),
                                QStringLiteral("Mark numeric fields for descriptives in Variable Roles."),
                                fixedColor(Palette::cautionOrange()), std::nullopt, content);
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
    bestGuess_ = borderedButton(QStringLiteral("Best guess"), QStringLiteral("wand.and.sparkles"), controls_);
    editRoles_ = borderedButton(QStringLiteral("Edit roles"), QStringLiteral("map"), controls_);
    controls->addWidget(bestGuess_);
    controls->addWidget(editRoles_);
    column->addWidget(controls_);
    column->addStretch();
    scroll->setWidget(content);

    // Only a user's pick writes back; refilling runs with signals blocked.
    connect(variable_, &QComboBox::activated, this, [this](int i) { emit variableChosen(variable_->itemData(i).toString()); });
    connect(group_, &QComboBox::activated, this, [this](int i) { emit groupChosen(group_->itemData(i).toString()); });
    connect(bestGuess_, &QPushButton::clicked, this, &DescriptivesSetup::bestGuessRequested);
    connect(editRoles_, &QPushButton::clicked, this, &DescriptivesSetup::editRolesRequested);
    setModel(DescriptivesSetupPresenter::present({}, {}, {}, {}));
}

void DescriptivesSetup::setModel(const DescriptivesSetupModel& model) {
    warning_->setVisible(model.showsWarning);
    controls_->setVisible(!model.showsWarning);
    refill(variable_, model.variableEntries, model.variableIndex);
    refill(group_, model.groupEntries, model.groupIndex);
}

void DescriptivesSetup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    emit shown();
}

}  // namespace zentra
