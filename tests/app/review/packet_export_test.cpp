// Saving the packet through an injected file chooser, the messages of each road, the
// plain-language pass with a fake drafting backend, and the rule that a later packet is never
// replaced by an earlier one.

#include "app/report/drafting_service.h"
#include "app/review/packet_export.h"
#include "app/state/studio_state.h"
#include "tests/app/state/state_test_support.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <future>

namespace zentra::packet_export_test {

using zentra::testing::datasetOf;

// Answers from a script, one per request, in order; "!" fails the request. Optionally waits for
// a go-ahead before answering, so a test can act while the pass runs.
class ScriptedBackend final : public DraftingBackend {
public:
    explicit ScriptedBackend(QStringList answers) : answers_(std::move(answers)) {}
    QString unavailableReason() const override { return {}; }
    bool runsOnThisComputer() const override { return true; }
    DraftingOutcome respond(const DraftingRequest& request, const std::function<void(const QString&)>&,
                            const std::function<bool()>&) override {
        if (gate.valid()) gate.wait();
        prompts << request.prompt;
        instructions = request.instructions;
        DraftingOutcome outcome;
        const QString answer = answers_.value(static_cast<qsizetype>(prompts.size() - 1));
        if (answer == QStringLiteral("!")) outcome.error = QStringLiteral("The server did not answer.");
        else outcome.text = answer;
        return outcome;
    }
    QStringList prompts;
    QString instructions;
    std::shared_future<void> gate;

private:
    QStringList answers_;
};

class PacketExport : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(folder.path().string()));
        QSettings().remove(ReviewPacketExporter::lastFolderKey());
    }
    void stage(const char* title, const char* summary) {
        ReportItem item;
        item.title = QString::fromUtf8(title);
        item.apaSummary = QString::fromUtf8(summary);
        state.addToReport(item);
    }
    QString path(const char* name) const { return QString::fromStdString((folder.path() / name).string()); }

    zentra::testing::TempFolder folder;
    StudioState state;
};

nlohmann::json readJson(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return nlohmann::json::parse(file.readAll().toStdString());
}

TEST_F(PacketExport, AnEmptyWindowSaysSoAndAsksForNoFile) {
    int asked = 0;
    ReviewPacketExporter exporter(state, nullptr, [&](const PacketSaveRequest&) {
        ++asked;
        return std::optional<QString>();
    });
    exporter.exportToTablet();
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(state.projectMessage(), ReviewPacketExporter::nothingToExportMessage());
    EXPECT_EQ(state.importError(), ReviewPacketExporter::nothingToExportMessage());
    EXPECT_FALSE(state.saveStatusMessage());
    EXPECT_FALSE(exporter.packetForPresenting());
    EXPECT_EQ(state.projectMessage(), ReviewPacketExporter::nothingToPresentMessage());
    EXPECT_FALSE(exporter.latestPayload());
}

// Without a language model the file is written twice with the same packet, and the final
// message replaces the "Finishing" one once the pass has ended.
TEST_F(PacketExport, SavesThePacketAndRemembersTheFolder) {
    state.replaceWorkingDataset(datasetOf({{"score", {"1", "2", "3"}}}, "Pilot"), false);
    stage("Scores", "M = 2.00, SD = 1.00");
    PacketSaveRequest seen;
    ReviewPacketExporter exporter(state, nullptr, [&](const PacketSaveRequest& request) {
        seen = request;
        return std::optional<QString>(path("pilot.zpk"));
    });
    exporter.exportToTablet();
    EXPECT_EQ(seen.proposedName, QStringLiteral("Pilot.zpk"));
    EXPECT_EQ(seen.title, QStringLiteral("Export to Tablet"));
    EXPECT_EQ(state.packetExportMessage(),
              QStringLiteral("Exported to pilot.zpk. Open in Podium Studio on your tablet. Finishing plain-language…"));
    // The footer's line speaks of the project only.
    EXPECT_FALSE(state.saveStatusMessage());
    ASSERT_TRUE(exporter.latestPayload());
    const auto first = readJson(path("pilot.zpk"));
    EXPECT_EQ(first["datasetName"], "Pilot");
    EXPECT_EQ(first["findings"].size(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exporter.isFinishing(); }, 10000));
    EXPECT_EQ(state.projectMessage(), QStringLiteral("Exported to pilot.zpk. Open in Podium Studio on your tablet."));
    EXPECT_EQ(state.packetExportMessage(), state.projectMessage());
    EXPECT_FALSE(state.saveStatusMessage());
    EXPECT_EQ(readJson(path("pilot.zpk")), first);
    EXPECT_EQ(QSettings().value(ReviewPacketExporter::lastFolderKey()).toString(),
              QString::fromStdString(folder.path().string()));

    // The next panel starts in that folder; a cancelled panel writes nothing and says nothing new.
    state.projectMessage.set(std::nullopt);
    ReviewPacketExporter again(state, nullptr, [&](const PacketSaveRequest& request) {
        seen = request;
        return std::optional<QString>();
    });
    again.exportToTablet();
    EXPECT_EQ(seen.startFolder, QString::fromStdString(folder.path().string()));
    EXPECT_FALSE(state.projectMessage());
}

// A data set named like a path is offered as a plain name in the chosen folder.
TEST_F(PacketExport, TheOfferedNameIsNoPath) {
    state.replaceWorkingDataset(datasetOf({{"score", {"1", "2", "3"}}}, "../../.local/share/x"), false);
    stage("Scores", "M = 2.00, SD = 1.00");
    PacketSaveRequest seen;
    ReviewPacketExporter exporter(state, nullptr, [&](const PacketSaveRequest& request) {
        seen = request;
        return std::optional<QString>();
    });
    exporter.exportToTablet();
    EXPECT_EQ(seen.proposedName, QStringLiteral("localsharex.zpk"));
    EXPECT_TRUE(seen.message.endsWith(QStringLiteral(" The packet holds up to 24 rows of the data.")));
}

TEST_F(PacketExport, AFailedWriteSaysWhy) {
    stage("Scores", "M = 2.00");
    ReviewPacketExporter exporter(state, nullptr,
                                  [&](const PacketSaveRequest&) { return std::optional<QString>(path("missing/dir/x.zpk")); });
    exporter.exportToTablet();
    ASSERT_TRUE(state.projectMessage());
    EXPECT_TRUE(state.projectMessage()->startsWith(QStringLiteral("Export failed: ")));
    EXPECT_EQ(state.importError(), state.projectMessage());
    EXPECT_FALSE(state.saveStatusMessage());
    EXPECT_FALSE(state.packetExportMessage());
    EXPECT_FALSE(exporter.isFinishing());
}

// One request per finding with its APA summary and the explanation instructions; an answer
// that sanitizes to nothing and a failed request leave their hints without a text.
TEST_F(PacketExport, ThePlainLanguagePassFillsTheHintsItCan) {
    stage("A", "t(38) = 2.10, p = .042");
    stage("B", "F(2, 57) = 4.31, p = .018");
    stage("C", "r = .45, p = .003");
    auto backend = std::make_shared<ScriptedBackend>(
        QStringList{QStringLiteral("RESPONSE: ok\nThe groups differ.\n```"), QStringLiteral("```json\n{\"a\": 1}\n```"),
                    QStringLiteral("!")});
    ReviewPacketExporter exporter(state, backend, [&](const PacketSaveRequest&) { return std::optional<QString>(path("p.zpk")); });
    exporter.exportToTablet();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exporter.isFinishing(); }, 10000));
    EXPECT_EQ(backend->prompts, (QStringList{"t(38) = 2.10, p = .042", "F(2, 57) = 4.31, p = .018", "r = .45, p = .003"}));
    EXPECT_EQ(backend->instructions.size(), 2123);
    const auto hints = readJson(path("p.zpk"))["reviewFindings"];
    ASSERT_EQ(hints.size(), 3u);
    EXPECT_EQ(hints[0]["plainLanguage"], "The groups differ.");
    EXPECT_FALSE(hints[1].contains("plainLanguage"));
    EXPECT_FALSE(hints[2].contains("plainLanguage"));
    const auto live = nlohmann::json::parse(exporter.latestPayload()->toStdString());
    EXPECT_EQ(live["reviewFindings"][0]["plainLanguage"], "The groups differ.");
}

// A packet built while the pass still runs is newer: the pass writes its file but leaves the
// live packet alone.
TEST_F(PacketExport, ThePassNeverReplacesANewerLivePacket) {
    stage("A", "t(38) = 2.10, p = .042");
    std::promise<void> go;
    auto backend = std::make_shared<ScriptedBackend>(QStringList{QStringLiteral("Explained.")});
    backend->gate = go.get_future().share();
    ReviewPacketExporter exporter(state, backend, [&](const PacketSaveRequest&) { return std::optional<QString>(path("p.zpk")); });
    exporter.exportToTablet();
    stage("B", "F(2, 57) = 4.31, p = .018");
    exporter.publishLive();
    go.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !exporter.isFinishing(); }, 10000));
    const auto live = nlohmann::json::parse(exporter.latestPayload()->toStdString());
    EXPECT_EQ(live["findings"].size(), 2u);
    EXPECT_EQ(readJson(path("p.zpk"))["reviewFindings"][0]["plainLanguage"], "Explained.");
}


// While the link runs, the served packet follows the staged findings, built on a worker: an edit
// of the report document builds nothing, a renamed finding builds once, and a burst of changes in
// one pass of the event loop makes one build holding the last of them.
TEST_F(PacketExport, TheLivePacketFollowsOnlyTheStagedFindings) {
    stage("A", "t(38) = 2.10, p = .042");
    ReviewPacketExporter exporter(state, nullptr, {});
    ASSERT_TRUE(exporter.packetForPresenting());
    QObject::connect(&state, &StudioState::reportChanged, &exporter, &ReviewPacketExporter::followStagedFindings);
    int built = 0;
    QObject::connect(&exporter, &ReviewPacketExporter::latestPayloadChanged, [&] { ++built; });
    auto settled = [&] {
        QCoreApplication::processEvents();
        return QTest::qWaitFor([&] { return !exporter.isRebuildingLive(); }, 10000);
    };
    auto served = [&] { return nlohmann::json::parse(exporter.latestPayload()->toStdString()); };

    for (const char* typed : {"T", "Ty", "Typ"}) state.updateReportDocument(QByteArray(typed));
    ASSERT_TRUE(settled());
    EXPECT_EQ(built, 0);

    ReportItem renamed = state.reportItems().front();
    renamed.title = QStringLiteral("A, renamed");
    state.addToReport(renamed);
    EXPECT_EQ(built, 0) << "the packet is not built on the GUI thread's call";
    ASSERT_TRUE(settled());
    EXPECT_EQ(built, 1);
    EXPECT_EQ(served()["findings"][0]["title"], "A, renamed");

    stage("B", "F(2, 57) = 4.31, p = .018");
    stage("C", "r = .45, p = .003");
    state.removeReportItem(0);
    ASSERT_TRUE(settled());
    EXPECT_EQ(built, 2);
    ASSERT_EQ(served()["findings"].size(), 2u);
    EXPECT_EQ(served()["findings"][1]["title"], "C");
}

}  // namespace zentra::packet_export_test
