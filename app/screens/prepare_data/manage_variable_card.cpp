#include "app/screens/prepare_data/manage_variable_card.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/kit/wrap_row.h"
#include "app/screens/prepare_data/prepare_card_parts.h"
#include "app/state/studio_state.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zentra {

ManageVariableCard::ManageVariableCard(StudioState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("manageVariableCard"));
    auto* outer = prepColumn(this, 0);
    auto* card = prepWrapTitle(new StudioCard(QStringLiteral("Rename or delete variable"), QStringLiteral("Fix names · remove columns"), this));
    outer->addWidget(card);
    card->bodyLayout()->setSpacing(14);
    card->bodyLayout()->addWidget(
        prepParagraph(QStringLiteral("Renames a variable everywhere it appears, or removes it from the working dataset, including "
                                 "ones created here in error. The imported file on disk is not changed."),
                  13, card));
    auto* row = new WrapRow(10, card);
    picker_ = prepPicker(row);
    picker_->setObjectName(QStringLiteral("dvName"));
    picker_->setMinimumWidth(180);
    picker_->setMaximumWidth(320);
    connect(picker_, &QComboBox::activated, this, [this](int i) { state_.dvName.set(picker_->itemData(i).toString()); });
    row->add(picker_);
    newName_ = prepTextField(QStringLiteral("New name"), 180, row);
    newName_->setObjectName(QStringLiteral("dvNewName"));
    connect(newName_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.dvNewName.set(text); });
    // Return renames as the button does, without its enabling test: the state answers.
    connect(newName_, &QLineEdit::returnPressed, this, [this] { state_.renameVariable(state_.dvName(), state_.dvNewName()); });
    row->add(newName_);
    rename_ = prepBordered(QStringLiteral("Rename"), QStringLiteral("pencil.line"), row);
    rename_->setObjectName(QStringLiteral("dvRename"));
    connect(rename_, &QPushButton::clicked, this, [this] { state_.renameVariable(state_.dvName(), state_.dvNewName()); });
    row->add(rename_);
    delete_ = prepBordered(QStringLiteral("Delete"), QStringLiteral("trash"), row);
    delete_->setObjectName(QStringLiteral("dvDelete"));
    delete_->setIcon(symbolIcon(QStringLiteral("trash"), Palette::violationRed()));
    delete_->setStyleSheet(delete_->styleSheet() + QStringLiteral(" QPushButton { color: %1; } QPushButton:disabled { color: gray; }")
                                                       .arg(Palette::violationRed().name()));
    // No confirmation: the undo button is the way back.
    connect(delete_, &QPushButton::clicked, this, [this] { state_.deleteVariable(state_.dvName()); });
    row->add(delete_);
    card->bodyLayout()->addWidget(row);
    banner_ = new LineSlot(card);
    card->bodyLayout()->addWidget(banner_);
    undo_ = prepUndoButton(card);
    connect(undo_, &QPushButton::clicked, this, [this] { state_.undoLastDataChange(); });
    card->bodyLayout()->addWidget(undo_, 0, Qt::AlignLeft);
    sync();
}

void ManageVariableCard::sync() {
    model_ = PrepareDataPresenter::manageCard(state_);
    QStringList values = model_.options;
    values[0] = QString();
    prepSetComboItems(picker_, model_.options, values, model_.currentIndex);
    prepSetTextKeepingCursor(newName_, state_.dvNewName());
    rename_->setEnabled(model_.renameEnabled);
    delete_->setEnabled(model_.deleteEnabled);
    banner_->setLine(model_.banner);
    prepShowUndo(undo_, model_.undoText);
}

}  // namespace zentra
