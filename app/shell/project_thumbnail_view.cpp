/*
 * Shows one project's picture, which a shared cache delivers through a signal after the
 * constructor has asked for it. What is drawn follows from two fields, loading_ and thumbnail_: an
 * image wins, then loading leaves room for the spinner, and neither gives the placeholder. The
 * inner picture widget reads those fields straight from its owner, so a change to them needs an
 * update() call to become visible. The name label is refitted separately, on each resize.
 */
#include "app/shell/project_thumbnail_view.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/platform/project_thumbnails.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace zentra {

// The picture area: the image scaled to fit, or the placeholder; the spinner sits on top.
class ProjectThumbnailView::Picture final : public QWidget {
public:
    explicit Picture(ProjectThumbnailView& owner) : QWidget(&owner), owner_(owner) {
        setFixedHeight(kPictureHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage& image = owner_.thumbnail_;
        if (!image.isNull()) {
            // Fits the image inside the area without distortion and centres it. For example, a 400
            // by 300 image in a 240 by 120 area is scaled by 0.4 to 160 by 120 and starts at x =
            // 40. A small image is enlarged by the same rule.
            const QSizeF natural = image.deviceIndependentSize();
            QSizeF shown = natural.scaled(QSizeF(rect().size()), Qt::KeepAspectRatio);
            const QRectF target(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
            // The clip follows the image, not the widget, so the corners are rounded even where
            // empty strips remain beside the picture.
            QPainterPath clip;
            clip.addRoundedRect(target, 8, 8);
            p.setClipPath(clip);
            p.drawImage(target, image);
            return;
        }
        if (owner_.loading_) return;  // the spinner shows
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        // Colours are read from the palette at each paint, so a switch between light and dark
        // needs no stored state here.
        p.fillPath(shape, palette().color(QPalette::Button));
        const QColor secondary = palette().color(QPalette::PlaceholderText);
        const QIcon icon = symbolIcon(QStringLiteral("doc.text"), secondary);
        const int side = 28;
        icon.paint(&p, QRect((width() - side) / 2, (height() - side) / 2, side, side));
    }

private:
    ProjectThumbnailView& owner_;
};

ProjectThumbnailView::ProjectThumbnailView(QString projectPath, ProjectThumbnailCache& cache, QWidget* parent)
    : QWidget(parent), path_(std::move(projectPath)), cache_(cache) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    picture_ = new Picture(*this);
    picture_->setObjectName(QStringLiteral("thumbnailPicture"));
    // The spinner is a child of the picture area, so Qt paints it above whatever paintEvent()
    // draws.
    auto* overlay = new QVBoxLayout(picture_);
    overlay->setAlignment(Qt::AlignCenter);
    spinner_ = new QProgressBar(picture_);
    spinner_->setObjectName(QStringLiteral("thumbnailSpinner"));
    // An empty range makes the bar a busy indicator, as no progress figure is available.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(60, 6);
    spinner_->setAccessibleName(QStringLiteral("Loading thumbnail"));
    overlay->addWidget(spinner_);
    column->addWidget(picture_);

    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("thumbnailName"));
    name_->setFont(kitFont(13, QFont::DemiBold));
    name_->setAlignment(Qt::AlignHCenter);
    // A file name may contain characters that look like markup; plain text shows them literally.
    name_->setTextFormat(Qt::PlainText);
    name_->setMinimumWidth(0);
    // With its width hint ignored, a long name cannot force the view wider; refitName() fits the
    // text to the width instead.
    name_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    name_->setToolTip(QFileInfo(path_).fileName());
    column->addWidget(name_);

    auto* caption = new QLabel(QStringLiteral("Drawn by Zentra from the file's data"), this);
    caption->setObjectName(QStringLiteral("thumbnailCaption"));
    caption->setFont(kitFont(11));
    caption->setAlignment(Qt::AlignHCenter);
    caption->setWordWrap(true);
    setSecondaryText(caption);
    column->addWidget(caption);

    // Connected before load(), so an answer given during the request itself is not missed. The
    // signal reports every path the cache finishes, hence the comparison, and the path must come
    // back spelled exactly as it was requested.
    connect(&cache_, &ProjectThumbnailCache::ready, this, [this](const QString& path, const QImage& image) {
        if (path != path_) return;
        // A picture replaces the earlier one only when the request completes: nothing (a missing
        // or unreadable file) replaces it too.
        thumbnail_ = image;
        loading_ = false;
        spinner_->hide();
        picture_->update();
    });
    refitName();
    load();
}

qreal ProjectThumbnailView::drawingScale() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->devicePixelRatio();
    return 2.0;
}

// The state is set before the request, so a prompt answer can clear loading_ without being
// overwritten. The constructor is the only caller, so the scale is the one in force at creation.
void ProjectThumbnailView::load() {
    loading_ = true;
    spinner_->setVisible(thumbnail_.isNull());
    picture_->update();
    cache_.request(path_, drawingScale());
}

QString ProjectThumbnailView::shownName() const { return name_->text(); }

void ProjectThumbnailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    refitName();
}

// Starts from the path rather than the label's text, so a shortened name grows back when the view
// widens.
void ProjectThumbnailView::refitName() {
    // One line: a long name ends in "…" at the view's width; the whole name is the tooltip.
    const QString full = QFileInfo(path_).fileName();
    const int room = std::max(0, width());
    name_->setText(room > 0 ? name_->fontMetrics().elidedText(full, Qt::ElideMiddle, room) : full);
}

}  // namespace zentra
