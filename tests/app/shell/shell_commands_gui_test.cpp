// What a window does with each command of its bus, as a table: navigation by exact raw value,
// and every action word with the panel, state change or alert it leads to.
#include "app/screens/shared/import_entry.h"
#include "app/review/live_link.h"
#include "app/state/studio_state.h"
#include "tests/app/shell/shell_test_support.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include <functional>

namespace zentra {
namespace {

using testing::fixture;

// Posts one request at a time to a window's bus and compares everything it can lead to with an
// expected outcome. Each table row gets a new environment and window, brought to the same starting
// point: an imported file, the regression screen and a hidden inspector. The row then edits a
// baseline that says nothing happened, so unwanted side effects fail as surely as missing ones. A
// second test checks that toggling the inspector twice restores it from either position.
struct Outcome {
    StudioScreen selection;
    bool inspectorVisible;
    int importPanels;
    QStringList statePanels;  // titles of the state's open and save panels
    // Empty means that no alert at all may appear, not that its text is left unchecked.
    std::optional<QString> alert;
    // Compared only when an alert is expected. This field and the two below have defaults, so the
    // baseline can leave them out.
    QString alertTitle = QStringLiteral("Project");
    std::vector<QString> savePanels = {};
    bool liveLink = false;  // the live link runs and its sheet is open
};

struct Row {
    BusRequestKind kind;
    const char* value;
    std::function<void(Outcome&)> expect;  // edits the outcome of "nothing happened"
};

TEST(ShellCommands, EveryCommandOfTheBus) {
    const auto nav = BusRequestKind::navigate;
    const auto act = BusRequestKind::action;
    // A row with an empty body must change nothing. Matching is exact: "descriptives" navigates
    // but "Descriptives" does not, "export" does but the enumerator's name "exportScreen" does
    // not, and "Import" is no action although "import" is.
    const Row rows[] = {
        {nav, "descriptives", [](Outcome& o) { o.selection = StudioScreen::descriptives; }},
        {nav, "export", [](Outcome& o) { o.selection = StudioScreen::exportScreen; }},
        {nav, "Descriptives", [](Outcome&) {}},
        {nav, "exportScreen", [](Outcome&) {}},
        {nav, "", [](Outcome&) {}},
        {act, "new", [](Outcome& o) { o.selection = StudioScreen::overview; }},
        {act, "open", [](Outcome& o) { o.statePanels = {QStringLiteral("Open Project")}; }},
        {act, "save", [](Outcome& o) { o.statePanels = {QStringLiteral("Save Zentra Project")}; }},
        {act, "openReport", [](Outcome& o) { o.statePanels = {QStringLiteral("Open Report Draft")}; }},
        {act, "saveReport",
         [](Outcome& o) { o.alert = QStringLiteral("Assemble a report first (Findings > Assemble), then save it."); }},
        {act, "import", [](Outcome& o) { o.importPanels = 1; }},
        {act, "createDataset",
         [](Outcome& o) {
             // The grid opens on its own screen and brings the inspector back, which the starting
             // point had hidden.
             o.selection = StudioScreen::dataPreview;
             o.inspectorVisible = true;
         }},
        {act, "showInspector", [](Outcome& o) { o.inspectorVisible = true; }},
        {act, "toggleInspector", [](Outcome& o) { o.inspectorVisible = true; }},
        // The packet's save panel: the fake dialogs cancel it, so nothing is written or said.
        {act, "exportToIPad", [](Outcome& o) { o.savePanels = {QStringLiteral("Export to Tablet")}; }},
        {act, "shareForReview", [](Outcome& o) { o.savePanels = {QStringLiteral("Export to Tablet")}; }},
        {act, "presentOnIPad", [](Outcome& o) { o.liveLink = true; }},
        {act, "Import", [](Outcome&) {}},
        {act, "reload", [](Outcome&) {}},
    };
    for (const Row& row : rows) {
        // Adds the row's word to each failure message, since all rows share the same checks.
        SCOPED_TRACE(row.value);
        // Built anew per row so that recorded panels and alerts start empty, and declared before
        // the window so that it is destroyed after it.
        testing::ShellEnvironment env;
        MainWindow window(env.platform());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        StudioState& state = *window.state();
        // Gives every row data to work on. The file is passed in directly, without a panel, so the
        // import panel count stays at zero.
        ASSERT_TRUE(window.importEntry()->importFile(fixture("study.csv")));
        // Set after the import, so that whatever the import selects is overridden. This and the
        // hidden inspector must agree with the baseline below.
        state.selection.set(StudioScreen::regression);
        window.setInspectorVisible(false);

        window.bus().post({row.kind, QString::fromUtf8(row.value)});
        // Handles events the request may have queued before anything is read.
        QCoreApplication::processEvents();

        // The starting point written as an outcome: regression, inspector hidden, no panels, no
        // alert.
        Outcome expected{StudioScreen::regression, false, 0, {}, std::nullopt};
        row.expect(expected);
        EXPECT_EQ(state.selection(), expected.selection);
        EXPECT_EQ(window.isInspectorVisible(), expected.inspectorVisible);
        EXPECT_EQ(env.dialogs->panelsShown, expected.importPanels);
        QStringList panels;
        // Panels asked for by the state are recorded apart from the window's own, which appear as
        // panelsShown and saveTitles, so each source is compared separately.
        for (const auto& shown : env.fakes.dialogs->shown) panels.append(shown.title);
        EXPECT_EQ(panels, expected.statePanels);
        if (expected.alert) {
            // Exactly one alert is required, which also makes reading index 0 below valid.
            ASSERT_EQ(env.dialogs->alerts.size(), 1u);
            EXPECT_EQ(env.dialogs->alerts[0].title, expected.alertTitle);
            EXPECT_EQ(env.dialogs->alerts[0].message, *expected.alert);
        } else {
            EXPECT_TRUE(env.dialogs->alerts.empty());
        }
        EXPECT_EQ(env.dialogs->saveTitles, expected.savePanels);
        EXPECT_EQ(window.liveLink()->isPublishing(), expected.liveLink);
        EXPECT_EQ(window.findChild<QDialog*>(QStringLiteral("liveLinkSheet")) != nullptr, expected.liveLink);
        // The imported file has 3 columns and a blank grid has 10. So "new" must leave the
        // imported data in place, and only createDataset replaces it. Converting to std::string
        // compares the text, not the pointers.
        EXPECT_EQ(state.dataset().columnCount(), row.value == std::string("createDataset") ? 10 : 3);
    }
}

TEST(ShellCommands, ToggleTwiceRestoresTheInspector) {
    testing::ShellEnvironment env;
    MainWindow window(env.platform());
    // Starting from both positions tells a real toggle from a command that only shows or only
    // hides: from true the inspector must go to false and back to true.
    for (bool start : {true, false}) {
        window.setInspectorVisible(start);
        window.bus().action(QStringLiteral("toggleInspector"));
        EXPECT_EQ(window.isInspectorVisible(), !start);
        window.bus().action(QStringLiteral("toggleInspector"));
        EXPECT_EQ(window.isInspectorVisible(), start);
    }
}

}  // namespace
}  // namespace zentra
