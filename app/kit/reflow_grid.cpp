#include "app/kit/reflow_grid.h"

#include <QGridLayout>
#include <QResizeEvent>

#include <algorithm>

namespace zentra {

ReflowGrid::ReflowGrid(int minimumItemWidth, int maximumColumns, int spacing, QWidget* parent)
    : QWidget(parent),
      minimumItemWidth_(std::max(1, minimumItemWidth)),
      maximumColumns_(std::max(1, maximumColumns)),
      spacing_(spacing),
      grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(spacing);
    // The layout's own minimum is that of the current arrangement; the grid's is one column.
    grid_->setSizeConstraint(QLayout::SetNoConstraint);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ReflowGrid::addItem(QWidget* item) {
    item->setParent(this);
    items_.append(item);
    const int wanted = columns_ ? columns_ : maximumColumns_;
    columns_ = 0;
    arrange(wanted);
    setMinimumHeight(heightForWidth(width() > minimumItemWidth_ ? width() : sizeHint().width()));
}

int ReflowGrid::columnsFor(int width) const {
    const int fit = (width + spacing_) / (minimumItemWidth_ + spacing_);
    return std::clamp(fit, 1, maximumColumns_);
}

void ReflowGrid::arrange(int columns) {
    if (columns == columns_) return;
    columns_ = columns;
    for (QWidget* item : items_) grid_->removeWidget(item);
    for (qsizetype i = 0; i < items_.size(); ++i)
        grid_->addWidget(items_[i], static_cast<int>(i / columns), static_cast<int>(i % columns));
    for (int c = 0; c < maximumColumns_; ++c) grid_->setColumnStretch(c, c < columns ? 1 : 0);
    updateGeometry();
}

QSize ReflowGrid::sizeHint() const {
    const int columns = maximumColumns_;
    const int width = columns * minimumItemWidth_ + (columns - 1) * spacing_;
    return {width, heightForWidth(width)};
}

// The width of one item. The height comes from heightForWidth where the parent asks for it; for
// a parent that does not, the height of the present width is also set as the minimum height
// whenever the width changes.
QSize ReflowGrid::minimumSizeHint() const { return {minimumItemWidth_, 0}; }

int ReflowGrid::heightForWidth(int width) const {
    if (items_.isEmpty()) return 0;
    const int columns = columnsFor(width);
    const int columnWidth = std::max(1, (width - (columns - 1) * spacing_) / columns);
    int height = 0;
    for (qsizetype start = 0; start < items_.size(); start += columns) {
        int row = 0;
        for (qsizetype i = start; i < std::min<qsizetype>(start + columns, items_.size()); ++i) {
            const QWidget* item = items_[i];
            const int h = item->hasHeightForWidth() ? item->heightForWidth(columnWidth) : item->sizeHint().height();
            row = std::max({row, h, item->minimumSizeHint().height()});
        }
        height += row + (start ? spacing_ : 0);
    }
    return height;
}

void ReflowGrid::resizeEvent(QResizeEvent* event) {
    const int width = event->size().width();
    const int before = columns_;
    arrange(columnsFor(width));
    // The grid layout saw this resize before the items moved to their new cells: place them
    // now rather than a round of the event loop later, with every tile squeezed meanwhile.
    if (columns_ != before) grid_->activate();
    // setMinimumHeight asks the parent again when the height changes; so does a parent that laid
    // the grid out from a height it kept from another width (layouts cache heights per width).
    const int height = heightForWidth(width);
    if (height != minimumHeight()) setMinimumHeight(height);
    else if (event->size().height() < height) updateGeometry();
    QWidget::resizeEvent(event);
}

}  // namespace zentra
