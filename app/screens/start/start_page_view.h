#pragma once

// The launcher a window shows while it holds no data: a sidebar with the five modes and the
// recent projects, the panel of the current mode, and the footer with the brand and version.
// Its logic lives in StartPageModel; this widget draws the model and forwards clicks to it.

#include "app/state/screens/start_page_presenter.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace zentra {

class CommandBus;
class StudioState;
class ZentraPasteDataSheet;
class ZentraStartNavRow;

class ZentraStartPageView final : public QWidget {
    Q_OBJECT
public:
    ZentraStartPageView(StudioState& state, CommandBus& bus, QWidget* parent = nullptr);
    ~ZentraStartPageView() override;

    StartPageModel& model() { return model_; }
    // Where imports go (the shell's import entry); by default straight to the window state, and
    // "Choose File…" asks the command bus for the importer.
    void setImportRoutes(StartPageModel::ImportRoutes routes);

    void setMode(ZentraStartMode mode);
    ZentraStartMode mode() const { return model_.mode(); }
    // The panel of the current mode ("startPanel_<raw value>").
    QWidget* currentPanel() const { return panel_; }
    QWidget* sidebarRecentList() const { return recentList_; }
    ZentraPasteDataSheet* pasteSheet() const;

    // Rebuilds the recent list and the current panel from the model (coalesced, after the
    // event that asked for it has finished).
    void scheduleRefresh();
    void refreshNow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* buildSidebar();
    QWidget* buildFooter();
    void rebuildRecentList();
    void rebuildPanel();
    QWidget* buildHome();
    QWidget* buildNewProject();
    QWidget* buildOpenProject();
    QWidget* buildImportData();
    QWidget* buildVeritrace();
    QWidget* buildOpenGroups();
    void refreshOpenGroups();
    void runNewProjectAction(const QString& id);
    void openPasteSheet();

    StudioState& state_;
    CommandBus& bus_;
    StartPageModel model_;
    std::vector<ZentraStartNavRow*> navRows_;
    QVBoxLayout* recentLayout_ = nullptr;
    QWidget* recentList_ = nullptr;
    QVBoxLayout* mainLayout_ = nullptr;
    QWidget* panel_ = nullptr;
    QVBoxLayout* openGroupsHost_ = nullptr;
    QWidget* openGroups_ = nullptr;
    QPointer<ZentraPasteDataSheet> sheet_;
    bool refreshPending_ = false;
};

}  // namespace zentra
