/*
 * Places widgets left to right and starts a new line when the next one would not fit. One pass,
 * arrange, does the measuring for both uses: the height and hint queries run it without moving
 * anything, while a resize, or an item being shown or hidden, runs it to set geometries. The
 * height reported and the places given therefore follow the same rules.
 */
#include "app/kit/wrap_row.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>
#include <utility>

namespace zentra {

WrapRow::WrapRow(int spacing, QWidget* parent) : QWidget(parent), spacing_(spacing) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void WrapRow::add(QWidget* widget) {
    widget->setParent(this);
    items_.push_back(widget);
    widget->show();
    widget->installEventFilter(this);
    updateGeometry();
}

bool WrapRow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        arrange(width(), true);
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

int WrapRow::arrange(int width, bool apply) const {
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    // Items of one line share its height so a label sits centred beside a taller control.
    std::vector<std::pair<QWidget*, QRect>> placed;
    std::size_t lineStart = 0;
    const auto closeLine = [&] {
        for (std::size_t i = lineStart; i < placed.size(); ++i) {
            QRect& r = placed[i].second;
            r.moveTop(topAligned_ ? y : y + (lineHeight - r.height()) / 2);
        }
        lineStart = placed.size();
    };
    for (QWidget* item : items_) {
        if (item->isHidden()) continue;
        QSize hint = item->sizeHint().expandedTo(item->minimumSize()).boundedTo(item->maximumSize());
        const int itemWidth = std::min(hint.width(), std::max(width, 1));
        int itemHeight = hint.height();
        if (item->hasHeightForWidth()) itemHeight = item->heightForWidth(itemWidth);
        // With spacing 8 and width 100, items of 40, 40 and 30 start at 0 and 48, and the third
        // wraps because 96 + 30 exceeds 100. The x > 0 test keeps an over-wide first item from
        // leaving an empty line above it.
        if (x > 0 && x + itemWidth > width) {
            closeLine();
            y += lineHeight + spacing_;
            x = 0;
            lineHeight = 0;
        }
        placed.push_back({item, QRect(x, y, itemWidth, itemHeight)});
        x += itemWidth + spacing_;
        lineHeight = std::max(lineHeight, itemHeight);
    }
    closeLine();
    if (apply) {
        for (const auto& [item, rect] : placed) item->setGeometry(rect);
    }
    return y + lineHeight;
}

int WrapRow::heightForWidth(int width) const { return arrange(width, false); }

QSize WrapRow::sizeHint() const {
    int width = 0;
    for (QWidget* item : items_) {
        if (!item->isHidden()) width += item->sizeHint().width() + spacing_;
    }
    width = std::max(0, width - spacing_);
    return {width, arrange(width, false)};
}

QSize WrapRow::minimumSizeHint() const {
    int width = 0;
    for (QWidget* item : items_) {
        if (!item->isHidden()) width = std::max(width, item->minimumSizeHint().width());
    }
    return {width, arrange(std::max(width, 1), false)};
}

void WrapRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange(event->size().width(), true);
    const int wanted = arrange(event->size().width(), false);
    // The height may have been chosen for another width; a mismatch asks the parent layout to
    // measure again.
    if (wanted != event->size().height()) updateGeometry();
}

}  // namespace zentra
