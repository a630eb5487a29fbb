// Tab order over pages whose parts are built again in place: the stops follow the page's layout,
// and the page keeps its place between the window's other panes.
#include "app/kit/filterable_check_list.h"
#include "app/kit/tab_order.h"

#include "tests/support/tab_walk.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <string>

namespace zentra::tab_order_test {

// A part of the page: its buttons side by side, named "<name> a" and "<name> b"; the middle part
// holds a spin box too, which Qt focuses through the line edit inside it.
QWidget* makePart(const QString& name, QWidget* page) {
    auto* part = new QWidget(page);
    auto* row = new QHBoxLayout(part);
    row->addWidget(new QPushButton(name + QStringLiteral(" a"), part));
    if (name == QStringLiteral("middle")) {
        auto* spin = new QSpinBox(part);
        spin->setObjectName(QStringLiteral("middle spin"));
        row->addWidget(spin);
    }
    row->addWidget(new QPushButton(name + QStringLiteral(" b"), part));
    return part;
}

// A window of three panes: a button before the page, the page of three parts, a button after.
struct PagedWindow {
    QWidget window;
    QWidget* page = nullptr;
    QVBoxLayout* parts = nullptr;

    PagedWindow() {
        auto* panes = new QHBoxLayout(&window);
        panes->addWidget(new QPushButton(QStringLiteral("before"), &window));
        page = new QWidget(&window);
        parts = new QVBoxLayout(page);
        for (const char* name : {"first", "middle", "last"}) parts->addWidget(makePart(QString::fromUtf8(name), page));
        panes->addWidget(page);
        panes->addWidget(new QPushButton(QStringLiteral("after"), &window));
    }

    // The part at `index` built again: its widgets are now the newest of the window.
    void rebuild(int index, const QString& name) {
        QWidget* old = parts->itemAt(index)->widget();
        delete parts->replaceWidget(old, makePart(name, page));
        delete old;
        QApplication::processEvents();  // the layout shows the fresh part
    }

    // The texts (or names) of the widgets Tab meets from the button showing `text`, joined by "|".
    std::string walkFrom(const QString& text) {
        QWidget* start = nullptr;
        for (auto* button : window.findChildren<QPushButton*>()) {
            if (button->text() == text) start = button;
        }
        QStringList met;
        for (QWidget* w : test::tabWalk(window, start)) {
            met << (w->objectName().isEmpty() ? w->property("text").toString() : w->objectName());
        }
        return met.join(u'|').toStdString();
    }
};

const std::string pageInOrder = "before|first a|first b|middle a|middle spin|middle b|last a|last b|after";

TEST(TabOrder, StopsFollowThePageAfterAnyPartIsRebuilt) {
    for (const int rebuilt : {0, 1, 2}) {
        SCOPED_TRACE(rebuilt);
        PagedWindow paged;
        paged.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&paged.window));
        ASSERT_EQ(paged.walkFrom(QStringLiteral("before")), pageInOrder);
        static const char* const names[] = {"first", "middle", "last"};
        paged.rebuild(rebuilt, QString::fromUtf8(names[rebuilt]));
        TabOrder::follow(paged.page);
        EXPECT_EQ(paged.walkFrom(QStringLiteral("before")), pageInOrder);
        // Backwards too: Shift+Tab from "after" meets the page from its end.
        paged.window.findChildren<QPushButton*>().constLast()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(paged.window.focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(paged.window.focusWidget()->property("text").toString().toStdString(), "last b");
    }
}

// A part that rebuilds something inside itself asks for the Tab order of the page it is on: the
// whole page is chained again, not only the part (whose place the part alone cannot know once
// the page moved its stops).
TEST(TabOrder, APartInsideAMarkedPageChainsTheWholePage) {
    PagedWindow paged;
    TabOrder::markPage(paged.page);
    paged.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&paged.window));
    paged.rebuild(0, QStringLiteral("first"));
    TabOrder::follow(paged.page);
    // Now the middle part rebuilds one button of its own and asks from inside.
    QWidget* middle = paged.parts->itemAt(1)->widget();
    auto* row = static_cast<QHBoxLayout*>(middle->layout());
    QWidget* oldA = row->itemAt(0)->widget();
    auto* freshA = new QPushButton(QStringLiteral("middle a"), middle);
    delete row->replaceWidget(oldA, freshA);
    delete oldA;
    QApplication::processEvents();
    TabOrder::follow(middle);
    EXPECT_EQ(paged.walkFrom(QStringLiteral("before")), pageInOrder);
}

// The variable list rebuilds its rows on every filter keystroke and every toggle: they stay
// between the filter field and what follows the list.
TEST(TabOrder, AFilteredVariableListKeepsItsRowsInPlace) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    column->addWidget(new QPushButton(QStringLiteral("before"), &window));
    std::vector<DataVariable> options;
    for (const char* name : {"age", "agency", "score"}) {
        DataVariable v;
        v.name = name;
        options.push_back(v);
    }
    QSet<QString> chosen;
    auto* list = new FilterableCheckList(options, [&] { return chosen; }, [&](const QSet<QString>& s) { chosen = s; },
                                         false, 2, {}, &window);
    column->addWidget(list);
    column->addWidget(new QPushButton(QStringLiteral("after"), &window));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto walk = [&window] {
        QStringList met;
        for (QWidget* w : test::tabWalk(window, window.findChildren<QPushButton*>().constFirst())) {
            met << (w->accessibleName().isEmpty() ? w->property("text").toString() : w->accessibleName());
        }
        return met.join(u'|').toStdString();
    };
    ASSERT_NE(list->filterField(), nullptr);
    EXPECT_EQ(walk(), "before|Filter variables by name|age|agency|score|after");
    QTest::keyClicks(list->filterField(), QStringLiteral("ag"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the rows of "a"
    QApplication::processEvents();
    EXPECT_EQ(walk(), "before|Filter variables by name|age|agency|after");
    for (auto* row : list->findChildren<QWidget*>()) {
        if (row->accessibleName() == QStringLiteral("agency")) QTest::mouseClick(row, Qt::LeftButton);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    EXPECT_EQ(chosen, QSet<QString>{QStringLiteral("agency")});
    EXPECT_EQ(walk(), "before|Filter variables by name|age|agency|after");
}

}  // namespace zentra::tab_order_test
