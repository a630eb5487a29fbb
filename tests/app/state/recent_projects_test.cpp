/*
 * Checks the stored list of recent projects by writing entries through remember and reading them
 * back, either as stored or filtered to the files that exist. Each test starts from its own empty
 * FakeSettings, so nothing carries over between tests and their order does not matter. Two tests
 * also put raw values under kListKey, to cover what a settings file may hold that remember did not
 * just write.
 */
#include "app/state/recent_projects.h"

#include "project_test_support.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zentra;
using zentra::testing::FakeSettings;

TEST(RecentProjects, NewestFirstWithoutDuplicatesAndAtMostEight) {
    FakeSettings settings;
    // Nine paths compete for eight places, so /p/1.vtq, the oldest, must drop off the end; the
    // expected list therefore runs from 9 down to 2.
    for (int k = 1; k <= 9; ++k) RecentProjects::remember(settings, QStringLiteral("/p/%1.vtq").arg(k));
    QStringList expected;
    for (int k = 9; k >= 2; --k) expected.append(QStringLiteral("/p/%1.vtq").arg(k));
    EXPECT_EQ(RecentProjects::storedPaths(settings), expected);

    // Remembering a listed path moves it to the front.
    RecentProjects::remember(settings, QStringLiteral("/p/5.vtq"));
    const QStringList paths = RecentProjects::storedPaths(settings);
    EXPECT_EQ(paths.size(), 8);
    EXPECT_EQ(paths.front(), QStringLiteral("/p/5.vtq"));
    EXPECT_EQ(paths.count(QStringLiteral("/p/5.vtq")), 1);

    // Paths differing only in case are two entries.
    RecentProjects::remember(settings, QStringLiteral("/p/A.vtq"));
    RecentProjects::remember(settings, QStringLiteral("/p/a.vtq"));
    EXPECT_EQ(RecentProjects::storedPaths(settings).mid(0, 2),
              (QStringList{QStringLiteral("/p/a.vtq"), QStringLiteral("/p/A.vtq")}));
}

TEST(RecentProjects, UnreadableStoredValuesCountAsEmpty) {
    FakeSettings settings;
    for (const QVariant& junk : {QVariant(42), QVariant(QVariantList{QVariant(1), QVariant(QStringLiteral("x"))})}) {
        settings.setValue(RecentProjects::kListKey, junk);
        EXPECT_TRUE(RecentProjects::storedPaths(settings).isEmpty());
        // Remembering over junk must replace it: the list then holds the new path alone.
        RecentProjects::remember(settings, QStringLiteral("/p/one.vtq"));
        EXPECT_EQ(RecentProjects::storedPaths(settings), QStringList{QStringLiteral("/p/one.vtq")});
    }
}

TEST(RecentProjects, AOneEntryListReadBackFromTheSettingsFileIsKept) {
    // A settings file stores ["/p/only.vtq"] as the line "vt.recentProjects=/p/only.vtq", which a
    // later run reads as one text.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("settings.ini"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[General]\nvt.recentProjects=/p/only.vtq\n");
    }
    const QSettings ini(file, QSettings::IniFormat);
    FakeSettings settings;
    settings.setValue(RecentProjects::kListKey, ini.value(RecentProjects::kListKey));
    EXPECT_EQ(RecentProjects::storedPaths(settings), QStringList{QStringLiteral("/p/only.vtq")});
    settings.setValue(RecentProjects::kListKey, QString());
    EXPECT_TRUE(RecentProjects::storedPaths(settings).isEmpty());
}

TEST(RecentProjects, MissingFilesAreHiddenButStayStored) {
    QTemporaryDir dir;
    FakeSettings settings;
    const QString present = dir.filePath(QStringLiteral("here.vtq"));
    const QString gone = dir.filePath(QStringLiteral("gone.vtq"));
    // The temporary QFile creates an empty file and closes it when the statement ends; only its
    // existence matters.
    QFile(present).open(QIODevice::WriteOnly);
    RecentProjects::remember(settings, present);
    RecentProjects::remember(settings, gone);
    EXPECT_EQ(RecentProjects::existingPaths(settings), QStringList{present});
    EXPECT_EQ(RecentProjects::storedPaths(settings).size(), 2);
    // Once the file exists its entry shows again without another remember, at its stored place:
    // gone was remembered last, so it leads.
    QFile(gone).open(QIODevice::WriteOnly);
    EXPECT_EQ(RecentProjects::existingPaths(settings), (QStringList{gone, present}));
}
