#pragma once

// The data-reduction screen in the window: the results page (tiles, tables, the scree plot and
// the cluster tree) and its setup panel, bound to the window's state.

#include "app/screens/screen_registry.h"
#include "app/screens/shared/fit_result_view.h"
#include "app/state/screens/data_reduction_presenter.h"

#include <QWidget>

namespace zentra {

class StudioState;

class DataReductionView final : public QWidget {
    Q_OBJECT
public:
    // `actions` serve the page; its cardExtra is this view's.
    DataReductionView(StudioState& state, FitResultView::Actions actions, QWidget* parent = nullptr);

    void setPage(DataReductionPage page);
    const DataReductionPage& page() const { return page_; }
    FitResultView* fitView() const { return fitView_; }

    // The chart or button of a card of the current page; nothing for other cards.
    QWidget* cardExtra(const QString& objectName, QWidget* parent);

private:
    StudioState& state_;
    DataReductionPage page_;
    FitResultView* fitView_ = nullptr;
};

QWidget* makeDataReductionScreen(const ScreenContext& context);
QWidget* makeDataReductionSetup(const ScreenContext& context);

void registerDataReductionScreens(ScreenRegistry& registry);

}  // namespace zentra
