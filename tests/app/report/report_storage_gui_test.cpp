#include "app/report/report_storage.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/report/report_document.h"
#include "tests/app/report/report_test_support.h"

using namespace zentra;
using namespace zentra::testing;

TEST(ReportStorage, WritesHtmlPicturesAndExactRulesInAStoredZip) {
    auto document = ReportExporter::attributed({sampleItem("Agreement", true)}, "Pilot", 82);
    const QByteArray archive = ReportStorage::encode(*document);
    EXPECT_EQ(archive, ReportStorage::encode(*document));  // fixed stamps: same bytes
    if (tool("python3").isEmpty()) GTEST_SKIP() << "python3 is not installed";
    QTemporaryDir dir;
    const QString path = writeFile(dir, "draft.zentrareport", archive);
    if (!tool("unzip").isEmpty()) {
        EXPECT_EQ(run(tool("unzip"), {"-t", path}).exitCode, 0);
    }
    const ToolResult listed = run(
        tool("python3"),
        {"-c",
         "import sys, zipfile, json\n"
         "z = zipfile.ZipFile(sys.argv[1])\n"
         "assert z.testzip() is None\n"
         "print(' '.join(z.namelist()))\n"
         "html = z.read('content.html').decode('utf-8')\n"
         "print('img' if '<img src=\"images/image1.png\" width=\"460\" height=\"258.75\"' in html else html)\n"
         "print(z.read('images/image1.png')[:8] == b'\\x89PNG\\r\\n\\x1a\\n')\n"
         "meta = json.loads(z.read('report.json'))\n"
         "cells = meta['tables'][0]['cells']\n"
         "print(meta['format'], meta['version'], cells[1], cells[-1])\n",
         path});
    EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QList<QByteArray> lines = listed.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 4) << listed.out.toStdString();
    EXPECT_EQ(lines[0], "content.html report.json images/image1.png");
    EXPECT_EQ(lines[1], "img");
    EXPECT_EQ(lines[2], "True");
    // Group row cell (0,2) "Pre-test": heavy top, thin bottom; last body cell: heavy bottom.
    EXPECT_EQ(lines[3], "zentra-report 1 [0, 2, 1.5, 0, 0.75, 0] [3, 6, 0, 0, 1.5, 0]");
}
