#pragma once

// Small pictures of project files, drawn from the file itself: the data set's name, its size and
// a grid of its first cells on a sheet of paper. Files are read and drawn on a worker thread,
// only regular files up to a size cap, and a picture is kept per path for as long as the file's
// modification time and size stay the same.

#include "app/state/project_preview.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

namespace zentra {

namespace ProjectThumbnails {

// The picture's size in points; drawn at the screen's scale.
inline constexpr QSize kPointSize{240, 160};
inline constexpr std::int64_t kMaximumFileBytes = 64LL * 1024 * 1024;

// Drawn at `scale` pixels per point (the image carries that device pixel ratio).
QImage render(const ProjectPreview& preview, qreal scale);

}  // namespace ProjectThumbnails

class ProjectThumbnailCache final : public QObject {
    Q_OBJECT
public:
    explicit ProjectThumbnailCache(QObject* parent = nullptr);
    ~ProjectThumbnailCache() override;

    // Starts making the picture of `path` on a worker thread; `ready` follows on this object's
    // thread, with a null image when the file is missing, not a regular file, too large or not
    // a project.
    void request(const QString& path, qreal scale);

    // Files actually read for a picture (not answered from the cache), for tests.
    int renders() const;

    // The cache every view of the application shares.
    static ProjectThumbnailCache& shared();

signals:
    void ready(const QString& path, const QImage& image);

private:
    struct Store;
    std::shared_ptr<Store> store_;
};

}  // namespace zentra
