#pragma once

// The compute-variable card: sums, means and counts over items, or two variables combined. Its
// controls are built once and re-read the window's state on each change; every button calls one
// operation of the state.

#include "app/screens/prepare_data/prepare_card_parts.h"
#include "app/state/screens/prepare_data_presenter.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace zentra {

class FilterableCheckList;
class SegmentedChoice;
class StudioCard;
class StudioState;

class ComputeVariableCard final : public QWidget {
    Q_OBJECT
public:
    explicit ComputeVariableCard(StudioState& state, QWidget* parent = nullptr);
    void dataChanged();
    void sync();
    const PrepareDataPresenter::ComputeCardModel& model() const { return model_; }

private:
    StudioState& state_;
    PrepareDataPresenter::ComputeCardModel model_;
    StudioCard* card_ = nullptr;
    QWidget* emptyNote_ = nullptr;
    QWidget* editor_ = nullptr;
    SegmentedChoice* kind_ = nullptr;
    QWidget* pairRow_ = nullptr;
    QWidget* aggregateRows_ = nullptr;
    QComboBox* varA_ = nullptr;
    QComboBox* pairOp_ = nullptr;
    QComboBox* varB_ = nullptr;
    QComboBox* aggOp_ = nullptr;
    QVBoxLayout* itemsHolder_ = nullptr;
    QScrollArea* itemsScroll_ = nullptr;
    FilterableCheckList* items_ = nullptr;
    QSlider* completion_ = nullptr;
    QLabel* completionText_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* create_ = nullptr;
    LineSlot* verdict_ = nullptr;
    QPushButton* undo_ = nullptr;
};

}  // namespace zentra
