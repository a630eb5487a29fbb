/*
 * Looks up the application icon in the built-in resources and paints it as a rounded mark with a
 * soft shadow. The widget repeats the lookup and the rendering on each paint event, so it keeps no
 * copy of its own and follows the pixel ratio of its screen. When no candidate loads, the mark is
 * a gray tile with the first letter of the display name.
 */
#include "app/screens/shared/brand_icon.h"

#include "app/state/app_info.h"
#include "app/state/app_resources.h"

#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QPainterPath>

namespace zentra {

namespace ZentraBrandIcon {

std::optional<QImage> image(const ResourceLocator& locate) {
    const std::pair<QString, QString> candidates[] = {{QStringLiteral("ZentraAppIcon"), QStringLiteral("png")},
                                                      {QStringLiteral("AppIcon"), QStringLiteral("icns")}};
    for (const auto& [name, extension] : candidates) {
        // Calling an empty std::function throws, so an empty locator is treated as finding
        // nothing.
        const std::optional<QString> path = locate ? locate(name, extension) : std::nullopt;
        if (!path) continue;
        QImage loaded(*path);
        if (!loaded.isNull()) return loaded;
    }
    return std::nullopt;
}

std::optional<QImage> image() { return image(&AppResources::file); }

}  // namespace ZentraBrandIcon

namespace {

// The clip radius grows with the mark, while the tile radius and the letter size stay fixed. At
// size 96 the clip radius is about 20, the same as the tile's; at size 200 it is 41.6 and cuts
// further into the tile's corners.
constexpr qreal kCornerFactor = 0.208;
constexpr qreal kTileRadius = 20.0;
constexpr int kLetterPoints = 44;
// Room around the mark for its shadow (blur 10, 4 points down).
constexpr int kShadowMargin = 12;

}  // namespace

ZentraBrandIconView::ZentraBrandIconView(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setFixedSize(size + 2 * kShadowMargin, size + 2 * kShadowMargin);
    setAccessibleName(AppInfo::displayName());
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 31));  // black at 12 %
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);
}

QImage ZentraBrandIconView::render(int size, const std::optional<QImage>& image, qreal devicePixelRatio) {
    // Size 96 at ratio 1.5 gives 144 pixels. The minimum of 1 avoids a null image, which a painter
    // cannot open. With the ratio set on the image, the drawing below stays in logical units.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(devicePixelRatio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QRectF frame(0, 0, size, size);
    QPainterPath clip;
    clip.addRoundedRect(frame, size * kCornerFactor, size * kCornerFactor);
    p.setClipPath(clip);
    if (image) {
        // Fit the image into the square, keeping its aspect ratio.
        QSizeF fitted = QSizeF(image->size()).scaled(frame.size(), Qt::KeepAspectRatio);
        // A 200 by 100 image in a mark of 96 becomes 96 by 48 and starts at y = 24.
        const QRectF target(frame.center().x() - fitted.width() / 2, frame.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        p.drawImage(target, *image);
    } else {
        QPainterPath tile;
        tile.addRoundedRect(frame, kTileRadius, kTileRadius);
        p.fillPath(tile, QColor::fromRgbF(0.31f, 0.36f, 0.44f));
        QFont font = p.font();
        font.setPointSize(kLetterPoints);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(frame, Qt::AlignCenter, AppInfo::displayName().left(1).toUpper());
    }
    return out;
}

void ZentraBrandIconView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(QPointF(kShadowMargin, kShadowMargin), render(size_, ZentraBrandIcon::image(), devicePixelRatioF()));
}

}  // namespace zentra
