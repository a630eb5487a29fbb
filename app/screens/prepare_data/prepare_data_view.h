#pragma once

// The prepare-data screen: compute, rename or delete, recode, computed score and grouped
// variable cards, then the transformation history. The controls are built once and re-read the
// window's state on each change (a field being typed in keeps its cursor); lists of variables
// are rebuilt when the data set changes. Every button calls one operation of the state.

#include "app/kit/wrap_row.h"
#include "app/screens/shared/data_screen_widgets.h"
#include "app/state/screens/prepare_data_presenter.h"

#include <QWidget>

#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSlider;
class QSpinBox;
class QVBoxLayout;

namespace zentra {

class FilterableCheckList;
class StudioCard;
class StudioState;

// A line of the card that is replaced whenever its text changes (banner, verdict).
class LineSlot final : public QWidget {
    Q_OBJECT
public:
    explicit LineSlot(QWidget* parent = nullptr);
    void setLine(const std::optional<LineText>& line);
    const std::optional<LineText>& line() const { return line_; }

private:
    std::optional<LineText> line_;
    QWidget* current_ = nullptr;
};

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
    QButtonGroup* kind_ = nullptr;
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
    QButtonGroup* mode_ = nullptr;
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

class PrepareDataView final : public DataScreenPage {
    Q_OBJECT
public:
    explicit PrepareDataView(StudioState& state, QWidget* parent = nullptr);

    ComputeVariableCard* computeCard() const { return compute_; }
    ManageVariableCard* manageCard() const { return manage_; }
    RecodeVariableCard* recodeCard() const { return recode_; }
    ComputedScoreCard* computedScoreCard() const { return score_; }
    GroupedVariableCard* groupedCard() const { return grouped_; }
    StudioCard* historyCard() const { return history_; }
    const std::vector<PrepareDataPresenter::HistoryStep>& historySteps() const { return steps_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void dataChanged();
    void sync();
    void rebuildHistory();
    // What the cards do each time they come into view: seed their empty choices, and re-seed the
    // grouping source from the current variables.
    void seed();

    StudioState& state_;
    ComputeVariableCard* compute_ = nullptr;
    ManageVariableCard* manage_ = nullptr;
    RecodeVariableCard* recode_ = nullptr;
    ComputedScoreCard* score_ = nullptr;
    GroupedVariableCard* grouped_ = nullptr;
    StudioCard* history_ = nullptr;
    QWidget* historyBody_ = nullptr;
    std::vector<PrepareDataPresenter::HistoryStep> steps_;
    bool seeding_ = false;
};

}  // namespace zentra
