/*
 * Keeps a small card with an arrow under an anchor widget. follow() does the placing and also
 * listens to the anchor's events, so a later move, resize, show or hide comes back through
 * eventFilter() to follow() again. It leaves the arrow's position in arrowX_ for paintEvent().
 * dismiss() records the closing in TipStore, which follow() asks before it shows anything.
 */
#include "app/shell/import_tip.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/state/shell_preferences.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace zentra {

namespace {

// Used by both the layout and the painting: it is added to the top margin so the text starts below
// the arrow, and it is also half the width of the arrow's base.
constexpr int tipArrowHeight = 8;
constexpr int tipWidth = 320;

}  // namespace

ImportTip::ImportTip(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("importTip"));
    // Drawn over the content by design.
    setProperty("floatsOverContent", true);
    setAccessibleName(title());
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(tipWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12 + tipArrowHeight, 10, 12);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setPixmap(symbolIcon(QStringLiteral("square.and.arrow.down"), Palette::veritraceBlue()).pixmap(24, 24));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    auto* heading = new QLabel(title(), this);
    heading->setObjectName(QStringLiteral("tipTitle"));
    heading->setFont(kitFont(14, QFont::DemiBold));
    heading->setWordWrap(true);
    auto* body = new QLabel(message(), this);
    body->setObjectName(QStringLiteral("tipMessage"));
    body->setFont(kitFont(13));
    body->setWordWrap(true);
    setSecondaryText(body);
    texts->addWidget(heading);
    texts->addWidget(body);
    row->addLayout(texts, 1);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("tipClose"));
    close_->setAutoRaise(true);
    close_->setIcon(symbolIcon(QStringLiteral("xmark.circle"), palette().color(QPalette::PlaceholderText)));
    close_->setText(QStringLiteral("×"));
    close_->setAccessibleName(QStringLiteral("Close tip"));
    close_->setToolTip(QStringLiteral("Close tip"));
    row->addWidget(close_, 0, Qt::AlignTop);
    connect(close_, &QToolButton::clicked, this, &ImportTip::dismiss);
    // An explicitly hidden child stays hidden when its window is shown, so the tip waits for
    // follow().
    hide();
}

// The store is written first, so a follow() set off by hiding or by a dismissed() listener already
// finds the tip closed.
void ImportTip::dismiss() {
    TipStore::close(TipStore::importDataTip());
    hide();
    emit dismissed();
}

// Only watches: the event goes on to the base class, so the anchor still handles it.
bool ImportTip::eventFilter(QObject* watched, QEvent* event) {
    if (watched == anchor_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                               event->type() == QEvent::Show || event->type() == QEvent::Hide))
        follow(anchor_);
    return QWidget::eventFilter(watched, event);
}

// A null anchor removes the filter from the previous one and hides the tip.
void ImportTip::follow(QWidget* anchor) {
    if (anchor != anchor_) {
        if (anchor_) anchor_->removeEventFilter(this);
        if (anchor) anchor->installEventFilter(this);
        anchor_ = anchor;
    }
    QWidget* window = parentWidget();
    if (!anchor || !window || !anchor->isVisibleTo(window) || TipStore::isClosed(TipStore::importDataTip())) {
        hide();
        return;
    }
    // Wrapped labels: the height the layout needs at the tip's fixed width.
    setFixedHeight(layout()->totalHeightForWidth(width()));
    const QRect button(anchor->mapTo(window, QPoint(0, 0)), anchor->size());
    // In a window 1000 wide with the button centred at 980, the wanted left of 820 is cut to 672
    // and the arrow offset of 308 to 304. The inner max keeps the upper bound from falling below 8
    // in a narrow window, which std::clamp does not allow.
    const int left = std::clamp(button.center().x() - width() / 2, 8, std::max(8, window->width() - width() - 8));
    move(left, button.bottom() + 2);
    arrowX_ = std::clamp(button.center().x() - left, 16, width() - 16);
    show();
    raise();
    // The arrow may have shifted although the tip's size is the same, so a repaint is requested.
    update();
}

void ImportTip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(1.5, tipArrowHeight + 0.5, -1.5, -1.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 10, 10);
    QPainterPath arrow;
    // The base reaches one pixel into the card so that the two shapes overlap and unite into one
    // outline, without a border line across the arrow's foot.
    arrow.moveTo(arrowX_ - tipArrowHeight, card.top() + 1);
    arrow.lineTo(arrowX_, 0.5);
    arrow.lineTo(arrowX_ + tipArrowHeight, card.top() + 1);
    arrow.closeSubpath();
    shape = shape.united(arrow);
    p.setPen(QPen(Palette::studioLine(this), 1));
    p.setBrush(Palette::studioCard(this));
    p.drawPath(shape);
}

}  // namespace zentra
