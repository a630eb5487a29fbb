#pragma once

// The computed-score card: a total, mean or count of valid responses over chosen source variables.
// Its controls are built once and re-read the window's state on each change; every button calls one
// operation of the state.

#include "app/screens/prepare_data/prepare_card_parts.h"
#include "app/state/screens/prepare_data_presenter.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;

namespace zentra {

class StudioCard;
class StudioState;

class ComputedScoreCard final : public QWidget {
    Q_OBJECT
public:
    explicit ComputedScoreCard(StudioState& state, QWidget* parent = nullptr);
    void dataChanged();
    void sync();
    const PrepareDataPresenter::ComputedScoreCardModel& model() const { return model_; }
    StudioCard* card() const { return card_; }

private:
    StudioState& state_;
    PrepareDataPresenter::ComputedScoreCardModel model_;
    StudioCard* card_ = nullptr;
    QWidget* empty_ = nullptr;
    QWidget* editor_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* method_ = nullptr;
    QPushButton* create_ = nullptr;
    QSlider* completion_ = nullptr;
    QLabel* completionText_ = nullptr;
    QScrollArea* sourceScroll_ = nullptr;
    QWidget* sourceRows_ = nullptr;
    std::vector<QCheckBox*> ticks_;
    QLabel* limitNote_ = nullptr;
    LineSlot* verdict_ = nullptr;
};

}  // namespace zentra
