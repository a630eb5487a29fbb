#pragma once

// The rename-or-delete card. Its controls are built once and re-read the window's state on each
// change; every button calls one operation of the state.

#include "app/screens/prepare_data/prepare_card_parts.h"
#include "app/state/screens/prepare_data_presenter.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace zentra {

class StudioState;

class ManageVariableCard final : public QWidget {
    Q_OBJECT
public:
    explicit ManageVariableCard(StudioState& state, QWidget* parent = nullptr);
    void sync();
    const PrepareDataPresenter::ManageCardModel& model() const { return model_; }

private:
    StudioState& state_;
    PrepareDataPresenter::ManageCardModel model_;
    QComboBox* picker_ = nullptr;
    QLineEdit* newName_ = nullptr;
    QPushButton* rename_ = nullptr;
    QPushButton* delete_ = nullptr;
    LineSlot* banner_ = nullptr;
    QPushButton* undo_ = nullptr;
};

}  // namespace zentra
