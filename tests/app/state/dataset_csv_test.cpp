/*
 * Checks the CSV text written for a data set, first field by field, then for whole tables, and
 * last by a round trip. The round trip encodes a table, writes it with AtomicFile, lets Python
 * parse it and compares the cells one by one. It needs a Python interpreter at a fixed path and is
 * skipped without one.
 */
#include "app/state/dataset_csv.h"

#include "app/state/atomic_file.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zentra;

TEST(DatasetCsv, FieldEscaping) {
    struct Case {
        QString field;
        QString written;
    } cases[] = {
        {QStringLiteral("a\"b"), QStringLiteral("\"a\"\"b\"")},
        {QStringLiteral("a,b"), QStringLiteral("\"a,b\"")},
        {QStringLiteral("line1\nline2"), QStringLiteral("\"line1\nline2\"")},
        // A carriage return ends a record for most readers, so it is quoted as well.
        {QStringLiteral("a\rb"), QStringLiteral("\"a\rb\"")},
        {QStringLiteral("a\r\nb"), QStringLiteral("\"a\r\nb\"")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("  spaced  "), QStringLiteral("  spaced  ")},
        {QString(), QString()},
        {QStringLiteral("Zürich; ok"), QStringLiteral("Zürich; ok")},
    };
    // A field is quoted when it holds a quote, a comma, a line feed or a carriage return, and
    // quotes inside are doubled: a"b is written as "a""b". Outer spaces, semicolons and letters
    // beyond ASCII need no quotes.
    for (const auto& c : cases) EXPECT_EQ(DatasetCsv::escapeField(c.field), c.written) << c.field.toStdString();
}

TEST(DatasetCsv, EveryLineHasOneFieldPerHeaderAndNoTrailingLineFeed) {
    ImportedDataset data;
    data.headers = {"A", "B", "C"};
    // With three headers, a row of one cell is filled up to "x,,", the fourth cell of the second
    // row is dropped, and an empty row still gives its two commas.
    data.setRows({{"x"}, {"1", "2", "3", "extra"}, {}});
    EXPECT_EQ(DatasetCsv::encode(data), QByteArray("A,B,C\nx,,\n1,2,3\n,,"));

    data.setRows({});
    EXPECT_EQ(DatasetCsv::encode(data), QByteArray("A,B,C"));
}

// Python's csv module is an independent reader: the cells it reads back are the cells written.
TEST(DatasetCsv, PythonsCsvReaderReadsTheSameCells) {
    if (!QFile::exists(QStringLiteral("/usr/bin/python3"))) GTEST_SKIP() << "no /usr/bin/python3";
    ImportedDataset data;
    data.headers = {"id", "comment, with comma", "quote \"q\"", "multi"};
    data.setRows({{"1", "a\rb", "say \"hi\"", "two\nlines"},
                 {"2", "", " lead and trail ", "crlf\r\ninside"},
                 {"3", "ünïcödé", ",", "\""}});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pilot.csv"));
    // The write returns an optional error, so nullopt means it succeeded.
    ASSERT_EQ(AtomicFile::write(path, DatasetCsv::encode(data)), std::nullopt);

    QProcess python;
    // Opening with newline='' keeps Python from translating the line ends inside quoted cells
    // before its csv reader sees them. json.dumps writes non-ASCII letters as escapes, so the
    // output does not depend on the console's encoding.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv,json,sys\n"
                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f))))\n"),
                  path});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonArray lines = QJsonDocument::fromJson(python.readAllStandardOutput()).array();

    // The header is the first line of the file, so it is compared like a row.
    std::vector<std::vector<std::string>> expected{data.headers};
    const auto dataRows = data.rowLists();
    expected.insert(expected.end(), dataRows.begin(), dataRows.end());
    ASSERT_EQ(static_cast<size_t>(lines.size()), expected.size());
    for (size_t r = 0; r < expected.size(); ++r) {
        const QJsonArray cells = lines[static_cast<qsizetype>(r)].toArray();
        // A fatal check, because the loop below indexes the cells by the expected count.
        ASSERT_EQ(static_cast<size_t>(cells.size()), expected[r].size()) << "line " << r;
        for (size_t c = 0; c < expected[r].size(); ++c) {
            EXPECT_EQ(cells[static_cast<qsizetype>(c)].toString().toStdString(), expected[r][c]);
        }
    }
}
