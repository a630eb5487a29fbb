/*
 * Rules the row with a strip one unit high: y = 39 when the height is 40.
 */
#include "app/kit/ruled_row.h"

#include "app/kit/palette.h"

#include <QPainter>

namespace zentra {

void RuledRowWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(QRectF(0, height() - 1, width(), 1), Palette::studioLine(this));
}

}  // namespace zentra
