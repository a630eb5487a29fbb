/*
 * Puts the replacements of the working data behind one gate: a method first calls confirmed and
 * returns false, leaving the data alone, when that says no. Choosing a file and the deferred
 * import after a drop both end in importFile, so they get the same gate. A true result says that
 * the state was told to act, not that the action succeeded.
 */
#include "app/screens/shared/import_entry.h"

#include "app/screens/shared/shell_dialogs.h"
#include "app/state/studio_state.h"

#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace zentra {

ImportEntry::ImportEntry(StudioState& state, std::shared_ptr<ShellDialogs> dialogs, QWidget* window, QObject* parent)
    : QObject(parent), state_(state), dialogs_(std::move(dialogs)), window_(window) {}

void ImportEntry::chooseAndImport() {
    if (!dialogs_) return;
    if (const auto path = dialogs_->chooseImportFile(window_)) importFile(*path);
}

// When there is no question to ask the answer is yes, even if dialogs_ is null; a null dialogs_
// blocks the replacement once there is one.
bool ImportEntry::confirmed(DataReplacement replacement) {
    // The question weighs the report as the editor holds it, edits of a moment ago included.
    state_.flushReportEdits();
    const auto question = replacementQuestion(state_, replacement);
    if (!question) return true;
    // Without a way to ask, nothing is thrown away.
    return dialogs_ && dialogs_->ask(window_, *question);
}

bool ImportEntry::ask(const ShellQuestion& question) { return dialogs_ && dialogs_->ask(window_, question); }

// An empty path is refused before confirmed runs, so it neither flushes edits nor raises a
// question.
bool ImportEntry::importFile(const QString& path) {
    if (path.isEmpty() || !confirmed(DataReplacement::importFile)) return false;
    state_.importData(path);
    emit imported(path);
    return true;
}

// With this as the timer's context, the pending import is dropped if the entry is destroyed first.
// The path is captured by copy because the caller's string may be gone by then.
void ImportEntry::importAfterEvent(const QString& path) {
    QTimer::singleShot(0, this, [this, path] { importFile(path); });
}

bool ImportEntry::reloadSample() {
    if (!confirmed(DataReplacement::reloadSample)) return false;
    state_.resetToSample();
    return true;
}

bool ImportEntry::createDataset() {
    if (!confirmed(DataReplacement::createDataset)) return false;
    state_.beginBlankDataset();
    return true;
}

// Shares the file import's question but does not emit imported, so listeners to that signal hear
// nothing of pasted data.
bool ImportEntry::importPastedText(const QString& text) {
    if (!confirmed(DataReplacement::importFile)) return false;
    state_.importPastedData(text);
    return true;
}

bool ImportEntry::openProject() {
    if (!confirmed(DataReplacement::openProject)) return false;
    state_.openProject();
    return true;
}

std::optional<QString> ImportEntry::droppedFile(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return std::nullopt;
    const QList<QUrl> urls = mime->urls();
    if (urls.isEmpty()) return std::nullopt;
    // Only the first item counts; a web address is never fetched.
    const QUrl& first = urls.front();
    if (!first.isLocalFile()) return std::nullopt;
    const QString path = first.toLocalFile();
    if (path.isEmpty()) return std::nullopt;
    return path;
}

}  // namespace zentra
