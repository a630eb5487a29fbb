// The tablet commands through the window: the packet saved to a temporary folder, and the live
// link with its sheet, paired over 127.0.0.1.

#include "app/review/live_link.h"
#include "app/review/packet_export.h"
#include "app/shell/live_link_sheet.h"
#include "app/shell/shell_dialogs.h"
#include "app/state/studio_state.h"
#include "tests/app/shell/shell_test_support.h"
#include "tests/support/screenshots.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zentra::tablet_commands_test {

using testing::fixture;

// Drives the tablet commands through a real main window: words go in on the command bus, and the
// results are read from the state's message, the sheet's model, the saved file and the packet a
// socket receives. pairAndReceive() plays the tablet, sending a pair code to the live link and
// parsing the answer. The fake dialogs hand out save paths from a queue, so a path must be queued
// before the export that uses it. After a change of the findings the tests wait for the rebuilt
// packet before pairing again. The last test leaves the window out and operates the real save
// panel.
ReportItem finding(const char* title) {
    ReportItem item;
    item.title = QString::fromUtf8(title);
    item.apaSummary = QStringLiteral("t(38) = 2.10, p = .042, d = 0.66");
    return item;
}

// The packet a tablet receives when it pairs with `code`; empty when the link refuses it.
nlohmann::json pairAndReceive(const LiveLinkPublisher& link, const QString& code) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), link.listeningPort());
    EXPECT_TRUE(socket.waitForConnected(5000));
    // The request is the word and the code with nothing between or after them, for example
    // "PAIR0000".
    socket.write("PAIR" + code.toLatin1());
    QByteArray received;
    // qWaitFor keeps the event loop running, which a link living in this same thread needs in
    // order to accept the socket and answer it. The answer is complete when the link closes the
    // connection, so the wait ends on the disconnect and not on a byte count.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            received += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        5000));
    received += socket.readAll();
    // An answer this short holds no packet, so the function returns a null JSON value; the
    // wrong-code test relies on that. Otherwise the first four bytes are skipped and the rest is
    // parsed as JSON.
    if (received.size() < 4) return {};
    return nlohmann::json::parse(received.mid(4).toStdString());
}

LiveLinkSheet* sheetOf(MainWindow& window) { return window.findChild<LiveLinkSheet*>(QStringLiteral("liveLinkSheet")); }

TEST(TabletCommands, AnEmptyWindowHasNothingToExportOrPresent) {
    testing::ShellEnvironment env;
    MainWindow window(env.platform());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.bus().action(QStringLiteral("exportToIPad"));
    EXPECT_EQ(window.state()->projectMessage(), ReviewPacketExporter::nothingToExportMessage());
    // No title was recorded, so the command gave up before it opened the save panel.
    EXPECT_TRUE(env.dialogs->saveTitles.empty());

    // Unlike the export, this command opens its sheet even with nothing to show: the sheet carries
    // the reason while the link stays off.
    window.bus().action(QStringLiteral("presentOnIPad"));
    LiveLinkSheet* sheet = sheetOf(window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(window.liveLink()->isPublishing());
    EXPECT_FALSE(sheet->model().showsCard);
    EXPECT_EQ(sheet->model().problem, ReviewPacketExporter::nothingToPresentMessage());
    EXPECT_EQ(sheet->closeButton()->text(), QStringLiteral("Close"));
    zentra::test::writeScreenshot(*sheet, QStringLiteral("live_link_nothing_to_present.png"));
    sheet->closeButton()->click();
    // The sheet need not be gone as soon as the click returns, so the test looks for it again
    // until the window no longer has it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheetOf(window) == nullptr; }, 2000));
}

TEST(TabletCommands, ExportSavesThePacketAndTheLinkServesTheNewestFindings) {
    testing::ShellEnvironment env;
    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("study.zpk"));
    // The fake panel answers at once from this queue; with an empty queue the export would count
    // as cancelled.
    env.dialogs->saveFiles.push_back(saved);
    MainWindow window(env.platform());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    StudioState& state = *window.state();
    ASSERT_TRUE(window.importEntry()->importFile(fixture("study.csv")));
    state.addToReport(finding("Calm by group"));

    window.bus().action(QStringLiteral("exportToIPad"));
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto packet = nlohmann::json::parse(file.readAll().toStdString());
    EXPECT_EQ(packet["findings"].size(), 1u);
    EXPECT_EQ(packet["columnCount"], 3);

    window.bus().action(QStringLiteral("presentOnIPad"));
    LiveLinkSheet* sheet = sheetOf(window);
    ASSERT_NE(sheet, nullptr);
    // This reference is used until after the sheet has closed: the link belongs to the window, and
    // closing the sheet only stops it.
    LiveLinkPublisher& link = *window.liveLink();
    ASSERT_TRUE(link.isPublishing());
    ASSERT_TRUE(link.pairCode());
    EXPECT_TRUE(sheet->model().showsCard);
    EXPECT_EQ(sheet->model().pairCode, *link.pairCode());
    EXPECT_EQ(sheet->model().status, QStringLiteral("Waiting for tablet…"));
    EXPECT_TRUE(sheet->model().instructions.endsWith(QStringLiteral(" The packet holds up to 24 rows of the data.")));
    EXPECT_EQ(sheet->closeButton()->text(), QStringLiteral("Stop broadcasting"));
    zentra::test::writeScreenshot(*sheet, QStringLiteral("live_link_waiting.png"));

    EXPECT_EQ(pairAndReceive(link, *link.pairCode())["findings"].size(), 1u);
    // Any change of the staged findings reaches the next tablet, a renamed one too, once the
    // packet built off the GUI thread is in.
    auto rebuilt = [&] { return QTest::qWaitFor([&] { return !window.packetExporter()->isRebuildingLive(); }, 10000); };
    state.addToReport(finding("Energy by group"));
    ASSERT_TRUE(rebuilt());
    EXPECT_EQ(pairAndReceive(link, *link.pairCode())["findings"].size(), 2u);
    // The list is copied, edited and set back as a whole. The count stays at two, so only the
    // title can show that the new packet arrived.
    QList<ReportItem> items = state.reportItems();
    items[0].title = QStringLiteral("Calm by group, revised");
    state.reportItems.set(items);
    ASSERT_TRUE(rebuilt());
    EXPECT_EQ(pairAndReceive(link, *link.pairCode())["findings"][0]["title"], "Calm by group, revised");

    // "Export to Tablet…" in the sheet saves a file while the link keeps running, and the pair
    // code's box keeps the sheet's width (it shrank to half of it).
    auto* card = sheet->findChild<QWidget*>(QStringLiteral("pairCodeCard"));
    ASSERT_NE(card, nullptr);
    const int cardWidth = card->width();
    EXPECT_EQ(cardWidth, sheet->width() - 48);
    env.dialogs->saveFiles.push_back(folder.filePath(QStringLiteral("mystudy.zpk")));
    sheet->exportButton()->click();
    // One title came from the bus action above and one from this button, so both go through the
    // window's dialogs.
    EXPECT_EQ(env.dialogs->saveTitles.size(), 2u);
    EXPECT_TRUE(link.isPublishing());
    // The export finishes after the click has returned. Waiting for it, then handling pending
    // events, makes the width below the one after any new layout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.packetExporter()->isFinishing(); }, 10000));
    QApplication::processEvents();
    EXPECT_EQ(card->width(), cardWidth);

    // The outcome is the export card's, not a footer line over every screen.
    const QString exported = QStringLiteral("Exported to mystudy.zpk. Open in Podium Studio on your tablet.");
    auto* footer = window.findChild<QLabel*>(QStringLiteral("footerStatus"));
    ASSERT_NE(footer, nullptr);
    EXPECT_FALSE(footer->isVisibleTo(&window)) << footer->text().toStdString();
    // The message belongs to the export screen, so that screen must be shown before the label is
    // looked up.
    window.bus().navigate(QStringLiteral("export"));
    QApplication::processEvents();
    auto* message = window.findChild<QLabel*>(QStringLiteral("tabletExportMessage"));
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisibleTo(&window));
    EXPECT_EQ(message->text(), exported);

    // Closing the sheet ends the link and forgets the packet.
    sheet->closeButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return sheetOf(window) == nullptr; }, 2000));
    EXPECT_FALSE(link.isPublishing());
    EXPECT_FALSE(link.payload());
    EXPECT_FALSE(window.packetExporter()->latestPayload());
}

TEST(TabletCommands, TheSheetSaysWhenTheLinkStoppedForWrongCodesAndStartsAgain) {
    testing::ShellEnvironment env;
    WindowPlatform platform = env.platform();
    platform.liveLink = [] {
        LiveLinkPublisher::Options options;
        // Port 0 lets the system pick a free port, which pairAndReceive() asks the link for, so a
        // port already in use can't fail the test.
        options.port = 0;
        options.addresses = [] { return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)}; };
        // The second wrong code stops the link. The first wait is cut to 5 ms so that the 20 ms
        // pause below outlasts it and the second attempt is counted.
        options.limits.wrongCodesBeforeStop = 2;
        options.limits.firstWait = std::chrono::milliseconds(5);
        return options;
    };
    MainWindow window(std::move(platform));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.state()->addToReport(finding("Calm by group"));
    window.bus().action(QStringLiteral("presentOnIPad"));
    LiveLinkSheet* sheet = sheetOf(window);
    ASSERT_NE(sheet, nullptr);
    LiveLinkPublisher& link = *window.liveLink();
    const QString code = *link.pairCode();
    // The code isn't known in advance, so the wrong one is chosen to differ from it: "0001" if the
    // code is "0000", otherwise "0000".
    const QString wrong = code == QStringLiteral("0000") ? QStringLiteral("0001") : QStringLiteral("0000");
    EXPECT_TRUE(pairAndReceive(link, wrong).is_null());
    QTest::qWait(20);  // the wait the link imposes after a wrong code
    EXPECT_TRUE(pairAndReceive(link, wrong).is_null());
    // The sheet stays open when the link stops by itself; it swaps the pair code's card for the
    // reason and an offer to start again.
    ASSERT_FALSE(link.isPublishing());
    EXPECT_FALSE(sheet->model().showsCard);
    EXPECT_EQ(sheet->model().problem,
              QStringLiteral("The link stopped after too many wrong pair codes. Start it again for a new code."));
    EXPECT_TRUE(sheet->model().offersStartAgain);
    EXPECT_EQ(sheet->closeButton()->text(), QStringLiteral("Close"));
    zentra::test::writeScreenshot(*sheet, QStringLiteral("live_link_stopped.png"));

    auto* again = sheet->findChild<QPushButton*>(QStringLiteral("startAgain"));
    ASSERT_NE(again, nullptr);
    again->click();
    ASSERT_TRUE(link.isPublishing());
    EXPECT_TRUE(sheet->model().showsCard);
    // The code is read from the link again because a restart issues a new one; the code kept above
    // belongs to the stopped link.
    EXPECT_EQ(pairAndReceive(link, *link.pairCode())["findings"].size(), 1u);
}

// The window's save panel for the packet: a name typed without an extension is saved as a packet
// ("mystudy" as "mystudy.zpk"), and the panel shows its message, not only as a tooltip.
TEST(TabletCommands, ThePacketSavePanelAddsZpkAndShowsItsMessage) {
    QTemporaryDir folder;
    const QString message = QStringLiteral("Presentation packet for the tablet.");
    QString suffix;
    QString shown;
    // chooseSaveFile() blocks until its panel closes, so the panel can only be operated from a
    // timer that fires inside the panel's own event loop. It must be started before the call.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Ticks that come before the panel is on screen do nothing, and the timer tries again 10
        // ms later.
        if (!panel || !panel->isVisible()) return;
        // Stopped before the panel is touched, so that it is filled in and accepted only once.
        answer.stop();
        suffix = panel->defaultSuffix();
        if (auto* note = panel->findChild<QLabel*>(QStringLiteral("saveMessage")); note && note->isVisible()) shown = note->text();
        auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QStringLiteral("mystudy"));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(panel, "accept");
    });
    answer.start();
    QtShellDialogs dialogs;
    const std::optional<QString> chosen = dialogs.chooseSaveFile(nullptr, QStringLiteral("Export to Tablet"), message,
                                                                 folder.filePath(QStringLiteral("study.zpk")),
                                                                 QStringLiteral("Presentation packet (*.zpk)"));
    EXPECT_EQ(suffix, QStringLiteral("zpk"));
    EXPECT_EQ(shown, message);
    // A cancelled panel would give an empty optional, which never equals a path. The typed
    // "mystudy" replaces the suggested "study.zpk", keeps its folder and gains the suffix.
    EXPECT_EQ(chosen, folder.filePath(QStringLiteral("mystudy.zpk")));
}

}  // namespace zentra::tablet_commands_test
