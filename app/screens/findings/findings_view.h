#pragma once

// The Findings screen: the staged findings (reordered and removed here), assembled into one
// editable rich-text report, edited in place (typing, tables, figures, the formatting panel in
// the inspector), exported and kept as report drafts. The report itself lives in the window
// state as stored bytes; the editor hands its changes back to it through the controller,
// coalesced while the user types, and at once when the screen is left.

#include "app/state/screens/findings_presenter.h"

#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zentra {

class PageScroll;

class EmptyStateView;
class ReflowGrid;
class ReportEditorController;
class StatusPill;
class StudioCard;
class StudioState;
struct ShellQuestion;

// The report page: a light page whatever the appearance, its text inset from the edges. Every
// change of its text, typed or made by the controller, is handed to `onChange` with the whole
// document; documents loaded through the controller are not.
class RichTextEditor final : public QTextEdit {
    Q_OBJECT
public:
    RichTextEditor(ReportEditorController& controller, const std::optional<QByteArray>& initial,
                   std::function<void(const QTextDocument&)> onChange, QWidget* parent = nullptr);

protected:
    // Copied plain text leaves out the joiners that keep statistics on one line (they would
    // travel invisibly into whatever the text is pasted in); the rich form keeps them. Copied
    // tables carry their exact rules beside the rich form.
    QMimeData* createMimeDataFromSelection() const override;
    // A paste is one step of undo, however many paragraphs it brings; tables copied from this
    // editor get their rules back.
    void insertFromMimeData(const QMimeData* source) override;
    // The tables are fitted again to the page's new width.
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<ReportEditorController> controller_;
};

class DraftingCardView;

class FindingsView final : public QWidget {
    Q_OBJECT
public:
    // `ask` shows one of the window's questions and says whether it was confirmed.
    FindingsView(StudioState& state, std::function<bool(const ShellQuestion&)> ask, QWidget* parent = nullptr);
    // Leaving the screen stores the editor's last edits.
    ~FindingsView() override;

    const FindingsModel& model() const { return model_; }
    RichTextEditor* editor() const { return editor_; }
    QPushButton* assembleButton() const { return assemble_; }
    // The header's buttons by their text (tests and the walk).
    QPushButton* button(const QString& text) const;

    void assembleOrAsk();
    void openDraftOrAsk();

signals:
    // "Export to Tablet": the window's packet exporter saves the packet and reports the outcome.
    void exportToTabletRequested();

public:
    void exportAs(ReportExportFormat format);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void rebuildActions();
    void rebuildStagedList();

    StudioState& state_;
    ReportEditorController& controller_;
    // The window's state, and with it the controller, may go before its screens do.
    QPointer<ReportEditorController> liveController_;
    std::function<bool(const ShellQuestion&)> ask_;
    FindingsModel model_;
    QList<ReportItem> listedItems_;
    bool listed_ = false;
    // Whether a report document existed when the list was built: its note shows only then.
    bool listedWithDocument_ = false;
    // What the header's buttons were built for: whether a document exists, whether a finding is staged.
    std::optional<std::pair<bool, bool>> actionsBuiltFor_;

    DraftingCardView* paragraphCard_ = nullptr;
    PageScroll* scroll_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QWidget* headerRow_ = nullptr;
    StatusPill* pill_ = nullptr;
    QVBoxLayout* pillSlot_ = nullptr;
    ReflowGrid* actions_ = nullptr;
    QVBoxLayout* actionsSlot_ = nullptr;
    QPushButton* assemble_ = nullptr;
    StudioCard* stagedCard_ = nullptr;
    QVBoxLayout* stagedSlot_ = nullptr;
    QWidget* editorPane_ = nullptr;
    RichTextEditor* editor_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QString emptyKey_;
    QVBoxLayout* middleSlot_ = nullptr;
    QList<QPushButton*> headerButtons_;
};

}  // namespace zentra
