// Project thumbnails: drawn from the project file on a worker thread, only from regular files
// within the size cap, and kept per path while the file's modification time stays the same.
#include "app/platform/project_thumbnails.h"
#include "app/state/regular_file.h"

#include "core/model/project_archive.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace zentra {
namespace {

// Twelve rows by five columns, more than a preview keeps in either direction, so that truncation
// shows. The age is "3" followed by r % 10: the fifth row (r = 4) gets id "5" and age "34", the
// values the preview test looks for.
QByteArray thumbnailProjectBytes() {
    ProjectArchive a;
    a.schemaVersion = "1.0";
    a.datasetName = "Wellbeing 2025";
    a.headers = {"id", "age", "group", "score", "extra"};
    for (int r = 0; r < 12; ++r) a.rows.push_back({std::to_string(r + 1), "3" + std::to_string(r % 10), "A", "4.5", "x"});
    return QByteArray::fromStdString(ProjectArchive::encode(a));
}

// Returns void because ASSERT_TRUE needs that; a failed open ends only this helper, not the test
// that called it. The QFile destructor flushes and closes, so the bytes are on disk before a
// caller requests the path.
void writeThumbnailFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The picture the cache answers for `path`, waiting for the worker.
QImage thumbnailFor(ProjectThumbnailCache& cache, const QString& path) {
    // The spy must exist before the request, or a quick answer could be missed. wait() counts only
    // signals that arrive once it is running, so this relies on ready coming through the event
    // loop, for cached pictures and refusals too.
    QSignalSpy ready(&cache, &ProjectThumbnailCache::ready);
    cache.request(path, 1.0);
    EXPECT_TRUE(ready.wait(10000));
    EXPECT_EQ(ready.at(0).at(0).toString(), path);
    return ready.at(0).at(1).value<QImage>();
}

TEST(ProjectPreview, ReadsNameSizeAndTheFirstCells) {
    const auto p = projectPreviewFromBytes(thumbnailProjectBytes());
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->datasetName, QStringLiteral("Wellbeing 2025"));
    EXPECT_EQ(p->rowCount, 12);
    EXPECT_EQ(p->columnCount, 5);
    EXPECT_EQ(p->headers, (QStringList{"id", "age", "group", "score"}));  // the first four columns
    ASSERT_EQ(p->cells.size(), 5u);                                      // the first five rows
    // Index 4 is the last row kept; its fifth cell, "x", is gone along with the fifth header.
    EXPECT_EQ(p->cells[4], (QStringList{"5", "34", "A", "4.5"}));
    EXPECT_FALSE(projectPreviewFromBytes("not a project").has_value());
    // Thousands are grouped with a comma, and rows and columns each choose singular or plural from
    // their own number.
    EXPECT_EQ(projectSizeText(12500, 8), QStringLiteral("12,500 rows \u00D7 8 columns"));
    EXPECT_EQ(projectSizeText(1, 1), QStringLiteral("1 row \u00D7 1 column"));
}

TEST(ProjectThumbnails, CachedByPathAndModificationTime) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Study.vtq"));
    writeThumbnailFile(path, thumbnailProjectBytes());
    ProjectThumbnailCache cache;
    const QImage first = thumbnailFor(cache, path);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), ProjectThumbnails::kPointSize);
    EXPECT_EQ(cache.renders(), 1);
    // Equal pictures alone would not prove a cache hit, since drawing the same file twice can give
    // the same image; the unchanged renders() count does.
    EXPECT_EQ(thumbnailFor(cache, path), first);
    EXPECT_EQ(cache.renders(), 1);  // answered from the cache

    // Same path, new modification time: drawn again.
    QFile f(path);
    // ReadWrite keeps the contents, where WriteOnly would truncate the file, so only its time
    // differs. Moving the time an hour back clears coarse file system timestamps and shows that an
    // older time also causes a redraw, not just a newer one.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_FALSE(thumbnailFor(cache, path).isNull());
    EXPECT_EQ(cache.renders(), 2);
}

TEST(ProjectThumbnails, NoPictureForWhatIsNotARegularProjectFile) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("Gone.vtq"));
    const QString fifo = dir.filePath(QStringLiteral("Pipe.vtq"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath(QStringLiteral("Huge.vtq"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The cap itself is still allowed, so one byte more is the smallest size over it.
        ASSERT_TRUE(f.resize(ProjectThumbnails::kMaximumFileBytes + 1));  // sparse: costs no disk
    }
    const QString text = dir.filePath(QStringLiteral("Notes.vtq"));
    // Small and regular, so this one passes the file checks and fails only when its contents are
    // decoded.
    writeThumbnailFile(text, "just some notes");
    const QString folder = dir.filePath(QStringLiteral("Folder.vtq"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // One cache serves all the paths, so a refused request must not keep later ones from being
    // answered.
    ProjectThumbnailCache cache;
    // A FIFO with no writer would block a plain open; here every request ends, with no picture.
    for (const QString& path : {missing, fifo, huge, text, folder}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(thumbnailFor(cache, path).isNull());
    }
}

TEST(RegularFile, ReadsOnlyRegularFilesWithinTheCap) {
    using O = RegularFileRead::Outcome;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.vtq"));
    writeThumbnailFile(file, "12345");
    const QString link = dir.filePath(QStringLiteral("link.vtq"));
    ASSERT_TRUE(QFile::link(file, link));
    const QString fifo = dir.filePath(QStringLiteral("p.vtq"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        QString path;
        // The cap is inclusive: the five-byte file is read with a cap of 5 and is too large with a
        // cap of 4.
        std::int64_t cap;
        O outcome;
        // Whatever the reason for a refusal, bytes stays empty: a file over the cap does not hand
        // back its first part.
        QByteArray bytes;
    } cases[] = {
        {file, 5, O::read, "12345"},
        {file, 4, O::tooLarge, {}},
        {link, 100, O::read, "12345"},  // a link counts by what it points at
        {fifo, 100, O::notRegular, {}},
        {dir.path(), 100, O::notRegular, {}},
        {QStringLiteral("/dev/null"), 100, O::notRegular, {}},
        {dir.filePath(QStringLiteral("none.vtq")), 100, O::missing, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const RegularFileRead read = readRegularFile(c.path, c.cap);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.bytes, c.bytes);
    }
}

}  // namespace
}  // namespace zentra
