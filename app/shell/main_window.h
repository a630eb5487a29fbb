#pragma once

#include "app/shell/command_bus.h"
#include "app/shell/shell_presenter.h"

#include <QMainWindow>
#include <QMap>

#include <memory>

class QAction;
class QListWidget;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QLabel;
class QToolButton;

namespace zentra {

class AgreementView;
class InspectorView;
class StudioState;

// One main window: the agreement until it is accepted, then the start page or the three-pane
// workspace (sidebar, screen, inspector) over the footer, with the window's own state, command
// bus, menus and toolbar. Every command acts on this window only.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    static constexpr int defaultWidth = 1320;
    static constexpr int defaultHeight = 860;
    static constexpr int minimumWidth = 1180;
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

    void toggleInspector();
    void setInspectorVisible(bool visible);

signals:
    void importerRequested();

private:
    void showAgreementOrShell();
    void buildShell();
    void buildMenus();
    void buildToolbar();
    QWidget* buildSidebar();
    QWidget* buildFooter();
    QWidget* buildDatasetBlock();
    void execute(const ShellCommand& command);
    void beginBlankDataset();
    void refreshChrome();
    void refreshRouter();
    void restoreSession();
    void storeSession();

    std::unique_ptr<StudioState> state_;
    CommandBus* bus_ = nullptr;
    QStackedWidget* root_ = nullptr;
    AgreementView* agreement_ = nullptr;
    QStackedWidget* content_ = nullptr;
    QWidget* startPage_ = nullptr;
    QWidget* workspace_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QWidget* sidebarPane_ = nullptr;
    QListWidget* sidebar_ = nullptr;
    QStackedWidget* router_ = nullptr;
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
};

}  // namespace zentra
