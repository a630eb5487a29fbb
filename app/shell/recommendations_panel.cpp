/*
 * Builds a scrolling, read-only list from the rows that Recommendations supplies, with a heading
 * above and a Done button below. Each row's status is turned into a look (symbol, tint and status
 * line), which drives both the mark on the left and the last text line. The rows are read once, in
 * the constructor, so an open panel does not follow later changes.
 */
#include "app/shell/recommendations_panel.h"

#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/kit/symbol_icons.h"
#include "app/state/screens/recommendations_presenter.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zentra {

namespace {

// Shared by a row's title, detail and status line. Wrapping matters because the list never scrolls
// sideways: an unwrapped long text would be cut off.
QLabel* recommendationText(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The status mark at 20 pixels. The filled check is drawn here: a one-colour icon would fill its
// check mark in too.
QPixmap statusPixmap(const RecommendationStatusLook& look) {
    const QColor tint = look.blue ? Palette::veritraceBlue() : Palette::successGreen();
    if (look.symbol != QLatin1String("checkmark.circle.fill")) return symbolIcon(look.symbol, tint).pixmap(20, 20);
    // The pixmap is allocated in physical pixels but painted in 20 by 20 logical units. At a ratio
    // of 1.5 it holds 30 by 30 pixels, and the coordinates below stay the same.
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap pixmap(QSize(20, 20) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    // Centred on (10, 10) with radius 9, which leaves one unit on each side for the smoothed edge.
    p.drawEllipse(QRectF(1, 1, 18, 18));
    p.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // The stroke runs down from the left to its lowest point at (8.7, 13), then up to the right,
    // well inside the circle.
    p.drawPolyline(QPolygonF{QPointF(6, 10.3), QPointF(8.7, 13), QPointF(14, 7.5)});
    return pixmap;
}

QWidget* recommendationRow(const RecommendationRow& row, QWidget* parent) {
    auto* widget = new QWidget(parent);
    widget->setObjectName(QStringLiteral("recommendation_") + row.id);
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    const RecommendationStatusLook look = Recommendations::look(row.status);
    auto* symbol = new QLabel(widget);
    symbol->setObjectName(QStringLiteral("statusSymbol"));
    // Keeps the symbol's name readable on the label, since the pixmap alone does not tell which
    // one was drawn.
    symbol->setProperty("symbol", look.symbol);
    symbol->setPixmap(statusPixmap(look));
    symbol->setContentsMargins(0, 2, 0, 0);
    // Aligned to the top, so the mark stays beside the title however many lines the detail wraps
    // to.
    line->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(4);
    texts->addWidget(recommendationText(row.title, kitFont(14, QFont::DemiBold), widget));
    auto* detail = recommendationText(row.detail, kitFont(13), widget);
    setSecondaryText(detail);
    texts->addWidget(detail);
    auto* status = recommendationText(look.statusLine, kitFont(12, QFont::Bold), widget);
    status->setObjectName(QStringLiteral("statusLine"));
    setSecondaryText(status);
    texts->addWidget(status);
    line->addLayout(texts, 1);
    return widget;
}

}  // namespace

RecommendationsPanel::RecommendationsPanel(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("recommendationsPanel"));
    setWindowTitle(Recommendations::panelTitle());
    // Blocks only the parent window and its ancestors; other main windows stay usable.
    setWindowModality(Qt::WindowModal);
    setMinimumSize(520, 480);
    resize(560, 640);
    auto* column = new QVBoxLayout(this);
    // No side margins here: the heading, list and buttons bring their own 20-pixel insets, so the
    // scroll bar sits at the dialog's edge.
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    auto* heading = new QLabel(Recommendations::panelTitle(), this);
    heading->setFont(kitFont(17, QFont::Bold));
    heading->setContentsMargins(20, 16, 20, 10);
    column->addWidget(heading);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("recommendationsList"));
    // The list takes the viewport's width, which is what makes the labels rewrap when the dialog
    // is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(20, 4, 20, 12);
    rows->setSpacing(10);
    for (const RecommendationRow& row : Recommendations::rows()) rows->addWidget(recommendationRow(row, list));
    // Takes up spare height, so a short list stays at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->setContentsMargins(20, 8, 20, 0);
    QPushButton* done = buttons->addButton(QStringLiteral("Done"), QDialogButtonBox::AcceptRole);
    done->setObjectName(QStringLiteral("doneButton"));
    // Enter closes the panel through this button, and Escape closes it through QDialog's own
    // handling.
    done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    column->addWidget(buttons);
}

}  // namespace zentra
