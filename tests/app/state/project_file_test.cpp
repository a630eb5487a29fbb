/*
 * Drives a StudioState through fake services to check how a window saves, opens, autosaves,
 * imports, exports and resets its project. A typical test loads a small data set, queues answers
 * for the file panels, calls a save or open, then reads the state's message fields, the recorded
 * panels and the bytes on disk. Each panel takes the next queued answer, and with none queued it
 * counts as cancelled, so answers must be pushed before the call that needs them. Round trips open
 * the saved file in a second StudioState built on the same fakes, so matching values cannot come
 * from the first object's memory.
 */
#include "app/state/studio_state.h"

#include "app/state/recent_projects.h"
#include "project_test_support.h"
#include "state_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <csignal>
#include <sys/resource.h>

using namespace zentra;
using zentra::testing::datasetOf;
using zentra::testing::FakeServices;

namespace {

// A file that cannot be opened gives an empty array, just like an empty file. A test that compares
// contents before and after must therefore first assert that it read something.
QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The ASSERT only returns from this helper, not from the calling test, and it needs the void
// return type. The QFile closes when it goes out of scope, so the bytes are written out before the
// caller opens the path.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The cells cover the awkward cases: Q2 has an empty cell, Q3 holds the text NA, and Note has a
// comma, quotes and a line break. Tests reach columns by position (0 ID, 1 Group, 2 Q1, 3 Q2, 4
// Q3, 5 Note), and one fixture file on disk holds the same rows, so changing or reordering
// anything here breaks them.
ImportedDataset study() {
    return datasetOf({{"ID", zentra::testing::sequence(6, "p")},
                      {"Group", {"A", "B", "A", "B", "A", "B"}},
                      {"Q1", {"1", "2", "3", "4", "5", "4"}},
                      {"Q2", {"5", "4", "", "2", "1", "2"}},
                      {"Q3", {"2", "2", "3", "NA", "4", "5"}},
                      {"Note", {"fine, thanks", "say \"hi\"", "two\nlines", "", "ok", "x"}}},
                     "Study");
}

// GoogleTest builds a new fixture for each test, so panels, settings and files do not carry over
// between tests. The fakes are declared before the state because the state is built from them;
// destruction runs in reverse, so the state goes first while its services still exist.
struct Projects : ::testing::Test {
    FakeServices fakes;
    std::unique_ptr<StudioState> state = std::make_unique<StudioState>(fakes.services());

    QString path(const QString& name) const { return fakes.dir.filePath(name); }
    // Stands in for a CSV import without reading a file. The message is fixed text that matches
    // the six rows and six columns of study(), so it would be untrue for other data.
    void load(const ImportedDataset& data) {
        state->adoptDataset(data, QStringLiteral("Imported study.csv with 6 row(s) and 6 variable(s)."),
                            StudioScreen::instrumentMap, false);
    }
    // Reads the settings dictionary straight from a project file, bypassing StudioState, so it can
    // serve as an independent reference. A value that is not a JSON string turns into an empty
    // string, and a missing or broken file gives an empty map.
    QMap<QString, QString> settingsIn(const QString& file) const {
        const auto object = QJsonDocument::fromJson(readAll(file)).object().value(QStringLiteral("settings")).toObject();
        QMap<QString, QString> out;
        for (auto it = object.begin(); it != object.end(); ++it) out.insert(it.key(), it.value().toString());
        return out;
    }
};

}  // namespace

TEST_F(Projects, EightFixedKeysWhenThereIsNothingElseToStore) {
    load(study());
    const auto settings = state->projectSettings();
    // QMap returns its keys in ascending order, so the expected list must stay alphabetical. A new
    // setting that is stored unconditionally has to be added here in its sorted place.
    EXPECT_EQ(settings.keys(),
              (QStringList{"dataset_editable", "import_source_kind", "screen", "sv_active", "sv_cluster",
                           "sv_estimand", "sv_strata", "sv_weight"}));
    EXPECT_EQ(settings.value("screen"), QStringLiteral("instrumentMap"));
    // Flags are stored as the texts 0 and 1, the form that the restore test below depends on.
    EXPECT_EQ(settings.value("sv_active"), QStringLiteral("0"));
    EXPECT_EQ(settings.value("sv_estimand"), QStringLiteral("mean"));

    // A note of blanks is not stored; a note with trailing spaces is stored with them.
    state->researcherNotes.set({{"descriptives", " \n "}});
    // The only note is blank, so the whole key is left out, not stored as an empty object.
    EXPECT_FALSE(state->projectSettings().contains("researcher_notes"));
    state->researcherNotes.set({{"descriptives", " \n "}, {"sem", "Check loadings.  "}});
    // The notes are a JSON object packed as base64 inside one settings string, so two decoding
    // steps are needed. The blank note is dropped while the other keeps its two trailing spaces:
    // trimming may decide whether a note is blank but must not alter the stored text.
    const auto notes = QJsonDocument::fromJson(
        QByteArray::fromBase64(state->projectSettings().value("researcher_notes").toLatin1()));
    EXPECT_EQ(notes.object(), (QJsonObject{{"sem", "Check loadings.  "}}));
}

TEST_F(Projects, RestoringReadsOnlyExactFlagsAndKnownScreens) {
    // Every text here must leave the flag off. The variants with a space before or after the 1
    // show that the value is not trimmed before it is compared.
    const QString actives[] = {"true", "yes", " 1", "1 ", "0", ""};
    for (const auto& text : actives) {
        state->restoreProjectSettings({{"sv_active", text}});
        EXPECT_FALSE(state->surveyWeightsActive()) << text.toStdString();
    }
    // Sets a valid flag, weight and screen as the starting point for the two restores below, which
    // show what survives bad or absent values.
    state->restoreProjectSettings({{"sv_active", "1"}, {"sv_weight", "w"}, {"screen", "descriptives"}});
    EXPECT_TRUE(state->surveyWeightsActive());
    EXPECT_EQ(state->svWeight(), QStringLiteral("w"));
    EXPECT_EQ(state->selection(), StudioScreen::descriptives);

    // The first value differs from a known screen name only in its capital letter, so the screen
    // stays where the previous restore put it. The notes value is valid base64 and valid JSON but
    // holds an array where an object is expected. Each unreadable value is treated as absent, so
    // one bad entry does not stop the restore.
    state->restoreProjectSettings({{"screen", "Descriptives"}, {"report_items", "@@not base64@@"},
                                   {"researcher_notes", QString::fromLatin1(QByteArray("[1,2]").toBase64())},
                                   {"report_rtfd", "%%"}});
    EXPECT_EQ(state->selection(), StudioScreen::descriptives);
    EXPECT_TRUE(state->reportItems().isEmpty());
    EXPECT_TRUE(state->researcherNotes().isEmpty());
    EXPECT_EQ(state->reportRTFData(), std::nullopt);

    // With no keys at all the survey fields hold their defaults, although the weight and flag were
    // set earlier in this test. The screen is the exception: without a stored value it stays as it
    // is.
    state->restoreProjectSettings({});
    EXPECT_EQ(state->svWeight(), QString());
    EXPECT_EQ(state->svEstimand(), QStringLiteral("mean"));
    EXPECT_FALSE(state->surveyWeightsActive());
    EXPECT_EQ(state->selection(), StudioScreen::descriptives);
}

TEST_F(Projects, SaveThroughThePanelThenSilentlyToTheSameFile) {
    load(study());
    fakes.dialogs->answers.push_back(path("Study.vtq"));
    // False lets the save reuse the project's current path. There is none yet, so the panel is
    // shown and takes the answer queued above.
    state->saveProject(false);
    ASSERT_EQ(fakes.dialogs->shown.size(), 1);
    EXPECT_EQ(fakes.dialogs->shown[0].title, QStringLiteral("Save Zentra Project"));
    EXPECT_EQ(fakes.dialogs->shown[0].suggestedName, QStringLiteral("Study.vtq"));
    EXPECT_EQ(state->projectMessage(), QStringLiteral("Saved Study.vtq."));
    EXPECT_EQ(state->saveStatusMessage(), QStringLiteral("Saved Study.vtq."));
    EXPECT_EQ(state->currentProjectURL(), path("Study.vtq"));

    state->saveProject(false);
    // The first save set the current path, so this one writes there without asking and the number
    // of panels stays at one.
    EXPECT_EQ(fakes.dialogs->shown.size(), 1);
    EXPECT_EQ(state->projectMessage(), QStringLiteral("Saved Study.vtq."));
    // Two saves to one path leave a single entry in the recent list.
    EXPECT_EQ(RecentProjects::storedPaths(*fakes.settings), QStringList{path("Study.vtq")});

    // Both dates are the one reading of the clock at the start of the save.
    const auto json = QJsonDocument::fromJson(readAll(path("Study.vtq"))).object();
    EXPECT_EQ(json.value("createdAt").toString(), QStringLiteral("2026-03-14T09:26:53Z"));
    EXPECT_EQ(json.value("modifiedAt").toString(), QStringLiteral("2026-03-14T09:26:53Z"));

    // A cancelled panel writes nothing and changes no message.
    fakes.dialogs->answers.push_back(std::nullopt);
    // True asks for a path even though the project already has one. The queued nullopt plays the
    // user cancelling.
    state->saveProject(true);
    EXPECT_EQ(state->projectMessage(), QStringLiteral("Saved Study.vtq."));
}

TEST_F(Projects, SaveFailuresSayWhy) {
    load(study());
    // A status left from an earlier save, so the nullopt check below proves that a failed save
    // clears it.
    state->saveStatusMessage.set(QStringLiteral("Saved earlier.vtq."));
    // The parent folder does not exist, so the path cannot be opened for writing.
    fakes.dialogs->answers.push_back(path("no such folder/Study.vtq"));
    state->saveProject(true);
    ASSERT_TRUE(state->projectMessage().has_value());
    EXPECT_TRUE(state->projectMessage()->startsWith(QStringLiteral("Save failed: "))) << state->projectMessage()->toStdString();
    // The failure goes to both message fields. Neither the current path nor the recent list may
    // take up a file that was never written.
    EXPECT_EQ(state->importError(), state->projectMessage());
    EXPECT_EQ(state->saveStatusMessage(), std::nullopt);
    EXPECT_EQ(state->currentProjectURL(), std::nullopt);
    EXPECT_TRUE(RecentProjects::storedPaths(*fakes.settings).isEmpty());

    // A scale range bound that is no number cannot be written as JSON.
    state->dataset.edit([](ImportedDataset& data) { data.variables[2].scaleRange = ScaleRange{std::nan(""), 5.0}; });
    // This answer is meant to stay unused. Encoding runs before the panel, so the panel count
    // remains at the one from the failed save above; a panel shown too early would take this path.
    fakes.dialogs->answers.push_back(path("Study.vtq"));
    state->saveProject(true);
    EXPECT_EQ(state->projectMessage(), QStringLiteral("Could not encode the project."));
    EXPECT_EQ(state->importError(), QStringLiteral("Could not encode the project."));
    EXPECT_EQ(state->saveStatusMessage(), std::nullopt);
    EXPECT_EQ(fakes.dialogs->shown.size(), 1);  // no panel for a project that cannot be encoded
    EXPECT_FALSE(QFileInfo::exists(path("Study.vtq")));
}

// The disk fills up during a save over an existing project: the project on disk is untouched.
TEST_F(Projects, AFailedSaveLeavesThePreviousProjectFileIntact) {
    load(study());
    fakes.dialogs->answers.push_back(path("Study.vtq"));
    state->saveProject(false);
    // Keeps the good file's bytes for the comparison at the end. The assertion matters because
    // readAll() also returns empty bytes for a missing file, and two empty results would compare
    // equal.
    const QByteArray before = readAll(path("Study.vtq"));
    ASSERT_FALSE(before.isEmpty());

    // Makes the next save far larger than the first: 20000 rows of 6 cells with 21 characters each
    // is about 2.5 MB of cell text, well above the limit set below.
    state->dataset.edit([](ImportedDataset& data) {
        data.setRows(std::vector<std::vector<std::string>>(20000, std::vector<std::string>(6, "a longer cell of text")));
    });
    // The file size limit applies to the whole process, so the old value is read first in order to
    // put it back after the save.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call fails with an error instead, and the save can report it like a full
    // disk.
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights. The extra 4096 bytes let the write begin and then fail part of
    // the way through.
    small.rlim_cur = static_cast<rlim_t>(before.size()) + 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    state->saveProject(false);
    // Limit and handler are put back before the checks, because a failing ASSERT leaves the test
    // at once and would keep the small limit for every later test in this process.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);

    ASSERT_TRUE(state->projectMessage().has_value());
    EXPECT_TRUE(state->projectMessage()->startsWith(QStringLiteral("Save failed: ")));
    EXPECT_EQ(readAll(path("Study.vtq")), before);
    // Hidden entries are listed too, so a temporary file left behind by the failed save would also
    // fail the test.
    EXPECT_EQ(QDir(fakes.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Study.vtq")});
}

TEST_F(Projects, RoundTripKeepsEverythingTheProjectHolds) {
    load(study());
    state->assignVariable(zentra::testing::idOf(state->dataset(), "Group"), VariableKind::grouping);
    // Columns 3 and 5 are Q2 and Note. The construct, range and flag are set explicitly so that
    // the comparison after reopening has real values to check.
    state->dataset.edit([](ImportedDataset& data) {
        data.variables[3].assignedConstruct = "Wellbeing";
        data.variables[3].scaleRange = ScaleRange{1.0, 5.0};
        data.variables[5].includeInDescriptives = false;
    });
    state->reverseCodedItemNames.set({"Q2"});
    state->unreliableItemNames.set({"Q3"});
    state->transformationLog.edit([](QStringList& log) { log.append(QStringLiteral("Recoded Q2.")); });
    ReportItem item;
    item.title = QStringLiteral("Reliability");
    item.apaSummary = QStringLiteral("Cronbach's alpha was .81.");
    item.caution = QStringLiteral("Small sample.");
    state->reportItems.set({item});
    // Holds two control bytes to show that the report survives as binary data inside a JSON file.
    // This constructor measures the text up to its first zero byte, so the sample must not contain
    // one.
    state->reportRTFData.set(QByteArray("PK\x03\x04 stored report"));
    state->researcherNotes.set({{"scalesReliability", "Q3 reads oddly."}});
    state->svWeight.set(QStringLiteral("Q1"));
    state->svEstimand.set(QStringLiteral("total"));
    state->surveyWeightsActive.set(true);
    state->selection.set(StudioScreen::scalesReliability);
    // The snapshots are taken after the last change and before the save, so they describe exactly
    // what the file should hold.
    const auto savedSettings = state->projectSettings();
    const ImportedDataset savedData = state->dataset();
    const QStringList savedLog = state->transformationLog();

    fakes.dialogs->answers.push_back(path("Study.vtq"));
    state->saveProject(false);
    ASSERT_EQ(state->projectMessage(), QStringLiteral("Saved Study.vtq."));

    // A second window state on the same fakes. Everything checked on it must have been read from
    // the file, since the first object shares none of its own fields.
    StudioState reopened(fakes.services());
    reopened.openProject(path("Study.vtq"));
    EXPECT_EQ(reopened.projectError(), std::nullopt);
    EXPECT_EQ(reopened.projectMessage(), QStringLiteral("Opened Study.vtq."));
    EXPECT_EQ(reopened.saveStatusMessage(), QStringLiteral("Opened Study.vtq."));
    EXPECT_EQ(reopened.currentProjectURL(), path("Study.vtq"));

    const auto& data = reopened.dataset();
    EXPECT_EQ(data.name, savedData.name);
    EXPECT_EQ(data.headers, savedData.headers);
    EXPECT_EQ(data.rowLists(), savedData.rowLists());
    // An ASSERT is needed here, as the loop below uses one index for both vectors and would run
    // past the shorter one if their sizes differed.
    ASSERT_EQ(data.variables.size(), savedData.variables.size());
    for (size_t i = 0; i < data.variables.size(); ++i) {
        EXPECT_EQ(data.variables[i].assignedType, savedData.variables[i].assignedType) << i;
        EXPECT_EQ(data.variables[i].assignedConstruct, savedData.variables[i].assignedConstruct) << i;
        EXPECT_EQ(data.variables[i].scaleRange, savedData.variables[i].scaleRange) << i;
        EXPECT_EQ(data.variables[i].includeInReliability, savedData.variables[i].includeInReliability) << i;
        EXPECT_EQ(data.variables[i].includeInDescriptives, savedData.variables[i].includeInDescriptives) << i;
    }
    EXPECT_EQ(reopened.transformationLog(), savedLog);
    EXPECT_EQ(reopened.reverseCodedItemNames(), (QSet<QString>{"Q2"}));
    EXPECT_EQ(reopened.unreliableItemNames(), (QSet<QString>{"Q3"}));
    EXPECT_EQ(reopened.reportItems(), QList<ReportItem>{item});
    EXPECT_EQ(reopened.reportRTFData(), QByteArray("PK\x03\x04 stored report"));
    EXPECT_EQ(reopened.researcherNotes(), (NoteMap{{"scalesReliability", "Q3 reads oddly."}}));
    EXPECT_EQ(reopened.svWeight(), QStringLiteral("Q1"));
    EXPECT_EQ(reopened.svEstimand(), QStringLiteral("total"));
    EXPECT_TRUE(reopened.surveyWeightsActive());
    EXPECT_EQ(reopened.selection(), StudioScreen::scalesReliability);
    // Compares the whole dictionary at once, so a setting without a check of its own above is
    // still covered.
    EXPECT_EQ(reopened.projectSettings(), savedSettings);
    EXPECT_FALSE(reopened.isDatasetEditable());
    // The kind of an imported data set comes back as unknown.
    // BlankGridReopensEditableWithItsSourceKind shows the contrasting case, where the blank kind
    // is restored along with the editable flag.
    EXPECT_EQ(reopened.dataset().importMetadata.sourceKind, ImportSourceKind::unknown);
}

TEST_F(Projects, EverySurveySettingComesBackFromTheFile) {
    load(study());
    state->svWeight.set(QStringLiteral("Q1"));
    // Strata and cluster are not set in the round trip above. Here the four text settings all have
    // different values, so two keys swapped on writing or reading would show up.
    state->svStrata.set(QStringLiteral("Group"));
    state->svCluster.set(QStringLiteral("ID"));
    state->svEstimand.set(QStringLiteral("proportion"));
    state->surveyWeightsActive.set(true);
    fakes.dialogs->answers.push_back(path("Survey.vtq"));
    state->saveProject(false);
    ASSERT_EQ(state->projectMessage(), QStringLiteral("Saved Survey.vtq."));

    StudioState reopened(fakes.services());
    reopened.openProject(path("Survey.vtq"));
    EXPECT_EQ(reopened.projectError(), std::nullopt);
    EXPECT_EQ(reopened.svWeight(), QStringLiteral("Q1"));
    EXPECT_EQ(reopened.svStrata(), QStringLiteral("Group"));
    EXPECT_EQ(reopened.svCluster(), QStringLiteral("ID"));
    EXPECT_EQ(reopened.svEstimand(), QStringLiteral("proportion"));
    EXPECT_TRUE(reopened.surveyWeightsActive());
    // The estimated variable and the run flag are not kept.
    EXPECT_FALSE(reopened.svHasRun());
}

TEST_F(Projects, ASavedProjectIsValidJsonForJq) {
    // jq is an outside program and gives a second opinion on the JSON, independent of Qt's own
    // parser. Where it is not installed the test is skipped and does not fail.
    const QString jq = QStandardPaths::findExecutable(QStringLiteral("jq"));
    if (jq.isEmpty()) GTEST_SKIP() << "jq is not installed";
    load(study());
    state->researcherNotes.set({{"overview", "Ünïcode \"quoted\"\nnote"}});
    fakes.dialogs->answers.push_back(path("Study.vtq"));
    state->saveProject(false);
    QProcess process;
    // With -e the exit code of jq follows the result: 0 when the filter yields true, nonzero when
    // it yields false or the input does not parse. One check of the code thus covers both the
    // syntax and the two conditions.
    process.start(jq, {QStringLiteral("-e"), QStringLiteral(".schemaVersion == \"1.0\" and (.settings | type == \"object\")"),
                       path("Study.vtq")});
    // Waits at most 30 seconds, so a jq that hangs fails the test and does not block the run.
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

TEST_F(Projects, BlankGridReopensEditableWithItsSourceKind) {
    state->createBlankDataset(QStringLiteral("Grid"), 3, 2);
    fakes.dialogs->answers.push_back(path("Grid.vtq"));
    state->saveProject(false);
    StudioState reopened(fakes.services());
    reopened.openProject(path("Grid.vtq"));
    // Unlike an imported data set, a grid made by hand must still be editable after reopening, so
    // both the flag and the blank kind have to pass through the file.
    EXPECT_TRUE(reopened.isDatasetEditable());
    EXPECT_EQ(reopened.dataset().importMetadata.sourceKind, ImportSourceKind::blank);
    EXPECT_EQ(reopened.dataset().importMetadata.worksheetName, std::optional<std::string>("New dataset"));
    // The metadata count is expected to be 0 although the grid was created with sizes 3 and 2, so
    // it cannot be used to learn the size of a blank grid.
    EXPECT_EQ(reopened.dataset().importMetadata.rowCount, 0);
}

TEST_F(Projects, UnreadableAndUndecodableProjects) {
    load(study());
    // Every way of opening a file that cannot be read says the same.
    state->openProject(path("missing.vtq"));
    EXPECT_EQ(state->projectError(), QStringLiteral("Could not read missing.vtq."));
    fakes.dialogs->answers.push_back(path("gone.veritrace"));
    state->projectError.set(std::nullopt);
    // Without an argument the path comes from the panel. The error must read the same as for a
    // path passed in directly.
    state->openProject();
    EXPECT_EQ(state->projectError(), QStringLiteral("Could not read gone.veritrace."));
    // One filter entry covers both suffixes, so projects with either one are listed without
    // switching filters.
    EXPECT_EQ(fakes.dialogs->shown.back().filters, QStringList{QStringLiteral("Zentra project (*.vtq *.veritrace)")});

    // A cut-off file and one whose values have the wrong types: the file's name and what is wrong
    // with it in words, never the JSON parser's own message.
    writeFile(path("broken.vtq"), "{\"schemaVersion\": \"1.0\"");
    writeFile(path("typed.vtq"), "{\"schemaVersion\": 1, \"headers\": \"A\"}");
    for (const char* name : {"broken.vtq", "typed.vtq"}) {
        state->openProject(path(name));
        EXPECT_EQ(state->projectError(), QStringLiteral("Could not open ") + QString::fromLatin1(name) +
                                             QStringLiteral(": the project file is damaged or incomplete. Your "
                                                            "current data was kept."));
    }
    // After four failed opens the loaded study is still in place. Opening must therefore check a
    // file completely before it replaces any part of the current state.
    EXPECT_EQ(state->dataset().name, "Study");
    EXPECT_EQ(state->currentProjectURL(), std::nullopt);

    // A good file after a bad one clears the error.
    fakes.dialogs->answers.push_back(path("Study.vtq"));
    state->saveProject(false);
    // The error is set by hand after the save, so only the open that follows can be what clears
    // it.
    state->projectError.set(QStringLiteral("Could not open earlier.vtq: the project file is damaged or incomplete."));
    state->openProject(path("Study.vtq"));
    EXPECT_EQ(state->projectError(), std::nullopt);
}

// Rows are padded to the header width when a project opens: rows past the headers, or so many
// narrow rows under so many headers that a small file would take gigabytes, are a damaged file.
TEST_F(Projects, RowsThatOutgrowTheHeadersAreRefusedBeforeThePadding) {
    load(study());
    // Splices raw JSON for headers and rows into an archive that is otherwise complete and well
    // typed, so the shape of the rows is the only reason left to refuse it.
    const auto archiveWith = [](const QByteArray& headers, const QByteArray& rows) {
        return R"({"schemaVersion":"1.0","engineVersion":"x","datasetName":"Bad","headers":[)" + headers +
               R"(],"rows":[)" + rows + R"(],"variableStates":[],"transformationLog":[],"settings":{},)" +
               R"("createdAt":"2026-01-01T00:00:00Z","modifiedAt":"2026-01-01T00:00:00Z"})";
    };
    // One cell plus 5000 empty ones gives a row of 5001 cells, to be placed under a single header.
    QByteArray longRow = "[\"1\"";
    for (int i = 0; i < 5000; ++i) longRow += ",\"\"";
    longRow += "]";
    // 3000 headers over 5000 empty rows take up about 38 KB of JSON, yet padding them would create
    // 3000 × 5000 = 15 million cells.
    QByteArray manyHeaders = "\"h0\"";
    for (int i = 1; i < 3000; ++i) manyHeaders += ",\"h" + QByteArray::number(i) + "\"";
    QByteArray emptyRows = "[]";
    for (int i = 1; i < 5000; ++i) emptyRows += ",[]";
    // Each case breaks the rule in its own way. The long one puts a valid row first, so checking
    // just the first row is not enough. The wide one is the smallest excess, three cells under two
    // headers. In the narrow one no row is too long, and only the padded total is out of
    // proportion.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"long.vtq", archiveWith("\"A\"", "[\"1\"]," + longRow)},
                 {"wide.vtq", archiveWith("\"A\",\"B\"", "[\"1\",\"2\",\"3\"]")},
                 {"narrow.vtq", archiveWith(manyHeaders, emptyRows)}};
    for (const auto& c : cases) {
        writeFile(path(QString::fromLatin1(c.name)), c.bytes);
        state->openProject(path(QString::fromLatin1(c.name)));
        EXPECT_EQ(state->projectError(), QStringLiteral("Could not open ") + QString::fromLatin1(c.name) +
                                             QStringLiteral(": the project file is damaged or incomplete. Your "
                                                            "current data was kept."));
        // Checked after each file, so a partly applied archive shows up at the case that caused
        // it.
        EXPECT_EQ(state->dataset().name, "Study");
    }
}

TEST_F(Projects, ShortRowsAndUnmatchedStatesLoad) {
    // The first row has one cell under two headers, which is allowed and gets padded. Among the
    // variable states, Z matches no column and A appears twice with different types and flags.
    const QByteArray json = R"({"schemaVersion":"1.0","engineVersion":"x","datasetName":"Short",
        "headers":["A","B"],"rows":[["1"],["2","x"]],
        "variableStates":[{"name":"Z","assignedType":"grouping","includeInReliability":false,"includeInDescriptives":true,"isReverseCoded":true,"isUnreliableFlagged":false},
                          {"name":"A","assignedType":"outcome","includeInReliability":false,"includeInDescriptives":true,"isReverseCoded":true,"isUnreliableFlagged":false},
                          {"name":"A","assignedType":"grouping","includeInReliability":false,"includeInDescriptives":true,"isReverseCoded":false,"isUnreliableFlagged":true}],
        "transformationLog":[],"settings":{"import_source_kind":"csv","dataset_editable":"true"},
        "createdAt":"2026-01-01T00:00:00Z","modifiedAt":"2026-01-01T00:00:00Z"})";
    state->loadArchive(json, std::nullopt);
    // The text after << is evaluated only when the assertion fails. At that point the optional
    // holds a value, so reading it there is valid.
    ASSERT_EQ(state->projectError(), std::nullopt) << state->projectError()->toStdString();
    EXPECT_EQ(state->dataset().variables.size(), 2u);
    // Of the two entries for A the first decides the type: outcome, not the later grouping.
    EXPECT_EQ(state->dataset().variables[0].assignedType, VariableKind::outcome);
    // The flags are gathered from all entries, whether or not a column matches. Z and the first A
    // are reverse coded, and the second A adds the unreliable flag, so A ends up in both sets.
    EXPECT_EQ(state->reverseCodedItemNames(), (QSet<QString>{"Z", "A"}));
    EXPECT_EQ(state->unreliableItemNames(), (QSet<QString>{"A"}));
    // The file says "true" where saved projects use 1, and its kind is csv. The result is a data
    // set that cannot be edited and whose kind is unknown.
    EXPECT_FALSE(state->isDatasetEditable());
    EXPECT_EQ(state->dataset().importMetadata.sourceKind, ImportSourceKind::unknown);
    // Loading without a file (the resume) writes no message and remembers nothing.
    EXPECT_EQ(state->projectMessage(), std::nullopt);
    EXPECT_TRUE(RecentProjects::storedPaths(*fakes.settings).isEmpty());
}

// Only data file extensions are cut, in upper or lower case: survey.XLSX gives survey, while
// notes.v2 stays whole. Slashes and leading dots go as well, so ../../.config/x.csv ends up as
// configx, and a bare .csv still leaves the usable name csv.
TEST_F(Projects, SavePanelsOfferTheDataSetNameWithoutItsFileExtension) {
    // An imported data set is named after its file; the extension of that file stays out of the
    // name offered for the project, the CSV export and the report draft.
    const std::pair<const char*, const char*> cases[] = {
        {"bfi.csv", "bfi"},         {"survey.XLSX", "survey"}, {"wave 2.sav", "wave 2"}, {"panel.dta", "panel"},
        {"notes.v2", "notes.v2"},   {"My dataset", "My dataset"}, {".csv", "csv"},
        // Offered in the chosen folder, never as a path or a hidden file.
        {"../../.config/x.csv", "configx"},
    };
    load(study());
    // A stored report is required, because saveReport() stops with an error and shows no panel
    // when there is none. Each pass below counts on three panels.
    state->reportRTFData.set(QByteArray("stored report"));
    for (const auto& [name, base] : cases) {
        state->dataset.edit([name](ImportedDataset& data) { data.name = name; });
        // No answers are queued in this test, so every panel is cancelled and nothing is written.
        // The suggested name is recorded all the same.
        state->saveProject(true);
        state->exportDatasetCSV();
        state->saveReport();
        const QString stem = QString::fromUtf8(base);
        ASSERT_GE(fakes.dialogs->shown.size(), 3);
        // The three newest panels stand in the order of the calls: project, CSV, report. Counting
        // back from the end keeps the indexes right in each pass.
        const auto last = fakes.dialogs->shown.size();
        EXPECT_EQ(fakes.dialogs->shown[last - 3].suggestedName, stem + QStringLiteral(".vtq")) << name;
        EXPECT_EQ(fakes.dialogs->shown[last - 2].suggestedName, stem + QStringLiteral(".csv")) << name;
        EXPECT_EQ(fakes.dialogs->shown[last - 1].suggestedName, stem + QStringLiteral(" Report.zentrareport")) << name;
    }
}

TEST_F(Projects, CsvExport) {
    load(study());
    state->dataset.edit([](ImportedDataset& data) { data.name = "Pilot"; });
    state->exportDatasetCSV();  // no answer queued: the panel is cancelled
    EXPECT_EQ(state->importError(), QStringLiteral("Export cancelled."));
    // The single entry comes from loading the study; a cancelled export adds nothing to the log.
    EXPECT_EQ(state->transformationLog().size(), 1);
    EXPECT_EQ(fakes.dialogs->shown[0].title, QStringLiteral("Export dataset"));
    EXPECT_EQ(fakes.dialogs->shown[0].suggestedName, QStringLiteral("Pilot.csv"));

    fakes.dialogs->answers.push_back(path("Pilot.csv"));
    EXPECT_EQ(state->exportDatasetCSV(), path("Pilot.csv"));
    EXPECT_EQ(state->transformationLog().back(), QStringLiteral("Exported dataset to Pilot.csv."));
    EXPECT_EQ(state->projectMessage(), QStringLiteral("Exported CSV to Pilot.csv."));
    EXPECT_EQ(state->saveStatusMessage(), QStringLiteral("Exported CSV to Pilot.csv."));
    // An export does not become the project's current file, so a later save still asks where to
    // put the project.
    EXPECT_EQ(state->currentProjectURL(), std::nullopt);
    // The last cell is quoted because it contains a comma. Without the quotes the row would read
    // back as seven cells under six headers.
    EXPECT_TRUE(readAll(path("Pilot.csv")).startsWith("ID,Group,Q1,Q2,Q3,Note\np1,A,1,5,2,\"fine, thanks\"\n"));

    fakes.dialogs->answers.push_back(path("nowhere/Pilot.csv"));
    // The folder does not exist, so the write fails and no path is returned. The log stays at two
    // entries, the load and the one successful export.
    EXPECT_EQ(state->exportDatasetCSV(), std::nullopt);
    EXPECT_FALSE(state->importError()->isEmpty());
    EXPECT_EQ(state->transformationLog().size(), 2);
}

TEST_F(Projects, ImportMessages) {
    writeFile(path("Survey.csv"), "Q1,Q2\n1,2\n3,4\n5,6\n");
    state->importData(path("Survey.csv"));
    // The header line is not counted, so four lines of text give three rows.
    EXPECT_EQ(state->transformationLog(), QStringList{QStringLiteral("Imported Survey.csv with 3 row(s) and 2 variable(s).")});
    EXPECT_EQ(state->selection(), StudioScreen::instrumentMap);
    EXPECT_FALSE(state->isDatasetEditable());

    state->importData(path("notes.xyz"));
    ASSERT_TRUE(state->importError().has_value());
    // Only the start of the message is fixed here; the reason after the colon may change without
    // breaking the test.
    EXPECT_TRUE(state->importError()->startsWith(QStringLiteral("Could not import notes.xyz: ")));
    EXPECT_EQ(state->dataset().name, "Survey.csv");

    // Text made only of spaces, tabs and line breaks counts as nothing pasted and leaves the
    // previous import in place.
    state->importPastedData(QStringLiteral("   \n\t\n  "));
    EXPECT_EQ(state->importError(), QStringLiteral("Paste some tabular data first."));
    EXPECT_EQ(state->dataset().name, "Survey.csv");

    // The leading empty line is skipped and the tabs separate the cells, so A and B become the
    // headers of two rows. Success also clears the error left by the blank paste.
    state->importPastedData(QStringLiteral("\nA\tB\n1\t2\n3\t4\n"));
    EXPECT_EQ(state->importError(), std::nullopt);
    EXPECT_EQ(state->dataset().name, "Pasted data");
    // The log holds one entry again: a new import replaces the log of the earlier data set and
    // does not add to it.
    EXPECT_EQ(state->transformationLog(), QStringList{QStringLiteral("Imported pasted data with 2 row(s) and 2 variable(s).")});

    // A header line without any data row is refused as an import.
    state->importPastedData(QStringLiteral("A,B"));
    ASSERT_TRUE(state->importError().has_value());
    EXPECT_TRUE(state->importError()->startsWith(QStringLiteral("Could not import pasted data: ")));
}

TEST_F(Projects, BlankDatasetAsksTheShellForTheInspector) {
    QStringList actions;
    // Connected without a receiver object, the lambda runs directly inside the emitting call. The
    // list is therefore already filled when beginBlankDataset() returns.
    QObject::connect(state.get(), &StudioState::actionRequested, [&](const QString& action) { actions.append(action); });
    state->datasetDraftColumns.set(3);
    state->beginBlankDataset();
    EXPECT_EQ(state->dataset().headers, (std::vector<std::string>{"Var1", "Var2", "Var3"}));
    EXPECT_TRUE(state->isDatasetEditable());
    EXPECT_EQ(actions, QStringList{QStringLiteral("showInspector")});
}

TEST_F(Projects, SampleStudy) {
    // Built without the fakes, because the fixture's own state has no sample to load, as the end
    // of this test shows.
    StudioState withSample;  // the built-in resources
    // A leftover from earlier work that loading the sample has to clear.
    withSample.reverseCodedItemNames.set({"X"});
    withSample.resetToSample();
    const auto& data = withSample.dataset();
    EXPECT_EQ(data.name, "SampleEIStudy.csv");
    EXPECT_EQ(data.rowCount(), 60);
    EXPECT_EQ(data.columnCount(), 18);
    EXPECT_TRUE(withSample.reverseCodedItemNames().isEmpty());
    EXPECT_EQ(withSample.selection(), StudioScreen::scalesReliability);
    EXPECT_EQ(withSample.transformationLog(),
              QStringList{QStringLiteral("Loaded bundled sample dataset: SampleEIStudy.csv.")});
    EXPECT_FALSE(withSample.isDatasetEditable());
    // The study has a few unanswered items.
    EXPECT_GT(std::count_if(data.variables.begin(), data.variables.end(),
                            [](const DataVariable& v) { return v.missingCount > 0; }),
              3);

    // No resource: an empty project instead.
    state->resetToSample();
    EXPECT_EQ(state->dataset().name, "Empty project");
    EXPECT_TRUE(state->dataset().headers.empty());
}

TEST(SampleReset, StartsTheScaleComputedScoreAndBandCardsOver) {
    // Each choice of the cards written away from its initial value, then the sample reloaded.
    struct Case {
        // Names the setting in a failure message, since all cases share the same assertions.
        const char* field;
        std::function<void(StudioState&)> change;
        std::function<bool(const StudioState&)> isInitial;
    };
    // Each row pairs a change away from the initial value with a test for that value. A further
    // card setting that the reset should restore needs a row of its own, and its change must pick
    // a value different from the initial one.
    const Case cases[] = {
        {"computedVariableMethod", [](StudioState& s) { s.computedVariableMethod.set(ComputedVariableMethod::validCount); },
         [](const StudioState& s) { return s.computedVariableMethod() == ComputedVariableMethod::sum; }},
        {"binningMethod", [](StudioState& s) { s.binningMethod.set(BinningMethod::equalWidth); },
         [](const StudioState& s) { return s.binningMethod() == BinningMethod::quantile; }},
        {"computedVariableName", [](StudioState& s) { s.computedVariableName.set(QStringLiteral("Mine")); },
         [](const StudioState& s) { return s.computedVariableName() == QStringLiteral("Total Test Score"); }},
        {"computedVariableMinimumCompletion", [](StudioState& s) { s.computedVariableMinimumCompletion.set(0.5); },
         [](const StudioState& s) { return s.computedVariableMinimumCompletion() == 0.8; }},
        {"selectedComputedVariableIDs", [](StudioState& s) { s.selectedComputedVariableIDs.set({Uuid::random()}); },
         [](const StudioState& s) { return s.selectedComputedVariableIDs().empty(); }},
        {"binnedVariableName", [](StudioState& s) { s.binnedVariableName.set(QStringLiteral("Bands")); },
         [](const StudioState& s) { return s.binnedVariableName() == QStringLiteral("Age Group"); }},
        {"binningBinCount", [](StudioState& s) { s.binningBinCount.set(7); },
         [](const StudioState& s) { return s.binningBinCount() == 4; }},
        {"scaleScoreVariableName", [](StudioState& s) { s.scaleScoreVariableName.set(QStringLiteral("Mine")); },
         [](const StudioState& s) { return s.scaleScoreVariableName() == QStringLiteral("Scale score"); }},
    };
    for (const Case& c : cases) {
        // A new state for each row keeps the changes apart, so a failure points at one setting.
        StudioState state;  // the built-in resources
        c.change(state);
        // Proves that the change took effect. Without this, a row that changes nothing would pass
        // the check after the reset for the wrong reason.
        ASSERT_FALSE(c.isInitial(state)) << c.field;
        state.resetToSample();
        EXPECT_TRUE(c.isInitial(state)) << c.field;
    }
}

TEST_F(Projects, ReportDrafts) {
    state->saveReport();
    EXPECT_EQ(state->projectError(), QStringLiteral("Assemble a report first (Findings > Assemble), then save it."));
    // The check for a report comes before the panel, so the user is not asked for a file name in
    // vain.
    EXPECT_TRUE(fakes.dialogs->shown.isEmpty());

    state->reportRTFData.set(QByteArray("stored report"));
    // With an empty data set name there is nothing to build the file name from, and the panel
    // offers a fixed one instead. No answer is queued, so this save is cancelled.
    state->dataset.edit([](ImportedDataset& data) { data.name = ""; });
    state->saveReport();
    EXPECT_EQ(fakes.dialogs->shown.back().suggestedName, QStringLiteral("Veritrace Zentra Report.zentrareport"));
    EXPECT_EQ(fakes.dialogs->shown.back().title, QStringLiteral("Save Report Draft"));
    state->dataset.edit([](ImportedDataset& data) { data.name = "Pilot"; });
    fakes.dialogs->answers.push_back(path("Pilot Report.zentrareport"));
    state->saveReport();
    EXPECT_EQ(fakes.dialogs->shown.back().suggestedName, QStringLiteral("Pilot Report.zentrareport"));
    EXPECT_EQ(state->projectMessage(), QStringLiteral("Saved Pilot Report.zentrareport."));
    // The report bytes are written as they are, without any wrapping, so the file equals the
    // stored data exactly.
    EXPECT_EQ(readAll(path("Pilot Report.zentrareport")), QByteArray("stored report"));

    // The folder is missing, so the write fails. Report errors go to projectError, whereas a
    // failed project save uses projectMessage and importError.
    fakes.dialogs->answers.push_back(path("none/x.zentrareport"));
    state->saveReport();
    EXPECT_TRUE(state->projectError()->startsWith(QStringLiteral("Save failed: ")));

    // Without a way to read report documents nothing counts as a readable report.
    writeFile(path("plain.zentrareport"), "just text");
    fakes.dialogs->answers.push_back(path("plain.zentrareport"));
    state->openReport();
    EXPECT_EQ(state->projectError(), QStringLiteral("That file is not a readable Veritrace Zentra report."));
    // A refused file must leave the report already held in the project alone.
    EXPECT_EQ(state->reportRTFData(), QByteArray("stored report"));

    fakes.dialogs->answers.push_back(path("absent.zentrareport"));
    state->openReport();
    // A file that cannot be read gets a different message from one that was read but is not a
    // report.
    EXPECT_TRUE(state->projectError()->startsWith(QStringLiteral("Could not open the report: ")));
}

TEST_F(Projects, AutosaveIsPerWindowAndResumeSaysWhatHappened) {
    // The start-up data set has no columns: nothing is written.
    state->autosave();
    EXPECT_FALSE(state->hasAutosave());
    const QString folder = *fakes.paths->dataFolder + QStringLiteral("/VeritraceZentra");
    // The first window of the folder gets the plain name; the windows below get a numbered one.
    EXPECT_EQ(*state->autosaveURL(), folder + QStringLiteral("/autosave.vtq"));
    // Masks out the read bits of group and others; zero means that neither is set on the autosave
    // folder.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    load(study());
    state->autosave();
    EXPECT_TRUE(state->hasAutosave());
    // An autosave is not a save by the user: it sets no current path and shows no message.
    EXPECT_EQ(state->currentProjectURL(), std::nullopt);
    EXPECT_EQ(state->projectMessage(), std::nullopt);

    {
        // A second window writes its own file and leaves the first one's alone.
        StudioState second(fakes.services());
        // The first state is still alive and holds the first slot, so this window gets number 2.
        // The braces end its life, which frees the slot but leaves its file on disk. The resume
        // further down depends on both.
        EXPECT_EQ(*second.autosaveURL(), folder + QStringLiteral("/autosave-2.vtq"));
        second.createBlankDataset(QStringLiteral("Other"), 2, 2);
        second.autosave();
        EXPECT_EQ(QJsonDocument::fromJson(readAll(folder + "/autosave.vtq")).object().value("datasetName").toString(),
                  QStringLiteral("Study"));
    }

    StudioState restored(fakes.services());  // takes the freed second slot
    EXPECT_EQ(*restored.autosaveURL(), folder + QStringLiteral("/autosave-2.vtq"));
    // Reads the file of the slot this window took, so it restores the data set the closed second
    // window wrote, not the study of the first.
    EXPECT_TRUE(restored.resumeAutosave());
    EXPECT_EQ(restored.projectMessage(), QStringLiteral("Restored your last session."));
    EXPECT_EQ(restored.dataset().name, "Other");
    // A restored session has no current file, so the next plain save asks for a path and does not
    // write over the autosave.
    EXPECT_EQ(restored.currentProjectURL(), std::nullopt);

    restored.discardAutosave();
    EXPECT_FALSE(restored.hasAutosave());
    // Removes the message of the successful resume, so the nullopt checks below show that a failed
    // one writes none.
    restored.projectMessage.set(std::nullopt);
    EXPECT_FALSE(restored.resumeAutosave());
    EXPECT_EQ(restored.projectError(), QStringLiteral("Could not read autosave-2.vtq."));
    EXPECT_EQ(restored.projectMessage(), std::nullopt);

    // Now the file exists but does not parse, which gives the damaged-file message in place of the
    // could-not-read one above.
    writeFile(folder + "/autosave-2.vtq", "not a project");
    EXPECT_FALSE(restored.resumeAutosave());
    EXPECT_EQ(restored.projectError(), QStringLiteral("Could not open autosave-2.vtq: the project file is damaged or "
                                                      "incomplete. Your current data was kept."));
    EXPECT_EQ(restored.projectMessage(), std::nullopt);
}

// A project written by an earlier build (the round trip above, with the survey's strata and
// cluster set too) opens with every setting: the keys of the settings dictionary are a file
// format, whatever shape the window state takes inside.
TEST_F(Projects, AProjectSavedByAnEarlierBuildOpensWithEverySetting) {
    // The macro has to expand to a string literal, since it is joined to the rest of the path by
    // the compiler.
    const QString fixture = QStringLiteral(ZENTRA_FIXTURES_DIR "/project/saved_study.vtq");
    StudioState reopened(fakes.services());
    reopened.openProject(fixture);
    ASSERT_EQ(reopened.projectError(), std::nullopt);
    EXPECT_EQ(reopened.projectMessage(), QStringLiteral("Opened saved_study.vtq."));

    const auto& data = reopened.dataset();
    EXPECT_EQ(data.name, "Study");
    // The file on disk is fixed while study() is code, so an edit to the rows of study() fails
    // here although nothing is wrong with opening.
    EXPECT_EQ(data.rowLists(), study().rowLists());
    EXPECT_EQ(data.variables[1].assignedType, VariableKind::grouping);
    EXPECT_EQ(data.variables[3].assignedConstruct, std::optional<std::string>("Wellbeing"));
    EXPECT_EQ(data.variables[3].scaleRange, (ScaleRange{1.0, 5.0}));
    EXPECT_FALSE(data.variables[5].includeInDescriptives);
    EXPECT_EQ(reopened.transformationLog().back(), QStringLiteral("Recoded Q2."));
    EXPECT_EQ(reopened.reverseCodedItemNames(), (QSet<QString>{"Q2"}));
    EXPECT_EQ(reopened.unreliableItemNames(), (QSet<QString>{"Q3"}));
    ASSERT_EQ(reopened.reportItems().size(), 1);
    EXPECT_EQ(reopened.reportItems().front().apaSummary, QStringLiteral("Cronbach's alpha was .81."));
    EXPECT_EQ(reopened.reportRTFData(), QByteArray("PK\x03\x04 stored report"));
    // The edited mark has to be set after opening this file, which carries a stored report; the
    // round trip above does not check it.
    EXPECT_TRUE(reopened.reportEdited());
    EXPECT_EQ(reopened.researcherNotes(),
              (NoteMap{{"scalesReliability", "Q3 reads oddly."}, {"survival", "Censoring at 24 months."}}));
    EXPECT_EQ(reopened.svWeight(), QStringLiteral("Q1"));
    EXPECT_EQ(reopened.svStrata(), QStringLiteral("Group"));
    EXPECT_EQ(reopened.svCluster(), QStringLiteral("ID"));
    EXPECT_EQ(reopened.svEstimand(), QStringLiteral("total"));
    EXPECT_TRUE(reopened.surveyWeightsActive());
    EXPECT_EQ(reopened.selection(), StudioScreen::scalesReliability);
    EXPECT_FALSE(reopened.isDatasetEditable());

    // Saved again, the settings dictionary is the one in the file, key for key.
    const auto stored = settingsIn(fixture);
    // The values are compared as raw text, and the notes among them are base64 of JSON. A change
    // in how they are encoded therefore fails here too, not just a renamed, missing or extra key.
    EXPECT_EQ(reopened.projectSettings(), stored);
}
