#pragma once

// Screenshots from GUI tests: the widget is always grabbed (a blank grab fails the test), and
// written as <name> into the folder named by ZENTRA_WRITE_SCREENSHOTS when it is set. The
// screenshots run sets it (label `screenshots`, left out of the default test preset), which is
// how docs/screenshots/ is refreshed:
//   ctest --preset screenshots
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace zentra::test {

inline void writeScreenshot(QWidget& widget, const QString& name) {
    // Pending layout requests first, as the event loop would run them before painting.
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    const QString dir = qEnvironmentVariable("ZENTRA_WRITE_SCREENSHOTS");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    EXPECT_TRUE(image.save(dir + QLatin1Char('/') + name)) << name.toStdString();
}

}  // namespace zentra::test
