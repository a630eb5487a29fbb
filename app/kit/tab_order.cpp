#include "app/kit/tab_order.h"

#include <QLayout>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace zentra::TabOrder {

namespace {

constexpr const char* pageProperty = "zentraTabOrderPage";

bool takesFocus(const QWidget* widget) { return widget->focusPolicy() != Qt::NoFocus; }
bool takesTab(const QWidget* widget) { return (widget->focusPolicy() & Qt::TabFocus) != 0; }

// Qt moves such a widget together with its inner widgets when it re-chains it.
bool isCompound(const QWidget* widget) {
    const QWidget* proxy = widget->focusProxy();
    return proxy && widget->isAncestorOf(proxy);
}

// The widgets `layout` holds for `owner`, nested layouts walked in place.
void layoutWidgets(QLayout* layout, QWidget* owner, std::vector<QWidget*>& out) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* child = item->widget()) {
            if (child->parentWidget() == owner) out.push_back(child);
        } else if (QLayout* inner = item->layout()) {
            layoutWidgets(inner, owner, out);
        }
    }
}

// Runs on every rebuild over pages of thousands of labels: one pass per widget, no allocation
// for widgets without children.
void collect(QWidget* widget, bool isRoot, std::vector<QWidget*>& stops) {
    // Dialogs and menus parented to the page have Tab orders of their own.
    if (!isRoot && widget->isWindow()) return;
    if (isCompound(widget) && takesFocus(widget)) {
        stops.push_back(widget);
        return;
    }
    if (takesTab(widget)) stops.push_back(widget);
    const QObjectList& children = widget->children();
    if (children.isEmpty()) return;
    std::vector<QWidget*> laidOut;
    if (QLayout* layout = widget->layout()) layoutWidgets(layout, widget, laidOut);
    for (QWidget* child : laidOut) collect(child, false, stops);
    std::sort(laidOut.begin(), laidOut.end());
    for (QObject* object : children) {
        if (!object->isWidgetType()) continue;
        auto* child = static_cast<QWidget*>(object);
        if (!std::binary_search(laidOut.begin(), laidOut.end(), child)) collect(child, false, stops);
    }
}

QWidget* pageOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (w->property(pageProperty).toBool()) return w;
    }
    return widget;
}

// The last widget before `page` in its window's focus chain that takes focus and is not inside
// the page, or null when there is none. The page itself does not move when its stops are
// re-chained, so this is the same widget every time.
QWidget* anchorBefore(QWidget* page) {
    for (QWidget* w = page->previousInFocusChain(); w && w != page; w = w->previousInFocusChain()) {
        if (takesFocus(w) && !page->isAncestorOf(w)) return w;
    }
    return nullptr;
}

}  // namespace

void markPage(QWidget* page) { page->setProperty(pageProperty, true); }

std::vector<QWidget*> stopsInLayoutOrder(QWidget* root) {
    std::vector<QWidget*> stops;
    if (root) collect(root, true, stops);
    return stops;
}

void follow(QWidget* widget) {
    if (!widget) return;
    QWidget* page = pageOf(widget);
    const std::vector<QWidget*> stops = stopsInLayoutOrder(page);
    if (stops.empty()) return;
    QWidget* previous = anchorBefore(page);
    for (QWidget* stop : stops) {
        if (previous && previous != stop) QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

}  // namespace zentra::TabOrder
