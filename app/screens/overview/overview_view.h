#pragma once

// The overview screen: the data set's name, four counts and the most recently staged finding.
// It has no controls; it redraws whenever the data set or the staged report changes.

#include "app/screens/shared/data_screen_widgets.h"

namespace zentra {

class StudioState;

class OverviewView final : public DataScreenPage {
    Q_OBJECT
public:
    explicit OverviewView(StudioState& state, QWidget* parent = nullptr);

private:
    void rebuild();

    StudioState& state_;
};

}  // namespace zentra
