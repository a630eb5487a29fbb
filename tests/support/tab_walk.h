#pragma once

// What a keyboard user meets pressing Tab through a page, and whether that follows the page's
// reading order: the checks of the Tab-order tests.

#include <QList>
#include <QRect>
#include <QString>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace zentra::test {

// The widget a user sees focused: a spin box rather than the line edit inside it that takes its focus.
inline QWidget* focusOwner(QWidget* w) {
    while (w && w->parentWidget() && w->parentWidget()->focusProxy() == w) w = w->parentWidget();
    return w;
}

// The widgets of `page` that Tab stops at now: shown, enabled and taking Tab focus.
inline QList<QWidget*> visibleTabStops(QWidget& page) {
    QList<QWidget*> stops;
    for (QWidget* w : page.findChildren<QWidget*>()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && focusOwner(w) == w) stops << w;
    }
    return stops;
}

// Where `w` stands on the page, in the page's coordinates.
inline QRect rectOnPage(const QWidget& page, const QWidget& w) { return {w.mapTo(&page, QPoint(0, 0)), w.size()}; }

// Focuses `first` and presses Tab until the focus leaves `page` or comes back to a widget met
// before; the widgets of the page met, in order.
inline QList<QWidget*> tabWalk(QWidget& page, QWidget* first) {
    QWidget* window = page.window();
    first->setFocus(Qt::TabFocusReason);
    QList<QWidget*> met;
    if (focusOwner(window->focusWidget()) != first) return met;
    met << first;
    for (int i = 0; i < 1000; ++i) {
        QTest::keyClick(window->focusWidget(), Qt::Key_Tab);
        QWidget* now = focusOwner(window->focusWidget());
        if (!now || !page.isAncestorOf(now) || met.contains(now)) break;
        met << now;
    }
    return met;
}

// The stop of `page` a reader meets first: the topmost, then leftmost.
inline QWidget* firstInReadingOrder(QWidget& page, const QList<QWidget*>& stops) {
    if (stops.isEmpty()) return nullptr;
    return *std::min_element(stops.begin(), stops.end(), [&page](QWidget* a, QWidget* b) {
        const QRect ra = rectOnPage(page, *a);
        const QRect rb = rectOnPage(page, *b);
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
}

// Empty when every widget of `walk` comes after the one before it in reading order (a row further
// down, or the same row further right, or inside it); otherwise the first pair that does not.
inline QString readingOrderFault(QWidget& page, const QList<QWidget*>& walk) {
    auto name = [](const QWidget* w) {
        QString text = QString::fromUtf8(w->metaObject()->className());
        if (!w->objectName().isEmpty()) text += QLatin1Char(' ') + w->objectName();
        const QString label = w->accessibleName().isEmpty() ? w->property("text").toString() : w->accessibleName();
        if (!label.isEmpty()) text += QStringLiteral(" \"") + label + QLatin1Char('"');
        return text;
    };
    for (qsizetype i = 1; i < walk.size(); ++i) {
        const QRect a = rectOnPage(page, *walk[i - 1]);
        const QRect b = rectOnPage(page, *walk[i]);
        const int middle = b.center().y();
        const bool laterRow = middle > a.bottom();
        const bool sameRowFurtherRight = middle >= a.top() && middle <= a.bottom() && b.left() > a.left();
        if (!laterRow && !sameRowFurtherRight && !a.contains(b)) {
            return name(walk[i - 1]) + QStringLiteral(" before ") + name(walk[i]);
        }
    }
    return {};
}

}  // namespace zentra::test
