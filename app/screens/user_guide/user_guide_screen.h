#pragma once

// The User Guide screen (fixed help cards) and the inspector's Guide pane (the methodological
// guidance of one analysis screen). Neither reads or changes the window's state.

#include "app/screens/shared/data_screen_widgets.h"
#include "app/state/studio_screen.h"

#include <QScrollArea>

class QVBoxLayout;

namespace zentra {

class UserGuideView final : public DataScreenPage {
    Q_OBJECT
public:
    explicit UserGuideView(QWidget* parent = nullptr);
};

class GuidePane final : public QScrollArea {
    Q_OBJECT
public:
    explicit GuidePane(QWidget* parent = nullptr);
    void setScreen(StudioScreen screen);
    StudioScreen screen() const { return screen_; }

private:
    void rebuild();

    StudioScreen screen_ = StudioScreen::overview;
    bool built_ = false;
};

}  // namespace zentra
