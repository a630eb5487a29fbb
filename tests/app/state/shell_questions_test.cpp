// The questions asked before the working data is replaced, as a table over the window's work:
// nothing loaded, fresh data, staged findings, report text, edited data, a saved project and a
// resumed autosave.
#include "app/state/shell_questions.h"
#include "app/state/studio_state.h"
#include "tests/app/state/project_test_support.h"
#include "tests/app/state/state_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace zentra {
namespace {

using testing::datasetOf;

// The cases below reach "score" as variables[1], so the column order matters.
ImportedDataset study() {
    return datasetOf({{"id", {"1", "2", "3"}}, {"score", {"4", "5", "3"}}}, "Study");
}

// Most rows of the table start from here and then make the one change they are about. Adopting by
// itself must not count as work, or the "fresh import" row would ask.
void adopt(StudioState& state) {
    state.adoptDataset(study(), QStringLiteral("Imported study.csv."), StudioScreen::instrumentMap, false);
}

ReportItem finding() {
    ReportItem item;
    item.title = QStringLiteral("Descriptives");
    item.apaSummary = QStringLiteral("M = 4.00");
    return item;
}

// The kind of question expected: none at all, one whose button names the loss of the report, or
// one whose button names the loss of the data.
enum class Asked { none, report, data };

struct Case {
    const char* name;
    // Receives the fakes besides the state, because the rows that save a project must queue a file
    // name for the dialog first.
    std::function<void(StudioState&, testing::FakeServices&)> prepare;
    Asked onImport;
    bool onReplace;  // reload sample and create dataset
};

TEST(ShellQuestions, AskedOnlyWhenWorkWouldBeLost) {
    // The two expectations part in a single row, the saved project with a finding. In the others a
    // question on import goes with one on reloading or creating, and no question with none.
    const Case cases[] = {
        {"nothing loaded", [](StudioState&, testing::FakeServices&) {}, Asked::none, false},
        {"fresh import", [](StudioState& s, testing::FakeServices&) { adopt(s); }, Asked::none, false},
        {"sample", [](StudioState& s, testing::FakeServices&) { s.resetToSample(); }, Asked::none, false},
        {"fresh blank grid", [](StudioState& s, testing::FakeServices&) { s.beginBlankDataset(); }, Asked::none, false},
        {"typed into the grid",
         [](StudioState& s, testing::FakeServices&) {
             // A blank grid on its own is not work, as the row above shows; one typed cell makes
             // it so.
             s.beginBlankDataset();
             s.updateDatasetCell(0, 0, QStringLiteral("7"));
         },
         Asked::data, true},
        {"role assigned",
         [](StudioState& s, testing::FakeServices&) {
             adopt(s);
             // No cell changes here: giving "score" a role is enough to count as work worth asking
             // about.
             s.assignVariable(s.dataset().variables[1].id, VariableKind::outcome);
         },
         Asked::data, true},
        {"staged finding",
         [](StudioState& s, testing::FakeServices&) {
             adopt(s);
             s.addToReport(finding());
         },
         Asked::report, true},
        {"report text only",
         [](StudioState& s, testing::FakeServices&) {
             adopt(s);
             // Set directly, with no finding staged, to show that a document alone is enough for
             // the report question.
             s.reportRTFData.set(QByteArray("report"));
         },
         Asked::report, true},
        {"empty report text",
         [](StudioState& s, testing::FakeServices&) {
             adopt(s);
             // A value is present but has zero bytes, so there is no report to warn about. Setting
             // it still leaves the state changed since the import, which is why the data question
             // is asked and not none.
             s.reportRTFData.set(QByteArray());
         },
         Asked::data, true},
        // A saved project keeps the findings: replacing it loses nothing, but an import still
        // clears the report, so it asks.
        {"saved with a finding",
         [](StudioState& s, testing::FakeServices& f) {
             adopt(s);
             s.addToReport(finding());
             // Queued before saveProject(), which takes its path from the dialog. The file lands
             // in the fakes' own directory.
             f.dialogs->answers.push_back(f.dir.path() + QStringLiteral("/study.vtq"));
             s.saveProject(false);
         },
         Asked::report, false},
        {"edited after saving",
         [](StudioState& s, testing::FakeServices& f) {
             adopt(s);
             f.dialogs->answers.push_back(f.dir.path() + QStringLiteral("/study.vtq"));
             s.saveProject(false);
             // The change comes after the save, so the project file no longer holds everything and
             // the questions return.
             s.assignVariable(s.dataset().variables[1].id, VariableKind::outcome);
         },
         Asked::data, true},
        // The autosave is the only copy of a resumed session.
        {"resumed autosave",
         [](StudioState& s, testing::FakeServices&) {
             adopt(s);
             s.autosave();
             // The empty dataset replaces the study, so what is there after resuming can only have
             // come from the autosave.
             s.adoptDataset(StudioState::emptyDataset(), QString(), StudioScreen::overview, false);
             // A fatal assertion needs a function returning void, which this lambda is. A failure
             // leaves only the lambda, and the loop goes on with its checks.
             ASSERT_TRUE(s.resumeAutosave());
         },
         Asked::data, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New fakes and a new state for each row keep autosaves, settings and saved projects from
        // reaching the next one.
        testing::FakeServices fakes;
        StudioState state(fakes.services());
        c.prepare(state, fakes);
        const auto onImport = replacementQuestion(state, DataReplacement::importFile);
        switch (c.onImport) {
        case Asked::none: EXPECT_FALSE(onImport.has_value()); break;
        case Asked::report:
            // Asserted before the label is read, since reading through an empty optional is
            // undefined.
            ASSERT_TRUE(onImport.has_value());
            EXPECT_EQ(onImport->confirmLabel, QStringLiteral("Import and clear report"));
            break;
        case Asked::data:
            ASSERT_TRUE(onImport.has_value());
            EXPECT_EQ(onImport->confirmLabel, QStringLiteral("Import and replace data"));
            break;
        }
        // Opening a project replaces the data and the report just as an import does.
        const auto onOpen = replacementQuestion(state, DataReplacement::openProject);
        // The kind of question is the same as for an import, so the column is reused and only the
        // button texts differ.
        switch (c.onImport) {
        case Asked::none: EXPECT_FALSE(onOpen.has_value()); break;
        case Asked::report:
            ASSERT_TRUE(onOpen.has_value());
            EXPECT_EQ(onOpen->confirmLabel, QStringLiteral("Open and clear report"));
            break;
        case Asked::data:
            ASSERT_TRUE(onOpen.has_value());
            EXPECT_EQ(onOpen->confirmLabel, QStringLiteral("Open and replace data"));
            break;
        }
        // These two compare only whether there is a question; their button texts are checked in
        // the next test.
        EXPECT_EQ(replacementQuestion(state, DataReplacement::reloadSample).has_value(), c.onReplace);
        EXPECT_EQ(replacementQuestion(state, DataReplacement::createDataset).has_value(), c.onReplace);
    }
}

TEST(ShellQuestions, Texts) {
    // Built without any services: the questions are worked out from the state's data and findings
    // alone.
    StudioState state;
    adopt(state);
    state.addToReport(finding());
    const auto report = replacementQuestion(state, DataReplacement::importFile);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->title, QStringLiteral("Import new data?"));
    EXPECT_EQ(report->message, QStringLiteral("Importing a new dataset clears the current report and staged findings. "
                                              "Save the report first if you want to keep it."));
    EXPECT_EQ(report->confirmLabel, QStringLiteral("Import and clear report"));
    EXPECT_EQ(report->cancelLabel, QStringLiteral("Cancel"));
    EXPECT_TRUE(report->destructive);
    // For reloading and creating, the button names the action, not the report that is lost,
    // although a finding is staged here.
    EXPECT_EQ(replacementQuestion(state, DataReplacement::reloadSample)->confirmLabel, QStringLiteral("Reload sample"));
    const auto open = replacementQuestion(state, DataReplacement::openProject);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->title, QStringLiteral("Open a project?"));
    EXPECT_EQ(open->message, QStringLiteral("Opening a project replaces the current data and clears the current report "
                                            "and staged findings. Save the report first if you want to keep it."));
    EXPECT_TRUE(open->destructive);
    EXPECT_EQ(replacementQuestion(state, DataReplacement::createDataset)->confirmLabel,
              QStringLiteral("Create new dataset"));

    // Takes no state, so its texts are the same whatever is loaded.
    const ShellQuestion resume = resumeQuestion();
    EXPECT_EQ(resume.title, QStringLiteral("Resume your last session?"));
    EXPECT_EQ(resume.message,
              QStringLiteral("Your previous work was saved automatically. Resume where you left off, or start fresh."));
    EXPECT_EQ(resume.confirmLabel, QStringLiteral("Resume"));
    EXPECT_EQ(resume.cancelLabel, QStringLiteral("Start fresh"));
    // The replacement questions checked above are marked destructive; this one is not.
    EXPECT_FALSE(resume.destructive);
}

}  // namespace
}  // namespace zentra
