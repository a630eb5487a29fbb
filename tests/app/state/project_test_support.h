#pragma once

// Fakes of the platform services for the project, staging and ping tests: settings in a map,
// a poster that records its requests, panels that answer from a queue, a fixed clock and an
// application folder inside a temporary directory.

#include "app/state/services.h"
#include "core/model/method_file.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QTemporaryDir>


#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace zentra::testing {

class FakeSettings final : public SettingsStore {
public:
    QVariant value(const QString& key) const override { return values.value(key); }
    void setValue(const QString& key, const QVariant& value) override { values.insert(key, value); }
    void remove(const QString& key) override { values.remove(key); }

    QMap<QString, QVariant> values;
};

class FakePoster final : public NetworkPoster {
public:
    struct Request {
        QUrl url;
        QByteArray body;
        int timeoutMilliseconds = 0;
    };
    void post(const QUrl& url, const QByteArray& body, int timeoutMilliseconds) override {
        requests.append({url, body, timeoutMilliseconds});
    }

    QList<Request> requests;
};

class FakeDialogs final : public FileDialogs {
public:
    struct Shown {
        bool save = false;
        QString title;
        QString suggestedName;
        QStringList filters;
    };
    std::optional<QString> openFile(const QString& title, const QStringList& nameFilters) override {
        shown.append({false, title, {}, nameFilters});
        return next();
    }
    std::optional<QString> saveFile(const QString& title, const QString& suggestedName,
                                    const QStringList& nameFilters) override {
        shown.append({true, title, suggestedName, nameFilters});
        return next();
    }

    // Each panel takes the next answer; nothing queued answers as a cancel.
    std::deque<std::optional<QString>> answers;
    QList<Shown> shown;

private:
    std::optional<QString> next() {
        if (answers.empty()) return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class FakePaths final : public AppPaths {
public:
    std::optional<QString> appDataFolder() const override { return dataFolder; }
    std::optional<QString> resourceFile(const QString& name, const QString& extension) const override {
        if (!resources) return std::nullopt;
        return *resources + u'/' + name + u'.' + extension;
    }

    std::optional<QString> dataFolder;
    std::optional<QString> resources;  // a folder holding resource files, or none
};

class FixedClock final : public Clock {
public:
    QDateTime now() const override { return time; }
    QDateTime time = QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53), Qt::UTC);
};

// Holds background work until the test lets it finish, on the test's own thread: in between,
// the state sees a run that is still going. Without it (the default) runs finish inline.
class QueuedTaskRunner final : public TaskRunner {
public:
    void run(std::function<void()> work, std::function<void()> completion) override {
        jobs.push_back({std::move(work), std::move(completion)});
    }
    // Runs the oldest held job's work and completion; false when none is held.
    bool finishNext() {
        if (jobs.empty()) return false;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        job.work();
        job.completion();
        return true;
    }
    void finishAll() {
        while (finishNext()) {
        }
    }

    struct Job {
        std::function<void()> work;
        std::function<void()> completion;
    };
    std::deque<Job> jobs;
};

// Every fake, wired into one services record, with a temporary application folder.
struct FakeServices {
    FakeServices() {
        paths->dataFolder = dir.path() + QStringLiteral("/appdata");
    }

    StudioServices services() const {
        StudioServices s;
        s.settings = settings;
        s.fileDialogs = dialogs;
        s.network = poster;
        s.paths = paths;
        s.clock = clock;
        s.tasks = tasks;
        return s;
    }

    QTemporaryDir dir;
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    std::shared_ptr<FakePoster> poster = std::make_shared<FakePoster>();
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<FakePaths> paths = std::make_shared<FakePaths>();
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>();
    std::shared_ptr<TaskRunner> tasks;  // none: background runs finish inline
};

}  // namespace zentra::testing
