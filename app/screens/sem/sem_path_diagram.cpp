/*
 * Turns a laid-out path diagram into pixels, for the screen and for a PNG. Both routes run the
 * same loop over the layout's steps, so a drawing change there shows in the card and in the
 * exported figure alike. The PNG route widens its image to the diagram's full width, while the
 * widget lays out at full width and shrinks the painter instead. The widget stores its last layout
 * and recomputes it on resize, and its height comes from the same scale that painting uses.
 */
#include "app/screens/sem/sem_path_diagram.h"

#include "app/kit/cards.h"
#include "app/kit/elided_name.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace zentra {

namespace {

QFont semDiagramFont(SemDiagramStep::Font font) {
    switch (font) {
    case SemDiagramStep::Font::residual: return kitFont(9, QFont::DemiBold);
    case SemDiagramStep::Font::name: {
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(11);
        mono.setWeight(QFont::DemiBold);
        return mono;
    }
    case SemDiagramStep::Font::loading: return kitFont(10, QFont::DemiBold);
    case SemDiagramStep::Font::latent: return kitFont(12, QFont::Bold);
    case SemDiagramStep::Font::symbol: return kitFont(11);
    }
    return kitFont(11);
}

void semFillArrowhead(QPainter& painter, QPointF tip, QPointF from) {
    const QList<QPointF> head = SemDiagram::arrowhead(tip, from);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygonF(head));
    painter.restore();
}

}  // namespace

// Steps are painted in list order, so the white fill of a later box, ellipse or plate covers
// whatever earlier steps drew beneath it. The caller's painter state is restored at the end.
void paintSemDiagram(QPainter& painter, const SemDiagramLayout& layout) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    using Kind = SemDiagramStep::Kind;
    for (const SemDiagramStep& step : layout.steps) {
        // Pen and brush are set afresh for each step, because a plate leaves no pen and a white
        // brush behind.
        QPen pen(Qt::black, step.lineWidth);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        switch (step.kind) {
        case Kind::circle: painter.drawEllipse(step.rect); break;
        case Kind::box:
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(step.rect, 3, 3);
            break;
        case Kind::ellipse:
            painter.setBrush(Qt::white);
            painter.drawEllipse(step.rect);
            break;
        case Kind::line:
            painter.drawLine(step.from, step.to);
            if (step.arrow) semFillArrowhead(painter, step.to, step.from);
            break;
        case Kind::arc: {
            QPainterPath path(step.from);
            path.quadTo(step.control, step.to);
            painter.drawPath(path);
            // Both heads point left, into the ellipses.
            semFillArrowhead(painter, step.from, step.from + QPointF(1, 0));
            semFillArrowhead(painter, step.to, step.to + QPointF(1, 0));
            break;
        }
        case Kind::path:
            painter.drawPolyline(QPolygonF(step.points));
            // The head takes its direction from the last segment, so a path of fewer than two
            // points gets none.
            if (step.arrow && step.points.size() >= 2)
                semFillArrowhead(painter, step.points.back(), step.points[step.points.size() - 2]);
            break;
        case Kind::plate:
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawRect(step.rect);
            break;
        case Kind::text: {
            painter.setFont(semDiagramFont(step.font));
            // The box is centred on the anchor: from (300, 50) it spans x 200 to 400 and y 30 to
            // 70. A textWidth of zero or less draws the text unshortened.
            const QRectF box(step.from.x() - 100, step.from.y() - 20, 200, 40);
            painter.drawText(box, Qt::AlignCenter,
                             step.textWidth > 0 ? elidedName(painter.fontMetrics(), step.text, static_cast<int>(step.textWidth))
                                                : step.text);
            break;
        }
        }
    }
    painter.restore();
}

std::optional<QByteArray> renderSemDiagramPng(const SEMParsedSpec& spec,
                                              const std::optional<std::vector<SemDiagramParameter>>& result, double width) {
    // Never narrower than the diagram: a narrower image would cut its right-hand lanes off.
    width = std::max(width, SemDiagram::fullWidth(spec, result));
    const SemDiagramLayout layout = SemDiagram::layout(spec, result, width);
    // At the default 640 points the image is 1280 pixels wide; if the diagram needs 800 points, it
    // is 1600.
    const QSize pixels(static_cast<int>(std::lround(width * 2)), static_cast<int>(std::lround(layout.height * 2)));
    if (pixels.isEmpty()) return std::nullopt;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::white);
    {
        // The painter must be gone before the image is saved, hence the inner block.
        QPainter painter(&image);
        painter.scale(2, 2);
        paintSemDiagram(painter, layout);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty()) return std::nullopt;
    return bytes;
}

SemPathDiagramWidget::SemPathDiagramWidget(SEMParsedSpec spec, std::optional<std::vector<SemDiagramParameter>> result,
                                           QWidget* parent)
    : QWidget(parent), spec_(std::move(spec)), result_(std::move(result)) {
    setObjectName(QStringLiteral("semPathDiagram"));
    layout_ = SemDiagram::layout(spec_, result_, 640);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

double SemPathDiagramWidget::scaleAt(int width) const {
    const double full = SemDiagram::fullWidth(spec_, result_);
    // For a full width of 800, a widget 400 wide gets 0.5 and one 1000 wide gets 1. Widths of zero
    // or less also give 1, so resizeEvent() does not divide by zero.
    return width >= full || width <= 0 ? 1.0 : width / full;
}

int SemPathDiagramWidget::heightForWidth(int width) const {
    // Rounded up so that a fractional last row still gets a whole pixel.
    return static_cast<int>(std::ceil(SemDiagram::height(spec_) * scaleAt(width)));
}

QSize SemPathDiagramWidget::sizeHint() const { return {640, heightForWidth(640)}; }

QSize SemPathDiagramWidget::minimumSizeHint() const { return {160, heightForWidth(160)}; }

void SemPathDiagramWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Laid out in unscaled units: 400 pixels at scale 0.5 give a layout 800 wide, which
    // paintEvent() shrinks back to 400.
    layout_ = SemDiagram::layout(spec_, result_, width() / scaleAt(width()));
}

void SemPathDiagramWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipRect(rect());
    const double scale = scaleAt(width());
    painter.scale(scale, scale);
    paintSemDiagram(painter, layout_);
}

}  // namespace zentra
