#pragma once

// One project file's thumbnail with its file name and a caption under it: a spinner while the
// picture is made, the picture, or a placeholder when the file is missing or cannot be drawn.

#include <QImage>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace zentra {

class ProjectThumbnailCache;

class ProjectThumbnailView final : public QWidget {
    Q_OBJECT
public:
    ProjectThumbnailView(QString projectPath, ProjectThumbnailCache& cache, QWidget* parent = nullptr);

    static constexpr int kPictureHeight = 120;

    const QString& projectPath() const { return path_; }
    bool isLoading() const { return loading_; }
    bool hasThumbnail() const { return !thumbnail_.isNull(); }
    bool showsPlaceholder() const { return !loading_ && thumbnail_.isNull(); }
    QString shownName() const;
    const QImage& thumbnail() const { return thumbnail_; }

    // The scale the picture is drawn at: the primary screen's, 2 without a screen.
    static qreal drawingScale();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Picture;
    void load();
    void refitName();

    QString path_;
    ProjectThumbnailCache& cache_;
    QImage thumbnail_;
    bool loading_ = false;
    Picture* picture_ = nullptr;
    QProgressBar* spinner_ = nullptr;
    QLabel* name_ = nullptr;
};

}  // namespace zentra
