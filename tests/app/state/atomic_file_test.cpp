/*
 * Saves real files in temporary folders and checks that a write either replaces the whole target
 * or leaves the earlier contents alone. A write returns nullopt on success and a reason on
 * failure, so the tests look at that result first, then at the bytes on disk and the folder
 * listing. Two tests interrupt the save, one with a file-size limit and one by killing a forked
 * writer.
 */
#include "app/state/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace zentra;

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

QStringList entries(const QString& folder) {
    // Hidden files are listed too, so a leftover temporary with a leading dot would show up.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

TEST(AtomicFile, WritesAndReplacesWholeFiles) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Study.vtq"));
    EXPECT_EQ(AtomicFile::write(path, "first"), std::nullopt);
    EXPECT_EQ(fileBytes(path), QByteArray("first"));
    EXPECT_EQ(AtomicFile::write(path, "second, longer"), std::nullopt);
    EXPECT_EQ(fileBytes(path), QByteArray("second, longer"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("Study.vtq")});
}

TEST(AtomicFile, AFolderThatDoesNotExistGivesAReasonAndNoFile) {
    QTemporaryDir dir;
    const auto reason = AtomicFile::write(dir.filePath(QStringLiteral("missing/Study.vtq")), "x");
    ASSERT_TRUE(reason.has_value());
    EXPECT_FALSE(reason->isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("missing"))));
}

// The disk fills up halfway through the write (a file-size limit stands in for it): the earlier
// project stays byte for byte, and no temporary file is left behind.
TEST(AtomicFile, AWriteThatFailsHalfwayLeavesTheEarlierFileIntact) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Study.vtq"));
    const QByteArray earlier(4000, 'a');
    ASSERT_EQ(AtomicFile::write(path, earlier), std::nullopt);

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the oversized write fail with an error
    // instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 8192 lies above the 4000 bytes already saved and below the 1048576 to come, so the write
    // fails partway. Only the soft limit drops, so it can be raised again.
    small.rlim_cur = 8192;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto reason = AtomicFile::write(path, QByteArray(1 << 20, 'b'));
    // The limit holds for the whole process, so it is restored before any assertion can leave the
    // test.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(reason.has_value());
    EXPECT_EQ(fileBytes(path), earlier);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("Study.vtq")});
}

// A process killed at an arbitrary moment of a save leaves either the old or the new file
// complete, never a mixture or a truncated file.
TEST(AtomicFile, KillingTheWriterLeavesEitherTheOldOrTheNewFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Study.vtq"));
    const QByteArray old(3 << 20, 'o');
    ASSERT_EQ(AtomicFile::write(path, old), std::nullopt);
    for (int delayMs : {1, 5, 20}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const QByteArray fresh(3 << 20, 'n');
            // The child never leaves this loop, so it cannot run the QTemporaryDir destructor and
            // delete the parent's folder.
            for (;;) AtomicFile::write(path, fresh);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const QByteArray now = fileBytes(path);
        // Old and new are both 3145728 bytes, so the size exposes truncation and the comparison
        // below exposes a mixture.
        ASSERT_EQ(now.size(), old.size());
        EXPECT_TRUE(now == old || now == QByteArray(3 << 20, 'n'));
    }
}

TEST(AtomicFile, PrivateFoldersAreOwnerOnly) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("a/VeritraceZentra"));
    ASSERT_TRUE(AtomicFile::makePrivateFolder(folder));
    const auto permissions = QFileInfo(folder).permissions();
    EXPECT_TRUE(permissions & QFileDevice::ReadOwner);
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther));
}
