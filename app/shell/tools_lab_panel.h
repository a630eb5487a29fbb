#pragma once

// The lab's platform tools panel: seven cards that show what the desktop offers the application
// on Linux: a chart, the first-run tip, desktop actions, project thumbnails, PDF metadata, the
// log and the build pipeline. Opened only in lab mode, from the Help menu or the lab toolbar
// button; nothing in it is kept between openings.

#include <QDialog>
#include <QStringList>

#include <memory>

class QLabel;
class QPushButton;

namespace zentra {

class ProjectThumbnailCache;
class ProjectThumbnailView;
class ShellDialogs;
class StudioState;

class ToolsLabPanel final : public QDialog {
    Q_OBJECT
public:
    ToolsLabPanel(StudioState& state, std::shared_ptr<ShellDialogs> dialogs, ProjectThumbnailCache& thumbnails,
                  QWidget* parent = nullptr);

    static QString panelTitle();

    // The log card: two sample events written, and its three lines replaced.
    void emitSampleLogs();
    const QStringList& logLines() const { return logLines_; }
    // The PDF card: the report (or one line when it is empty) exported with the demo's metadata
    // to a file the save panel names.
    void runPdfDemo();
    QString pdfStatus() const;
    // Null when there is no recent project to show.
    ProjectThumbnailView* thumbnailView() const { return thumbnail_; }
    QString thumbnailHint() const;
    // The commands the desktop-actions card lists, one per line.
    static QString intentCommands();

private:
    StudioState& state_;
    std::shared_ptr<ShellDialogs> dialogs_;
    QStringList logLines_;
    QLabel* logBox_ = nullptr;
    QLabel* pdfStatus_ = nullptr;
    QLabel* thumbnailHint_ = nullptr;
    ProjectThumbnailView* thumbnail_ = nullptr;
};

}  // namespace zentra
