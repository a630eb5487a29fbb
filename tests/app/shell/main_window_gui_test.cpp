// The main window: agreement gate shared by all windows, sizes, menus and shortcuts acting on
// their own window, sidebar, toolbar, footer, inspector and notes. With ZENTRA_WRITE_SCREENSHOTS
// set, the light and dark shell are written to docs/screenshots/.
#include "app/kit/cards.h"
#include "app/kit/palette.h"
#include "app/shell/agreement_view.h"
#include "app/shell/inspector_view.h"
#include "app/shell/main_window.h"
#include "app/state/studio_state.h"

#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

namespace zentra {
namespace {

// Drives real main windows against temporary settings and checks what a user would see. The
// fixture starts each test with empty settings and the light palette, so a window shows the
// agreement until accept() is called, and state() is null until then. After that the tests send
// navigation and action words through a window's bus, press its shortcuts or set values on its
// state, and read the result back from widgets found by object name. Settings, palette and the
// agreement flag are shared by the whole process, while selection, notes and dataset belong to one
// window.
class ShellWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no body starts without a
        // directory of its own for settings.
        ASSERT_TRUE(dir_.isValid());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        // Must come before a QSettings object is made: setPath has no effect on objects that
        // already exist.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        QSettings().clear();
        // The palette belongs to the application, not to a window. Setting it here also covers a
        // screenshot test that stopped early in the dark pass and never reached its own reset.
        QApplication::setPalette(Palette::widgetPalette(Appearance::light));
    }
    // Goes through the one shared flag, so it counts for windows built later. Tests that use
    // state() call it first, because a window has no state before acceptance.
    static void accept() { AgreementFlag::instance().accept(); }

    // One fixture object is made per test, so each test gets a new directory, removed again when
    // the fixture is destroyed.
    QTemporaryDir dir_;
};

TEST_F(ShellWindow, AgreementUntilAcceptedThenEveryWindowSwitches) {
    MainWindow a;
    // Never shown and never clicked: it can only leave the agreement page because the flag tells
    // it to.
    MainWindow b;
    a.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a));
    EXPECT_EQ(a.windowTitle(), QStringLiteral("Zentra"));
    EXPECT_EQ(a.size(), QSize(MainWindow::defaultWidth, MainWindow::defaultHeight));
    EXPECT_EQ(a.minimumSize(), QSize(MainWindow::minimumWidth, MainWindow::minimumHeight));
    EXPECT_EQ(a.currentPageName(), QStringLiteral("agreement"));
    EXPECT_EQ(a.state(), nullptr);  // no state before acceptance
    // Menu commands before acceptance have nothing to act on.
    a.bus().navigate(QStringLiteral("descriptives"));
    EXPECT_EQ(a.currentPageName(), QStringLiteral("agreement"));

    auto* agree = a.findChild<QPushButton*>(QStringLiteral("agreeButton"));
    ASSERT_NE(agree, nullptr);
    agree->click();
    EXPECT_TRUE(QSettings().value(AgreementFlag::settingsKey()).toBool());
    // The page is start and not workspace, so the navigation sent before acceptance was dropped,
    // not kept and replayed.
    EXPECT_EQ(a.currentPageName(), QStringLiteral("start"));
    EXPECT_EQ(b.currentPageName(), QStringLiteral("start"));
    ASSERT_NE(a.state(), nullptr);
    // Acceptance is shared, but each window builds its own state.
    EXPECT_NE(a.state(), b.state());
    MainWindow c;  // a later window never shows the agreement again
    EXPECT_EQ(c.currentPageName(), QStringLiteral("start"));
}

// An "&" in a menu title is shown as itself, not taken as a shortcut mark ("SEM _CFA").
TEST_F(ShellWindow, AmpersandsInMenuTitlesShowAsText) {
    accept();
    MainWindow window;
    for (const char* title : {"SEM & CFA", "Descriptives & Explore"}) {
        QAction* action = window.menuAction(QString::fromUtf8(title));
        ASSERT_NE(action, nullptr) << title;
        // With no icon text set, QAction derives it from the text by removing shortcut marks. "SEM
        // && CFA" therefore yields "SEM & CFA", while a single "&" would vanish and fail the
        // comparison.
        EXPECT_EQ(action->iconText(), QString::fromUtf8(title));
    }
}

TEST_F(ShellWindow, MenusAndShortcutsActOnTheirOwnWindowOnly) {
    accept();
    MainWindow a;
    MainWindow b;
    a.show();
    // Waits for active, not merely exposed as elsewhere, because Qt delivers window shortcuts only
    // to the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&a));
    a.menuAction(QStringLiteral("Regression"))->trigger();
    EXPECT_EQ(a.state()->selection(), StudioScreen::regression);
    // The second window has the same menus and shortcuts, so its untouched selection shows that
    // the command went to one bus and not to both.
    EXPECT_EQ(b.state()->selection(), StudioScreen::overview);
    EXPECT_EQ(a.currentPageName(), QStringLiteral("workspace"));
    EXPECT_EQ(b.currentPageName(), QStringLiteral("start"));

    EXPECT_TRUE(a.isInspectorVisible());
    QTest::keyClick(&a, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(a.isInspectorVisible());
    EXPECT_TRUE(b.isInspectorVisible());
    // Hiding the setup inspector hides the inspector pane, not the sidebar.
    EXPECT_TRUE(a.inspector()->isHidden() || !a.inspector()->isVisibleTo(&a));
    EXPECT_TRUE(a.isSidebarVisible());
    QTest::keyClick(&a, Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_TRUE(a.isInspectorVisible());

    QTest::keyClick(&a, Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(a.state()->selection(), StudioScreen::exportScreen);
    QTest::keyClick(&a, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(a.state()->selection(), StudioScreen::overview);
    // Returning to overview with no data brings back the start page, although the window was in
    // the workspace just before.
    EXPECT_EQ(a.currentPageName(), QStringLiteral("start"));

    // Shift turns Ctrl+N from a return to the start page into a new editable dataset, and having
    // one moves this window to the workspace.
    QTest::keyClick(&a, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(a.state()->isDatasetEditable());
    EXPECT_FALSE(b.state()->isDatasetEditable());
    EXPECT_EQ(a.currentPageName(), QStringLiteral("workspace"));

    QTest::keyClick(&a, Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(a.isImporterRequested());
    EXPECT_FALSE(b.isImporterRequested());
    // An unknown screen key leaves the selection where it was.
    const StudioScreen before = a.state()->selection();
    a.bus().navigate(QStringLiteral("notAScreen"));
    EXPECT_EQ(a.state()->selection(), before);
}

TEST_F(ShellWindow, SidebarToolbarFooterAndDatasetCard) {
    accept();
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.bus().navigate(QStringLiteral("descriptives"));
    // No data: 25 rows under 5 headers, card says nothing is loaded.
    EXPECT_EQ(w.sidebarList()->count(), 30);
    EXPECT_EQ(w.sidebarList()->currentItem()->text(), QStringLiteral("Descriptives & Explore"));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("datasetName"))->text(), QStringLiteral("No data loaded"));
    auto* exportAction = w.shellToolbar()->findChild<QAction*>(QStringLiteral("export"));
    auto* roles = w.shellToolbar()->findChild<QAction*>(QStringLiteral("roles"));
    // Both pointers are used without further checks below, so a missing action must end the test
    // here.
    ASSERT_TRUE(exportAction && roles);
    EXPECT_FALSE(exportAction->isEnabled());
    // Without data the two actions differ: export stays in view but disabled, roles is hidden
    // altogether.
    EXPECT_FALSE(roles->isVisible());

    // A hidden screen shows with no row highlighted.
    w.bus().navigate(QStringLiteral("userGuide"));
    EXPECT_EQ(w.sidebarList()->currentItem(), nullptr);

    // Choosing a row selects its screen.
    for (int i = 0; i < w.sidebarList()->count(); ++i)
        if (w.sidebarList()->item(i)->text() == QStringLiteral("Correlation")) w.sidebarList()->setCurrentRow(i);
    // The loop above only moves the list's current row, so this checks the path from list to
    // state; the earlier navigation checked the path from state to list.
    EXPECT_EQ(w.state()->selection(), StudioScreen::correlation);

    w.bus().action(QStringLiteral("createDataset"));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("datasetSubtitle"))->text(),
              QStringLiteral("Blank grid \u00b7 20 rows \u00b7 10 columns"));
    // These are the pointers fetched before there was any data. The toolbar has to update its
    // actions in place: if it rebuilt them, the pointers would dangle.
    EXPECT_TRUE(exportAction->isEnabled());
    EXPECT_TRUE(roles->isVisible());
    w.bus().navigate(QStringLiteral("instrumentMap"));
    // Data alone does not show the roles action; the selected screen has a say too.
    EXPECT_FALSE(roles->isVisible());

    // isVisibleTo asks whether the label would show if the window did, so the result rests on the
    // label's own hidden flag and its parents' up to the window.
    EXPECT_FALSE(w.findChild<QLabel*>(QStringLiteral("footerStatus"))->isVisibleTo(&w));
    w.state()->saveStatusMessage.set(QStringLiteral("Saved study.vtq."));
    EXPECT_TRUE(w.findChild<QLabel*>(QStringLiteral("footerStatus"))->isVisibleTo(&w));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("footerStatus"))->text(), QStringLiteral("Saved study.vtq."));
    w.bus().action(QStringLiteral("createDataset"));  // a new grid clears the status
    EXPECT_FALSE(w.findChild<QLabel*>(QStringLiteral("footerStatus"))->isVisibleTo(&w));
}

// A status longer than the footer's room wraps between words, and what still does not fit is
// elided at its end: no word is cut out of the middle ("Import of million.csv can…led.").
TEST_F(ShellWindow, FooterStatusWrapsBetweenWordsAndElidesOnlyAtItsEnd) {
    accept();
    MainWindow w;
    // The width is fixed because wrapping and eliding depend on it; at another width the long
    // message could break elsewhere.
    w.resize(1024, 760);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.bus().action(QStringLiteral("createDataset"));
    auto* label = w.findChild<QLabel*>(QStringLiteral("footerStatus"));
    ASSERT_NE(label, nullptr);
    const QString words[] = {
        QStringLiteral("Import of million.csv cancelled. Nothing was changed."),
        QStringLiteral("Opening wellbeing survey archive spring.vtq was cancelled. Nothing was changed, and the "
                       "project that was open before stays open with all of its work."),
    };
    for (const QString& message : words) {
        w.state()->saveStatusMessage.set(message);
        // Lets pending layout and update events run, so that text and geometry are read after the
        // footer has settled.
        QApplication::processEvents();
        ASSERT_TRUE(label->isVisibleTo(&w));
        const QString shown = label->text();
        // The tooltip carries the whole message even when the label shows only part of it.
        EXPECT_EQ(label->toolTip(), message);
        const QStringList lines = shown.split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), 2);
        // Undoes the wrapping: a break after "million.csv" becomes the space it replaced, so the
        // text can be compared with the message.
        QString joined = lines.join(QLatin1Char(' '));
        const bool elided = joined.endsWith(QChar(0x2026));
        // Removes only a final ellipsis. One that is left after this stands inside the text, which
        // the check below rejects.
        if (elided) joined.chop(1);
        // What shows is the message's start, line breaks standing where spaces were.
        EXPECT_TRUE(elided ? message.startsWith(joined) : joined == message) << shown.toStdString();
        EXPECT_FALSE(joined.contains(QChar(0x2026))) << shown.toStdString();
        const QFontMetrics metrics(label->font());
        // Measured in the label's own font, so no line may be cut off at the side even if the text
        // itself is right.
        for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
        // The lines must also fit in height; one pixel of slack is allowed.
        EXPECT_LE(metrics.lineSpacing() * static_cast<int>(lines.size()), label->height() + 1);
    }
    // The first fits on the footer's two lines whole.
    w.state()->saveStatusMessage.set(words[0]);
    QApplication::processEvents();
    EXPECT_EQ(label->text().split(QLatin1Char('\n')).join(QLatin1Char(' ')), words[0]);
}

TEST_F(ShellWindow, InspectorChoiceAndNotesPane) {
    accept();
    MainWindow w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.bus().navigate(QStringLiteral("inferential"));
    EXPECT_EQ(w.inspector()->currentContent(), InspectorContent::analysis);
    // Chosen while the analysis content is showing, then checked two screens later: the pane is
    // kept in the state, not in the content on display.
    w.state()->inspectorPane.set(InspectorPane::guide);
    w.bus().navigate(QStringLiteral("overview"));
    EXPECT_EQ(w.inspector()->currentContent(), InspectorContent::tabbed);
    w.bus().navigate(QStringLiteral("regression"));
    EXPECT_EQ(w.state()->inspectorPane(), InspectorPane::guide);  // the pane stays chosen
    w.bus().navigate(QStringLiteral("findings"));
    EXPECT_EQ(w.inspector()->currentContent(), InspectorContent::reportFormat);
    w.bus().navigate(QStringLiteral("dataPreview"));
    EXPECT_EQ(w.inspector()->currentContent(), InspectorContent::tabbed);
    w.bus().action(QStringLiteral("createDataset"));
    // The screen has not been chosen anew since the tabbed check; the new dataset alone changes
    // the content for dataPreview.
    EXPECT_EQ(w.inspector()->currentContent(), InspectorContent::tableInspector);

    // Notes: per screen, shared by the Notes pane and the Notes tab, staged once.
    w.bus().navigate(QStringLiteral("regression"));
    w.state()->inspectorPane.set(InspectorPane::notes);
    // This pointer serves to the end of the test. One pane and one editor are used on every
    // screen, and the text is swapped as the selection changes.
    ResearcherNotesPane* notes = w.inspector()->notesPane();
    EXPECT_EQ(notes->editor()->accessibleName(), QStringLiteral("Researcher notes for Regression"));
    EXPECT_FALSE(notes->stageButton()->isEnabled());
    notes->editor()->setPlainText(QStringLiteral("   \n"));
    // Spaces and a line break count as an empty note, so there is nothing to stage.
    EXPECT_FALSE(notes->stageButton()->isEnabled());
    notes->editor()->setPlainText(QStringLiteral("  Outlier in case 12  "));
    // Notes are stored under the screen's raw value exactly as typed, outer spaces included.
    EXPECT_EQ(w.state()->researcherNotes().value(QStringLiteral("regression")), QStringLiteral("  Outlier in case 12  "));
    EXPECT_TRUE(notes->stageButton()->isEnabled());
    EXPECT_EQ(notes->stageButton()->text(), QStringLiteral("Add to Report"));
    notes->stageButton()->click();
    EXPECT_EQ(notes->stageButton()->text(), QStringLiteral("Staged in Report"));
    EXPECT_FALSE(notes->stageButton()->isEnabled());
    notes->editor()->setPlainText(QStringLiteral("Outlier in case 12, kept"));
    // Staging covers the text as it was; an edit that changes it makes the button available again.
    EXPECT_TRUE(notes->stageButton()->isEnabled());

    w.bus().navigate(QStringLiteral("overview"));
    w.state()->inspectorTab.set(InspectorTab::notes);
    EXPECT_TRUE(notes->editor()->toPlainText().isEmpty());  // overview has its own note
    w.bus().navigate(QStringLiteral("regression"));
    // Going to overview emptied the editor, yet that must not be written back as the note for
    // regression.
    EXPECT_EQ(notes->editor()->toPlainText(), QStringLiteral("Outlier in case 12, kept"));
}

TEST_F(ShellWindow, ScreenshotsLightAndDark) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        QApplication::setPalette(Palette::widgetPalette(appearance));
        // Needed in each pass, since the light pass ends by setting the stored agreement back to
        // false.
        accept();
        MainWindow w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        w.bus().action(QStringLiteral("createDataset"));
        w.bus().navigate(QStringLiteral("descriptives"));
        w.state()->saveStatusMessage.set(QStringLiteral("Saved study.vtq."));
        // Runs the event loop for 50 ms so that painting settles before the window is captured.
        QTest::qWait(50);
        zentra::test::writeScreenshot(w, appearance == Appearance::light ? "shell_light.png" : "shell_dark.png");
        // The checked segment of the pane picker is the raised, lighter one in both appearances,
        // whichever segment it is.
        QWidget* picker = nullptr;
        // Several controls may carry the object name "segmented"; the accessible name picks out
        // the right one.
        for (auto* frame : w.inspector()->findChildren<QWidget*>(QStringLiteral("segmented")))
            if (frame->accessibleName() == QStringLiteral("Inspector pane")) picker = frame;
        ASSERT_NE(picker, nullptr);
        const auto segments = picker->findChildren<QToolButton*>();
        ASSERT_EQ(segments.size(), 3);
        // Two segments are checked in turn, so a highlight fixed to one position would fail.
        for (QToolButton* checked : {segments[0], segments[1]}) {
            checked->click();
            QApplication::processEvents();
            const QImage track = picker->grab().toImage();
            const auto lightness = [&](QToolButton* b) {
                // Samples 6 pixels in from the left edge at half height, to read the background
                // beside the label. A button at (2, 2) that is 24 high gives (8, 14), which is
                // image pixel (16, 28) at a device pixel ratio of 2.
                const QPoint p = b->geometry().topLeft() + QPoint(6, b->height() / 2);
                return track.pixelColor(p * track.devicePixelRatio()).lightness();
            };
            for (QToolButton* other : segments) {
                if (other == checked) continue;
                // Lightness runs from 0 to 255; the margin of 10 asks for a difference that can be
                // seen, not a rounding step.
                EXPECT_GT(lightness(checked), lightness(other) + 10)
                    << checked->text().toStdString() << " over " << other->text().toStdString();
            }
        }
        if (appearance == Appearance::light) {
            // Written after the shell shot, so that only the window built next is affected by the
            // withdrawn agreement.
            QSettings().setValue(AgreementFlag::settingsKey(), false);
            MainWindow fresh;
            fresh.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
            zentra::test::writeScreenshot(fresh, "agreement_light.png");
        }
    }
    // Later tests in the same process would otherwise inherit the dark palette.
    QApplication::setPalette(Palette::widgetPalette(Appearance::light));
}

}  // namespace
}  // namespace zentra
