#pragma once

#include "app/review/live_link.h"
#include "app/shell/about_dialog.h"
#include "app/shell/recommendations_panel.h"
#include "app/state/command_bus.h"
#include "app/shell/shell_presenter.h"
#include "app/state/services.h"

#include <QMainWindow>
#include <QPointer>
#include <QMap>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QListWidget;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QLabel;
class QToolButton;

namespace zentra {

class AgreementView;
class ComputingOverlay;
class FeedbackTab;
class ImportEntry;
class ImportTip;
class InspectorView;
class ShellAlerts;
class ShellDialogs;
class StudioState;
class LiveLinkSheet;
class ToolsLabPanel;
class ReviewPacketExporter;
class WorkspaceRouter;

// What a window shows its dialogs with and hands its state. Left empty (as in tests), the window
// asks nothing (a question counts as cancelled), chooses no files and its state has no platform
// services; the application passes desktopPlatform().
struct WindowPlatform {
    std::shared_ptr<ShellDialogs> dialogs;
    std::function<StudioServices(QWidget* window)> services;
    // How the window's live link listens and announces itself; left empty, it listens on
    // 127.0.0.1 on a free port and announces nothing (tests).
    std::function<LiveLinkPublisher::Options()> liveLink;
    // Lab mode (the exact lab launch argument): the lab menu items, toolbar button and settings.
    bool labMode = false;
    // First-run tips (the one over the Import button). The desktop window shows them; test
    // windows leave them out unless a test is about them, so screenshots show the screens.
    bool showsTips = false;
};

WindowPlatform desktopPlatform();

// One main window: the agreement until it is accepted, then the start page or the three-pane
// workspace (sidebar, screen, inspector) over the footer, with the window's own state, command
// bus, menus and toolbar. Every command acts on this window only.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(WindowPlatform platform = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    static constexpr int defaultWidth = 1320;
    static constexpr int defaultHeight = 860;
    // Narrow enough for a 1024-pixel screen; the sidebar, the screen and the inspector keep
    // their own minimum widths inside it.
    static constexpr int minimumWidth = 1024;
    static constexpr int minimumHeight = 760;

    CommandBus& bus() { return *bus_; }
    // Null while the agreement is shown: the window has no state before acceptance.
    StudioState* state() const { return state_.get(); }
    ChromeSnapshot snapshot() const;
    bool isInspectorVisible() const { return inspectorVisible_; }
    bool isSidebarVisible() const;
    bool isImporterRequested() const { return importRequested_; }
    QString currentPageName() const;  // "agreement", "start" or "workspace"
    QAction* menuAction(const QString& title) const;
    QToolBar* shellToolbar() const { return toolbar_; }
    QListWidget* sidebarList() const { return sidebar_; }
    InspectorView* inspector() const { return inspector_; }
    FeedbackTab* feedbackTab() const { return feedbackTab_; }  // null until the agreement is accepted
    WorkspaceRouter* router() const { return router_; }
    ComputingOverlay* computingOverlay() const { return overlay_; }
    // Null while the agreement is shown.
    ImportEntry* importEntry() const { return importEntry_; }
    LiveLinkPublisher* liveLink() const { return liveLink_; }
    ReviewPacketExporter* packetExporter() const { return packetExporter_; }

    void toggleInspector();
    void setInspectorVisible(bool visible);
    // The lab's platform tools panel, as a sheet of this window (lab mode only).
    void showToolsPanel();
    ToolsLabPanel* toolsPanel() const;

    // The About window over this window; nothing while the agreement is shown.
    void showAbout();
    // The recommendations panel; only in lab mode and once the agreement is accepted.
    void showRecommendations();
    // Settings, modal; when it closes the drafting cards on screen are drawn again.
    void showSettings();
    AboutDialog* aboutDialog() const { return about_; }
    RecommendationsPanel* recommendationsPanel() const { return recommendations_; }
    ImportTip* importTip() const { return importTip_; }
    QWidget* windowSurface() const { return surface_; }
    bool isLabMode() const { return platform_.labMode; }
    // Whether any window's live link serves its findings to a tablet right now.
    static bool anyLiveLinkRunning();

signals:
    void importerRequested();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showAgreementOrShell();
    void buildShell();
    void buildMenus();
    void buildToolbar();
    QWidget* buildSidebar();
    QWidget* buildFooter();
    QWidget* buildLabStrip();
    QWidget* buildDatasetBlock();
    void execute(const ShellCommand& command);
    void autosave();
    void refreshChrome();
    void refreshRouter();
    // The shown screen and the places of the sidebar entries and of the controls, for scripted walks
    // (ZENTRA_WALK_STATE).
    void writeWalkState();
    // What the first-run import tip points at now; null while it has nothing to point at.
    QWidget* importTipAnchor(const ChromeSnapshot& s) const;
    void restoreSession();
    void askToResume();
    // Starts (or restarts) the live link with a fresh packet and shows its sheet.
    void presentOnTablet();
    void storeSession();

    WindowPlatform platform_;
    std::unique_ptr<StudioState> state_;
    CommandBus* bus_ = nullptr;
    ImportEntry* importEntry_ = nullptr;
    ReviewPacketExporter* packetExporter_ = nullptr;
    LiveLinkPublisher* liveLink_ = nullptr;
    QPointer<LiveLinkSheet> liveSheet_;
    QPointer<ToolsLabPanel> toolsPanel_;
    bool liveLinkHadNothing_ = false;
    ShellAlerts* alerts_ = nullptr;
    QStackedWidget* root_ = nullptr;
    AgreementView* agreement_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* startPage_ = nullptr;
    QWidget* workspace_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* feedbackLane_ = nullptr;  // the feedback tab's lane while the inspector is hidden
    QWidget* sidebarPane_ = nullptr;
    QListWidget* sidebar_ = nullptr;
    WorkspaceRouter* router_ = nullptr;
    ComputingOverlay* overlay_ = nullptr;
    FeedbackTab* feedbackTab_ = nullptr;
    InspectorView* inspector_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QMap<QString, QAction*> toolbarActions_;
    QMap<QString, QAction*> menuActions_;
    QLabel* datasetName_ = nullptr;
    QLabel* datasetSubtitle_ = nullptr;
    QWidget* datasetBlock_ = nullptr;
    QToolButton* importRow_ = nullptr;
    QWidget* footerStatus_ = nullptr;
    QLabel* footerStatusText_ = nullptr;
    bool inspectorVisible_ = true;
    bool importRequested_ = false;
    QPointer<AboutDialog> about_;
    QPointer<RecommendationsPanel> recommendations_;
    ImportTip* importTip_ = nullptr;
    // From the window's start until the Resume question, asked once the window is up, is answered.
    bool resumeQuestionPending_ = false;
    QWidget* surface_ = nullptr;
    bool adaptiveSurfaces_ = true;
    // The appearance the shell was last drawn in: a palette change to the other one re-tints it.
    bool drawnDark_ = false;
};

}  // namespace zentra
