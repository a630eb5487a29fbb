// The About window, the lab items of the Help menu and the toolbar, the recommendations panel,
// the appearance and lab settings, the import tip's life, the start-up log lines and the window's
// title bar. With ZENTRA_WRITE_SCREENSHOTS set, the About window, the settings window (light and
// dark), the recommendations panel and the tip are written to docs/screenshots/.

#include "app/kit/palette.h"
#include "app/platform/language_model_server.h"
#include "app/screens/shared/drafting_card_view.h"
#include "app/screens/shared/import_entry.h"
#include "app/shell/about_dialog.h"
#include "app/shell/agreement_view.h"
#include "app/shell/import_tip.h"
#include "app/shell/main_window.h"
#include "app/shell/menu_table.h"
#include "app/shell/recommendations_panel.h"
#include "app/shell/settings_dialog.h"
#include "app/shell/shell_appearance.h"
#include "app/shell/shell_bootstrap.h"
#include "app/shell/window_configurator.h"
#include "app/state/screens/about_presenter.h"
#include "app/state/screens/recommendations_presenter.h"
#include "app/state/shell_preferences.h"
#include "app/state/studio_state.h"
#include "tests/app/shell/shell_test_support.h"
#include "tests/support/screenshots.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

namespace zentra::about_settings_test {

using testing::ShellEnvironment;
using testing::fixture;

// The Help item's exact title, ellipsis-free and with its "(Lab)" suffix. It serves both as an
// expected entry in the Help list and as the lookup key for menuAction(), so a renamed item must
// be renamed here too.
const QString labItem = QStringLiteral("Linux-Native Recommendations (Lab)");

// A window whose workspace shows (data imported), so its toolbar and the Import button are up.
void showWorkspace(MainWindow& window) {
    window.show();
    // A failed ASSERT_ returns from this helper only; the calling test carries on with its own
    // checks.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(window.importEntry()->importFile(fixture("study.csv")));
    // The page name is polled, so the helper holds whether the page changes inside importFile() or
    // in a later event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.currentPageName() == QLatin1String("workspace"); }));
    // Lets queued layout and show events run before a caller clicks, measures or photographs the
    // window.
    QApplication::processEvents();
}

// Lists the Help menu's titles in table order and skips the other menus. A separator becomes "-",
// so a missing or moved one makes the list comparison fail like a wrong title.
QStringList helpTitles(const std::vector<MenuItemSpec>& items) {
    QStringList titles;
    for (const MenuItemSpec& item : items)
        if (item.menu == QLatin1String("&Help")) titles << (item.kind == MenuItemKind::separator ? QStringLiteral("-") : item.title);
    return titles;
}

// Checks the menu table on its own first, then real windows built in both modes.
TEST(LabMenus, AboutAlwaysLabItemsOnlyInLabModeAfterTheStandardHelpItems) {
    const QStringList standard{QStringLiteral("Check for Updates…"), QStringLiteral("-"),
                               QStringLiteral("Veritrace Zentra Guide"), QStringLiteral("About Veritrace Zentra")};
    EXPECT_EQ(helpTitles(menuItems(false)), standard);
    // Lab mode appends a separator and two items to the standard list. Those three entries are the
    // "+ 3" in the size check below, which covers the whole table: a lab item slipped into another
    // menu would break that sum although the Help list still matched.
    const QStringList lab = standard + QStringList{QStringLiteral("-"), labItem, QStringLiteral("Linux Tools Demo (Lab)")};
    EXPECT_EQ(helpTitles(menuItems(true)), lab);
    for (const MenuItemSpec& item : menuItems(true)) {
        if (item.kind == MenuItemKind::about || item.kind == MenuItemKind::recommendations ||
            item.kind == MenuItemKind::toolsPanel) {
            EXPECT_TRUE(item.shortcut.isEmpty()) << item.title.toStdString();
        }
    }
    // Only the lab items differ between the two menus.
    EXPECT_EQ(menuItems(true).size(), menuItems(false).size() + 3);

    ShellEnvironment env;
    for (const bool lab : {false, true}) {
        // A fresh platform for each pass. The lab flag is set before the window is built because
        // the constructor takes the platform.
        WindowPlatform platform = env.platform();
        platform.labMode = lab;
        MainWindow window(platform);
        ASSERT_NE(window.menuAction(QStringLiteral("About Veritrace Zentra")), nullptr);
        // One line checks both modes: the item must be absent in the first pass (lab false) and
        // present in the second (lab true).
        EXPECT_EQ(window.menuAction(labItem) != nullptr, lab);
        EXPECT_EQ(window.shellToolbar()->findChild<QAction*>(QStringLiteral("recommendations")) != nullptr, lab);
    }
}

TEST(AboutWindow, TextsSayWhereTheDataIs) {
    // The argument says whether a live link is running. False gives the text for data that stays
    // local, true the text for findings being served.
    const AboutTexts local = aboutTexts(false);
    EXPECT_EQ(local.name, QStringLiteral("Veritrace Zentra"));
    EXPECT_EQ(local.tagline, QStringLiteral("Native Linux statistics for survey and scale work"));
    EXPECT_EQ(local.version, QStringLiteral("Version 0.9.92"));
    EXPECT_EQ(local.locality, QStringLiteral("Your data stays on this computer."));
    const AboutTexts live = aboutTexts(true);
    // Compared without the closing full stop, so the promise is also caught when it is only part
    // of a longer sentence.
    EXPECT_FALSE(live.locality.contains(QStringLiteral("Your data stays on this computer")));
    EXPECT_TRUE(live.locality.contains(QStringLiteral("tablet")));
    for (const QString& text : {local.tagline, local.locality, live.locality}) {
        EXPECT_FALSE(text.contains(QStringLiteral("Mac"))) << text.toStdString();
    }
}

TEST(AboutWindow, OpensOnlyOnceTheAgreementIsAcceptedAndReturnClosesIt) {
    ShellEnvironment env;
    // Dropping the stored acceptance before the window is built makes it come up on the agreement
    // instead of the start page.
    QSettings().remove(AgreementFlag::settingsKey());
    MainWindow window(env.platform());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.menuAction(QStringLiteral("About Veritrace Zentra"))->trigger();
    EXPECT_EQ(window.aboutDialog(), nullptr);  // the agreement shows: nothing opens
    // Searches the window's children as well, which catches a dialog that was created but is not
    // reported by aboutDialog().
    EXPECT_EQ(window.findChild<AboutDialog*>(), nullptr);

    AgreementFlag::instance().accept();
    // Checked with no event loop turn in between: accepting must move an open window on to the
    // start page at once.
    ASSERT_EQ(window.currentPageName(), QStringLiteral("start"));
    window.menuAction(QStringLiteral("About Veritrace Zentra"))->trigger();
    AboutDialog* about = window.aboutDialog();
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("aboutLocality"))->text(),
              QStringLiteral("Your data stays on this computer."));
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("aboutVersion"))->text(), QStringLiteral("Version 0.9.92"));
    // Choosing it again brings the same window forward.
    window.showAbout();
    // Counts the dialogs, since aboutDialog() would be non-null with two of them as well and so
    // could not show a duplicate.
    EXPECT_EQ(window.findChildren<AboutDialog*>().size(), 1);
    QTest::keyClick(about, Qt::Key_Return);
    // Polled so that the check holds whether the dialog goes during the key press or in a later
    // event. The pointer `about` must not be used after this.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.aboutDialog() == nullptr; }));
    EXPECT_EQ(window.currentPageName(), QStringLiteral("start"));  // the page under it is unchanged
}

TEST(AboutWindow, OpensInTheWindowItWasChosenInOnlyAndNotWhileALiveLinkRuns) {
    ShellEnvironment env;
    MainWindow first(env.platform());
    MainWindow second(env.platform());
    first.show();
    second.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&second));
    second.menuAction(QStringLiteral("About Veritrace Zentra"))->trigger();
    ASSERT_NE(second.aboutDialog(), nullptr);
    EXPECT_EQ(first.aboutDialog(), nullptr);
    second.aboutDialog()->accept();
    // The first dialog has to be gone before showAbout() is called again below. While one is open,
    // showAbout() brings it forward rather than making a new one, and its text would still be the
    // one for local data.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.aboutDialog() == nullptr; }));

    // The first window's live link serves its findings: no window says the data stays here.
    ASSERT_TRUE(first.importEntry()->importFile(fixture("study.csv")));
    first.bus().action(QStringLiteral("presentOnIPad"));
    ASSERT_TRUE(first.liveLink()->isPublishing());
    // A static question about the whole process, not about one window. That is how the second
    // window's About text can depend on a link the first window runs.
    EXPECT_TRUE(MainWindow::anyLiveLinkRunning());
    second.showAbout();
    ASSERT_NE(second.aboutDialog(), nullptr);
    // The expected text comes from aboutTexts(true), so this checks only which text was chosen;
    // its wording is covered by TextsSayWhereTheDataIs.
    EXPECT_EQ(second.aboutDialog()->findChild<QLabel*>(QStringLiteral("aboutLocality"))->text(), aboutTexts(true).locality);
    second.aboutDialog()->accept();
    first.liveLink()->stop();
    // Gives the stopped link a turn of the event loop before the process-wide answer is read. It
    // must be false again, or later About windows in this process would show the live text.
    QApplication::processEvents();
    EXPECT_FALSE(MainWindow::anyLiveLinkRunning());
}

TEST(Recommendations, TwentyOneRowsInOrderTwoInProduction) {
    const auto& rows = Recommendations::rows();
    // Fatal on purpose: the loop below indexes `ids` by row, so a longer table would read past the
    // end of the array.
    ASSERT_EQ(rows.size(), 21u);
    const char* ids[] = {"navigationSplitView", "systemSidebar",     "unifiedToolbar",      "standardWindowChrome",
                         "settingsWindow",      "aboutPanel",        "darkMode",            "windowRestoration",
                         "documentRecents",     "helpMenu",          "undoStack",           "quickLookPreview",
                         "accessibilityLabels", "appleIntelligence", "nativeCharts",        "tipKit",
                         "appIntents",          "pdfKitMetadata",    "osLog",               "ciSmokeTests",
                         "cloudCI"};
    // Each row is compared by position, so swapping two rows fails just as a missing one does. The
    // trace names the row in any failure message.
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].id.toStdString());
        EXPECT_EQ(rows[i].id, QString::fromLatin1(ids[i]));
        EXPECT_FALSE(rows[i].title.isEmpty());
        EXPECT_FALSE(rows[i].detail.isEmpty());
        // Rows 14 and 15 (1-based) are in production, every other one is live in the lab build.
        const bool production = i == 13 || i == 14;
        // Holds in both directions: rows 13 and 14 (0-based) must be in production, and no other
        // row may be.
        EXPECT_EQ(rows[i].status == RecommendationStatus::production, production);
        const RecommendationStatusLook look = Recommendations::look(rows[i].status);
        EXPECT_EQ(look.symbol, production ? QStringLiteral("sparkles") : QStringLiteral("checkmark.circle.fill"));
        EXPECT_EQ(look.statusLine, production ? QStringLiteral("Already in production Zentra") : QStringLiteral("Live in SPIKE"));
        // Linux words: no key symbol of another platform, no other platform's product.
        for (const QString& text : {rows[i].title, rows[i].detail}) {
            EXPECT_FALSE(text.contains(QChar(0x2318))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("Mac"))) << text.toStdString();
        }
    }
    // Index 4 is "settingsWindow", as the loop above has established. Its title names the shortcut
    // with Ctrl.
    EXPECT_EQ(rows[4].title, QStringLiteral("Settings window (Ctrl+,)"));
}

TEST(Recommendations, PanelOpensOnlyInLabModeAndDoneClosesIt) {
    ShellEnvironment env;
    {
        MainWindow plain(env.platform());
        plain.show();
        // Calls the method directly, past the missing menu item and button, so the refusal outside
        // lab mode has to come from the window itself.
        plain.showRecommendations();
        EXPECT_EQ(plain.recommendationsPanel(), nullptr);
    }
    WindowPlatform platform = env.platform();
    platform.labMode = true;
    MainWindow window(platform);
    showWorkspace(window);
    auto* button = window.shellToolbar()->findChild<QAction*>(QStringLiteral("recommendations"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->toolTip(), QStringLiteral("Show all Linux-native recommendations in lab mode"));
    // Runs the same round for the toolbar button and then the menu item. Both pointers are fetched
    // before the first pass, so opening and closing the panel must leave the window's actions in
    // place.
    for (QAction* trigger : {button, window.menuAction(labItem)}) {
        trigger->trigger();
        RecommendationsPanel* panel = window.recommendationsPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->windowTitle(), QStringLiteral("Linux-native recommendations"));
        EXPECT_GE(panel->minimumWidth(), 520);
        EXPECT_GE(panel->minimumHeight(), 480);
        // Matches the start of the object name, so each row widget counts once whatever id follows
        // the underscore.
        const auto rows = panel->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^recommendation_")));
        EXPECT_EQ(rows.size(), 21);
        // Adds one for each status label whose "symbol" property is "sparkles". Only the two rows
        // in production carry it, so the sum is 2 out of 21.
        int sparkles = 0;
        for (QLabel* symbol : panel->findChildren<QLabel*>(QStringLiteral("statusSymbol")))
            sparkles += symbol->property("symbol").toString() == QLatin1String("sparkles");
        EXPECT_EQ(sparkles, 2);
        panel->findChild<QPushButton*>(QStringLiteral("doneButton"))->click();
        // The panel must be gone before the second pass, or that pass could find the old panel and
        // say nothing about whether its own action opens one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.recommendationsPanel() == nullptr; }));
    }
}

TEST(Recommendations, OpenOnLaunchOnlyWithTheLabArgumentAndTheStoredValueSurvives) {
    ShellEnvironment env;
    // Stored before either window exists, because the setting is consulted during a window's
    // start-up steps.
    QSettings().setValue(ShellPreferences::showRecommendationsOnLaunchKey(), true);
    for (const bool lab : {false, true}) {
        WindowPlatform platform = env.platform();
        platform.labMode = lab;
        MainWindow window(platform);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The window's start-up steps are queued behind its first show.
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
        // With the same stored value in both passes, the lab flag alone decides: no panel in the
        // first window, a panel in the second.
        EXPECT_EQ(window.recommendationsPanel() != nullptr, lab);
        if (window.recommendationsPanel()) window.recommendationsPanel()->accept();
        // The plain window must ignore the setting without clearing it, and closing the panel must
        // not clear it either, so the value is true after both passes.
        EXPECT_TRUE(QSettings().value(ShellPreferences::showRecommendationsOnLaunchKey()).toBool());
    }
}

TEST(AppearanceSettings, DefaultsAndTheLabSection) {
    ShellEnvironment env;
    const ShellPreferences defaults = ShellPreferences::read();
    EXPECT_EQ(defaults.appearanceRaw, QStringLiteral("system"));
    EXPECT_FALSE(defaults.showRecommendationsOnLaunch);
    EXPECT_TRUE(defaults.useAdaptiveSurfaces);
    // Lab mode alone is not enough: with the stored setting at its default of false, the panel
    // does not open on launch.
    EXPECT_FALSE(defaults.opensRecommendationsOnLaunch(true));

    SettingsDialog plain;
    EXPECT_EQ(plain.colorSchemePicker()->currentText(), QStringLiteral("System"));
    EXPECT_TRUE(plain.adaptiveSurfacesToggle()->isChecked());
    EXPECT_EQ(plain.adaptiveSurfacesToggle()->text(), QStringLiteral("Use adaptive Qt surfaces (Dark Mode)"));
    // Outside lab mode the toggle does not exist at all, rather than being hidden or disabled.
    EXPECT_EQ(plain.recommendationsOnLaunchToggle(), nullptr);
    // Joins each choice as "text=data", for instance "Dark=dark". One list comparison then fixes
    // the order, the visible texts and the values that get stored.
    QStringList choices;
    for (int i = 0; i < plain.colorSchemePicker()->count(); ++i)
        choices << plain.colorSchemePicker()->itemText(i) + u'=' + plain.colorSchemePicker()->itemData(i).toString();
    EXPECT_EQ(choices, (QStringList{QStringLiteral("System=system"), QStringLiteral("Light=light"), QStringLiteral("Dark=dark")}));

    // The second argument switches on the lab section, which the plain dialog above went without.
    SettingsDialog lab(nullptr, true);
    ASSERT_NE(lab.recommendationsOnLaunchToggle(), nullptr);
    EXPECT_FALSE(lab.recommendationsOnLaunchToggle()->isChecked());
    EXPECT_EQ(lab.recommendationsOnLaunchToggle()->text(), QStringLiteral("Show recommendations panel on launch"));
    // The toggles write through at once: read() sees the new value while the dialog is still open
    // and nothing has been confirmed.
    lab.recommendationsOnLaunchToggle()->setChecked(true);
    EXPECT_TRUE(ShellPreferences::read().showRecommendationsOnLaunch);
    lab.adaptiveSurfacesToggle()->setChecked(false);
    EXPECT_FALSE(ShellPreferences::read().useAdaptiveSurfaces);
}

TEST(AppearanceSettings, DarkSwitchesEveryWindowAtOnceAndUnknownTextFollowsTheSystem) {
    ShellEnvironment env;
    // The offscreen desktop is light: "system" resolves to light.
    ShellAppearance::applyStored();
    MainWindow window(env.platform());
    showWorkspace(window);
    SettingsDialog settings(&window);
    settings.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
    // The starting point must be light, otherwise the first switch to dark below would prove
    // nothing.
    ASSERT_EQ(Palette::appearanceOf(&settings), Appearance::light);

    // What to choose in the picker, what must then be in the settings, and what the widgets must
    // show. The last two differ for System: "system" is stored while light is shown.
    struct Case {
        const char* pick;
        const char* stored;
        Appearance shown;
    };
    // Dark comes a second time so that System is chosen from dark. Coming straight from Light, a
    // System choice that did nothing would pass, since both end in light.
    for (const Case& c : {Case{"Dark", "dark", Appearance::dark}, Case{"Light", "light", Appearance::light},
                          Case{"Dark", "dark", Appearance::dark}, Case{"System", "system", Appearance::light}}) {
        SCOPED_TRACE(c.pick);
        settings.colorSchemePicker()->setCurrentText(QString::fromLatin1(c.pick));
        QApplication::processEvents();  // the widgets hear of the new palette from the event loop
        EXPECT_EQ(QSettings().value(ShellPreferences::appearanceKey()).toString(), QString::fromLatin1(c.stored));
        EXPECT_EQ(Palette::appearanceOf(&settings), c.shown);
        // The main window and its toolbar must follow too, although the choice was made in the
        // settings dialog.
        EXPECT_EQ(Palette::appearanceOf(&window), c.shown);
        EXPECT_EQ(Palette::appearanceOf(window.shellToolbar()), c.shown);
        // The sidebar (a widget with a style sheet) draws its rows in the new text colour.
        const bool lightText = window.sidebarList()->palette().color(QPalette::WindowText).lightness() > 128;
        // Lightness runs from 0 to 255, so above 128 is the light half. Light text belongs to the
        // dark appearance: white text (255) must go with dark, black text (0) with light.
        EXPECT_EQ(lightText, c.shown == Appearance::dark);
    }

    // A stored text that names no choice: the picker shows none and both windows follow the system.
    QSettings().setValue(ShellPreferences::appearanceKey(), QStringLiteral("purple"));
    // The value was written straight to the settings, past ShellAppearance, so it has to be told
    // to read them again.
    ShellAppearance::applyStored();
    QApplication::processEvents();
    SettingsDialog unknown(&window);
    // An index of -1 is how a QComboBox says that no entry is selected.
    EXPECT_EQ(unknown.colorSchemePicker()->currentIndex(), -1);
    EXPECT_EQ(Palette::appearanceOf(&window), Appearance::light);
    // Building the dialog must not write a choice of its own over a stored text it does not know.
    EXPECT_EQ(QSettings().value(ShellPreferences::appearanceKey()).toString(), QStringLiteral("purple"));
    // The application palette is shared by all tests in the process, so it is put back to light
    // here.
    QApplication::setPalette(Palette::widgetPalette(Appearance::light));
}

TEST(AppearanceSettings, SystemAfterARunThatStartedDarkIsTheDesktopsAppearance) {
    ShellEnvironment env;
    // The first appearance this process applies is dark; "System" must still find the light
    // desktop, not the dark palette the run put in its place.
    QSettings().setValue(ShellPreferences::appearanceKey(), QStringLiteral("dark"));
    ShellAppearance::applyStored();
    // Reads the application's palette because no window exists in this test. The check is fatal,
    // since the switch back to "system" only means something if dark was really applied.
    ASSERT_EQ(Palette::appearanceOf(QApplication::palette()), Appearance::dark);
    ShellAppearance::instance().setAppearanceRaw(QStringLiteral("system"));
    EXPECT_EQ(Palette::appearanceOf(QApplication::palette()), Appearance::light);
    QApplication::setPalette(Palette::widgetPalette(Appearance::light));
}

TEST(AppearanceSettings, AdaptiveSurfacesOffPaintsTheApplicationsBackgroundBehindTheWindow) {
    ShellEnvironment env;
    MainWindow window(env.platform());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* surface = window.windowSurface();
    ASSERT_NE(surface, nullptr);
    // What the surface itself paints, without the pages over it.
    const auto paintedColor = [&] {
        QImage image(surface->size(), QImage::Format_ARGB32);
        // DrawWindowBackground without DrawChildren leaves the child widgets out of the picture.
        surface->render(&image, {}, {}, QWidget::DrawWindowBackground);
        // Samples near the lower left corner, two pixels in from the edge. In an image 600 high
        // that is row 598, the last row being 599.
        return image.pixelColor(2, image.height() - 2);
    };
    EXPECT_EQ(paintedColor(), Palette::adaptiveSurface(Appearance::light));
    ShellAppearance::instance().setUseAdaptiveSurfaces(false);
    // Needs no event loop turn, since render() paints straight into the image and picks up the
    // setting just changed.
    EXPECT_EQ(paintedColor(), Palette::studioBackground(Appearance::light));
    // Checks the way back and also leaves the setting on, as it was found.
    ShellAppearance::instance().setUseAdaptiveSurfaces(true);
    EXPECT_EQ(paintedColor(), Palette::adaptiveSurface(Appearance::light));
}

// A window that leaves the start page without data (a screen chosen): the toolbar and its
// Import button are up, nothing imported yet.
void showEmptyWorkspace(MainWindow& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Navigating to a screen is enough to leave the start page, so the tip's condition (nothing
    // imported) still holds afterwards.
    window.bus().navigate(QStringLiteral("descriptives"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.currentPageName() == QLatin1String("workspace"); }));
    QApplication::processEvents();
}

// Whether the tip stands under `anchor`, its arrow's column inside the anchor's width, and inside
// the window.
void expectUnder(const MainWindow& window, const ImportTip& tip, const QWidget& anchor) {
    // The anchor may sit deep inside other widgets, so its corner is mapped to window coordinates
    // before it is compared with the tip's geometry.
    const QRect button(anchor.mapTo(&window, QPoint(0, 0)), anchor.size());
    // QRect::bottom() is the last row inside the rectangle: a button at y 10 and 30 high ends at
    // 39, so the tip may start at 39 or lower.
    EXPECT_GE(tip.y(), button.bottom());
    // The button's centre column must fall within the tip's width. A button spanning columns 100
    // to 139 has its centre at 119, so the tip must start at or before 119 and end at or after it.
    EXPECT_TRUE(tip.geometry().left() <= button.center().x() && button.center().x() <= tip.geometry().right());
    EXPECT_TRUE(window.rect().contains(tip.geometry()));
}

TEST(ImportTip, ShownAtFirstLaunchBeforeAnyImportClosedNeverAgainAlsoAfterARestart) {
    ShellEnvironment env;
    // The tip must count as not yet closed at the outset; otherwise its absence after the restart
    // would not be due to the click below.
    ASSERT_FALSE(TipStore::isClosed(TipStore::importDataTip()));
    WindowPlatform platform = env.platform();
    // Tips are switched on explicitly, before the platform is handed to the windows. Both the
    // first window and the restarted one use this same platform.
    platform.showsTips = true;
    {
        // The first launch: the start page's Import Data is the import button on screen.
        MainWindow window(platform);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::processEvents();
        ImportTip* tip = window.importTip();
        ASSERT_NE(tip, nullptr);
        ASSERT_TRUE(tip->isVisible());
        EXPECT_EQ(tip->findChild<QLabel*>(QStringLiteral("tipTitle"))->text(), QStringLiteral("Import your dataset first"));
        EXPECT_EQ(tip->findChild<QLabel*>(QStringLiteral("tipMessage"))->text(),
                  QStringLiteral("Use the toolbar Import button or drag a CSV, SPSS, or Stata file onto the window."));
        const QWidget* startImport = window.findChild<QWidget*>(QStringLiteral("startNav_importData"));
        ASSERT_NE(startImport, nullptr);
        expectUnder(window, *tip, *startImport);

        // Off the start page it moves under the toolbar's Import button.
        window.bus().navigate(QStringLiteral("descriptives"));
        QApplication::processEvents();
        ASSERT_TRUE(tip->isVisible());
        // A QAction has no geometry of its own; widgetForAction() gives the tool button that
        // stands for it on the toolbar.
        QWidget* import = window.shellToolbar()->widgetForAction(window.shellToolbar()->findChild<QAction*>(QStringLiteral("import")));
        expectUnder(window, *tip, *import);

        tip->closeButton()->click();
        EXPECT_FALSE(tip->isVisible());
        // Closing is recorded at the click itself, not when the window goes away.
        EXPECT_TRUE(TipStore::isClosed(TipStore::importDataTip()));
        // Changing the screen moved the tip earlier, so it is done once more here to show that it
        // does not bring a closed tip back.
        window.bus().navigate(QStringLiteral("overview"));
        QApplication::processEvents();
        EXPECT_FALSE(tip->isVisible());
    }
    // A restart: a new window with the same settings.
    MainWindow again(platform);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    QApplication::processEvents();
    // The window still has a tip object after the tip was closed for good, so visibility is the
    // thing to check, not a null pointer.
    EXPECT_FALSE(again.importTip()->isVisible());
}

// On a restart with work to resume, the Resume question comes first: the tip is not drawn behind
// it, from the window's first paint until the question is answered, and then appears ("Start
// fresh": still nothing imported) under the Import button on screen.
TEST(ImportTip, AppearsOnlyOnceTheResumeQuestionIsAnswered) {
    ShellEnvironment env;
    WindowPlatform platform = env.platform();
    platform.showsTips = true;
    {
        MainWindow first(platform);
        first.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&first));
        ASSERT_TRUE(first.importEntry()->importFile(fixture("study.csv")));
        // Saves explicitly, so that there is a session to resume however soon the window goes.
        first.state()->autosave();
    }  // gone without its close (as when killed): its autosave is left to resume
    // The first window must not have asked anything. The single question counted further down then
    // belongs to the second window.
    ASSERT_TRUE(env.dialogs->asked.empty());

    // Stays empty if the question is never asked. The later comparison with false therefore fails
    // both when the tip was visible and when the callback did not run.
    std::optional<bool> tipWhileAsked;
    // The callback is set up before the window it looks at exists, so it goes through this
    // pointer, which must be filled in before again.show().
    MainWindow* asking = nullptr;
    env.dialogs->whileAsking = [&](const ShellQuestion&) {
        // Gives a tip that is wrongly due the chance to appear before its visibility is read.
        QApplication::processEvents();
        tipWhileAsked = asking->importTip()->isVisible();
    };
    // The answer has to be queued before the window is shown, because the question comes up while
    // events are being processed.
    env.dialogs->answers.push_back(false);  // "Start fresh"
    MainWindow again(platform);
    asking = &again;
    again.show();
    EXPECT_FALSE(again.importTip()->isVisible());  // shown, the question not asked yet
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
    QApplication::processEvents();
    ASSERT_EQ(env.dialogs->asked.size(), 1u);
    EXPECT_EQ(env.dialogs->asked[0].title, QStringLiteral("Resume your last session?"));
    EXPECT_EQ(tipWhileAsked, false);
    // Starting fresh has left no data behind, which is why the tip is still due.
    ASSERT_TRUE(again.state()->dataset().headers.empty());
    ASSERT_TRUE(again.importTip()->isVisible());
    // The session left off on a screen: the tip stands under the toolbar's Import button.
    QWidget* import = again.shellToolbar()->widgetForAction(again.shellToolbar()->findChild<QAction*>(QStringLiteral("import")));
    expectUnder(again, *again.importTip(), *import);
}

// Once data is in, the tip has done its work: it goes (without counting as closed).
TEST(ImportTip, GoesOnceDataIsImported) {
    ShellEnvironment env;
    WindowPlatform platform = env.platform();
    platform.showsTips = true;
    MainWindow window(platform);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    // The tip must be up first, so that its absence at the end is the work of the import.
    ASSERT_TRUE(window.importTip()->isVisible());
    // The window is already on screen, so showing it again changes nothing; the import and the
    // wait for the workspace are what count here.
    showWorkspace(window);
    EXPECT_FALSE(window.importTip()->isVisible());
}

TEST(ImportTip, StaysInsideTheWindowUnderItsButtonAtEveryWidth) {
    for (const int width : {1024, 1320, 1920}) {
        SCOPED_TRACE(width);
        // A new environment for each width, declared inside the loop, so every pass begins with
        // its own settings and window.
        ShellEnvironment env;
        WindowPlatform platform = env.platform();
        platform.showsTips = true;
        MainWindow window(platform);
        // Resized before the first show, so the tip is placed for this width from the start and
        // not moved there afterwards.
        window.resize(width, MainWindow::defaultHeight);
        showEmptyWorkspace(window);
        ImportTip* tip = window.importTip();
        ASSERT_TRUE(tip->isVisible());
        QWidget* import = window.shellToolbar()->widgetForAction(window.shellToolbar()->findChild<QAction*>(QStringLiteral("import")));
        expectUnder(window, *tip, *import);
        // The message wraps inside the card, never cut at its foot.
        const QLabel* message = tip->findChild<QLabel*>(QStringLiteral("tipMessage"));
        // heightForWidth() gives the height the wrapped text needs at the label's actual width. If
        // three lines need 48 pixels, a label 32 high would cut off the last line and fail.
        EXPECT_GE(message->height(), message->heightForWidth(message->width()));
        zentra::test::writeScreenshot(window, QStringLiteral("import_tip_%1.png").arg(width));
    }
}

// Closing Settings draws the drafting cards on screen again: a language-model server named
// there shows at once as the card's Explain button.
TEST(AppearanceSettings, ClosingSettingsRedrawsTheDraftingCardsShown) {
    ShellEnvironment env;
    MainWindow window(env.platform());
    showWorkspace(window);
    // The provider is shared by the whole process. This one takes the backend from the settings,
    // so an address stored later can change what a card offers.
    setDraftingBackendProvider(draftingBackendFromSettings);
    // The window is the card's parent and deletes it, so the test does not.
    auto* card = new DraftingCardView(QStringLiteral("t(38) = 2.10, p = .042"), nullptr, &window);
    card->show();
    // With no server address stored yet, the card shows its gate instead of the Explain button.
    ASSERT_NE(card->findChild<QWidget*>(QStringLiteral("draftingGate")), nullptr);
    // showSettings() does not return until its dialog closes, so this step is queued beforehand
    // and runs inside the dialog's own event loop. It stores the address first and then closes the
    // dialog; without the reject() the test would wait forever.
    QTimer::singleShot(0, [] {
        QSettings().setValue(LanguageModelServerBackend::addressKey(), QStringLiteral("http://127.0.0.1:9"));
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    window.showSettings();
    // Checked right after showSettings() returns: the redraw must be done by then, and the gate
    // removed, not merely hidden.
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("draftingGate")), nullptr);
    EXPECT_NE(card->findChild<QPushButton*>(QStringLiteral("explainButton")), nullptr);
    // Takes the provider out again, so later tests do not get one that reads the settings.
    setDraftingBackendProvider({});
}

// The application's settings have an organisation name; without one, Qt also looks for an
// organisation-wide file and reports every write as failed.
struct OrganisationName {
    // `previous` is initialised before the constructor's body runs, so it holds the old name when
    // the new one is set.
    OrganisationName() : previous(QCoreApplication::organizationName()) { QCoreApplication::setOrganizationName(QStringLiteral("Zentra")); }
    ~OrganisationName() { QCoreApplication::setOrganizationName(previous); }
    QString previous;
};

// Collects the bootstrap log lines while it is alive. Qt takes a plain function as message
// handler, so the state is static and only one instance may live at a time: a second would record
// this same handler as `previous` and pass other messages back to itself without end.
struct BootstrapLog {
    static inline std::vector<std::pair<QString, QString>> lines;  // category, message
    static inline QtMessageHandler previous = nullptr;
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        // Only the bootstrap category is collected, with "info: " before info messages and "error:
        // " before messages of any other type. The rest goes on to the handler that was there
        // before, so test output from elsewhere is not lost.
        if (QLatin1String(context.category) == QLatin1String("org.veritrace.zentra.bootstrap"))
            lines.emplace_back(QString::fromLatin1(context.category), (type == QtInfoMsg ? QStringLiteral("info: ") : QStringLiteral("error: ")) + message);
        else if (previous)
            previous(type, context, message);
    }
    BootstrapLog() {
        // The lines outlive an instance, so each new one starts by emptying them.
        lines.clear();
        previous = qInstallMessageHandler(handler);
    }
    ~BootstrapLog() { qInstallMessageHandler(previous); }
};

TEST(ShellBootstrap, LogsTheLaunchThenTheTipStoresOutcome) {
    // Declared before the environment and so destroyed after it: the organisation name is the same
    // during the environment's whole life, including its set-up and clean-up.
    OrganisationName organisation;
    ShellEnvironment env;
    {
        BootstrapLog log;
        ShellBootstrap::configure();
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[0].second, QStringLiteral("info: Veritrace Zentra launching — setting up the tip store."));
        EXPECT_EQ(log.lines[1].second, QStringLiteral("info: Tip store set up."));
    }
    {
        BootstrapLog log;
        // Replaces the set-up step with one that fails. The step returns the reason for a failure,
        // or an empty optional on success, and the reason ends up after the colon in the log line.
        ShellBootstrap::configure([] { return std::optional<QString>(QStringLiteral("disk full")); });
        ASSERT_EQ(log.lines.size(), 2u);
        EXPECT_EQ(log.lines[1].second, QStringLiteral("error: Tip store set-up failed: disk full"));
    }
}

TEST(ShellBootstrap, ASettingsFileThatCannotBeWrittenIsReportedAndStartUpGoesOn) {
    OrganisationName organisation;
    ShellEnvironment env;
    // A folder where the settings file should be: nothing can be written there.
    const QString file = QSettings().fileName();
    // A folder cannot be created where a file of the same name exists, so any settings file goes
    // first.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    // Calls the set-up step directly to see its reason. The log is installed only afterwards, so
    // the two lines counted below come from configure() alone.
    const std::optional<QString> failure = TipStore::setUp();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QStringLiteral("could not be written"))) << failure->toStdString();
    BootstrapLog log;
    ShellBootstrap::configure();
    ASSERT_EQ(log.lines.size(), 2u);
    // Only the beginning is compared, because what follows depends on where the settings file lies
    // on this machine.
    EXPECT_TRUE(log.lines[1].second.startsWith(QStringLiteral("error: Tip store set-up failed: the settings file ")));
    // Frees the path again, so a settings file can be written there afterwards.
    QDir(file).removeRecursively();
}

TEST(WindowConfigurator, StandardTitleBarAndRunningItTwiceChangesNothing) {
    ShellEnvironment env;
    MainWindow window(env.platform());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Zentra"));
    // Remembers the flags of a window already set up, to compare with after two further runs.
    const Qt::WindowFlags flags = window.windowFlags();
    for (Qt::WindowType hint : {Qt::WindowTitleHint, Qt::WindowCloseButtonHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowMaximizeButtonHint})
        EXPECT_TRUE(flags.testFlag(hint)) << hint;
    EXPECT_FALSE(flags.testFlag(Qt::FramelessWindowHint));
    configureMainWindow(&window);
    configureMainWindow(&window);
    EXPECT_EQ(window.windowFlags(), flags);
    // Setting window flags in Qt hides a visible window, so this also catches a run that sets the
    // same flags again.
    EXPECT_TRUE(window.isVisible());
    configureMainWindow(nullptr);  // no window: nothing to do

    // A window that cannot grow has no maximise button, and still its close and minimise buttons.
    QWidget fixed;
    // Starts without a frame, so the configurator has to take that flag away and not just add
    // buttons.
    fixed.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // A fixed size makes the minimum and maximum size equal, which is what marks the window as
    // unable to grow.
    fixed.setFixedSize(300, 200);
    configureMainWindow(&fixed);
    EXPECT_TRUE(fixed.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(fixed.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(fixed.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(fixed.windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(fixed.windowTitle(), QStringLiteral("Zentra"));
}

// The assertions here only make sure that each window gets on screen; the pictures themselves are
// not compared with anything.
TEST(AboutSettingsScreenshots, AboutSettingsLightAndDarkAndRecommendations) {
    ShellEnvironment env;
    {
        AboutDialog about(false);
        about.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        zentra::test::writeScreenshot(about, "about_window.png");
    }
    // Choosing a scheme changes the whole application, so the About window is also taken in the
    // Dark pass, while dark is in force.
    for (const char* scheme : {"Light", "Dark"}) {
        SettingsDialog settings(nullptr, true);
        settings.colorSchemePicker()->setCurrentText(QString::fromLatin1(scheme));
        settings.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));
        // A short wait for repaints in the new colours before the picture is taken.
        QTest::qWait(20);
        zentra::test::writeScreenshot(settings, QStringLiteral("settings_%1.png").arg(QString::fromLatin1(scheme).toLower()));
        if (QLatin1String(scheme) == QLatin1String("Dark")) {
            AboutDialog about(false);
            about.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
            zentra::test::writeScreenshot(about, "about_window_dark.png");
        }
    }
    {
        // The main window switched to dark while it shows a screen: nothing stays light.
        ShellAppearance::instance().setAppearanceRaw(QStringLiteral("light"));
        // The loop above ended in dark. The window is built in light here, so that the change
        // below is a real switch on a window already showing its pages.
        QApplication::processEvents();
        MainWindow window(env.platform());
        showWorkspace(window);
        window.bus().navigate(QStringLiteral("overview"));
        QApplication::processEvents();
        ShellAppearance::instance().setAppearanceRaw(QStringLiteral("dark"));
        QApplication::processEvents();
        QTest::qWait(20);
        zentra::test::writeScreenshot(window, "shell_switched_dark.png");
    }
    // Back to light for the panel's picture, after the dark switch above.
    ShellAppearance::instance().setAppearanceRaw(QStringLiteral("light"));
    RecommendationsPanel panel;
    panel.resize(560, 1620);  // all twenty-one rows in one picture
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    zentra::test::writeScreenshot(panel, "recommendations_panel.png");
    // Leaves the shared application palette light for whatever test runs next.
    QApplication::setPalette(Palette::widgetPalette(Appearance::light));
}

}  // namespace zentra::about_settings_test
