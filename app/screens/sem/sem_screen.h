#pragma once

// The SEM & CFA screen (live preview of the model syntax, progress, failure and result cards
// with the path diagram) and its setup panel (templates, the syntax editor, field chips and
// "Fit model"). Both draw their presenter's view data (sem_presenter.h) and change the window
// state only through its SEM operations.

#include "app/kit/setup_form.h"
#include "app/state/screens/sem_presenter.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zentra {

class ResultActions;
class ScreenRegistry;
class StudioCard;
class StudioState;
class WrapRow;

// Writes the diagram's PNG to `path`: nothing on success, else "Export failed: " and the reason.
std::optional<QString> writeSemDiagramFile(const QString& path, const QByteArray& png);

class SemView final : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<bool(const QString& title, const QString& apaSummary)> isInReport;
        std::function<void(const ReportItem& item)> addToReport;
        std::function<void(const ReportTable& table, const QString& caption)> copyTable;
        std::function<QWidget*(const QString& title, QWidget* parent)> emptyData;
        // Asks where "path-diagram.png" goes; empty when the user cancels.
        std::function<QString()> chooseExportPath;
    };

    SemView(StudioState& state, Hooks hooks, QWidget* parent = nullptr);

    void refresh();
    void refreshStaging();
    const SemPage& page() const { return page_; }
    void setExportPathChooser(std::function<QString()> chooser) { hooks_.chooseExportPath = std::move(chooser); }

    // The diagram actions and the staging button, for the walk and the tests.
    void copyDiagram();
    void exportDiagram();
    void addWithDiagram();
    std::optional<QString> exportMessage() const { return exportMessage_; }

private:
    void rebuild();
    void addDiagram(StudioCard* card, const QString& accessibleLabel);
    std::optional<QByteArray> currentPng() const;

    StudioState& state_;
    Hooks hooks_;
    SemPage page_;
    bool built_ = false;
    std::optional<QString> exportMessage_;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    ResultActions* resultActions_ = nullptr;
};

class SemSetupPanel final : public SetupPanel {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const QString& key)> applyTemplate;
        std::function<void(const QString& name)> insertField;
        std::function<void(const QString& text)> editModel;
        std::function<void()> fit;
        std::function<void()> shown;
    };
    explicit SemSetupPanel(Hooks hooks, QWidget* parent = nullptr);

    void setModel(const SemSetupModel& model);
    QPlainTextEdit* editor() const { return editor_; }
    RunButton* fitButton() const { return fit_; }
    QPushButton* templateButton(const QString& key) const;
    QPushButton* chip(const QString& name) const;
    QLabel* messageLabel() const { return message_; }

private:
    void rebuildChips(const QStringList& fields);

    Hooks hooks_;
    std::optional<SemSetupModel> model_;
    QPlainTextEdit* editor_ = nullptr;
    RunButton* fit_ = nullptr;
    QLabel* message_ = nullptr;
    QWidget* fieldSection_ = nullptr;
    WrapRow* chips_ = nullptr;
    QStringList chipNames_;
};

void registerSemScreens(ScreenRegistry& registry);

}  // namespace zentra
