/*
 * Checks that a report file is written whole, replacing earlier content, and that a failed write
 * comes back as a message.
 */
#include "app/screens/findings/report_saver.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace zentra;

TEST(ReportSaver, WritesWholeFilesAndReportsFailures) {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.md");
    // The result is an optional error message, so false means the write succeeded.
    EXPECT_FALSE(ReportSaver::writeFile(path, "first"));
    EXPECT_FALSE(ReportSaver::writeFile(path, QStringLiteral("Résumé\n").toUtf8()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QStringLiteral("Résumé\n").toUtf8());

    const auto error = ReportSaver::writeFile(dir.filePath("missing/folder/report.md"), "x");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->startsWith("Export failed: "));
}
