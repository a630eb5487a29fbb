#pragma once

// A plain area filled with a colour worked out when it paints, so it follows the light or dark
// appearance without being rebuilt: backgrounds of panes and footers, one-pixel hairlines.

#include <QColor>
#include <QPainter>
#include <QWidget>

#include <functional>
#include <utility>

namespace zentra {

class PaintedFill final : public QWidget {
public:
    PaintedFill(std::function<QColor(const QWidget*)> color, QWidget* parent)
        : QWidget(parent), color_(std::move(color)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), color_(this));
    }

private:
    std::function<QColor(const QWidget*)> color_;
};

}  // namespace zentra
