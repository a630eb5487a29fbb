#pragma once

// The one command object through which a window edits its report document while the document
// is on screen: the formatting panel, the Findings buttons and the draft loaders act on the
// editor's text through it. It keeps no document of its own. Each of its commands is one edit
// of the text (one change, one step of undo); the editor's changes, its own and typing alike,
// reach the window state coalesced: at most every kStoreInterval while they go on, and at once
// whenever the state is about to read its stored copy (flushEdits).

#include "app/report/report_documents.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextEdit>  // QPointer<QTextEdit> below needs the complete type
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

class QTextDocument;

namespace zentra {

class StudioState;

// Rules of the table at the insertion point.
enum class TableRules { apa, grid, none };

class ReportEditorController final : public QObject, public ReportEditorLink {
    Q_OBJECT

public:
    // Font trait masks as the formatting panel passes them.
    static constexpr int kItalicMask = 1;
    static constexpr int kBoldMask = 2;
    static constexpr double kFallbackPoints = 13;
    static constexpr double kSmallestPoints = 6;
    static constexpr double kWidestFigure = 460;
    // A figure file larger than this is no picture for a report.
    static constexpr std::int64_t kLargestFigureFile = std::int64_t{64} << 20;
    // The longest an edit waits before it is stored while the user goes on editing.
    static constexpr std::chrono::milliseconds kStoreInterval{250};

    // The window's controller: made on first use, owned by the window's state (it lives as long
    // as the state) and attached to it so draft opens, project opens and clears reach the editor.
    static ReportEditorController& of(StudioState& state);

    // The editor sets its text view when it builds it; the reference empties itself when the
    // view goes away. An edit not yet stored is dropped with its view: whoever removes a view
    // whose text is still wanted stores it first (flushEdits).
    void setTextView(QTextEdit* view);
    QTextEdit* textView() const { return view_; }

    // The document the editor shows now (a copy, as written: see documentAsWritten), or an empty
    // document without an editor.
    std::unique_ptr<QTextDocument> liveDocument() const;
    // The editor draws cautions in a darker orange than documents write them, so that they can be
    // read on its white page, and fits its tables to the page (refitTables): a copy of a shown
    // document with the documents' colours, table sizes and column widths back, and whether a
    // shown document holds any caution that needs it.
    static std::unique_ptr<QTextDocument> documentAsWritten(const QTextDocument& shown);
    static bool showsCautions(const QTextDocument& shown);

    void appendParagraph(const QString& paragraph, const QString& attribution);
    void toggleTrait(int mask);
    void applyFont(double points, bool bold);
    void nudgeFontSize(double delta);
    void toggleUnderline();
    void toggleStrikethrough();
    void setFontFamily(const QString& family);
    // On the selection, or every paragraph when nothing is selected.
    void setLineSpacing(double multiple);
    void setTextColor(const QColor& colour);
    void setAlignment(Qt::Alignment alignment);
    // Replaces the selection by a line break, a bullet and a tab.
    void insertBulletedLine();
    // An empty APA table ("Column 1" to "Column 3", two empty rows) in place of the selection.
    void insertTable();
    // Asks for one picture through the window's file dialogs and inserts it in place of the
    // selection, at most kWidestFigure points wide. Cancelling or an unreadable file changes nothing.
    void insertFigure();
    // The same with a picture file already chosen; false when it is no readable picture.
    bool insertFigureFile(const QString& path);
    // Redraws the rules of the table at the insertion point; nothing outside a table.
    void setTableRules(TableRules rules);

    // ReportEditorLink: replaces the editor's whole text by the stored document. The state holds
    // those bytes already, so the change callback does not fire for it, and an edit of the text
    // it replaces that was not stored yet is dropped.
    void showDocument(const std::optional<QByteArray>& bytes) override;

    // The editor's change callback: the text changed. It is stored once kStoreInterval has passed
    // since the first change not yet stored (further changes do not put the store off).
    void documentEdited();
    // ReportEditorLink: stores the editor's text now when it changed since it was last stored.
    void flushEdits() override;
    bool hasPendingEdits() const { return pending_; }

    // Fits the editor's tables to its page, as the writers fit theirs to the paper, when the
    // page's width or the document changed since they were last fitted: a table too wide for
    // the page is shown in smaller type, never an edit of the document's (see documentAsWritten).
    void refitTables();

private:
    explicit ReportEditorController(StudioState& state);
    void dropPendingEdits();
    // The width of the editor's text in points.
    double availablePoints() const;

    StudioState& state_;
    QPointer<QTextEdit> view_;
    std::shared_ptr<ReportEditorController> self_;  // what the state's weak link points at
    int figures_ = 0;
    QTimer storeTimer_;
    bool pending_ = false;
    // The width and document revision the tables were last fitted for.
    std::pair<double, int> fittedFor_;
};

}  // namespace zentra
