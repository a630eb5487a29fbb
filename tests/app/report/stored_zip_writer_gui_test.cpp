/*
 * Checks a CRC-32 routine and a ZIP writer that stores files uncompressed. The checksum is
 * compared with zlib's over random data, since every entry header depends on it. The writer is
 * then tested from two sides: offsets worked out by hand are read back from the finished bytes,
 * and unzip and Python open an archive from disk. Entries are added first and finish() then yields
 * the bytes, which is the order the tests follow.
 */
#include "app/report/stored_zip_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QRandomGenerator>
#include <QtEndian>

#include "tests/app/report/report_test_support.h"

using namespace zentra;
using namespace zentra::testing;

namespace {

// Reads through a raw pointer with no bounds check, so the caller must know that four bytes exist
// at this offset. ZIP fields are little-endian and often unaligned, which qFromLittleEndian
// handles.
quint32 u32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
quint16 u16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

}  // namespace

TEST(CRC32, MatchesTheCheckValueAndZlib) {
    EXPECT_EQ(CRC32::checksum("123456789"), 0xCBF43926u);  // the published check value
    EXPECT_EQ(CRC32::checksum(QByteArray()), 0u);
    // The fixed seed gives the same bytes on every run, so a failing size can be reproduced.
    QRandomGenerator random(20210101);
    for (int size : {1, 2, 3, 255, 256, 4097, 100000}) {
        QByteArray data(size, Qt::Uninitialized);
        for (char& byte : data) byte = char(random.bounded(256));
        const uLong expected = crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(size));
        EXPECT_EQ(CRC32::checksum(data), expected) << size;
    }
}

TEST(ZipWriter, EmptyArchiveIsTheEndRecordAlone) {
    ZipWriter zip;
    const QByteArray bytes = zip.finish().value();
    // Stops the test on a wrong size, because the reads below would run past a shorter array.
    ASSERT_EQ(bytes.size(), 22);
    EXPECT_EQ(u32(bytes, 0), 0x06054B50u);
    for (int at = 4; at < 22; at += 2) EXPECT_EQ(u16(bytes, at), 0) << at;
}

TEST(ZipWriter, WritesStoredEntriesWithFixedStamps) {
    ZipWriter zip;
    ASSERT_TRUE(zip.addFile("empty.txt", {}));
    // The explicit length keeps the zero byte: 5 + 1 + 5 = 11. Without it the data would end after
    // "hello".
    ASSERT_TRUE(zip.addFile("naïve/data.bin", QByteArray("hello\0world", 11)));
    const QByteArray bytes = zip.finish().value();

    // First local header: empty data, CRC 0, next header follows the name directly.
    EXPECT_EQ(u32(bytes, 0), 0x04034B50u);
    EXPECT_EQ(u16(bytes, 4), 20);
    EXPECT_EQ(u16(bytes, 8), 0);       // stored
    EXPECT_EQ(u16(bytes, 10), 0);      // 00:00:00
    // The date packs as (2021 - 1980) << 9 | 1 << 5 | 1, which is 0x5200 + 0x21.
    EXPECT_EQ(u16(bytes, 12), 0x5221); // 2021-01-01
    EXPECT_EQ(u32(bytes, 14), 0u);
    EXPECT_EQ(u32(bytes, 18), 0u);
    const qsizetype second = 30 + 9;
    EXPECT_EQ(u32(bytes, second), 0x04034B50u);
    // The ï takes two bytes in UTF-8, so 14 characters make 15 bytes; lengths and offsets count
    // bytes.
    const QByteArray name = QStringLiteral("naïve/data.bin").toUtf8();
    EXPECT_EQ(u16(bytes, second + 26), name.size());
    EXPECT_EQ(bytes.mid(second + 30, name.size()), name);

    // End record: two entries; the directory starts after the local parts.
    const qsizetype end = bytes.size() - 22;
    // 39 + 30 + 15 + 11 = 95.
    const qsizetype directory = second + 30 + name.size() + 11;
    EXPECT_EQ(u16(bytes, end + 8), 2);
    EXPECT_EQ(u16(bytes, end + 10), 2);
    EXPECT_EQ(u32(bytes, end + 16), quint32(directory));
    EXPECT_EQ(u32(bytes, end + 12), quint32(46 + 9 + 46 + name.size()));
    EXPECT_EQ(u32(bytes, directory), 0x02014B50u);
    EXPECT_EQ(u16(bytes, directory + 12), 0);
    EXPECT_EQ(u16(bytes, directory + 14), 0x5221);
    // Skips the first directory entry (46 + 9 bytes); offset 42 within the second holds the
    // position of its local header, 39.
    EXPECT_EQ(u32(bytes, directory + 46 + 9 + 42), quint32(second));
}

TEST(ZipWriter, RefusesWhatTheClassicFieldsCannotHold) {
    ZipWriter zip;
    EXPECT_FALSE(zip.addFile(QString(70000, u'a'), "x"));
    // A refused file must leave no partial header behind, or later offsets would be wrong.
    EXPECT_TRUE(zip.output.isEmpty());
    EXPECT_TRUE(zip.entries.isEmpty());
    // The entry count field holds at most 65,535.
    ZipWriter many;
    for (int i = 0; i < 65535; ++i) ASSERT_TRUE(many.addFile(QString::number(i), {}));
    EXPECT_FALSE(many.addFile("one too many", {}));
    EXPECT_EQ(many.entries.size(), 65535);
}

TEST(ZipWriter, UnzipAndPythonAcceptTheArchive) {
    ZipWriter zip;
    zip.addFile("a.txt", "alpha\n");
    zip.addFile("dir/b.bin", QByteArray(1000, '\xff'));
    zip.addFile("empty", {});
    QTemporaryDir dir;
    const QString path = writeFile(dir, "test.zip", zip.finish().value());
    // Where the tool is not found the block is skipped and the test still passes.
    if (!tool("unzip").isEmpty()) {
        const ToolResult result = run(tool("unzip"), {"-t", path});
        EXPECT_EQ(result.exitCode, 0) << result.out.toStdString();
        const ToolResult listing = run(tool("unzip"), {"-l", path});
        EXPECT_TRUE(listing.out.contains("2021-01-01 00:00") || listing.out.contains("01-01-2021 00:00"))
            << listing.out.toStdString();
    }
    if (!tool("python3").isEmpty()) {
        // A failed assert in the script ends Python with a nonzero exit code, which is how
        // testzip() and read() results reach the test.
        const ToolResult result = run(
            tool("python3"),
            {"-c",
             "import sys, zipfile\n"
             "z = zipfile.ZipFile(sys.argv[1])\n"
             "assert z.testzip() is None\n"
             "print(';'.join(f'{i.filename}:{i.file_size}:{i.compress_type}:{i.date_time}' for i in z.infolist()))\n"
             "assert z.read('a.txt') == b'alpha\\n'\n",
             path});
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out.trimmed(),
                  "a.txt:6:0:(2021, 1, 1, 0, 0, 0);dir/b.bin:1000:0:(2021, 1, 1, 0, 0, 0);"
                  "empty:0:0:(2021, 1, 1, 0, 0, 0)");
    }
}
