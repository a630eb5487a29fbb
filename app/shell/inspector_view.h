#pragma once

// The right-hand column of the window: per selected screen, the analysis inspector (Setup,
// Guide, Notes), the tabbed inspector (Why native, Reproduce, Coach, Notes), the grid's table
// inspector or the report's formatting panel. The chosen pane and tab live in the window state.

#include "app/shell/shell_presenter.h"

#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QStackedWidget;
class QPlainTextEdit;
class QPushButton;
class QLabel;
class QVBoxLayout;

namespace zentra {

class GuidePane;
class CommandBus;
class StudioState;

// Staging a screen's note into the report; the window supplies it.
struct NoteStaging {
    std::function<void(StudioScreen)> stage;
    std::function<bool(StudioScreen)> isStaged;
};

class ResearcherNotesPane final : public QWidget {
    Q_OBJECT
public:
    ResearcherNotesPane(StudioState& state, NoteStaging staging, QWidget* parent = nullptr);
    void setScreen(StudioScreen screen);
    QPlainTextEdit* editor() const { return editor_; }
    QPushButton* stageButton() const { return stage_; }
    void refresh();

private:
    StudioState& state_;
    NoteStaging staging_;
    StudioScreen screen_ = StudioScreen::overview;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* caption_ = nullptr;
    QPushButton* stage_ = nullptr;
};

class InspectorView final : public QWidget {
    Q_OBJECT
public:
    InspectorView(StudioState& state, CommandBus& bus, NoteStaging staging, QWidget* parent = nullptr);

    InspectorContent currentContent() const { return content_; }
    ResearcherNotesPane* notesPane() const { return notes_; }
    // Rebuilds for the window's current screen, pane and tab.
    void refresh();
    // Builds the screen's setup and table panels anew (they take some colours when built).
    void rebuildScreenPanels();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* buildTabbed();
    QWidget* buildAnalysis();
    QWidget* buildPlaceholder(const QString& title, const QString& detail);
    void fillReproduce();
    void placeScreenPanels();

    StudioState& state_;
    CommandBus& bus_;
    // The registered setup panel and table inspector of the current screen, rebuilt when the
    // selection moves to another screen.
    std::optional<StudioScreen> panelsScreen_;
    QStackedWidget* setupPages_ = nullptr;
    QWidget* setupPlaceholder_ = nullptr;
    QWidget* screenSetup_ = nullptr;
    QStackedWidget* tablePages_ = nullptr;
    QWidget* screenTableInspector_ = nullptr;
    InspectorContent content_ = InspectorContent::tabbed;
    QStackedWidget* pages_ = nullptr;
    QWidget* tabbed_ = nullptr;
    QWidget* analysis_ = nullptr;
    QWidget* tableInspector_ = nullptr;
    QWidget* reportFormat_ = nullptr;
    // The report's formatting panel, when the screen registers one as its setup.
    QStackedWidget* reportFormatPages_ = nullptr;
    QButtonGroup* tabButtons_ = nullptr;
    QButtonGroup* paneButtons_ = nullptr;
    QStackedWidget* tabPages_ = nullptr;
    QStackedWidget* panePages_ = nullptr;
    QVBoxLayout* reproduceLayout_ = nullptr;
    QLabel* setupTitle_ = nullptr;
    GuidePane* guidePane_ = nullptr;
    ResearcherNotesPane* notes_ = nullptr;
    QWidget* notesHostTabbed_ = nullptr;
    QWidget* notesHostAnalysis_ = nullptr;
};

}  // namespace zentra
