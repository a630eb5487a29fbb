#pragma once

// A window built for tests: the agreement accepted, settings in a temporary folder, fake
// platform services for the state and fake shell dialogs that answer at once and record what
// they showed.

#include "app/kit/palette.h"
#include "app/shell/agreement_view.h"
#include "app/shell/main_window.h"
#include "app/shell/shell_dialogs.h"
#include "tests/app/state/project_test_support.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zentra::testing {

class FakeShellDialogs final : public ShellDialogs {
public:
    std::optional<QString> chooseImportFile(QWidget*) override {
        ++panelsShown;
        if (files.empty()) return std::nullopt;
        auto file = files.front();
        files.pop_front();
        return file;
    }
    bool ask(QWidget*, const ShellQuestion& question) override {
        asked.push_back(question);
        if (whileAsking) whileAsking(question);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void alert(QWidget*, const QString& title, const QString& message) override {
        alerts.push_back({title, message});
    }
    std::optional<QString> chooseSaveFile(QWidget*, const QString& title, const QString&, const QString&,
                                          const QString&) override {
        saveTitles.push_back(title);
        if (saveFiles.empty()) return std::nullopt;
        auto file = saveFiles.front();
        saveFiles.pop_front();
        return file;
    }

    struct Alert {
        QString title;
        QString message;
    };
    std::deque<std::optional<QString>> files;  // the panel's answers; none left = cancelled
    std::deque<bool> answers;                  // questions' answers; none left = cancelled
    std::function<void(const ShellQuestion&)> whileAsking;  // called while a question is open
    int panelsShown = 0;
    std::vector<ShellQuestion> asked;
    std::vector<Alert> alerts;
    std::deque<std::optional<QString>> saveFiles;  // the save panel's answers; none left = cancelled
    std::vector<QString> saveTitles;
};

// Settings of the whole test process in a temporary folder, the agreement accepted.
struct ShellEnvironment {
    ShellEnvironment() {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
        QSettings().clear();
        QApplication::setPalette(Palette::widgetPalette(Appearance::light));
        AgreementFlag::instance().accept();
        fakes.paths->resources = QStringLiteral(":/resources");  // the built-in sample
    }

    WindowPlatform platform() {
        WindowPlatform p;
        p.dialogs = dialogs;
        p.services = [this](QWidget*) { return fakes.services(); };
        return p;
    }

    QTemporaryDir settingsDir;
    FakeServices fakes;
    std::shared_ptr<FakeShellDialogs> dialogs = std::make_shared<FakeShellDialogs>();
};

inline QString fixture(const char* name) {
    return QStringLiteral(ZENTRA_FIXTURES_DIR "/shell/") + QString::fromUtf8(name);
}

}  // namespace zentra::testing
