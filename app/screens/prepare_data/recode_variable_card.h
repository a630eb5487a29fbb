#pragma once

// The recode card: a value map, ranges or a reversed scale, into a new variable or in place. Its
// controls are built once and re-read the window's state on each change; every button calls one
// operation of the state.

#include "app/screens/prepare_data/prepare_card_parts.h"
#include "app/state/screens/prepare_data_presenter.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace zentra {

class SegmentedChoice;
class StudioState;

class RecodeVariableCard final : public QWidget {
    Q_OBJECT
public:
    explicit RecodeVariableCard(StudioState& state, QWidget* parent = nullptr);
    void dataChanged();
    void sync();
    // The card's own rows, as typed.
    const std::vector<PrepareDataPresenter::ValueRowText>& valueRows() const { return valueRows_; }
    const std::vector<PrepareDataPresenter::RangeRowText>& rangeRows() const { return rangeRows_; }
    const PrepareDataPresenter::RecodeCardModel& model() const { return model_; }
    // Converts the rows of the current mode into the state's rules, then runs the recode.
    void apply();

private:
    void rebuildValueRows();
    void rebuildRangeRows();

    StudioState& state_;
    PrepareDataPresenter::RecodeCardModel model_;
    std::vector<PrepareDataPresenter::ValueRowText> valueRows_{1};
    std::vector<PrepareDataPresenter::RangeRowText> rangeRows_{1};
    QWidget* emptyNote_ = nullptr;
    QWidget* editor_ = nullptr;
    QComboBox* source_ = nullptr;
    SegmentedChoice* mode_ = nullptr;
    QWidget* valueEditor_ = nullptr;
    QVBoxLayout* valueRowsLayout_ = nullptr;
    QWidget* rangeEditor_ = nullptr;
    QVBoxLayout* rangeRowsLayout_ = nullptr;
    QWidget* reverseEditor_ = nullptr;
    QSpinBox* reverseMin_ = nullptr;
    QSpinBox* reverseMax_ = nullptr;
    QCheckBox* copyUnmatched_ = nullptr;
    QCheckBox* replace_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    LineSlot* banner_ = nullptr;
    QPushButton* undo_ = nullptr;
};

}  // namespace zentra
