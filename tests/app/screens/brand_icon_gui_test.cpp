// The brand mark: which image the lookup picks, and the drawn tile when none loads.

#include "app/screens/shared/brand_icon.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zentra {
namespace {

QString writeImage(const QString& path, QColor colour) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

TEST(BrandIcon, LookupOrderAndUndecodableFiles) {
    QTemporaryDir dir;
    const QString png = writeImage(dir.filePath(QStringLiteral("a.png")), Qt::red);
    // An "icns" that Qt can read here: any decodable image counts.
    const QString icns = writeImage(dir.filePath(QStringLiteral("b.png")), Qt::green);
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an image");
    f.close();

    struct Case {
        const char* name;
        std::optional<QString> pngPath, icnsPath;
        std::optional<QColor> expected;
    };
    const Case cases[] = {
        {"both present: the PNG", png, icns, QColor(Qt::red)},
        {"PNG missing: the ICNS", std::nullopt, icns, QColor(Qt::green)},
        {"PNG unreadable: the ICNS", broken, icns, QColor(Qt::green)},
        {"neither", std::nullopt, std::nullopt, std::nullopt},
        {"both unreadable", broken, broken, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = ZentraBrandIcon::image([&](const QString& name, const QString&) {
            return name == QStringLiteral("ZentraAppIcon") ? c.pngPath : c.icnsPath;
        });
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_EQ(got->pixelColor(4, 4), *c.expected) << c.name;
        }
    }
}

TEST(BrandIcon, BuiltInIconIsFound) { EXPECT_TRUE(ZentraBrandIcon::image().has_value()); }

TEST(BrandIcon, TileAndCornerClipFollowTheSize) {
    for (int size : {32, 64, 128}) {
        const QImage tile = ZentraBrandIconView::render(size, std::nullopt);
        ASSERT_EQ(tile.width(), size);
        // The corner is clipped away (radius 0.208 × size) and the middle row shows the tile colour
        // somewhere left of the letter.
        EXPECT_EQ(qAlpha(tile.pixel(0, 0)), 0) << size;
        EXPECT_EQ(tile.pixelColor(2, size / 2).rgb(), QColor::fromRgbF(0.31f, 0.36f, 0.44f).rgb()) << size;
        // Just inside the clip radius along the diagonal stays clear, just past it is painted.
        const int inside = qRound(size * 0.208 * (1 - 0.7071)) - 2;
        if (inside >= 0) {
            EXPECT_LT(qAlpha(tile.pixel(inside, inside)), 40) << size;
        }
    }
    QImage red(10, 20, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QImage fitted = ZentraBrandIconView::render(40, red);
    // A tall image is fitted: it fills the height and is centred, leaving the sides clear.
    EXPECT_EQ(qAlpha(fitted.pixel(2, 20)), 0);
    EXPECT_EQ(fitted.pixelColor(20, 20).rgb(), QColor(Qt::red).rgb());
}

TEST(BrandIcon, ViewLeavesRoomForTheShadow) {
    ZentraBrandIconView view(64);
    EXPECT_GT(view.width(), 64);
    EXPECT_EQ(view.markSize(), 64);
    EXPECT_FALSE(view.grab().isNull());
}

}  // namespace
}  // namespace zentra
