#pragma once

// The brand mark drawn inside our own windows: the application icon from the built-in resources,
// or a drawn tile with the product's initial when no image loads.

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace zentra {

namespace ZentraBrandIcon {

// Finds a resource file by name and extension (":/…" path), or nothing.
using ResourceLocator = std::function<std::optional<QString>(const QString& name, const QString& extension)>;

// The PNG icon, else the ICNS one, else nothing. A file that is found but does not decode counts
// as missing. Looked up anew on every call.
std::optional<QImage> image(const ResourceLocator& locate);
std::optional<QImage> image();

}  // namespace ZentraBrandIcon

class ZentraBrandIconView final : public QWidget {
public:
    explicit ZentraBrandIconView(int size, QWidget* parent = nullptr);

    int markSize() const { return size_; }
    // The mark as drawn, without the shadow: the image fitted into the square, or the tile.
    static QImage render(int size, const std::optional<QImage>& image, qreal devicePixelRatio = 1.0);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
};

}  // namespace zentra
