#pragma once

// What the screens' window tests share: a fixture that gives each test its own settings folder,
// the light palette and an accepted agreement; finding the shown one of several widgets (a
// rebuilt page keeps its old body until it is deleted); choosing in a picker the way a click
// does; and the check that no card reaches past the page's visible width.
#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/shell/agreement_view.h"
#include "app/state/studio_state.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QScrollArea>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace zentra::test {

// The first child of type T that is visible within `root` (and has `objectName`, when given).
template <class T>
T* shownChild(QWidget& root, const QString& objectName = {}) {
    for (T* child : root.findChildren<T*>(objectName)) {
        if (child->isVisibleTo(&root)) return child;
    }
    return nullptr;
}

inline StudioCard* shownCard(QWidget& root, const QString& objectName) { return shownChild<StudioCard>(root, objectName); }

// Picks `text` in the picker and sends `activated`, as a user's choice does.
inline void chooseIn(QComboBox* picker, const QString& text) {
    ASSERT_NE(picker, nullptr) << text.toStdString();
    const int index = picker->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    picker->setCurrentIndex(index);
    emit picker->activated(index);
    QApplication::processEvents();
}

// Every shown card of the page's scroll area ends inside its viewport.
inline void expectCardsInside(QWidget& page, int width) {
    auto* scroll = page.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const int room = scroll->viewport()->width();
    for (StudioCard* card : page.findChildren<StudioCard*>()) {
        if (!card->isVisibleTo(&page)) continue;
        EXPECT_LE(card->mapTo(scroll->widget(), QPoint(card->width(), 0)).x(), room)
            << card->title().toStdString() << " at " << width;
    }
}

class ScreenWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(settingsDir_.isValid());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir_.path());
        QSettings().clear();
        QApplication::setPalette(Palette::widgetPalette(Appearance::light));
        AgreementFlag::instance().accept();
    }
    void TearDown() override { QApplication::setPalette(Palette::widgetPalette(Appearance::light)); }

    // Waits for the window's background work to land.
    static void settle(StudioState& state, int timeoutMs = 60000) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isComputing(); }, timeoutMs));
        QApplication::processEvents();
    }

    QTemporaryDir settingsDir_;
};

}  // namespace zentra::test
