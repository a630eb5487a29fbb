// Settings: the language-model server and the feedback address are stored under their keys, and
// the note says whether the server is one the drafting cards will use.

#include "app/platform/language_model_server.h"
#include "app/shell/settings_dialog.h"
#include "app/state/feedback_form.h"

#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentra::settings_dialog_test {

TEST(SettingsDialog, StoresTheServerAndFeedbackAddressAndSaysWhatItWillUse) {
    QTemporaryDir dir;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    QSettings().clear();
    SettingsDialog dialog;
    auto* note = dialog.findChild<QLabel*>(QStringLiteral("serverNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("No server is set")));
    dialog.serverField()->setText(QStringLiteral("http://192.168.1.4:8080"));
    EXPECT_TRUE(note->text().contains(QStringLiteral("only talks to a language-model server on this computer")));
    dialog.serverField()->setText(QStringLiteral(" http://127.0.0.1:8080 "));
    EXPECT_EQ(note->text(), QStringLiteral("Runs on this computer: nothing you draft is uploaded."));
    dialog.modelField()->setText(QStringLiteral("llama"));
    dialog.findChild<QLineEdit*>(QStringLiteral("feedbackField"))->setText(QStringLiteral("https://feedback.example.org"));
    dialog.save();
    QSettings settings;
    EXPECT_EQ(settings.value(LanguageModelServerBackend::addressKey()).toString(), QStringLiteral("http://127.0.0.1:8080"));
    EXPECT_EQ(settings.value(LanguageModelServerBackend::modelKey()).toString(), QStringLiteral("llama"));
    EXPECT_EQ(settings.value(FeedbackForm::kHostKey).toString(), QStringLiteral("https://feedback.example.org"));
    EXPECT_TRUE(draftingBackendFromSettings()->unavailableReason().isEmpty());

    // Emptied fields remove the keys: the cards and the tab go back to "not set up".
    dialog.serverField()->clear();
    dialog.findChild<QLineEdit*>(QStringLiteral("feedbackField"))->clear();
    dialog.save();
    EXPECT_FALSE(QSettings().contains(LanguageModelServerBackend::addressKey()));
    EXPECT_FALSE(QSettings().contains(FeedbackForm::kHostKey));
    EXPECT_FALSE(draftingBackendFromSettings()->unavailableReason().isEmpty());
}

}  // namespace zentra::settings_dialog_test
