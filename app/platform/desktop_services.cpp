/*
 * Implements the application's service interfaces with Qt and bundles them for one window. Callers
 * see only the interfaces, so settings, panels, clipboard, background work, paths and time can be
 * reached without naming Qt's classes for them. Most of the adapters hold no state of their own;
 * the file panels keep the window they open over and share a remembered folder through the
 * settings.
 */
#include "app/platform/desktop_services.h"

#include "app/platform/network_poster.h"
#include "app/report/report_document_service.h"
#include "app/state/app_resources.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QMimeData>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

namespace zentra {

namespace {

class QtSettingsStore final : public SettingsStore {
public:
    // A QSettings is made for each call and uses the application and organization names current at
    // that moment, so they must be set before the first read or write.
    QVariant value(const QString& key) const override { return QSettings().value(key); }
    void setValue(const QString& key, const QVariant& value) override { QSettings().setValue(key, value); }
    void remove(const QString& key) override { QSettings().remove(key); }
};

// The panels open in the folder of the file last chosen in any of them (kept across sessions), and
// in the documents folder the first time, rather than in whatever folder the program started from.
class QtFileDialogs final : public FileDialogs {
public:
    explicit QtFileDialogs(QWidget* window) : window_(window) {}

    std::optional<QString> openFile(const QString& title, const QStringList& nameFilters) override {
        // A cancelled panel returns an empty path, which remembered() turns into nullopt without
        // touching the stored folder.
        return remembered(
            QFileDialog::getOpenFileName(window_, title, startFolder(), nameFilters.join(QStringLiteral(";;"))));
    }
    std::optional<QString> saveFile(const QString& title, const QString& suggestedName,
                                    const QStringList& nameFilters) override {
        // An absolute suggestion keeps its own folder; a bare "a.txt" is placed in the start
        // folder, so "/data" gives "/data/a.txt".
        const QString start = QFileInfo(suggestedName).isAbsolute() ? suggestedName
                                                                     : QDir(startFolder()).filePath(suggestedName);
        return remembered(QFileDialog::getSaveFileName(window_, title, start, nameFilters.join(QStringLiteral(";;"))));
    }

private:
    static QString startFolder() {
        const QString last = QSettings().value(QStringLiteral("zentra.lastFileFolder")).toString();
        // The folder may have been removed or unmounted since it was stored, so it is used only if
        // it still exists.
        if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        return QFileInfo(documents).isDir() ? documents : QDir::homePath();
    }
    static std::optional<QString> remembered(const QString& path) {
        if (path.isEmpty()) return std::nullopt;
        // Stores the folder, not the file: choosing "/data/x/report.csv" stores "/data/x".
        QSettings().setValue(QStringLiteral("zentra.lastFileFolder"), QFileInfo(path).absolutePath());
        return path;
    }

    // Becomes null if the window is destroyed first, and a panel then opens without a parent
    // instead of using a dangling pointer.
    QPointer<QWidget> window_;
};

class QtClipboard final : public Clipboard {
public:
    void setContent(const QString& plainText, const QString& html) override {
        auto* mime = new QMimeData();
        mime->setText(plainText);
        if (!html.isEmpty()) mime->setHtml(html);
        // The clipboard takes ownership of the mime data, so it is not deleted here.
        QApplication::clipboard()->setMimeData(mime);
    }
};

// Work on the global thread pool; a watcher living on the GUI thread hands the completion back
// there once the work has finished.
class QtTaskRunner final : public TaskRunner {
public:
    // Call it on the GUI thread: the watcher is a child of qApp and must be made in the same
    // thread. `work` runs on a pool thread and must not touch widgets; `completion` may.
    void run(std::function<void()> work, std::function<void()> completion) override {
        auto* watcher = new QFutureWatcher<void>(qApp);
        QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher,
                         [watcher, completion = std::move(completion)] {
                             // Deletion waits for the event loop, so the watcher and the
                             // completion stored in its connection stay alive through the call
                             // below.
                             watcher->deleteLater();
                             completion();
                         });
        // Set after connecting, so work that ends at once still reports its finish.
        watcher->setFuture(QtConcurrent::run(std::move(work)));
    }
};

class QtAppPaths final : public AppPaths {
public:
    std::optional<QString> appDataFolder() const override {
        // The generic location is the per-user data root, without the application's name added, so
        // callers choose their own subfolder beneath it.
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (folder.isEmpty()) return std::nullopt;
        return folder;
    }
    std::optional<QString> resourceFile(const QString& name, const QString& extension) const override {
        return AppResources::file(name, extension);
    }
};

class QtClock final : public Clock {
public:
    // In UTC, so a caller showing local time has to convert it.
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};

}  // namespace

// Each call makes new service objects, yet windows still share the settings store and the system
// clipboard beneath them.
StudioServices desktopServices(QWidget* window) {
    StudioServices services;
    services.settings = std::make_shared<QtSettingsStore>();
    services.fileDialogs = std::make_shared<QtFileDialogs>(window);
    services.clipboard = std::make_shared<QtClipboard>();
    services.network = std::make_shared<QtNetworkPoster>();
    services.tasks = std::make_shared<QtTaskRunner>();
    services.paths = std::make_shared<QtAppPaths>();
    services.clock = std::make_shared<QtClock>();
    services.reportDocuments = std::make_shared<QtReportDocuments>();
    return services;
}

}  // namespace zentra
