#include "app/kit/tab_order.h"

#include <QLayout>
#include <QSet>
#include <QVariant>
#include <QWidget>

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

void collect(QWidget* widget, bool isRoot, std::vector<QWidget*>& stops);

void collectLayout(QLayout* layout, QWidget* owner, QSet<QWidget*>& visited, std::vector<QWidget*>& stops) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (QWidget* child = item->widget()) {
            if (child->parentWidget() == owner && !visited.contains(child)) {
                visited.insert(child);
                collect(child, false, stops);
            }
        } else if (QLayout* inner = item->layout()) {
            collectLayout(inner, owner, visited, stops);
        }
    }
}

void collect(QWidget* widget, bool isRoot, std::vector<QWidget*>& stops) {
    // Dialogs and menus parented to the page have Tab orders of their own.
    if (!isRoot && widget->isWindow()) return;
    if (isCompound(widget) && takesFocus(widget)) {
        stops.push_back(widget);
        return;
    }
    if (takesTab(widget)) stops.push_back(widget);
    QSet<QWidget*> visited;
    if (QLayout* layout = widget->layout()) collectLayout(layout, widget, visited, stops);
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (child && !visited.contains(child)) collect(child, false, stops);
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
