#pragma once

// The demographics table card: the chosen categorical variables with their categories' counts
// and column percentages, for the full sample and optionally by one grouping variable. The
// table goes to the report through the action bar; the choices live in the window's state.

#include "app/state/screens/data_quality_presenter.h"

#include <QWidget>

namespace zentra {

class StudioCard;
class StudioState;

class DemographicsCard final : public QWidget {
    Q_OBJECT
public:
    explicit DemographicsCard(StudioState& state, QWidget* parent = nullptr);
    const DemographicsCardModel& model() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static int columnsForWidth(int width);
    void rebuild();

    StudioState& state_;
    DemographicsCardModel model_;
    StudioCard* card_ = nullptr;
    QWidget* body_ = nullptr;
    int columns_ = 4;
};

}  // namespace zentra
