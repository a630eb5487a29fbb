#pragma once

// The one path by which data replaces a window's working data set: the file importer, files
// dropped on the window or on a drop zone, pasted text, the sample and the blank grid. Before anything is
// replaced it asks the window's question (report, staged findings or unsaved changes would be
// lost); a cancelled question changes nothing. A file that does not import leaves its sentence in
// the state's importError, which the window shows in its "Import" alert; a file that imports
// lands on the screen the state picks for new data.
//
// Screens and the start page reach the window's entry through ScreenContext::importEntry (or
// MainWindow::importEntry()) and never call StudioState::importData themselves.

#include "app/state/shell_questions.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QMimeData;
class QWidget;

namespace zentra {

class ShellDialogs;
class StudioState;

class ImportEntry final : public QObject {
    Q_OBJECT
public:
    // The dialogs are shown over `window`.
    ImportEntry(StudioState& state, std::shared_ptr<ShellDialogs> dialogs, QWidget* window, QObject* parent = nullptr);

    // The file importer: one file, then importFile. A cancelled panel changes nothing.
    void chooseAndImport();
    // Asks first when the import would clear a report, staged findings or unsaved changes, then
    // imports. True when the import was carried out (it may still have failed: see importError).
    bool importFile(const QString& path);
    // importFile once control is back in the event loop: a drop handler returns at once and the
    // import (with its question) runs after it.
    void importAfterEvent(const QString& path);
    // The built-in sample and a blank grid, with the same question over unsaved work.
    bool reloadSample();
    bool createDataset();
    // Pasted tabular text, behind the same question as a file import.
    bool importPastedText(const QString& text);
    // Opening a project replaces the data as an import does, behind the same kind of question;
    // then the open panel. True when the question was answered yes (or not needed).
    bool openProject();

    // The file a drop offers: the first dropped address, when it is a local file. Web addresses,
    // plain text and anything without an address are refused (nothing).
    static std::optional<QString> droppedFile(const QMimeData* mime);
    // One of the window's questions, over its window: true when the user confirmed. Screens ask
    // through here so a test window's fake dialogs answer them.
    bool ask(const ShellQuestion& question);

signals:
    // After a file import was carried out (successfully or not).
    void imported(const QString& path);

private:
    bool confirmed(DataReplacement replacement);

    StudioState& state_;
    std::shared_ptr<ShellDialogs> dialogs_;
    QWidget* window_;
};

}  // namespace zentra
