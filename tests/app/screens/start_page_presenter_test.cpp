// The start page without a display: recent-project cards (tags, row and scale counts, the
// fallback), the facts cache, relative dates, the open-project search and date groups under a
// fixed clock, and what the page's actions do to the window state.
#include "app/state/project_preview.h"
#include "app/state/recent_project_summaries.h"
#include "app/state/recent_projects.h"
#include "app/state/screens/start_page_presenter.h"
#include "app/state/studio_state.h"
#include "core/model/method_file.h"
#include "core/model/project_archive.h"
#include "tests/app/state/project_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>

namespace zentra {
namespace {

using testing::FakeServices;

// Builds an encoded project in memory. Entry i of constructs becomes a variable state named "v"
// plus i; std::nullopt leaves its construct absent, which is different from an empty text. The
// states are independent of the single header "x", so tests can vary the scale count without
// touching the table.
QByteArray startArchiveBytes(std::size_t rows, std::vector<std::optional<std::string>> constructs,
                        std::map<std::string, std::string> settings) {
    ProjectArchive a;
    a.schemaVersion = "1.0";
    a.datasetName = "Another study";
    a.headers = {"x"};
    // Every row is the same one cell, matching the one header, so the row count is the only thing
    // that varies.
    a.rows.assign(rows, {"1"});
    for (std::size_t i = 0; i < constructs.size(); ++i) {
        ProjectVariableState s;
        s.name = "v" + std::to_string(i);
        s.assignedConstruct = constructs[i];
        a.variableStates.push_back(s);
    }
    a.settings = std::move(settings);
    const std::string text = ProjectArchive::encode(a);
    // The explicit length copies exactly the encoded bytes, and the copy outlives the local
    // string.
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// The ASSERT macros need a void function and leave only this helper, so a failed open is reported
// but the calling test goes on. WriteOnly truncates, so a second call on the same path replaces
// the whole file.
void writeStartFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Opens with ReadWrite because setFileTime needs an open file and WriteOnly alone would empty it;
// the contents stay as they were.
void touchStartFile(const QString& path, const QDateTime& when) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Feeds ready-made facts and a ready-made age text to make(), so no file or clock takes part and
// each row of the table pins one formatting or tag rule.
TEST(RecentSummaries, TagsRowAndScaleTextsAsACaseTable) {
    using Facts = std::optional<ProjectFileFacts>;
    // For kind and ext, {} means the setting is absent, while QString() is a present but empty
    // text; the "empty ext" case relies on that difference.
    const auto facts = [](std::int64_t rows, std::int64_t scales, std::optional<QString> kind, std::optional<QString> ext) {
        return Facts(ProjectFileFacts{rows, scales, std::move(kind), std::move(ext)});
    };
    const QString csv = QStringLiteral("csv");
    // The veritrace flag selects the package flavour, which shows scales instead of rows and draws
    // on a different set of tags.
    struct Case {
        const char* name;
        Facts facts;
        bool veritrace;
        const char* detail;
        const char* tag;
        TagTone tone;
    };
    // The cases fix the tag's precedence. An exact "csv" or "xlsx" kind wins; any other kind gives
    // way to the extension, compared without case, so kind "unknown" with "Dta" gives DTA; with
    // neither, VTQ remains. An extension with no tag of its own is upper-cased, whole for "json"
    // but cut to ORD for "ordofield". In the package flavour that same extension gives FIELD even
    // when the kind is "csv".
    const Case cases[] = {
        {"one row", facts(1, 0, csv, {}), false, "2 hr. ago \u00B7 1 row", "CSV", TagTone::green},
        {"no rows is plural", facts(0, 0, csv, {}), false, "2 hr. ago \u00B7 0 rows", "CSV", TagTone::green},
        {"grouped thousands", facts(12500, 0, csv, {}), false, "2 hr. ago \u00B7 12,500 rows", "CSV", TagTone::green},
        {"millions", facts(1234567, 0, csv, {}), false, "2 hr. ago \u00B7 1,234,567 rows", "CSV", TagTone::green},
        {"xlsx wins over ext", facts(3, 0, QStringLiteral("xlsx"), QStringLiteral("sav")), false, "2 hr. ago \u00B7 3 rows", "XLS",
         TagTone::darkGreen},
        {"upper-case kind falls through", facts(3, 0, QStringLiteral("CSV"), {}), false, "2 hr. ago \u00B7 3 rows", "VTQ",
         TagTone::veritraceBlue},
        {"blank kind", facts(3, 0, QStringLiteral("blank"), {}), false, "2 hr. ago \u00B7 3 rows", "VTQ", TagTone::veritraceBlue},
        {"sav", facts(3, 0, {}, QStringLiteral("sav")), false, "2 hr. ago \u00B7 3 rows", "SAV", TagTone::indigo},
        {"mixed-case dta", facts(3, 0, QStringLiteral("unknown"), QStringLiteral("Dta")), false, "2 hr. ago \u00B7 3 rows", "DTA",
         TagTone::purple},
        {"tsv", facts(3, 0, {}, QStringLiteral("tSv")), false, "2 hr. ago \u00B7 3 rows", "TSV", TagTone::teal},
        {"txt", facts(3, 0, {}, QStringLiteral("txt")), false, "2 hr. ago \u00B7 3 rows", "TXT", TagTone::teal},
        {"four letters whole", facts(3, 0, {}, QStringLiteral("json")), false, "2 hr. ago \u00B7 3 rows", "JSON", TagTone::green},
        {"long ext cut to three", facts(3, 0, {}, QStringLiteral("ordofield")), false, "2 hr. ago \u00B7 3 rows", "ORD",
         TagTone::green},
        {"empty ext", facts(3, 0, {}, QString()), false, "2 hr. ago \u00B7 3 rows", "VTQ", TagTone::veritraceBlue},
        {"unreadable", std::nullopt, false, "2 hr. ago", "VTQ", TagTone::veritraceBlue},
        {"package: field", facts(3, 2, csv, QStringLiteral("ordofield")), true, "2 hr. ago \u00B7 2 scales", "FIELD",
         TagTone::fieldOrange},
        {"package: csv data is ORDO", facts(3, 1, csv, {}), true, "2 hr. ago \u00B7 1 scale", "ORDO", TagTone::veritraceOrange},
        {"package: zero scales", facts(3, 0, {}, QStringLiteral("ORDOFIELD")), true, "2 hr. ago \u00B7 0 scales", "ORDO",
         TagTone::veritraceOrange},
        {"package: unreadable", std::nullopt, true, "2 hr. ago", "ORDO", TagTone::veritraceOrange},
    };
    for (const Case& c : cases) {
        // Adds the case name to any failure below, since all cases share the same expectations.
        SCOPED_TRACE(c.name);
        const auto s = RecentSummaries::make(QStringLiteral("/data/Survey 2025.vtq"), QStringLiteral("2 hr. ago"), c.veritrace, c.facts);
        EXPECT_EQ(s.url, QStringLiteral("/data/Survey 2025.vtq"));
        EXPECT_EQ(s.title, QStringLiteral("Survey 2025"));
        // The expected text is decoded as UTF-8 because the middle dot takes two bytes; a
        // byte-by-byte conversion would turn it into two characters.
        EXPECT_EQ(s.detailLine, QString::fromUtf8(c.detail));
        EXPECT_EQ(s.tag, QString::fromUtf8(c.tag));
        EXPECT_EQ(s.tagColor, c.tone);
    }
    // Only the last extension is dropped, so a dot inside the project name survives.
    EXPECT_EQ(RecentSummaries::make(QStringLiteral("/d/study.v2.vtq"), {}, false, std::nullopt).title, QStringLiteral("study.v2"));
}

TEST(RecentSummaries, FactsComeFromTheArchiveAndScalesCountDistinctExactNames) {
    // One name twice, an empty text, absent and a second name: two scales. Case matters.
    const auto f = RecentSummaries::factsFromBytes(
        startArchiveBytes(1234, {"Anxiety", "Anxiety", "", std::nullopt, "Mood", "mood"}, {{"import_source_kind", "xlsx"}}));
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->rowCount, 1234);
    // The six constructs leave Anxiety, Mood and mood: the repeat counts once, the empty and
    // absent ones not at all, and a different case makes a separate scale.
    EXPECT_EQ(f->scaleCount, 3);
    EXPECT_EQ(f->importSourceKind, QStringLiteral("xlsx"));
    EXPECT_FALSE(f->importSourceExt.has_value());
    // The content decides, not the name: text that is no archive yields no facts instead of zero
    // counts.
    EXPECT_FALSE(RecentSummaries::factsFromBytes("just some text ending in .vtq").has_value());
    EXPECT_FALSE(RecentSummaries::factsFromBytes(R"({"schemaVersion":"1.0"})").has_value());  // keys missing
}

// The cards read a project in one pass without building the document; a file whose values are
// of the wrong kind is still no project.
TEST(RecentSummaries, TheOnePassReaderKeepsTheDocumentsShape) {
    // Splices raw JSON fragments into an otherwise complete archive, so a case can hold values of
    // a kind the typed ProjectArchive cannot express. A non-empty extra must start with its own
    // comma, because it lands directly after the settings value.
    const auto archive = [](const char* headers, const char* rows, const char* states, const char* settings,
                            const char* extra = "") {
        return QByteArray(R"({"schemaVersion":"1.0","engineVersion":"x","datasetName":"D","headers":)") + headers +
               R"(,"rows":)" + rows + R"(,"variableStates":)" + states + R"(,"transformationLog":[],"settings":)" +
               settings + extra + R"(,"createdAt":"2026-01-01T00:00:00Z","modifiedAt":"2026-01-01T00:00:00Z"})";
    };
    // One full variable state, nested scaleRange object included; its construct "Calm" is the
    // single scale counted further down.
    const char* state = R"([{"name":"A","assignedType":"outcome","assignedConstruct":"Calm","scaleRange":{"minimum":1},)"
                        R"("includeInReliability":true,"includeInDescriptives":true,"isReverseCoded":false,"isUnreliableFlagged":false}])";
    // Each unreadable case spoils one thing and keeps the rest valid, so a failure points at one
    // check. Empty lists are valid by themselves, as the "an unknown key" case shows. The cut-off
    // case loses its last three characters and so ends inside the modifiedAt text.
    const struct {
        const char* label;
        QByteArray bytes;
        bool readable;
    } cases[] = {
        {"a project", archive(R"(["A","B"])", R"([["1","2"],["3"]])", state, R"({"import_source_ext":"sav"})"), true},
        {"an unknown key", archive("[]", "[]", "[]", "{}", R"(,"later":{"x":[1,{"y":null}]})"), true},
        {"headers as text", archive(R"("A")", "[]", "[]", "{}"), false},
        {"a number cell", archive(R"(["A"])", "[[1]]", "[]", "{}"), false},
        {"a row as text", archive(R"(["A"])", R"(["1"])", "[]", "{}"), false},
        {"a state as text", archive("[]", "[]", R"(["A"])", "{}"), false},
        {"a setting as a number", archive("[]", "[]", "[]", R"({"k":1})"), false},
        {"settings as a list", archive("[]", "[]", "[]", "[]"), false},
        {"cut off", archive("[]", "[]", "[]", "{}").chopped(3), false},
    };
    for (const auto& c : cases) EXPECT_EQ(RecentSummaries::factsFromBytes(c.bytes).has_value(), c.readable) << c.label;
    // Refers to the table by position, so the "a project" case has to stay first.
    const auto facts = RecentSummaries::factsFromBytes(cases[0].bytes);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->rowCount, 2);
    EXPECT_EQ(facts->scaleCount, 1);
    EXPECT_EQ(facts->importSourceExt, QStringLiteral("sav"));
    const auto preview = projectPreviewFromBytes(cases[0].bytes);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->columnCount, 2);
    // The second row holds one value for two headers; the preview pads it with an empty cell to
    // the column count.
    EXPECT_EQ(preview->cells, (std::vector<QStringList>{{"1", "2"}, {"3", ""}}));
}

// Without a readInBackground callback the cache reads on the calling thread, so facts are there on
// the first ask. fileReads() is the witness for when a file was really read.
TEST(RecentSummaries, CacheReadsRegularFilesOnceAndAgainAfterAChange) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("Survey 2025.vtq"));
    writeStartFile(good, startArchiveBytes(1234, {}, {{"import_source_kind", "csv"}}));
    const QString folder = dir.filePath(QStringLiteral("Folder.vtq"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString huge = dir.filePath(QStringLiteral("Huge.vtq"));
    {
        // The inner scope closes the file before the cache looks at it.
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that has to be refused.
        ASSERT_TRUE(f.resize(RecentSummaries::kMaximumFileBytes + 1));  // sparse: costs no disk
    }
    RecentSummaryCache cache;
    // The real clock is used because the files carry real modification times.
    const QDateTime now = QDateTime::currentDateTime();
    // The age part depends on how fast the test runs, so section() drops everything up to the
    // first separator: "0 sec. ago · 1,234 rows" is compared as "1,234 rows".
    EXPECT_EQ(cache.summary(good, now, false).detailLine.section(QStringLiteral(" \u00B7 "), 1), QStringLiteral("1,234 rows"));
    EXPECT_EQ(cache.summary(good, now, false).tag, QStringLiteral("CSV"));
    EXPECT_EQ(cache.fileReads(), 1);  // the second card came from the cache

    EXPECT_FALSE(cache.facts(folder).has_value());
    EXPECT_FALSE(cache.facts(huge).has_value());
    EXPECT_EQ(cache.fileReads(), 1);  // neither the folder nor the oversized file was opened
    // A refused file still gets a card, with the same fallback tag as an unreadable one.
    EXPECT_EQ(cache.summary(huge, now, false).tag, QStringLiteral("VTQ"));

    // Saved again elsewhere: a new size and time make the card follow the file.
    writeStartFile(good, startArchiveBytes(1, {}, {{"import_source_kind", "xlsx"}}));
    // The rewrite may fall in the same clock tick as the first write, so the time is moved back a
    // minute to make it differ for certain.
    touchStartFile(good, QDateTime::currentDateTime().addSecs(-60));
    EXPECT_EQ(cache.summary(good, now, false).tag, QStringLiteral("XLS"));
    EXPECT_EQ(cache.fileReads(), 2);
}

// Covers the mode in which a missing entry is answered with nullopt at once and the file is read
// elsewhere; asking again after the arrival returns the facts.
TEST(RecentSummaries, BackgroundReadsLeaveTheCallingThreadAndRefuseAFifo) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("Survey 2025.vtq"));
    writeStartFile(good, startArchiveBytes(1234, {}, {{"import_source_kind", "csv"}}));
    // A FIFO with no writer: a blocking open would hang the reader for good.
    const QString fifo = dir.filePath(QStringLiteral("Pipe.vtq"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    RecentSummaryCache cache;
    int arrivals = 0;
    // Installing the callback is what switches the cache to background reading, so it comes before
    // the first facts() call.
    cache.readInBackground([&] { ++arrivals; });
    EXPECT_FALSE(cache.facts(good).has_value());  // not read on this thread
    EXPECT_TRUE(cache.isReading());
    EXPECT_FALSE(cache.facts(good).has_value());  // one read per file, however often it is asked
    // Two requests have been made and the result has not been waited for, yet the count is one:
    // the second request joined the pending read.
    EXPECT_EQ(cache.fileReads(), 1);
    // Waiting this way keeps the event loop running while it polls. The ten-second limit turns a
    // stuck reader into a failure instead of a hang.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cache.isReading(); }, 10000));
    EXPECT_EQ(arrivals, 1);
    ASSERT_TRUE(cache.facts(good).has_value());
    EXPECT_EQ(cache.facts(good)->rowCount, 1234);
    EXPECT_EQ(cache.fileReads(), 1);

    // Here nullopt is the final answer and not a pending one; the two checks that follow tell
    // these apart.
    EXPECT_FALSE(cache.facts(fifo).has_value());
    EXPECT_FALSE(cache.isReading());  // not a regular file: never handed to a reader
    EXPECT_EQ(cache.fileReads(), 1);
}

// Checks the unit steps of the age text at a fixed moment in UTC, so daylight saving cannot shift
// a difference.
TEST(RecentSummaries, RelativeModifiedTexts) {
    const QDateTime now(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);
    // Values are cut down, not rounded: 3599 seconds is 59 minutes, 8 days is 1 week and 61 days
    // is 2 months. Days are written out and take a plural, unlike the abbreviated units. A
    // negative secondsAgo lies in the future and reads "in 2 hr.".
    const struct {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {{0, "0 sec. ago"},         {45, "45 sec. ago"},       {60, "1 min. ago"},      {3599, "59 min. ago"},
                 {3600, "1 hr. ago"},       {86400, "1 day ago"},      {2 * 86400, "2 days ago"}, {8 * 86400, "1 wk. ago"},
                 {61 * 86400, "2 mo. ago"}, {400 * 86400, "1 yr. ago"}, {-7200, "in 2 hr."}};
    for (const auto& c : cases)
        EXPECT_EQ(RecentSummaries::relativeModified(now.addSecs(-c.secondsAgo), now), QString::fromUtf8(c.text)) << c.secondsAgo;
    // With no known time the line falls back to a fixed phrase, so it is not left empty.
    EXPECT_EQ(RecentSummaries::relativeModified(std::nullopt, now), QStringLiteral("Saved project"));
}

// Runs groupOpenProjects on made-up paths; modification times and cards come from callbacks, so no
// file has to exist.
TEST(OpenProjectPanel, SearchAndDateGroupsUnderAFixedClock) {
    const QDateTime now(QDate(2026, 3, 14), QTime(9, 30), Qt::UTC);
    // At 09:30 on the 14th, Pilot survey is 11 h 15 min old and still belongs to today although it
    // dates from the day before; Baseline, 33 h 31 min old, is earlier. A future time also lands
    // in earlier, and a missing one in today.
    const QMap<QString, std::optional<QDateTime>> times{
        {QStringLiteral("/p/Morning Survey.vtq"), now.addSecs(-3600)},
        {QStringLiteral("/p/Pilot survey.vtq"), QDateTime(QDate(2026, 3, 13), QTime(22, 15), Qt::UTC)},  // yesterday evening
        {QStringLiteral("/p/Baseline.vtq"), QDateTime(QDate(2026, 3, 12), QTime(23, 59), Qt::UTC)},
        {QStringLiteral("/p/Old vtq notes.vtq"), now.addDays(-365)},
        {QStringLiteral("/p/Future.vtq"), now.addDays(2)},
        {QStringLiteral("/p/No date.vtq"), std::nullopt},
    };
    // Each group keeps the order of this list. The map above sorts by path and would put Baseline
    // first, so the expected titles show which order is used.
    const QStringList recent{QStringLiteral("/p/Morning Survey.vtq"), QStringLiteral("/p/Pilot survey.vtq"),
                             QStringLiteral("/p/Baseline.vtq"),       QStringLiteral("/p/Old vtq notes.vtq"),
                             QStringLiteral("/p/Future.vtq"),         QStringLiteral("/p/No date.vtq")};
    const auto titles = [](const std::vector<ZentraRecentItemSummary>& list) {
        QStringList t;
        for (const auto& s : list) t << s.title;
        return t;
    };
    // The time lookup gives nullopt for a path without a date, and the card callback passes a
    // constant age and no facts, so only the title differs between cards.
    const auto group = [&](const QString& query) {
        return groupOpenProjects(
            recent, query, now, [&](const QString& p) { return times.value(p); },
            [](const QString& p) { return RecentSummaries::make(p, QStringLiteral("m"), false, std::nullopt); });
    };
    // An empty query filters nothing: all six projects appear, three in each group.
    auto g = group(QString());
    EXPECT_EQ(titles(g.today), (QStringList{QStringLiteral("Morning Survey"), QStringLiteral("Pilot survey"), QStringLiteral("No date")}));
    EXPECT_EQ(titles(g.earlier), (QStringList{QStringLiteral("Baseline"), QStringLiteral("Old vtq notes"), QStringLiteral("Future")}));

    g = group(QStringLiteral("  SURVEY "));  // trimmed, any case
    EXPECT_EQ(titles(g.today), (QStringList{QStringLiteral("Morning Survey"), QStringLiteral("Pilot survey")}));
    EXPECT_TRUE(g.earlier.empty());
    g = group(QStringLiteral("pilot survey"));  // the inner space counts
    EXPECT_EQ(titles(g.today), QStringList{QStringLiteral("Pilot survey")});
    EXPECT_TRUE(group(QStringLiteral("pilotsurvey")).today.empty());
    // Every path here ends in .vtq, so a search over the whole file name would return all six.
    g = group(QStringLiteral("vtq"));  // only the name without its extension takes part
    EXPECT_TRUE(g.today.empty());
    EXPECT_EQ(titles(g.earlier), QStringList{QStringLiteral("Old vtq notes")});
    g = group(QStringLiteral("/p"));  // nor the folder
    EXPECT_TRUE(g.today.empty() && g.earlier.empty());
}

// Gives each test its own fake services and window state. Page models are built by the tests on
// *state_, so none may be used after that state is replaced.
class StartPage : public ::testing::Test {
protected:
    // Some tests call this again midway for a fresh state. Only state_ is rebuilt; fakes_ keeps
    // its settings and files. The resources path is set before the services are handed to the
    // state.
    void SetUp() override {
        fakes_.paths->resources = QStringLiteral(ZENTRA_FIXTURES_DIR "/../../resources");  // the sample study
        state_ = std::make_unique<StudioState>(fakes_.services());
    }

    // Writes a project with the given row count and returns its path. It does not add the project
    // to the recent list; callers do that with RecentProjects::remember.
    QString project(const QString& name, std::size_t rows) {
        const QString path = fakes_.dir.filePath(name);
        writeStartFile(path, startArchiveBytes(rows, {}, {{"import_source_kind", "csv"}}));
        return path;
    }

    // Declared before state_ so that it is destroyed after it: the state is built on these
    // services.
    FakeServices fakes_;
    std::unique_ptr<StudioState> state_;
};

TEST_F(StartPage, AppearPicksTheNewestRecentOnceAndSidebarPicksWithoutOpening) {
    // With no recent projects appear() has nothing to select and leaves the page on home.
    StartPageModel empty(*state_);
    empty.appear();
    EXPECT_FALSE(empty.selectedRecent().has_value());
    EXPECT_EQ(empty.mode(), ZentraStartMode::home);

    // Project pN has N rows, so a card's count also tells which project it shows. Ten are
    // remembered but eight are kept, newest first: p9 down to p2.
    for (int i = 0; i < 10; ++i)
        RecentProjects::remember(*fakes_.settings, project(QStringLiteral("p%1.vtq").arg(i), static_cast<std::size_t>(i)));
    StartPageModel page(*state_);
    page.appear();
    const QStringList recent = state_->recentProjects();
    // Stops the test here if the list is shorter, because recent[3] is used below.
    ASSERT_EQ(recent.size(), 8);
    EXPECT_EQ(page.selectedRecent(), recent.front());
    // Picking in the sidebar marks the project and switches the page to its open mode, without
    // loading the data.
    page.pickSidebarRecent(recent[3]);
    page.appear();  // a later showing keeps the pick
    EXPECT_EQ(page.selectedRecent(), recent[3]);
    EXPECT_EQ(page.mode(), ZentraStartMode::open);
    EXPECT_TRUE(state_->dataset().headers.empty());  // nothing was opened

    const auto sidebar = page.sidebarRecentItems();
    ASSERT_EQ(sidebar.size(), 8u);  // all eight, not only four
    EXPECT_EQ(sidebar.front().title, QStringLiteral("p9"));
    EXPECT_TRUE(sidebar.front().detailLine.endsWith(QStringLiteral(" \u00B7 9 rows")));
    const auto four = page.recentProjectSummaries();
    ASSERT_EQ(four.size(), 4u);
    // The page itself shows the four newest, p9 to p6, so the last card is p6.
    EXPECT_EQ(four.back().title, QStringLiteral("p6"));
    const auto packages = page.recentVeritraceSummaries();
    ASSERT_EQ(packages.size(), 4u);
    EXPECT_EQ(packages.front().tag, QStringLiteral("ORDO"));  // same projects, package flavour
    // The archives from project() have no variable states, hence zero scales whatever their row
    // count.
    EXPECT_TRUE(packages.front().detailLine.endsWith(QStringLiteral(" \u00B7 0 scales")));
}

TEST_F(StartPage, NewProjectActionsAndTemplatesLandOnTheirScreens) {
    {
        // The page refers to *state_, so the enclosing block ends it before SetUp() replaces that
        // state.
        StartPageModel page(*state_);
        // An unknown id has to change nothing: no dataset is created and the mode stays home.
        page.performNewProjectAction(QStringLiteral("nothing"));
        page.performNewProjectAction(QStringLiteral("Blank"));  // ids are case-sensitive
        EXPECT_TRUE(state_->dataset().headers.empty());
        EXPECT_EQ(page.mode(), ZentraStartMode::home);
        page.performNewProjectAction(QStringLiteral("veritrace"));
        EXPECT_EQ(page.mode(), ZentraStartMode::veritrace);
        EXPECT_FALSE(page.showPasteDataSheet());
        page.performNewProjectAction(QStringLiteral("blank"));
        EXPECT_TRUE(state_->isDatasetEditable());
        EXPECT_EQ(state_->selection(), StudioScreen::dataPreview);
    }
    // An unrecognised template id still creates an editable dataset and lands on the data preview,
    // the same screen as a blank project.
    const struct {
        const char* id;
        StudioScreen screen;
    } templates[] = {{"descriptives", StudioScreen::descriptives},
                     {"compare", StudioScreen::inferential},
                     {"regression", StudioScreen::regression},
                     {"reliability", StudioScreen::scalesReliability},
                     {"unknown", StudioScreen::dataPreview}};
    for (const auto& t : templates) {
        // Starts each template from a fresh state; otherwise the dataset left by the previous one
        // would already satisfy the first two checks.
        SetUp();
        StartPageModel page(*state_);
        page.startFromTemplate(QString::fromUtf8(t.id));
        EXPECT_TRUE(state_->isDatasetEditable()) << t.id;
        EXPECT_FALSE(state_->dataset().headers.empty()) << t.id;
        EXPECT_EQ(state_->selection(), t.screen) << t.id;
    }
    ASSERT_EQ(StartPageLists::templates().size(), 4u);
    EXPECT_EQ(StartPageLists::templates()[1].name, QStringLiteral("Group comparison"));

    SetUp();
    StartPageModel page(*state_);
    page.performNewProjectAction(QStringLiteral("sample"));
    EXPECT_FALSE(state_->dataset().headers.empty());
    // The sample study is loaded as fixed data, unlike the blank project and the templates, which
    // can be edited.
    EXPECT_FALSE(state_->isDatasetEditable());
    EXPECT_EQ(state_->selection(), StudioScreen::scalesReliability);
}

TEST_F(StartPage, PasteSheetOpensWithTheClipboardAndImportClosesItWhateverTheOutcome) {
    StartPageModel page(*state_);
    // The clipboard text is passed in as an argument, so the test does not depend on the system
    // clipboard.
    page.performNewProjectAction(QStringLiteral("paste"), QString());  // empty or image-only clipboard
    EXPECT_TRUE(page.showPasteDataSheet());
    EXPECT_EQ(page.pastedDataText(), QString());
    page.setPastedDataText(QStringLiteral("edited"));
    page.cancelPasteSheet();
    EXPECT_EQ(page.pastedDataText(), QStringLiteral("edited"));  // Cancel keeps the text
    page.performNewProjectAction(QStringLiteral("paste"), QStringLiteral("a,b,c"));
    EXPECT_EQ(page.pastedDataText(), QStringLiteral("a,b,c"));  // a new paste replaces it

    // Text made only of spaces, tabs and line breaks counts as empty; surrounding blanks around
    // real content do not prevent an import.
    for (const char* blank : {"", "   ", " \t\n\r\n "}) EXPECT_FALSE(canImportPastedText(QString::fromUtf8(blank)));
    EXPECT_TRUE(canImportPastedText(QStringLiteral(" x ")));

    // The text is still "a,b,c", a single line that is taken as the header and leaves no data
    // rows. The failure closes the sheet, sets importError and leaves the dataset empty.
    page.importPastedData();  // a header without rows does not import
    EXPECT_FALSE(page.showPasteDataSheet());
    ASSERT_TRUE(state_->importError().has_value());
    EXPECT_TRUE(state_->importError()->startsWith(QStringLiteral("Could not import pasted data: "))) << state_->importError()->toStdString();
    EXPECT_TRUE(state_->dataset().headers.empty());

    // Blank lines around the table are skipped and tabs separate the columns: the header is score
    // and group, followed by two rows. The successful import also clears the error left by the
    // attempt before.
    page.performNewProjectAction(QStringLiteral("paste"), QStringLiteral("\n\nscore\tgroup\n4\tA\n5\tB\n\n"));
    page.importPastedData();
    EXPECT_FALSE(page.showPasteDataSheet());
    EXPECT_FALSE(state_->importError().has_value());
    EXPECT_EQ(state_->dataset().name, "Pasted data");
    EXPECT_EQ(state_->dataset().columnCount(), 2);
    EXPECT_EQ(state_->dataset().rowCount(), 2);
    EXPECT_EQ(state_->selection(), StudioScreen::instrumentMap);
    EXPECT_FALSE(state_->isDatasetEditable());
}

TEST_F(StartPage, ThumbnailsOpenProjectsAndImportsFollowTheirRoutes) {
    const QString good = project(QStringLiteral("Survey 2025.vtq"), 3);
    RecentProjects::remember(*fakes_.settings, good);
    StartPageModel page(*state_);
    // The path is marked as selected even though opening it fails, and the error names the file
    // without its folder.
    page.openRecent(fakes_.dir.filePath(QStringLiteral("gone.vtq")));
    EXPECT_EQ(state_->projectError(), QStringLiteral("Could not read gone.vtq."));
    EXPECT_EQ(page.selectedRecent(), fakes_.dir.filePath(QStringLiteral("gone.vtq")));  // stays marked
    page.openRecent(good);
    EXPECT_EQ(state_->dataset().rowCount(), 3);

    QStringList routed;
    bool chose = false;
    // Routes given to the page receive its imports, here recording them instead of loading
    // anything. The lambdas hold references to the locals above, which are declared first and so
    // outlive the page.
    StartPageModel::ImportRoutes routes;
    routes.importFile = [&](const QString& p) { routed << p; };
    routes.importPastedText = [&](const QString& t) { routed << t; };
    routes.chooseFile = [&] { chose = true; };
    StartPageModel routedPage(*state_, routes);
    routedPage.importFile(QStringLiteral("/x/data.csv"));
    routedPage.setPastedDataText(QStringLiteral("a\n1"));
    routedPage.importPastedData();
    routedPage.chooseFile();
    // The path and the pasted text arrive unchanged and in the order of the calls.
    EXPECT_EQ(routed, (QStringList{QStringLiteral("/x/data.csv"), QStringLiteral("a\n1")}));
    EXPECT_TRUE(chose);
}

// Pins the fixed texts and their order, so renaming or reordering a mode, format or package shows
// up here.
TEST(StartPageLists, ModesAndFixedLists) {
    QStringList raw, titles;
    for (ZentraStartMode m : allCases<ZentraStartMode>()) {
        raw << rawValue(m);
        titles << title(m);
    }
    EXPECT_EQ(raw, (QStringList{"home", "new", "open", "importData", "veritrace"}));
    EXPECT_EQ(titles, (QStringList{"Home", "New Project", "Open Project", "Import Data", "Import from Veritrace"}));
    // "Home" is the title, while the raw value is "home"; the lookup is case-sensitive and does
    // not accept titles.
    EXPECT_FALSE(fromRawValue<ZentraStartMode>(QStringLiteral("Home")).has_value());
    QStringList badges;
    for (const auto& f : StartPageLists::dataFormats()) badges << f.badge;
    EXPECT_EQ(badges, (QStringList{"CSV", "TSV", "XLSX", "SAV", "DTA"}));
    ASSERT_EQ(StartPageLists::packages().size(), 2u);
    // Vectors compare element by element, so swapping a gradient's two colours fails as well.
    EXPECT_EQ(StartPageLists::packages()[0].gradient, (std::vector<Rgb>{0xFF7A45, 0xE24E2A}));
    EXPECT_EQ(StartPageLists::packages()[1].gradient, (std::vector<Rgb>{0xFF9F45, 0xFF6A2E}));
}

}  // namespace
}  // namespace zentra
