// The shell's pure rules: command-bus table, menu table, sidebar, toolbar, dataset card,
// inspector choice and the update feed setting.
#include "app/state/command_bus.h"
#include "app/shell/menu_table.h"
#include "app/shell/shell_presenter.h"
#include "app/shell/update_check.h"

#include <gtest/gtest.h>

#include <set>

namespace zentra {
namespace {

// Calls the shell's pure rule functions with hand-built input and compares the values they return;
// no test here opens a window. Each test builds its own input and keeps nothing for the next, so
// they can run in any order. The menu test joins two of the rules: it feeds the menu table's words
// back through the command bus and the screen names, so an entry whose word neither side knows
// fails here rather than doing nothing when chosen.
TEST(CommandBus, DispatchTable) {
    using E = ShellEffect;
    // The request's kind decides how a word is read: "import" opens the importer as an action but
    // is no screen, and "descriptives" is a screen but no action.
    const auto nav = [](const char* v) { return dispatch({BusRequestKind::navigate, QString::fromLatin1(v)}); };
    const auto act = [](const char* v) { return dispatch({BusRequestKind::action, QString::fromLatin1(v)}); };
    EXPECT_EQ(nav("descriptives"), (ShellCommand{E::selectScreen, StudioScreen::descriptives}));
    EXPECT_EQ(nav("export"), (ShellCommand{E::selectScreen, StudioScreen::exportScreen}));
    EXPECT_EQ(nav("userGuide"), (ShellCommand{E::selectScreen, StudioScreen::userGuide}));
    EXPECT_EQ(nav("Descriptives"), ShellCommand{});  // raw values are case-sensitive
    EXPECT_EQ(nav("import"), ShellCommand{});
    // Only "new" carries a screen, since it is an action that ends in a screen change. Two words
    // share one effect: "exportToIPad" and "shareForReview". The last three rows, a screen's name,
    // an empty word and a wrong capital, must all give the default command.
    const std::pair<const char*, ShellCommand> actions[] = {
        {"new", {E::selectScreen, StudioScreen::overview}},
        {"open", {E::openProject, std::nullopt}},
        {"save", {E::saveProject, std::nullopt}},
        {"openReport", {E::openReport, std::nullopt}},
        {"saveReport", {E::saveReport, std::nullopt}},
        {"exportToIPad", {E::exportToTablet, std::nullopt}},
        {"shareForReview", {E::exportToTablet, std::nullopt}},
        {"presentOnIPad", {E::presentOnTablet, std::nullopt}},
        {"import", {E::openImporter, std::nullopt}},
        {"createDataset", {E::createDataset, std::nullopt}},
        {"showInspector", {E::showInspector, std::nullopt}},
        {"toggleInspector", {E::toggleInspector, std::nullopt}},
        {"descriptives", {}},
        {"", {}},
        {"Save", {}},
    };
    // The word is streamed out because a failed expectation would otherwise not say which row it
    // came from.
    for (const auto& [word, expected] : actions) EXPECT_EQ(act(word), expected) << word;
}

TEST(MenuTable, ShortcutsAreLinuxAndUniqueAndTargetsExist) {
    std::set<QString> shortcuts;
    int createDataset = 0;
    for (const auto& item : menuTable()) {
        // Entries without a shortcut stay out of the set; two of them would otherwise count as a
        // duplicate.
        if (!item.shortcut.isEmpty()) {
            // insert() reports false in `second` when the text is already in the set, which is how
            // a shortcut used twice is caught.
            EXPECT_TRUE(shortcuts.insert(item.shortcut.toString()).second) << item.title.toStdString();
            EXPECT_FALSE(item.shortcut.toString().contains(QLatin1String("Meta")));
        }
        if (item.kind == MenuItemKind::navigate) {
            EXPECT_TRUE(fromRawValue<StudioScreen>(item.value)) << item.value.toStdString();
        }
        if (item.kind == MenuItemKind::action) {
            // The exact effect doesn't matter here, only that the bus knows the word. A new action
            // entry in the menu therefore needs its word in the dispatch table too.
            EXPECT_NE(dispatch({BusRequestKind::action, item.value}).effect, ShellEffect::ignore) << item.value.toStdString();
        }
        if (item.value == QLatin1String("createDataset")) ++createDataset;
    }
    EXPECT_EQ(createDataset, 2);  // File (with Ctrl+Shift+N) and Data (without)
    EXPECT_TRUE(shortcuts.count(QStringLiteral("Ctrl+Alt+I")));
    EXPECT_TRUE(shortcuts.count(QStringLiteral("Ctrl+E")));
}

TEST(Sidebar, SectionsRowsAndHiddenScreens) {
    // The argument is the number the Scale & Reliability row shows, as the checks at the end of
    // this test prove with 0 and 1.
    const auto sections = sidebarSections(0);
    // This must stop the test: the loop and the lines after it index the sections directly and
    // would read past the end if there were fewer.
    ASSERT_EQ(sections.size(), 5u);
    const char* titles[] = {"Project", "Instrument", "Evidence", "Advanced", "Report"};
    // Rows per section in the order of the titles; 4 + 3 + 10 + 5 + 3 gives the total of 25
    // checked below. A new sidebar row changes both numbers.
    const size_t counts[] = {4, 3, 10, 5, 3};
    size_t total = 0;
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(sections[i].title, QString::fromLatin1(titles[i]));
        EXPECT_EQ(sections[i].rows.size(), counts[i]) << titles[i];
        total += sections[i].rows.size();
        for (const auto& row : sections[i].rows) {
            // These four are valid screens without a sidebar row. "userGuide", for one, is still
            // reached through a navigate request.
            EXPECT_NE(row.screen, StudioScreen::groupPatterns);
            EXPECT_NE(row.screen, StudioScreen::relationships);
            EXPECT_NE(row.screen, StudioScreen::categoricalTests);
            EXPECT_NE(row.screen, StudioScreen::userGuide);
        }
    }
    EXPECT_EQ(total, 25u);
    EXPECT_EQ(sections[1].rows[2].title, QStringLiteral("Survey Design"));  // third row of Instrument
    const auto& reliability = sections[2].rows[1];
    EXPECT_EQ(reliability.screen, StudioScreen::scalesReliability);
    EXPECT_EQ(reliability.count, QStringLiteral("0"));
    EXPECT_EQ(reliability.accessibleName, QStringLiteral("Scale & Reliability, 0 items"));
    // The wording has no singular form, so a count of 1 reads "1 items".
    EXPECT_EQ(sidebarSections(1)[2].rows[1].accessibleName, QStringLiteral("Scale & Reliability, 1 items"));
}

TEST(Chrome, StartPageToolbarAndDatasetCard) {
    // A default snapshot stands for a window without data, on the start page and with the
    // inspector shown. Each later snapshot changes only the fields its checks depend on.
    ChromeSnapshot empty;
    EXPECT_TRUE(showsStartPage(empty));
    ChromeSnapshot elsewhere;
    elsewhere.selection = StudioScreen::descriptives;
    EXPECT_FALSE(showsStartPage(elsewhere));

    auto t = toolbarState(empty);
    EXPECT_FALSE(t.exportEnabled);
    EXPECT_FALSE(t.assignRolesVisible);
    EXPECT_FALSE(t.weightsLabel);
    // The tooltip names what a click will do and the accessible value names the present state, so
    // a shown inspector reads "Hide" in one and "Shown" in the other.
    EXPECT_EQ(t.inspectorToolTip, QStringLiteral("Hide setup inspector"));
    EXPECT_EQ(t.inspectorAccessibleValue, QStringLiteral("Shown"));

    // Export needs either a staged item or data: this snapshot has one item and no columns, while
    // `loaded` below has columns and no items.
    ChromeSnapshot staged = empty;
    staged.reportItemCount = 1;
    EXPECT_TRUE(toolbarState(staged).exportEnabled);

    ChromeSnapshot loaded;
    loaded.hasColumns = true;
    loaded.datasetName = QStringLiteral("survey.csv");
    loaded.rowCount = 1;
    loaded.columnCount = 1;
    // Weights are switched on before a weight variable is named, which gives the plain label. Once
    // "wt" is set the label names it.
    loaded.surveyWeightsActive = true;
    loaded.inspectorVisible = false;
    t = toolbarState(loaded);
    EXPECT_TRUE(t.exportEnabled);
    EXPECT_TRUE(t.assignRolesVisible);
    EXPECT_EQ(*t.weightsLabel, QStringLiteral("Weights on"));
    EXPECT_EQ(t.inspectorToolTip, QStringLiteral("Show setup inspector"));
    EXPECT_EQ(t.inspectorAccessibleValue, QStringLiteral("Hidden"));
    loaded.surveyWeight = QStringLiteral("wt");
    EXPECT_EQ(*toolbarState(loaded).weightsLabel, QStringLiteral("Weights \u00b7 wt"));
    // The data is unchanged, so the screen alone hides the button for assigning roles.
    loaded.selection = StudioScreen::instrumentMap;
    EXPECT_FALSE(toolbarState(loaded).assignRolesVisible);

    auto b = datasetBlockText(empty);
    EXPECT_EQ(b.name, QStringLiteral("No data loaded"));
    EXPECT_EQ(b.subtitle, QStringLiteral("Import a file or create a blank grid"));
    EXPECT_EQ(b.importTitle, QStringLiteral("Import data"));
    EXPECT_EQ(b.accessibleName, QStringLiteral("No dataset loaded"));
    b = datasetBlockText(loaded);
    EXPECT_EQ(b.subtitle, QStringLiteral("1 cases \u00b7 1 variables"));
    EXPECT_EQ(b.importTitle, QStringLiteral("Replace data"));
    EXPECT_EQ(b.accessibleName, QStringLiteral("Dataset survey.csv, 1 cases, 1 variables"));
    // An editable grid with rows but no columns: `hasColumns` stays false, and the subtitle speaks
    // of rows and columns instead of cases and variables.
    ChromeSnapshot grid;
    grid.isDatasetEditable = true;
    grid.datasetName = QStringLiteral("My dataset");
    grid.rowCount = 12000;
    b = datasetBlockText(grid);
    EXPECT_EQ(b.subtitle, QStringLiteral("Blank grid \u00b7 12000 rows \u00b7 0 columns"));  // no grouping separators
    EXPECT_EQ(b.importTitle, QStringLiteral("Import data"));  // follows the columns alone
}

TEST(Inspector, ContentChoicePerScreen) {
    using S = StudioScreen;
    using C = InspectorContent;
    int analysis = 0;
    // Goes through every screen, so a screen added to or taken from the analysis group changes the
    // 16 below even if no line here names it.
    for (S s : allCases<S>()) analysis += inspectorContentFor(s, false) == C::analysis ? 1 : 0;
    EXPECT_EQ(analysis, 16);
    EXPECT_EQ(inspectorContentFor(S::dataPreview, false), C::tabbed);
    // The second argument matters for the data preview, where it replaces the tabs with the table
    // inspector; the user guide keeps its tabs even when it is true.
    EXPECT_EQ(inspectorContentFor(S::dataPreview, true), C::tableInspector);
    EXPECT_EQ(inspectorContentFor(S::findings, false), C::reportFormat);
    EXPECT_EQ(inspectorContentFor(S::groupPatterns, false), C::tabbed);
    EXPECT_EQ(inspectorContentFor(S::userGuide, true), C::tabbed);
    EXPECT_EQ(inspectorContentFor(S::invariance, false), C::analysis);
}

TEST(UpdateCheck, FeedAddressSetting) {
    EXPECT_TRUE(updateFeedAddress(QString()).isEmpty());
    EXPECT_TRUE(updateFeedAddress(QStringLiteral(" \n\t")).isEmpty());
    // Blank text counts as no address, but any other text comes back exactly as given, with its
    // outer spaces kept.
    EXPECT_EQ(updateFeedAddress(QStringLiteral(" https://example.org/appcast.xml ")),
              QStringLiteral(" https://example.org/appcast.xml "));
}

}  // namespace
}  // namespace zentra
