/*
 * Checks how StudioState stages findings and turns them into a report document. Adding a finding
 * replaces a staged one that matches by id, or by title and summary together, and appends it
 * otherwise. Assembling passes the list, the dataset name and the row count to the document
 * service and keeps the bytes it returns; clearing drops both and tells the attached editor. The
 * fixture's recorder notes what the state passes on, so tests can check the calls as well as the
 * result. The recorder has to be in the services before the state is built.
 */
#include "app/state/studio_state.h"

#include "app/state/usage_ping.h"
#include "project_test_support.h"

#include <gtest/gtest.h>

using namespace zentra;
using zentra::testing::FakeServices;

namespace {

// The id is not set here but comes with the new item, so two calls with the same texts give
// findings with different ids. The replacement tests depend on that.
ReportItem finding(const QString& title, const QString& summary) {
    ReportItem item;
    item.title = title;
    item.apaSummary = summary;
    return item;
}

class RecordingDocuments final : public ReportDocuments {
public:
    std::optional<QByteArray> assemble(const QList<ReportItem>& items, const QString& datasetName,
                                       qint64 cases) override {
        // The braces fill Call in the order of its fields, so reordering the fields would mix up
        // the values.
        calls.append({items.size(), datasetName, cases});
        return QByteArray("report of ") + QByteArray::number(items.size());
    }
    bool isReadable(const QByteArray& bytes) override { return bytes.startsWith("report"); }

    struct Call {
        qsizetype items;
        QString datasetName;
        qint64 cases;
    };
    QList<Call> calls;
};

class RecordingEditor final : public ReportEditorLink {
public:
    // Each call is kept, also one without a document, so a test can tell "told to show nothing"
    // from "not told at all".
    void showDocument(const std::optional<QByteArray>& bytes) override { shown.append(bytes); }
    QList<std::optional<QByteArray>> shown;
};

struct Staging : ::testing::Test {
    FakeServices fakes;
    // Shared with the state, so a test can read the recorded calls while the state uses the same
    // object.
    std::shared_ptr<RecordingDocuments> documents = std::make_shared<RecordingDocuments>();
    std::unique_ptr<StudioState> state;

    void SetUp() override {
        // The host and the accepted agreement are stored before the state exists, ready for the
        // test that counts the pings.
        fakes.settings->setValue(UsagePing::kHostKey, QStringLiteral("https://stats.example.org"));
        fakes.settings->setValue(UsagePing::kAgreementAcceptedKey, true);
        auto services = fakes.services();
        services.reportDocuments = documents;
        state = std::make_unique<StudioState>(services);
    }
    QStringList titles() const {
        QStringList out;
        for (const auto& item : state->reportItems()) out.append(item.title);
        return out;
    }
};

}  // namespace

TEST_F(Staging, SameIdReplacesInPlaceEvenWithNewTitleAndSummary) {
    auto a = finding(QStringLiteral("A"), QStringLiteral("a1"));
    state->addToReport(a);
    state->addToReport(finding(QStringLiteral("B"), QStringLiteral("b1")));
    // Only the texts of the local copy change. Its id is still the one staged at index 0, so
    // adding it again updates that place instead of appending after B.
    a.title = QStringLiteral("A revised");
    a.apaSummary = QStringLiteral("a2");
    state->addToReport(a);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("A revised"), QStringLiteral("B")}));
    EXPECT_EQ(state->reportItems()[0].apaSummary, QStringLiteral("a2"));
}

TEST_F(Staging, SameTitleAndSummaryReplacesInPlaceAndTakesTheNewId) {
    state->addToReport(finding(QStringLiteral("A"), QStringLiteral("a1")));
    state->addToReport(finding(QStringLiteral("B"), QStringLiteral("b1")));
    // Same texts but a new id, so this can match by title and summary only. The staged finding
    // takes over the new id, and a later change to this item will then be found by id.
    const auto again = finding(QStringLiteral("A"), QStringLiteral("a1"));
    state->addToReport(again);
    ASSERT_EQ(state->reportItems().size(), 2);
    EXPECT_EQ(state->reportItems()[0].id, again.id);
    // Only a match on both fields counts: a new summary under the same title is a new finding.
    state->addToReport(finding(QStringLiteral("A"), QStringLiteral("a2")));
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A")}));
}

// An earlier finding matching by title and summary must not take the id a later one already
// carries: the id match wins, so no two staged findings ever share an id.
TEST_F(Staging, AnIdMatchAnywhereWinsOverAnEarlierTitleMatch) {
    state->addToReport(finding(QStringLiteral("A"), QStringLiteral("a1")));
    auto later = finding(QStringLiteral("B"), QStringLiteral("b1"));
    state->addToReport(later);
    // The item now has B's id but the texts of the finding at index 0. Were the title match taken
    // first, index 0 would receive this id too and both entries would share it. Instead index 1 is
    // updated, which leaves two findings with equal texts and different ids.
    later.title = QStringLiteral("A");
    later.apaSummary = QStringLiteral("a1");
    state->addToReport(later);
    ASSERT_EQ(state->reportItems().size(), 2);
    EXPECT_NE(state->reportItems()[0].id, state->reportItems()[1].id);
    EXPECT_EQ(state->reportItems()[1].id, later.id);
    EXPECT_EQ(state->reportItems()[1].title, QStringLiteral("A"));
}

TEST_F(Staging, OnlyTheFirstAppendOfTheInstallationPings) {
    state->addToReport(finding(QStringLiteral("A"), QStringLiteral("a1")));
    // The count is asserted first because the next line reads the first request.
    ASSERT_EQ(fakes.poster->requests.size(), 1);
    EXPECT_TRUE(fakes.poster->requests[0].url.query().contains(QStringLiteral("event=first_analysis")));
    state->addToReport(finding(QStringLiteral("A"), QStringLiteral("a1")));  // replaced
    state->addToReport(finding(QStringLiteral("B"), QStringLiteral("b1")));  // appended, already sent
    EXPECT_EQ(fakes.poster->requests.size(), 1);
}

TEST_F(Staging, AssembleUsesTheStagedFindingsNameAndRowsAndReplacesEdits) {
    // Assembling with nothing staged and no data loaded still calls the service, with zero
    // findings, zero rows and a placeholder name.
    state->assembleReport();
    ASSERT_EQ(documents->calls.size(), 1);
    EXPECT_EQ(documents->calls[0].datasetName, QStringLiteral("No dataset"));
    EXPECT_EQ(documents->calls[0].cases, 0);
    EXPECT_EQ(state->reportRTFData(), QByteArray("report of 0"));

    state->addToReport(finding(QStringLiteral("A"), QStringLiteral("a1")));
    // This text would not pass isReadable(), yet it is kept: updateReportDocument() stores the
    // editor's bytes as they come.
    state->updateReportDocument(QByteArray("edited"));
    EXPECT_EQ(state->reportRTFData(), QByteArray("edited"));
    state->assembleReport();
    EXPECT_EQ(state->reportRTFData(), QByteArray("report of 1"));
    // Zero bytes are stored as "no document" and not as an empty one, so later checks have one
    // case less to tell apart.
    state->updateReportDocument(QByteArray());
    EXPECT_EQ(state->reportRTFData(), std::nullopt);
}

TEST_F(Staging, ClearEmptiesFindingsDocumentAndTheOpenEditor) {
    auto editor = std::make_shared<RecordingEditor>();
    state->attachReportEditor(editor);
    state->addToReport(finding(QStringLiteral("A"), QStringLiteral("a1")));
    state->assembleReport();
    state->clearReport();
    EXPECT_TRUE(state->reportItems().isEmpty());
    EXPECT_EQ(state->reportRTFData(), std::nullopt);
    // One entry in all: adding and assembling told the editor nothing, and clearing told it once
    // that there is no document.
    ASSERT_EQ(editor->shown.size(), 1);
    EXPECT_EQ(editor->shown[0], std::nullopt);
    // An editor that has gone away is simply not told.
    editor.reset();
    state->clearReport();
}

TEST_F(Staging, WithoutADocumentServiceNothingIsAssembled) {
    // SetUp put the recorder into its own copy of the services, so the ones taken here come
    // without a document service.
    StudioState bare(fakes.services());
    bare.assembleReport();
    EXPECT_EQ(bare.reportRTFData(), std::nullopt);
}
