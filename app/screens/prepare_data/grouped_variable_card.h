#pragma once

// The grouped-variable card: a numeric variable cut into groups. Its controls are built once and
// re-read the window's state on each change; every button calls one operation of the state.

#include "app/screens/prepare_data/prepare_card_parts.h"
#include "app/state/screens/prepare_data_presenter.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zentra {

class StudioState;

class GroupedVariableCard final : public QWidget {
    Q_OBJECT
public:
    explicit GroupedVariableCard(StudioState& state, QWidget* parent = nullptr);
    void dataChanged();
    void sync();
    const PrepareDataPresenter::GroupedCardModel& model() const { return model_; }

private:
    StudioState& state_;
    PrepareDataPresenter::GroupedCardModel model_;
    QWidget* empty_ = nullptr;
    QWidget* editor_ = nullptr;
    QComboBox* source_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* method_ = nullptr;
    QSpinBox* groups_ = nullptr;
    QPushButton* create_ = nullptr;
    LineSlot* verdict_ = nullptr;
};

}  // namespace zentra
