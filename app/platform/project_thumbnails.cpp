/*
 * Draws a small picture of a project's first cells and keeps it by file path, so an unchanged file
 * is not read again. A request runs Store::make on the projectFileReaders() pool; make compares
 * the file's date and size and the wanted scale with the kept entry, and reads and renders only
 * when they differ. The image then returns through a future watcher to the ready signal. Worker
 * and caller share the entries and the render count, which are touched only under the store's
 * mutex.
 */
#include "app/platform/project_thumbnails.h"

#include "app/state/project_preview.h"
#include "app/state/regular_file.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace zentra {

namespace ProjectThumbnails {

QImage render(const ProjectPreview& preview, qreal scale) {
    const QSize points = kPointSize;
    QImage image(QSize(qRound(points.width() * scale), qRound(points.height() * scale)), QImage::Format_ARGB32_Premultiplied);
    // From here on all drawing is in points: at scale 2 the image has twice the pixels each way,
    // while the coordinates below stay the same.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A sheet of paper: the same in light and dark, as a document is.
    const QRectF sheet(0.5, 0.5, points.width() - 1.0, points.height() - 1.0);
    QPainterPath outline;
    outline.addRoundedRect(sheet, 6, 6);
    p.fillPath(outline, QColor(255, 255, 255));
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.drawPath(outline);
    // Set only after the outline is drawn, so the border keeps its full width; the band's square
    // corners and rows running past the bottom are cut to the sheet.
    p.setClipPath(outline);

    const QColor blue(0x1f, 0x5f, 0xbf);
    const QRectF band(0, 0, points.width(), 34);
    p.fillRect(band, QColor(blue.red(), blue.green(), blue.blue(), 28));
    QFont title;
    title.setPixelSize(13);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0x1d, 0x1d, 0x1f));
    const QString name = preview.datasetName.isEmpty() ? QStringLiteral("Untitled data set") : preview.datasetName;
    p.drawText(QRectF(10, 3, points.width() - 20, 17), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(title).elidedText(name, Qt::ElideRight, points.width() - 20));
    QFont small;
    small.setPixelSize(10);
    p.setFont(small);
    p.setPen(QColor(0x55, 0x55, 0x5a));
    p.drawText(QRectF(10, 18, points.width() - 20, 14), Qt::AlignLeft | Qt::AlignVCenter,
               projectSizeText(preview.rowCount, preview.columnCount));

    // The first cells, header row in blue.
    const int columns = std::max<int>(1, static_cast<int>(preview.headers.size()));
    const double left = 8, top = 40, width = points.width() - 16.0, rowHeight = 19;
    // The column count is at least 1, so a preview without headers does not divide by zero.
    const double cellWidth = width / columns;
    QFont cellFont;
    cellFont.setPixelSize(9);
    const QFontMetrics cellMetrics(cellFont);
    QFont headerFont = cellFont;
    headerFont.setBold(true);
    const QFontMetrics headerMetrics(headerFont);
    // The header counts as a row, so a preview with no cells still gets one.
    const int rows = 1 + static_cast<int>(preview.cells.size());
    for (int r = 0; r < rows; ++r) {
        const double y = top + r * rowHeight;
        // Of the data rows, those with even r (2, 4 and so on) are shaded, so the first one stays
        // white.
        if (r == 0) p.fillRect(QRectF(left, y, width, rowHeight), QColor(blue.red(), blue.green(), blue.blue(), 40));
        else if (r % 2 == 0) p.fillRect(QRectF(left, y, width, rowHeight), QColor(0, 0, 0, 10));
        for (int c = 0; c < static_cast<int>(preview.headers.size()); ++c) {
            const QRectF cell(left + c * cellWidth + 4, y, cellWidth - 8, rowHeight);
            // Data row r comes from cells[r - 1]; value(c) gives empty text where a row is shorter
            // than the header.
            const QString text = r == 0 ? preview.headers[c] : preview.cells[static_cast<size_t>(r - 1)].value(c);
            p.setFont(r == 0 ? headerFont : cellFont);
            p.setPen(r == 0 ? blue.darker(130) : QColor(0x33, 0x33, 0x36));
            const QFontMetrics& m = r == 0 ? headerMetrics : cellMetrics;
            p.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter, m.elidedText(text, Qt::ElideRight, qRound(cell.width())));
        }
    }
    p.setPen(QPen(QColor(0, 0, 0, 30), 1));
    for (int c = 1; c < columns; ++c) p.drawLine(QPointF(left + c * cellWidth, top), QPointF(left + c * cellWidth, top + rows * rowHeight));
    p.drawRect(QRectF(left, top, width, rows * rowHeight));
    if (preview.headers.isEmpty()) {
        p.setFont(small);
        p.setPen(QColor(0x77, 0x77, 0x7c));
        p.drawText(QRectF(left, top, width, rowHeight), Qt::AlignCenter, QStringLiteral("No columns"));
    }
    return image;
}

}  // namespace ProjectThumbnails

// Held by the cache and by each queued job, so the mutex and entries outlast whichever goes first.
struct ProjectThumbnailCache::Store {
    struct Entry {
        QDateTime modified;
        std::int64_t size = -1;
        qreal scale = 0;
        QImage image;
    };
    std::mutex mutex;
    QHash<QString, Entry> entries;
    int renders = 0;

    // Runs on a worker thread.
    QImage make(const QString& path, qreal scale) {
        const QFileInfo info(path);
        // Only a regular file (a symbolic link counts by its target); the read checks again.
        if (!info.isFile()) {
            const std::lock_guard lock(mutex);
            entries.remove(path);
            return {};
        }
        // Taken before the read: if the file changes meanwhile, the entry carries the old date or
        // size and the next request renders again.
        const QDateTime modified = info.lastModified();
        const std::int64_t size = info.size();
        {
            // Held for the lookup only, not while reading or drawing, so renders() does not wait
            // for a slow file.
            const std::lock_guard lock(mutex);
            if (const auto it = entries.constFind(path);
                it != entries.constEnd() && it->modified == modified && it->size == size && it->scale == scale)
                return it->image;
        }
        // Stays null when the read fails or the bytes give no preview. That result is kept too, so
        // such a file is not tried again until its date, size or the scale changes.
        QImage image;
        const RegularFileRead read = readRegularFile(path, ProjectThumbnails::kMaximumFileBytes);
        if (read.outcome == RegularFileRead::Outcome::read)
            if (const auto preview = projectPreviewFromBytes(read.bytes)) image = ProjectThumbnails::render(*preview, scale);
        const std::lock_guard lock(mutex);
        ++renders;
        // Replaces the path's earlier entry, so one scale is kept per file: asking for 1, then 2,
        // then 1 renders three times.
        entries.insert(path, Entry{modified, size, scale, image});
        return image;
    }
};

ProjectThumbnailCache::ProjectThumbnailCache(QObject* parent) : QObject(parent), store_(std::make_shared<Store>()) {}

ProjectThumbnailCache::~ProjectThumbnailCache() = default;

void ProjectThumbnailCache::request(const QString& path, qreal scale) {
    // The watcher belongs to this object: if it goes first, the answer is dropped, while the
    // worker keeps the store alive until it is done.
    auto* watcher = new QFutureWatcher<QImage>(this);
    // Connected before setFuture, so a job that ends quickly is not missed. A null image is
    // announced as well, so receivers must expect one.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, path] {
        const QImage image = watcher->result();
        watcher->deleteLater();
        emit ready(path, image);
    });
    // Thumbnails are made one file at a time, on the same worker as the cards' facts.
    watcher->setFuture(QtConcurrent::run(&projectFileReaders(), [store = store_, path, scale] { return store->make(path, scale); }));
}

int ProjectThumbnailCache::renders() const {
    const std::lock_guard lock(store_->mutex);
    return store_->renders;
}

ProjectThumbnailCache& ProjectThumbnailCache::shared() {
    // Made on the first call and owned by the application object, which must exist by then and
    // whose end also ends the cache.
    static auto* cache = new ProjectThumbnailCache(QCoreApplication::instance());
    return *cache;
}

}  // namespace zentra
