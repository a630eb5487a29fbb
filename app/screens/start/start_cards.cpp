/*
 * Builds and paints the start page's cards from ready-made item data. Constructors lay out labels,
 * chips and buttons once, while the surfaces behind them are drawn in paint events, inset by a
 * shared shadow margin so that the soft shadow has room inside the widget. Small preview pictures
 * share one base surface that draws card, clipped content and outline in a fixed order, and
 * subclasses supply only the fill or the content. User actions leave as signals: clicks on inner
 * buttons are forwarded, and a dropped file is passed on through a zero-delay timer.
 */
#include "app/screens/start/start_cards.h"

#include "app/kit/cards.h"
#include "app/kit/symbol_icons.h"
#include "app/screens/start/start_chrome.h"
#include "app/screens/shared/import_entry.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zentra {

namespace {

// Room around a soft surface for its shadows: a little at the sides, more below.
const QMargins kShadow(4, 2, 4, 6);

// The hover and pressed colours are derived from the tint, so callers choose one colour only.
// name() without a format writes #RRGGBB, which drops the alpha of a translucent tint.
QPushButton* prominentButton(const QString& text, QColor tint, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(StartFonts::body(QFont::Medium));
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                                    " padding: 5px 14px; }"
                                    "QPushButton:hover { background: %2; }"
                                    "QPushButton:pressed { background: %3; }")
                         .arg(tint.name(), tint.lighter(110).name(), tint.darker(115).name()));
    return b;
}

// A picture drawn on a rounded soft surface: the preview of a template card, the face of an
// open-project thumbnail, the mini grid of an import thumbnail.
class SoftSurface : public QWidget {
public:
    SoftSurface(qreal radius, QWidget* parent) : QWidget(parent), radius_(radius) {}
    // Stores the values without scheduling a repaint; the caller here sets them while the card is
    // still being built. An invalid colour, the default, means the ordinary card line is used.
    void setOutline(QColor color, qreal width) {
        outline_ = color;
        outlineWidth_ = width;
    }

protected:
    // The visible card inside the widget. With kShadow at 4, 2, 4, 6, a widget of 200 by 120 has a
    // face of 192 by 112 starting at (4, 2).
    QRectF face() const { return QRectF(rect().marginsRemoved(kShadow)); }
    virtual QBrush fill() const { return Palette::studioCard(this); }
    virtual void paintContent(QPainter&, const QRectF&) {}
    // Draws in the order card, content, outline. The clip set in between keeps paintContent inside
    // the rounded corners, so subclasses can fill right up to the edges of the rectangle they
    // receive.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF f = face();
        paintSoftCard(p, f, radius_, fill(), outline_.isValid() ? outline_ : Palette::studioLine(this), outlineWidth_);
        QPainterPath clip;
        clip.addRoundedRect(f, radius_, radius_);
        p.setClipPath(clip);
        paintContent(p, f);
        if (outline_.isValid() && outlineWidth_ > 1) {  // a selection outline stays on top of the content
            p.setClipping(false);
            p.setPen(QPen(outline_, outlineWidth_));
            p.setBrush(Qt::NoBrush);
            // A pen is centred on its path, so the path moves inward by half the width to keep the
            // stroke within the face. For width 2 and radius 11 the inset is 1 and the radius 10,
            // which keeps the corners concentric.
            const qreal in = outlineWidth_ / 2;
            p.drawRoundedRect(f.adjusted(in, in, -in, -in), radius_ - in, radius_ - in);
        }
    }

    qreal radius_;
    QColor outline_;
    qreal outlineWidth_ = 1;
};

class TemplatePreviewSurface final : public SoftSurface {
public:
    TemplatePreviewSurface(ZentraTemplatePreview kind, QWidget* parent) : SoftSurface(11, parent), kind_(kind) {
        // The shadow margins are added to the height so that the face itself measures 96: 96 + 2 +
        // 6 = 104.
        setFixedHeight(96 + kShadow.top() + kShadow.bottom());
    }

protected:
    void paintContent(QPainter& p, const QRectF& f) override {
        if (kind_ == ZentraTemplatePreview::descriptives) {
            const double heights[] = {0.6, 0.9, 0.45, 0.75};
            // Four bars of 7 with three gaps of 4 make 40, so the first bar starts 20 left of the
            // centre. The step of 11 in the loop is bar plus gap and must change together with
            // this sum: the last bar starts at 33 and ends at 40.
            const qreal total = 4 * 7 + 3 * 4;
            const qreal left = f.center().x() - total / 2;
            const qreal bottom = f.center().y() + 44 / 2.0;
            p.setPen(Qt::NoPen);
            p.setBrush(Palette::veritraceBlue());
            for (int i = 0; i < 4; ++i) {
                const qreal h = 44 * heights[i];
                p.drawRoundedRect(QRectF(left + i * 11, bottom - h, 7, h), 2, 2);
            }
            return;
        }
        // A kind that is neither groupCompare nor regression falls through to the scope symbol, so
        // a newly added kind shows that one until it gets a branch here.
        const QString s = kind_ == ZentraTemplatePreview::groupCompare ? QStringLiteral("circle.lefthalf.filled")
                          : kind_ == ZentraTemplatePreview::regression ? QStringLiteral("chart.line.uptrend.xyaxis")
                                                                       : QStringLiteral("scope");
        paintSymbol(p, QRectF(f.center().x() - 16, f.center().y() - 16, 32, 32), s, QColor(154, 162, 173));
    }

private:
    ZentraTemplatePreview kind_;
};

class MiniGridSurface final : public SoftSurface {
public:
    MiniGridSurface(QWidget* parent) : SoftSurface(11, parent) { setFixedHeight(112 + kShadow.top() + kShadow.bottom()); }

protected:
    // The clip of the base class rounds off the grid's corners; the grid is asked for 9 rows and 6
    // columns, counting the index column.
    void paintContent(QPainter& p, const QRectF& f) override { paintMiniGrid(p, f, 9, 6, this); }
};

class ThumbFaceSurface final : public SoftSurface {
public:
    explicit ThumbFaceSurface(QWidget* parent) : SoftSurface(11, parent) { setFixedHeight(112 + kShadow.top() + kShadow.bottom()); }

protected:
    // The fill is computed from the face rather than the whole widget, so it matches the area that
    // is painted and leaves the shadow margin out.
    QBrush fill() const override { return StartColors::thumbFace(this, face()); }
    void paintContent(QPainter& p, const QRectF& f) override {
        // The file badge: the table symbol over ".vtq" on a small card.
        const QFont caption = StartFonts::caption(QFont::Bold);
        const QFontMetrics fm(caption);
        // The badge follows the font: its width is the wider of 26 and the text, plus 20 of
        // padding. A text 30 wide gives 50, and a font height of 14 gives a badge height of 26 + 3
        // + 14 + 16 = 59.
        const qreal w = std::max<qreal>(26, fm.horizontalAdvance(QStringLiteral(".vtq"))) + 20;
        const qreal h = 26 + 3 + fm.height() + 16;
        const QRectF badge(f.center().x() - w / 2, f.center().y() - h / 2, w, h);
        p.setPen(Qt::NoPen);
        // A faint black copy shifted down by one point serves as the badge's shadow, so it has to
        // be drawn before the badge covers it.
        p.setBrush(QColor(0, 0, 0, 15));
        p.drawRoundedRect(badge.translated(0, 1), 7, 7);
        p.setBrush(Palette::studioCard(this));
        p.setPen(QPen(Palette::studioLine(this), 1));
        p.drawRoundedRect(badge, 7, 7);
        paintSymbol(p, QRectF(badge.center().x() - 11, badge.top() + 8, 22, 22), QStringLiteral("tablecells"), Palette::veritraceBlue());
        p.setFont(caption);
        p.setPen(StartColors::primary(this, 0.42));
        p.drawText(QRectF(badge.left(), badge.top() + 8 + 22 + 3, badge.width(), fm.height()), Qt::AlignCenter, QStringLiteral(".vtq"));
    }
};

// Title and detail lines under a thumbnail.
void addCaption(QVBoxLayout* column, const QString& title, const QString& detail, QWidget* parent) {
    auto* t = new ElidedLabel(title, StartFonts::body(QFont::DemiBold), Qt::ElideRight, parent);
    t->setObjectName(QStringLiteral("thumbTitle"));
    t->setContentsMargins(0, 0, 0, 0);
    auto* d = new ElidedLabel(detail, StartFonts::subheadline(), Qt::ElideRight, parent);
    d->setObjectName(QStringLiteral("thumbDetail"));
    d->setTone(2);
    // The surface above already ends with 6 points of shadow margin, which are taken off here. The
    // spacing is 9 - 6 + 2 = 5, so the title starts 11 below the visible face. This relies on the
    // callers' layouts having a spacing of 0.
    column->addSpacing(9 - kShadow.bottom() + 2);
    column->addWidget(t);
    column->addSpacing(1);
    column->addWidget(d);
}

// A rounded square of `side` points with a symbol centred in it, drawn at twice the resolution.
QLabel* symbolChip(int side, qreal radius, qreal symbolSide, const QColor& background, const QString& symbol,
                   const QColor& ink, QWidget* parent) {
    auto* chip = new QLabel(parent);
    chip->setFixedSize(side, side);
    chip->setAlignment(Qt::AlignCenter);
    QPixmap pm(side * 2, side * 2);
    // With a pixel ratio of 2 the painter below works in points while the pixmap holds twice as
    // many pixels. A chip of side 56 is a pixmap of 112 pixels and is still drawn with coordinates
    // from 0 to 56.
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is given to the label; a pixmap
        // should not be copied while a painter is active on it.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(background);
        p.drawRoundedRect(QRectF(0, 0, side, side), radius, radius);
        // Centres the symbol: a side of 56 with a symbol of 28 leaves 14 on either side.
        const qreal at = (side - symbolSide) / 2;
        paintSymbol(p, QRectF(at, at, symbolSide, symbolSide), symbol, ink);
    }
    chip->setPixmap(pm);
    return chip;
}

}  // namespace

// ---- Card button ----

StartCardButton::StartCardButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QRectF StartCardButton::cardRect() const { return QRectF(rect().marginsRemoved(kShadow)); }

void StartCardButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Pointer hover and keyboard focus share the stronger line, so a card reached with the Tab key
    // is marked as well.
    const QColor line = underMouse() || hasFocus() ? StartColors::primary(this, 0.18) : Palette::studioLine(this);
    paintSoftCard(p, cardRect(), 12, Palette::studioCard(this), line);
}

// ---- Drop zone ----

ZentraStartDropZone::ZentraStartDropZone(ZentraStartTheme theme, const QString& symbol, const QString& title,
                                         const QString& detail, const QString& buttonLabel, QWidget* parent)
    : QWidget(parent), theme_(theme) {
    setAcceptDrops(true);
    setMinimumHeight(230);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(26, 30, 26, 30);
    column->setSpacing(14);
    // This stretch and the one at the end share the spare height, which keeps the content in the
    // middle when the zone grows beyond its minimum.
    column->addStretch(1);
    auto* chip = symbolChip(56, 14, 28, StartColors::accentSoft(theme, parent), symbol, StartColors::accent(theme), this);
    column->addWidget(chip, 0, Qt::AlignHCenter);
    auto* t = new QLabel(title, this);
    t->setObjectName(QStringLiteral("dropTitle"));
    t->setFont(StartFonts::title2(QFont::DemiBold));
    t->setAlignment(Qt::AlignCenter);
    auto* d = new QLabel(detail, this);
    d->setObjectName(QStringLiteral("dropDetail"));
    d->setFont(StartFonts::body());
    d->setAlignment(Qt::AlignCenter);
    d->setWordWrap(true);
    setSecondaryText(d);
    column->addWidget(t);
    column->addWidget(d);
    button_ = prominentButton(buttonLabel, StartColors::accent(theme), this);
    button_->setObjectName(QStringLiteral("dropButton"));
    // Signal connected to signal: the zone opens no file dialog itself but leaves that to whoever
    // listens to chooseFile.
    connect(button_, &QPushButton::clicked, this, &ZentraStartDropZone::chooseFile);
    column->addWidget(button_, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

// The highlight is switched on only for a drag that yields a usable file. Other drags are ignored,
// so the zone neither lights up nor offers itself as a target for them.
void ZentraStartDropZone::dragEnterEvent(QDragEnterEvent* event) {
    if (!ImportEntry::droppedFile(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    targeted_ = true;
    update();
}

void ZentraStartDropZone::dragLeaveEvent(QDragLeaveEvent* event) {
    targeted_ = false;
    update();
    QWidget::dragLeaveEvent(event);
}

void ZentraStartDropZone::dropEvent(QDropEvent* event) {
    // A drop ends the drag without a leave event, so the highlight has to be cleared here too, and
    // before the early return so that a refused drop does not leave it on.
    targeted_ = false;
    update();
    const auto path = ImportEntry::droppedFile(event->mimeData());
    if (!path) {
        event->ignore();
        return;
    }
    // The timer's lambda holds its own copy of the path, because the event and its mime data are
    // gone by the time it runs. Passing this as the context object cancels the call if the zone is
    // deleted first.
    event->acceptProposedAction();
    // The import replaces the whole page; it must not run inside the drop event of one of its widgets.
    QTimer::singleShot(0, this, [this, p = *path] { emit dropped(p); });
}

void ZentraStartDropZone::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);  // the 2-point border lies inside the shape
    QPainterPath path;
    // The background fills the whole rectangle with radius 14, while the border runs 1 point
    // further in with radius 13, so both curves share the same corner centres.
    path.addRoundedRect(QRectF(rect()), 14, 14);
    p.fillPath(path, StartColors::dropBackground(theme_, this, r));
    QPen pen(targeted_ ? StartColors::accent(theme_) : StartColors::dropBorder(theme_, this), 2);
    pen.setDashPattern({3.5, 2.5});  // 7 on, 5 off in units of the 2-point width
    // Qt's default square cap would lengthen a dash by half the pen width at both ends, turning 7
    // on and 5 off into 9 on and 3 off.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.drawRoundedRect(r, 13, 13);
}

// ---- New-project action card ----

ZentraNewProjectActionCard::ZentraNewProjectActionCard(const ZentraNewProjectAction& action, QWidget* parent)
    : StartCardButton(parent), action_(action) {
    setObjectName(QStringLiteral("action_") + action.id);
    setAccessibleName(action.title);
    setAccessibleDescription(action.detail);
    auto* column = new QVBoxLayout(this);
    // The content margins start from the painted card, not from the widget's edge. The left margin
    // is 4 + 16 = 20 and the bottom one 6 + 16 = 22, which leaves 16 inside the card on all four
    // sides.
    column->setContentsMargins(kShadow.left() + 16, kShadow.top() + 16, kShadow.right() + 16, kShadow.bottom() + 16);
    column->setSpacing(0);
    auto* chip = symbolChip(42, 10, 22, StartColors::chipBackground(action.chip, parent), action.symbol,
                            StartColors::chipIcon(action.chip, parent), this);
    column->addWidget(chip);
    column->addSpacing(12);
    auto* t = new QLabel(action.title, this);
    t->setFont(StartFonts::body(QFont::DemiBold));
    auto* d = new QLabel(action.detail, this);
    d->setFont(StartFonts::callout());
    d->setWordWrap(true);
    setSecondaryText(d);
    column->addWidget(t);
    column->addSpacing(4);
    column->addWidget(d);
    // Takes up the spare height, so that cards stretched to a common row height keep their content
    // at the top.
    column->addStretch(1);
}

// ---- Template card and preview ----

ZentraProjectTemplateCard::ZentraProjectTemplateCard(const ZentraProjectTemplate& t, QWidget* parent)
    : QAbstractButton(parent), template_(t) {
    setObjectName(QStringLiteral("template_") + t.id);
    setAccessibleName(t.name);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TemplatePreviewSurface(t.preview, this));
    auto* captions = new QVBoxLayout();
    // The side margins equal those of the shadow, which lines the captions up with the visible
    // edges of the preview above. The top needs none, as addCaption sets that gap.
    captions->setContentsMargins(kShadow.left(), 0, kShadow.right(), 0);
    captions->setSpacing(0);
    addCaption(captions, t.name, t.meta, this);
    column->addLayout(captions);
}

// ---- Format and package cards ----

ZentraFormatBadgeCard::ZentraFormatBadgeCard(const ZentraDataFormat& format, QWidget* parent) : QWidget(parent) {
    // fill_ has to be set before build(), which paints the badge into a pixmap once and reads the
    // colours there. A single colour gives a solid square.
    fill_ = {StartColors::rgb(format.color)};
    setObjectName(QStringLiteral("format_") + format.id);
    build(format.badge, format.title, format.detail, false);
}

ZentraFormatBadgeCard::ZentraFormatBadgeCard(const ZentraVeritracePackage& package, QWidget* parent) : QWidget(parent) {
    // The order of the colours becomes the order of the gradient stops. One colour alone is
    // painted solid, and an empty list ends up as the grey fallback in build().
    for (Rgb c : package.gradient) fill_.push_back(StartColors::rgb(c));
    setObjectName(QStringLiteral("package_") + package.id);
    build(package.badge, package.title, package.detail, true);
}

void ZentraFormatBadgeCard::build(const QString& badge, const QString& title, const QString& detail, bool package) {
    setAccessibleName(title);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kShadow.left() + 16, kShadow.top() + 16, kShadow.right() + 16, kShadow.bottom() + 16);
    column->setSpacing(0);
    auto* square = new QLabel(this);
    square->setObjectName(QStringLiteral("badge"));
    square->setFixedSize(38, 38);
    QPixmap pm(76, 76);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (fill_.size() > 1) {
            QLinearGradient g(0, 0, 38, 38);
            // Spreads the colours evenly from 0 to 1: three colours land at 0, 0.5 and 1. The
            // check for more than one colour also keeps the divisor from being zero.
            for (std::size_t i = 0; i < fill_.size(); ++i) g.setColorAt(static_cast<double>(i) / (fill_.size() - 1), fill_[i]);
            p.setBrush(g);
        } else {
            p.setBrush(fill_.empty() ? QColor(Qt::gray) : fill_.front());
        }
        p.drawRoundedRect(QRectF(0, 0, 38, 38), 9, 9);
        p.setPen(Qt::white);
        // Four letters (XLSX, ORDO) fit the square only in the smaller type.
        p.setFont(package || badge.size() > 3 ? StartFonts::caption(QFont::Black) : StartFonts::callout(QFont::Black));
        p.drawText(QRectF(0, 0, 38, 38), Qt::AlignCenter, badge);
    }
    // The painter's block has closed by now. The badge letters exist only as pixels in this
    // pixmap, which is why they are repeated as the accessible name.
    square->setPixmap(pm);
    square->setAccessibleName(badge);
    column->addWidget(square);
    column->addSpacing(12);
    auto* t = new QLabel(title, this);
    t->setFont(StartFonts::body(QFont::DemiBold));
    auto* d = new QLabel(detail, this);
    d->setFont(StartFonts::callout());
    d->setWordWrap(true);
    setSecondaryText(d);
    column->addWidget(t);
    column->addSpacing(3);
    column->addWidget(d);
    column->addStretch(1);
}

void ZentraFormatBadgeCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintSoftCard(p, QRectF(rect().marginsRemoved(kShadow)), 12, Palette::studioCard(this), Palette::studioLine(this));
}

// ---- Mini grid ----

void paintMiniGrid(QPainter& p, const QRectF& area, int rows, int cols, const QWidget* w) {
    // At least one row and one column are assumed from here on, since both counts are divisors
    // below.
    rows = std::max(rows, 1);
    cols = std::max(cols, 1);
    // An area of 200 by 112 with 9 rows and 6 columns gives cw = 180 / 6 = 30 and ch = 92 / 9,
    // about 10.2. The lower bound of 1 keeps the cells from getting zero or negative sizes when
    // the area is smaller than the padding.
    const qreal cw = std::max((area.width() - 20) / cols, 1.0);
    const qreal ch = std::max((area.height() - 20) / rows, 1.0);
    // The index column counts as a full share in cw but is drawn 16 wide, so the grid is narrower
    // than the padded area. In the example it is 16 + 30 * 5 = 166 instead of 180, and x0 lies 83
    // left of the centre.
    const qreal gridWidth = 16 + cw * (cols - 1);
    const qreal x0 = area.center().x() - gridWidth / 2;
    const qreal y0 = area.center().y() - ch * rows / 2;
    p.save();
    // Antialiasing is off so that the thin cell lines stay crisp and neighbouring fills show no
    // seams. The save and restore pair gives the caller its render hint and pen back.
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int r = 0; r < rows; ++r) {
        qreal x = x0;
        for (int c = 0; c < cols; ++c) {
            const qreal cellWidth = c == 0 ? 16 : cw;
            const QRectF cell(x, y0 + r * ch, cellWidth, ch);
            p.fillRect(cell, StartColors::miniGridCell(r, c, w));
            p.setPen(QPen(Palette::studioLine(w), 0.5));
            p.drawRect(cell);
            x += cellWidth;
        }
    }
    p.restore();
}

// ---- Recent import thumbnail ----

ZentraRecentImportThumb::ZentraRecentImportThumb(const ZentraRecentItemSummary& item, QWidget* parent)
    : QAbstractButton(parent), item_(item) {
    setObjectName(QStringLiteral("recentImport"));
    setAccessibleName(item.title);
    setAccessibleDescription(item.detailLine);
    setToolTip(item.url);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* preview = new MiniGridSurface(this);
    // The chip is a child of the preview, so it lies above the grid that the preview paints.
    auto* chip = new QLabel(item.tag, preview);
    chip->setObjectName(QStringLiteral("tagChip"));
    chip->setFont(StartFonts::caption(QFont::Black));
    chip->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 5px; padding: 2px 6px; }")
                            .arg(StartColors::tag(item.tagColor).name()));
    chip->adjustSize();
    auto* overlay = new QHBoxLayout(preview);
    // Measured from the face, the chip sits 8 points in from the top and right edges: the margins
    // are 2 + 8 = 10 and 4 + 8 = 12. The stretch pushes it to the right.
    overlay->setContentsMargins(0, kShadow.top() + 8, kShadow.right() + 8, 0);
    overlay->addStretch(1);
    overlay->addWidget(chip, 0, Qt::AlignTop);
    column->addWidget(preview);
    auto* captions = new QVBoxLayout();
    captions->setContentsMargins(kShadow.left(), 0, kShadow.right(), 0);
    captions->setSpacing(0);
    addCaption(captions, item.title, item.detailLine, this);
    column->addLayout(captions);
}

// ---- Open-project thumbnail ----

ZentraOpenProjectThumb::ZentraOpenProjectThumb(const ZentraRecentItemSummary& item, bool selected, QWidget* parent)
    : QAbstractButton(parent), item_(item), selected_(selected) {
    setObjectName(QStringLiteral("openThumb"));
    setAccessibleName(item.title);
    setAccessibleDescription(item.detailLine);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* face = new ThumbFaceSurface(this);
    // A width above 1 makes the surface draw the outline again after its content, so the
    // thumbnail's fill and badge cannot cover it. The selection is fixed at construction; showing
    // another one takes a new thumbnail.
    if (selected) face->setOutline(Palette::veritraceBlue(), 2);
    column->addWidget(face);
    auto* captions = new QVBoxLayout();
    captions->setContentsMargins(kShadow.left(), 0, kShadow.right(), 0);
    captions->setSpacing(0);
    addCaption(captions, item.title, item.detailLine, this);
    column->addLayout(captions);
}

// ---- Browse tile ----

ZentraOpenBrowseTile::ZentraOpenBrowseTile(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kShadow.left() + 14, kShadow.top() + 22, kShadow.right() + 14, kShadow.bottom() + 22);
    column->setSpacing(0);
    auto* chip = symbolChip(50, 12, 26, Palette::veritraceBlueSoft(parent), QStringLiteral("folder"),
                            Palette::veritraceBlue(), this);
    column->addWidget(chip, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* t = new QLabel(QStringLiteral("Browse this computer"), this);
    t->setFont(StartFonts::title3(QFont::DemiBold));
    t->setAlignment(Qt::AlignCenter);
    auto* d = new QLabel(QStringLiteral("Find a .vtq project anywhere in the file manager."), this);
    d->setObjectName(QStringLiteral("browseDetail"));
    d->setFont(StartFonts::callout());
    d->setAlignment(Qt::AlignCenter);
    d->setWordWrap(true);
    d->setFixedWidth(180);
    // The height of a wrapped label depends on its width, so the height needed at 180 is reserved
    // explicitly. This has to follow the font and word-wrap calls, because both affect the result.
    d->setMinimumHeight(d->heightForWidth(180));
    setSecondaryText(d);
    column->addWidget(t);
    column->addSpacing(4);
    column->addWidget(d, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    button_ = prominentButton(QStringLiteral("Open\u2026"), Palette::veritraceBlue(), this);
    button_->setObjectName(QStringLiteral("browseButton"));
    // Passed on as a signal, so the tile itself does not open the file dialog.
    connect(button_, &QPushButton::clicked, this, &ZentraOpenBrowseTile::browse);
    column->addWidget(button_, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void ZentraOpenBrowseTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintSoftCard(p, QRectF(rect().marginsRemoved(kShadow)), 14, Palette::studioCard(this), Palette::studioLine(this));
}

// ---- Search field ----

ZentraStartSearchBar::ZentraStartSearchBar(const QString& text, const QString& placeholder, QWidget* parent) : QWidget(parent) {
    setMaximumWidth(320);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto* icon = new QLabel(this);
    icon->setPixmap(symbolIcon(QStringLiteral("magnifyingglass"), StartColors::primary(parent, 0.45)).pixmap(16, 16));
    // The starting text goes in through the constructor, before the connection below, so restoring
    // an earlier search does not emit textChanged.
    field_ = new QLineEdit(text, this);
    field_->setObjectName(QStringLiteral("projectSearch"));
    field_->setPlaceholderText(placeholder);
    field_->setFrame(false);
    field_->setFont(StartFonts::body());
    field_->setAccessibleName(QStringLiteral("Search projects"));
    // Together with the missing frame, the transparent background lets the rounded field painted
    // by the bar show through.
    field_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    connect(field_, &QLineEdit::textChanged, this, &ZentraStartSearchBar::textChanged);
    row->addWidget(icon);
    row->addWidget(field_, 1);
}

void ZentraStartSearchBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a point of inset puts the centre of the 1-point border on pixel centres and keeps the
    // stroke inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(Palette::studioBackground(this));
    // The border follows the focus of the inner field, since that is the widget that takes the
    // keyboard, not the bar around it.
    p.setPen(QPen(field_->hasFocus() ? Palette::veritraceBlue() : StartColors::primary(this, 0.1), 1));
    p.drawRoundedRect(r, 9, 9);
}

}  // namespace zentra
