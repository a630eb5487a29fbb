#pragma once

// Layout checks for GUI tests, run over a laid-out widget tree (a screen, an inspector panel):
// - no two visible siblings overlap (one drawn over the other, as a grid that wrapped to a
//   second row without getting the height for it draws over what follows);
// - no visible child reaches past its parent's rectangle (Qt clips it: the part outside is cut),
//   except the contents of a scroll area, which scroll;
// - every visible label's text fits its rectangle (a one-line text its width, a wrapped text
//   the height its width needs), every push button's text and icon fit inside it, and every
//   status pill is as wide as its text (narrower, it draws the text elided).
// Labels that elide their own text set it already shortened, so they pass. A genuine false
// positive is passed over with `LayoutCheckOptions::skip`, with a comment saying why.
#include "app/kit/cards.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSplitterHandle>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

#include <functional>

namespace zentra::test {

struct LayoutCheckOptions {
    // A widget for which this returns true is checked neither itself nor below it.
    std::function<bool(const QWidget*)> skip;
};

inline QString layoutCheckName(const QWidget* w) {
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) name += QLatin1Char('#') + w->objectName();
    if (const auto* label = qobject_cast<const QLabel*>(w)) name += QStringLiteral(" \"") + label->text().left(60) + QLatin1Char('"');
    else if (const auto* button = qobject_cast<const QPushButton*>(w)) name += QStringLiteral(" \"") + button->text() + QLatin1Char('"');
    else if (!w->accessibleName().isEmpty()) name += QStringLiteral(" [") + w->accessibleName().left(60) + QLatin1Char(']');
    return name;
}

inline QString layoutCheckRect(const QRect& r) {
    return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Whether a label's text (not a picture, not empty) is shown whole.
inline bool layoutCheckLabelFits(const QLabel* label, QString* why) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return true;
    const QRect room = label->contentsRect();
    // One pixel of slack: advances are rounded.
    if (label->wordWrap()) {
        const int needed = label->heightForWidth(label->width());
        if (needed <= label->height() + 1) return true;
        *why = QStringLiteral("needs %1 px of height at width %2, has %3").arg(needed).arg(label->width()).arg(label->height());
        return false;
    }
    QSize needed = label->sizeHint();
    if (label->textFormat() == Qt::PlainText ||
        (label->textFormat() == Qt::AutoText && !Qt::mightBeRichText(label->text()))) {
        const QFontMetrics metrics(label->font());
        needed = metrics.size(0, label->text());
        needed += QSize(2 * label->margin(), 2 * label->margin());
        if (label->indent() > 0) needed.rwidth() += label->indent();
        needed.rwidth() += label->width() - room.width();
        needed.rheight() += label->height() - room.height();
    }
    if (needed.width() <= label->width() + 1 && needed.height() <= label->height() + 1) return true;
    *why = QStringLiteral("needs %1x%2 px, has %3x%4").arg(needed.width()).arg(needed.height()).arg(label->width()).arg(label->height());
    return false;
}

// Whether a push button's label fits inside its contents rectangle.
inline bool layoutCheckButtonFits(const QPushButton* button, QString* why) {
    if (button->text().isEmpty()) return true;
    if (button->hasHeightForWidth()) {
        // A button that wraps its text: the height its width needs.
        const int needed = button->heightForWidth(button->width());
        if (needed <= button->height() + 1) return true;
        *why = QStringLiteral("needs %1 px of height at width %2, has %3").arg(needed).arg(button->width()).arg(button->height());
        return false;
    }
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    option.features = button->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    int needed = button->fontMetrics().horizontalAdvance(button->text());
    if (!button->icon().isNull()) needed += button->iconSize().width() + 4;
    if (needed <= room.width() + 1) return true;
    *why = QStringLiteral("text and icon need %1 px, room %2").arg(needed).arg(room.width());
    return false;
}

// Whether a status pill has the width its text and symbol need.
inline bool layoutCheckPillFits(const StatusPill* pill, QString* why) {
    const int needed = pill->sizeHint().width();
    if (needed <= pill->width() + 1) return true;
    *why = QStringLiteral("needs %1 px, has %2").arg(needed).arg(pill->width());
    return false;
}

inline void layoutCheckVisit(const QWidget* parent, const LayoutCheckOptions& options, QStringList& faults) {
    if (options.skip && options.skip(parent)) return;
    if (const auto* label = qobject_cast<const QLabel*>(parent)) {
        QString why;
        if (!layoutCheckLabelFits(label, &why)) faults << layoutCheckName(label) + QStringLiteral(" is cut: ") + why;
    }
    if (const auto* button = qobject_cast<const QPushButton*>(parent)) {
        QString why;
        if (!layoutCheckButtonFits(button, &why)) faults << layoutCheckName(button) + QStringLiteral(" is cut: ") + why;
    }
    if (const auto* pill = qobject_cast<const StatusPill*>(parent)) {
        QString why;
        if (!layoutCheckPillFits(pill, &why)) faults << layoutCheckName(pill) + QStringLiteral(" is cut: ") + why;
    }
    QList<const QWidget*> shown;
    for (const QObject* object : parent->children()) {
        const auto* child = qobject_cast<const QWidget*>(object);
        if (!child || child->isWindow() || !child->isVisibleTo(parent) || child->size().isEmpty()) continue;
        // A splitter's handle lies over the edges of the panes it divides, by design.
        if (qobject_cast<const QSplitterHandle*>(child)) continue;
        if (options.skip && options.skip(child)) continue;
        // A widget that floats over the content (the feedback tab) overlaps it by design; what
        // it holds is still checked.
        if (child->property("floatsOverContent").toBool()) {
            layoutCheckVisit(child, options, faults);
            continue;
        }
        shown << child;
    }
    // The contents of a scroll area's viewport scroll: they may be larger than the viewport.
    bool scrolled = false;
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()))
        scrolled = area->viewport() == parent;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRect a = shown[i]->geometry();
        if (!scrolled && !parent->rect().contains(a))
            faults << layoutCheckName(shown[i]) + QStringLiteral(" ") + layoutCheckRect(a) + QStringLiteral(" reaches past ") +
                          layoutCheckName(parent) + QStringLiteral(" ") + layoutCheckRect(parent->rect());
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            const QRect b = shown[j]->geometry();
            if (a.intersects(b))
                faults << layoutCheckName(shown[i]) + QStringLiteral(" ") + layoutCheckRect(a) + QStringLiteral(" overlaps ") +
                              layoutCheckName(shown[j]) + QStringLiteral(" ") + layoutCheckRect(b) + QStringLiteral(" in ") +
                              layoutCheckName(parent);
        }
    }
    for (const QWidget* child : shown) layoutCheckVisit(child, options, faults);
}

// Lets pending layout requests run: a change of size travels up one layout per round of the
// event loop, as it does in the running window. Widgets a rebuild let go of with deleteLater()
// are deleted too, as the running event loop would: a test that never enters exec() would
// otherwise keep them, unlaid-out, over their replacements.
// An evidence line reads as one line of its card however tall it is drawn: each visible one's
// title level with its 28 px icon tile, title and detail each only as tall as their text (a
// label draws its text centred in its height), the detail right under the title.
inline QStringList evidenceLineFaults(const QWidget& root) {
    QStringList faults;
    for (const EvidenceLine* line : root.findChildren<EvidenceLine*>()) {
        if (!line->isVisibleTo(&root)) continue;
        const auto* title = line->findChild<QLabel*>(QStringLiteral("evidenceTitle"));
        const auto* detail = line->findChild<QLabel*>(QStringLiteral("evidenceDetail"));
        if (!title || !detail) continue;
        const QString name = QStringLiteral("evidence line \"") + title->text() + QStringLiteral("\": ");
        if (title->geometry().top() >= 28) faults << name + QStringLiteral("title below its icon");
        if (title->height() > title->heightForWidth(title->width()) + 2)
            faults << name + QStringLiteral("title %1 px tall for %2 px of text").arg(title->height()).arg(title->heightForWidth(title->width()));
        if (detail->height() > detail->heightForWidth(detail->width()) + 2)
            faults << name + QStringLiteral("detail %1 px tall for %2 px of text").arg(detail->height()).arg(detail->heightForWidth(detail->width()));
        if (detail->geometry().top() - title->geometry().bottom() > 8) faults << name + QStringLiteral("detail far below the title");
    }
    return faults;
}

inline void settleLayouts() {
    for (int round = 0; round < 6; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every fault found under `root`, one line each (empty when the layout is sound).
inline QStringList layoutFaults(const QWidget& root, const LayoutCheckOptions& options = {}) {
    QStringList faults;
    layoutCheckVisit(&root, options, faults);
    return faults;
}

}  // namespace zentra::test
