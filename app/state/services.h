#pragma once

// What the window state needs from the platform, as small interfaces. The application hands
// real Qt implementations to each window's state; tests hand fakes. A service left empty means
// the platform offers none: operations that need it do nothing or fall back, they never crash.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace zentra {

class ReportDocuments;

// User defaults: keys as the application names them.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual QVariant value(const QString& key) const = 0;  // invalid when unset
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
};

// Modal open and save panels. Nothing means the user cancelled.
class FileDialogs {
public:
    virtual ~FileDialogs() = default;
    // nameFilters as Qt writes them: "Zentra project (*.vtq *.veritrace)".
    virtual std::optional<QString> openFile(const QString& title, const QStringList& nameFilters) = 0;
    virtual std::optional<QString> saveFile(const QString& title, const QString& suggestedName,
                                            const QStringList& nameFilters) = 0;
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    // html may be empty: plain text only.
    virtual void setContent(const QString& plainText, const QString& html) = 0;
};

// Web requests. post() is fire-and-forget: the answer and any failure are ignored. postForStatus()
// hands the HTTP status back on the calling thread, or 0 when there was no HTTP answer (transport
// error, time-out); a poster that cannot tell reports 0 at once.
class NetworkPoster {
public:
    virtual ~NetworkPoster() = default;
    virtual void post(const QUrl& url, const QByteArray& body, int timeoutMilliseconds) = 0;
    virtual void postForStatus(const QUrl& url, const QByteArray& body, int timeoutMilliseconds,
                               std::function<void(int status)> done) {
        post(url, body, timeoutMilliseconds);
        if (done) done(0);
    }
};

// Runs work off the GUI thread and hands the completion back on it.
class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    virtual void run(std::function<void()> work, std::function<void()> completion) = 0;
};

// Where the application keeps its files.
class AppPaths {
public:
    virtual ~AppPaths() = default;
    // The per-user application data folder, or nothing when the platform has none.
    virtual std::optional<QString> appDataFolder() const = 0;
    // A bundled resource file, or nothing when it is not installed.
    virtual std::optional<QString> resourceFile(const QString& name, const QString& extension) const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

struct StudioServices {
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<FileDialogs> fileDialogs;
    std::shared_ptr<Clipboard> clipboard;
    std::shared_ptr<NetworkPoster> network;
    std::shared_ptr<TaskRunner> tasks;
    std::shared_ptr<AppPaths> paths;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<ReportDocuments> reportDocuments;
};

}  // namespace zentra
