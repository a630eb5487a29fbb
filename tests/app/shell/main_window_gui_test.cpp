#include "app/shell/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

TEST(MainWindow, OpensWithTitleAndSizeAndCloses) {
    zentra::MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Zentra"));
    EXPECT_GE(window.width(), zentra::MainWindow::minimumWidth);
    EXPECT_GE(window.height(), zentra::MainWindow::minimumHeight);
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}
