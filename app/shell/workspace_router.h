#pragma once

// The workspace's middle column: the selected screen from the screen registry, the empty-data
// card in place of a screen that needs data while nothing is loaded, and the survey-weights
// banner above screens whose results are unweighted while weights are on. What it shows is
// decided by the router table (app/state/workspace_routes.h) each time the state changes; the
// screen itself is built afresh only when the selection or the card decision changes, so a
// screen keeps its view-local state while it stays on screen.

#include "app/screens/screen_registry.h"

#include <QString>
#include <QWidget>

#include <cstdint>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zentra {

class WorkspaceRouter final : public QWidget {
    Q_OBJECT
public:
    WorkspaceRouter(ScreenContext context, ScreenRegistry& registry, QWidget* parent = nullptr);

    // Re-reads the state; cheap when nothing it shows has changed.
    void refresh();
    // Builds the shown screen anew (a new appearance: screens take some colours when built).
    void rebuild();

    // The screen (or card, or placeholder) now shown, and what stands around it.
    QWidget* currentPage() const { return page_; }
    bool showsEmptyDataCard() const { return showsCard_; }
    bool showsWeightsBanner() const;
    QPushButton* bannerButton() const { return bannerButton_; }

private:
    QWidget* buildPage(StudioScreen screen, bool card);
    QWidget* buildPlaceholder(StudioScreen screen);
    QWidget* buildBanner();
    // The banner's "Open Survey Design" link in the text blue of the current appearance.
    void styleBannerLink();

    ScreenContext context_;
    ScreenRegistry& registry_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* bannerHost_ = nullptr;
    QPushButton* bannerButton_ = nullptr;
    QLabel* bannerTitle_ = nullptr;
    QLabel* bannerDetail_ = nullptr;
    QWidget* page_ = nullptr;
    QString pageKey_;
    // The data set the page was built for: a page built for other data is built again, so no
    // screen keeps counts of the data it replaced.
    std::uint64_t pageGeneration_ = 0;
    bool showsCard_ = false;
};

}  // namespace zentra
