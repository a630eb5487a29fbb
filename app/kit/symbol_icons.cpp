/*
 * Looks up symbol names in a fixed table of SVG resources and draws them in a tint, either
 * straight onto a painter or through a QIcon whose engine renders at the size asked for. Both
 * routes go through pathToDraw, which notes names without a file for unknownSymbolsAsked, and both
 * end in tinted, which keeps the rendered pixmaps in one cache. The cache and the set of noted
 * names are shared by the whole program and changed without a lock, so drawing belongs on the GUI
 * thread, as QPixmap does.
 */
#include "app/kit/symbol_icons.h"

#include "app/kit/palette.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QSet>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <utility>

// Stands outside the namespace because Q_INIT_RESOURCE cannot be used inside one. The static's
// initialiser runs once, so repeated calls cost next to nothing.
static void initIconResources() {
    // The icons live in a static library; its resource initialiser must be pulled in by hand.
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)done;
}

namespace zentra {

namespace {

// Maps a symbol name to the resource path of its file, built on the first call and kept. Several
// symbols may share one file, as "plusminus" and "plus.forwardslash.minus" do. The second name of
// a row must match an icon in the resources, since a lookup returns the path without opening it.
const QHash<QString, QString>& table() {
    static const QHash<QString, QString> map = [] {
        const std::pair<const char*, const char*> rows[] = {
            {"rectangle.3.group", "overview"},
            {"square.and.arrow.down", "download"},
            {"square.and.arrow.up", "upload"},
            {"tablecells", "table"},
            {"tablecells.badge.plus", "table.plus"},
            {"sparkles", "sparkles"},
            {"list.number", "list.number"},
            {"questionmark.square", "question.square"},
            {"doc", "doc"},
            {"arrow.counterclockwise", "undo"},
            {"function", "function"},
            {"map", "map"},
            {"tag", "tag"},
            {"checkmark.seal", "seal"},
            {"xmark.seal", "xseal"},
            {"diamond.lefthalf.filled", "diamond"},
            {"sum", "sum"},
            {"equal.square", "equal"},
            {"point.3.connected.trianglepath.dotted", "network"},
            {"point.3.filled.connected.trianglepath.dotted", "network.filled"},
            {"chart.xyaxis.line", "chart.line"},
            {"chart.bar.xaxis", "chart.bar"},
            {"square.grid.3x3", "grid"},
            {"circle.grid.cross", "circle.grid"},
            {"circle.grid.3x3.circle", "circle.grid.circle"},
            {"cube", "cube"},
            {"arrow.triangle.branch", "branch"},
            {"scalemass", "scalemass"},
            {"square.stack.3d.up", "stack"},
            {"heart.text.square", "heart"},
            {"scale.3d", "scale3d"},
            {"doc.text", "doc.text"},
            {"doc.append", "doc.append"},
            {"doc.badge.gearshape", "doc.gear"},
            {"questionmark.circle", "question"},
            {"folder", "folder"},
            {"square.and.arrow.down.on.square", "import"},
            {"plus.rectangle.on.rectangle", "add.grid"},
            {"ipad.and.arrow.forward", "tablet.forward"},
            {"desktopcomputer", "computer"},
            {"wifi", "wifi"},
            {"hand.thumbsup", "thumbs.up"},
            {"hand.thumbsdown", "thumbs.down"},
            {"arrow.clockwise", "arrow.clockwise"},
            {"list.bullet.rectangle.portrait", "list.portrait"},
            {"list.bullet.rectangle", "list"},
            {"sidebar.right", "sidebar.right"},
            {"arrow.triangle.2.circlepath", "replace"},
            {"waveform.path.ecg", "waveform"},
            {"checkmark.circle.fill", "check.circle"},
            {"plus.circle", "plus.circle"},
            {"doc.on.doc", "copy"},
            {"text.quote", "quote"},
            {"exclamationmark.triangle", "warning"},
            {"exclamationmark.triangle.fill", "warning.fill"},
            {"bolt.fill", "bolt"},
            {"lock.fill", "lock"},
            {"person.2.badge.gearshape", "people.gear"},
            {"number", "number"},
            {"text.badge.plus", "text.plus"},
            {"square", "square"},
            {"checkmark.square.fill", "check.square"},
            {"hammer.fill", "hammer"},
            {"apple.logo", "brand"},
            {"house", "house"},
            {"plus.rectangle", "plus.rectangle"},
            {"tray.and.arrow.down", "tray.down"},
            {"arrow.triangle.merge", "merge"},
            {"doc.badge.arrow.down", "doc.down"},
            {"chart.bar.fill", "chart.bar.fill"},
            {"doc.on.clipboard", "clipboard"},
            {"circle.lefthalf.filled", "circle.half"},
            {"chart.line.uptrend.xyaxis", "uptrend"},
            {"scope", "scope"},
            {"magnifyingglass", "search"},
            {"plus", "plus"},
            {"arrow.uturn.backward", "uturn.backward"},
            {"chart.bar", "chart.bar"},
            {"align.horizontal.center", "align.center"},
            {"plus.forwardslash.minus", "plus.minus"},
            {"plusminus", "plus.minus"},
            {"arrow.down", "arrow.down"},
            {"arrow.up", "arrow.up"},
            {"waveform.path", "waveform.path"},
            {"arrow.right.circle", "arrow.right.circle"},
            {"quote.opening", "quote.opening"},
            {"info.circle", "info.circle"},
            {"wand.and.sparkles", "wand"},
            {"target", "target"},
            {"person.2", "people"},
            {"checklist.checked", "checklist"},
            {"checklist", "checklist"},
            {"point.topleft.down.curvedto.point.bottomright.up", "dendrogram"},
            {"gauge.with.dots.needle.bottom.50percent", "gauge"},
            {"chevron.up.chevron.down", "chevron.updown"},
            {"checkmark.circle", "check.circle.open"},
            {"minus.circle", "minus.circle"},
            {"clock", "clock"},
            {"clock.arrow.circlepath", "clock.history"},
            {"pencil.line", "pencil.line"},
            {"trash", "trash"},
            {"plus.square.on.square", "plus.square.on.square"},
            // The data quality cards.
            {"checkmark.rectangle.stack", "rect.stack.check"},
            {"square.dashed", "square.dashed"},
            {"rectangle.grid.1x2", "grid.1x2"},
            {"wand.and.stars", "wand.stars"},
            {"eraser", "eraser"},
            {"dot.scope", "dot.scope"},
            {"ruler", "ruler"},
            {"link", "link"},
            {"percent", "percent"},
            {"arrow.left.and.right", "arrows.leftright"},
            // The guidance of the inspector's Guide pane and the User Guide, drawn with the
            // nearest existing icon.
            {"arrow.down.right.circle", "arrow.right.circle"},
            {"arrow.left.arrow.right", "arrows.leftright"},
            {"arrow.up.right.and.arrow.down.left", "merge"},
            {"chart.line.downtrend.xyaxis", "chart.line"},
            {"doc.text.magnifyingglass", "search"},
            {"lock", "lock"},
            {"questionmark.square.dashed", "question.square"},
            {"square.3.layers.3d", "stack"},
            {"square.grid.2x2", "grid"},
            {"square.stack.3d.down.right", "stack"},
            // Tiles, lines and buttons of the fit screens.
            {"r.square", "r.square"},
            {"p.circle", "p.circle"},
            {"person.3", "people.3"},
            {"hourglass", "hourglass"},
            {"play.fill", "play.fill"},
            {"checkmark.shield", "shield.check"},
            {"slider.horizontal.3", "sliders"},
            {"chart.pie", "chart.pie"},
            {"repeat", "repeat"},
            {"xmark.square", "xmark.square"},
            // The invariance and latent class screens.
            {"equal.circle", "equal.circle"},
            {"circle.grid.3x3", "dots.3x3"},
            {"chart.bar.doc.horizontal", "doc.bars"},
            // Tiles of the multivariate tests.
            {"list.bullet", "list.bullet"},
            {"xmark.circle", "xmark.circle"},
            {"x.square", "x.square"},
            {"y.square", "y.square"},
            // The SEM & CFA screen.
            {"circle.dashed", "circle.dashed"},
            {"circle.dashed.inset.filled", "circle.dashed.inset"},
            {"arrow.down.right", "arrow.down.right"},
            {"arrow.right", "arrow.right"},
            {"doc.badge.plus", "doc.plus"},
        };
        QHash<QString, QString> m;
        // "magnifyingglass" with the file "search" becomes ":/icons/search.svg". A symbol listed
        // twice would keep the file of its later row, as insert replaces the value of an existing
        // key.
        for (const auto& [symbol, file] : rows)
            m.insert(QString::fromLatin1(symbol), QStringLiteral(":/icons/%1.svg").arg(QLatin1String(file)));
        return m;
    }();
    return map;
}

// Draws the SVG on a transparent pixmap, then recolours it. The size is in points: 20 x 20 at a
// ratio of 2 makes 40 x 40 device pixels, while the painter still works in points because the
// pixmap carries the ratio.
QPixmap render(const QString& path, QSize size, qreal dpr, const QColor& tint) {
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    // SourceIn keeps the alpha already drawn and takes the colour from the fill, so the file's own
    // colours don't matter and smooth edges stay smooth. It must follow the drawing: on an empty
    // pixmap the fill would leave nothing.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(QPointF(0, 0), QSizeF(size)), tint);
    return pixmap;
}

// Windows redraw the same few icons many times (every sidebar row on every paint, the chrome on
// every state change): each tinted size is rendered from its file once.
QPixmap tinted(const QString& path, QSize size, qreal dpr, const QColor& tint) {
    static QHash<QString, QPixmap> cache;
    // The key names everything that changes the pixels. A 16 x 16 icon at a ratio of 2 in opaque
    // red ends in "|16x16@2#ffff0000". A new parameter of render would have to be added here, or
    // different drawings would share an entry.
    const QString key = path + u'|' + QString::number(size.width()) + u'x' + QString::number(size.height()) + u'@' +
                        QString::number(dpr) + u'#' + QString::number(tint.rgba(), 16);
    if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    // Checked before the insert, so the cache peaks at 2049 entries. Clearing it loses nothing but
    // time: pixmaps already handed out share their data and stay valid, and the others are
    // rendered again when asked for.
    if (cache.size() > 2048) cache.clear();  // a bound for windows resized through many scales
    QPixmap pixmap = render(path, size, dpr, tint);
    cache.insert(key, pixmap);
    return pixmap;
}

// An icon drawn from its file at whatever size it is asked for. Holding a few fixed sizes, an
// icon asked for at another size (14 px in the result bars and data set rows) would be one of
// them scaled down, which blurs strokes a pixel or two wide to a faint colour. As a set of fixed
// sizes did, it never grows past the largest of them (32 px) and keeps the requested aspect.
class TintedSymbolEngine final : public QIconEngine {
public:
    TintedSymbolEngine(QString path, QColor tint, QColor disabledTint)
        : path_(std::move(path)), tint_(std::move(tint)), disabledTint_(std::move(disabledTint)) {}

    // The answer is a square on the shorter side, held between 1 and 32: 40 x 20 gives 20 x 20, 64
    // x 64 gives 32 x 32, and an empty size gives 1 x 1, so that a pixmap can still be made.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int edge = std::clamp(std::min(size.width(), size.height()), 1, kLargest);
        return {edge, edge};
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // At a scale of 1 points and device pixels are the same, so this drawing is at most 32
        // pixels wide.
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // `size` counts device pixels at `scale` of them a point: the size in points is capped,
        // and the drawing has exactly as many device pixels as that size covers.
        const qreal ratio = std::max(scale, 1.0);
        // At a scale of 2, a request for 28 x 28 is 14 x 14 points and comes back as 28 x 28
        // pixels, while 100 x 100 is 50 points, capped to 32, and comes back as 64 x 64. Capping
        // before the division would hold dense screens to 32 pixels and blur the icon.
        const QSize edge = actualSize(size / ratio, mode, state) * ratio;
        // The edge already counts device pixels, so the ratio passed on is 1; passing the scale as
        // well would apply it twice.
        return tinted(path_, edge, 1.0, mode == QIcon::Disabled ? disabledTint_ : tint_);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The rectangle is in points, so it is multiplied up to the device pixels that
        // scaledPixmap expects.
        QPixmap drawn = scaledPixmap(rect.size() * dpr, mode, state, dpr);
        // Brings the drawing back to its size in points; without it the icon would show twice as
        // large at a ratio of 2. The pixmap is a shared copy that detaches on this change, so the
        // cached one keeps its ratio of 1.
        drawn.setDevicePixelRatio(dpr);
        painter->drawPixmap(rect.topLeft(), drawn);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        // Nominal sizes for callers that ask for a list; scaledPixmap also draws the sizes in
        // between.
        return {{16, 16}, {20, 20}, {24, 24}, {kLargest, kLargest}};
    }
    // symbolIcon makes an engine just for names that have a path, so a missing icon is a null
    // QIcon rather than an engine that reports null.
    bool isNull() override { return false; }
    // The copy carries just the path and the tints; its drawings come from the same cache.
    QIconEngine* clone() const override { return new TintedSymbolEngine(path_, tint_, disabledTint_); }
    QString key() const override { return QStringLiteral("zentra.symbol"); }

private:
    // In points, not device pixels, so it holds at any screen scale.
    static constexpr int kLargest = 32;
    QString path_;
    QColor tint_;
    QColor disabledTint_;
};

// Returned by reference so that pathToDraw can add to it. As a set it keeps a name once, however
// many paints ask for it.
QSet<QString>& unknownAsked() {
    static QSet<QString> asked;
    return asked;
}

// The icon file of a symbol about to be drawn, noting a name without one.
QString pathToDraw(const QString& symbol) {
    QString path = symbolIconPath(symbol);
    // An empty name simply draws nothing and isn't noted; a name that isn't in the table is.
    if (path.isEmpty() && !symbol.isEmpty()) unknownAsked().insert(symbol);
    return path;
}

}  // namespace

// Registers the resources before giving out a path, as the path can't be opened without them. An
// unlisted name gives an empty string and, unlike in pathToDraw, leaves no note.
QString symbolIconPath(const QString& symbol) {
    initIconResources();
    return table().value(symbol);
}

// The names come from a hash, so their order is not fixed.
QStringList knownSymbols() { return table().keys(); }

void paintSymbol(QPainter& painter, const QRectF& rect, const QString& symbol, const QColor& tint) {
    const QString path = pathToDraw(symbol);
    if (path.isEmpty()) return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounds to whole points and keeps at least 1 x 1, because a painter can't draw on a pixmap
    // without area. Unlike the icon engine, this route has no 32-point cap and keeps the
    // rectangle's shape: 48 x 40 is drawn as 48 x 40.
    const QSize size = rect.size().toSize().expandedTo(QSize(1, 1));
    painter.drawPixmap(rect.topLeft(), tinted(path, size, dpr, tint));
}

QIcon symbolIcon(const QString& symbol, const QColor& tint, const QColor& disabledTint) {
    const QString path = pathToDraw(symbol);
    if (path.isEmpty()) return QIcon();
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new TintedSymbolEngine(path, tint, disabledTint));
}

// The ticked state picks both the symbol and its colour, and the widget is passed on so that the
// palette can choose the colour for it.
QIcon tickBoxIcon(bool ticked, const QWidget* widget) {
    return symbolIcon(ticked ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"),
                      Palette::tickMark(ticked, widget));
}

QStringList unknownSymbolsAsked() {
    QStringList names = unknownAsked().values();
    // A set has no order, so sorting makes the list the same for the same names.
    names.sort();
    return names;
}

}  // namespace zentra
