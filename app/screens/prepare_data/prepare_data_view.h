#pragma once

// The prepare-data screen: compute, rename or delete, recode, computed score and grouped
// variable cards, then the transformation history. The controls are built once and re-read the
// window's state on each change (a field being typed in keeps its cursor); lists of variables
// are rebuilt when the data set changes. Every button calls one operation of the state.

#include "app/screens/prepare_data/compute_variable_card.h"
#include "app/screens/prepare_data/computed_score_card.h"
#include "app/screens/prepare_data/grouped_variable_card.h"
#include "app/screens/prepare_data/manage_variable_card.h"
#include "app/screens/prepare_data/recode_variable_card.h"
#include "app/screens/shared/data_screen_widgets.h"
#include "app/state/screens/prepare_data_presenter.h"

#include <QWidget>

#include <vector>

namespace zentra {

class StudioCard;
class StudioState;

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
