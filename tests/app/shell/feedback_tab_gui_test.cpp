/*
 * Drives the feedback form, the Guide pane and the User Guide through real widgets and checks what
 * the user sees. The posting test runs client and loopback listener in one thread, so a request
 * and its answer advance only while the test lets events run. The window tests build a MainWindow
 * on fake services and press its handle or use its bus as a user would. They share the stored
 * agreement flag, so the test that takes the agreement back must accept it again before it ends.
 * The screenshot test also checks the layout of the feedback panel and the Guide pane.
 */
#include "app/kit/cards.h"
#include "app/platform/network_poster.h"
#include "app/screens/user_guide/user_guide_screen.h"
#include "app/shell/feedback_tab.h"
#include "app/shell/inspector_view.h"
#include "app/state/inspector_guidance.h"
#include "app/state/setup_choices.h"
#include "app/state/usage_ping.h"
#include "app/state/studio_state.h"

#include "shell_test_support.h"
#include "tests/support/layout_checks.h"
#include "tests/support/screenshots.h"

#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

using namespace zentra;
using zentra::testing::FakeSettings;
using zentra::testing::ShellEnvironment;

namespace {

// A one-request HTTP listener on the loopback address: it reads the whole request, then answers
// with the given status, or never answers when the status is 0.
class FeedbackServer {
public:
    // Port 0 lets the system pick a free port, so runs side by side do not collide. The lambdas
    // run in the thread that made the server, whenever that thread processes events.
    explicit FeedbackServer(int status) : status_(status) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                // A request may arrive in several pieces, so the bytes are gathered and the checks
                // below start again from the beginning with each piece.
                received += socket->readAll();
                const qsizetype end = received.indexOf("\r\n\r\n");
                if (end < 0 || answered_) return;
                const QByteArray head = received.left(end).toLower();
                const qsizetype at = head.indexOf("content-length:");
                // Header names are matched in lower case because HTTP ignores their case. 15 is
                // the length of "content-length:", so "content-length: 42" yields " 42", trimmed
                // to 42. Without the header the body counts as empty.
                const int length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toInt();
                // The 4 is the blank line "\r\n\r\n" after the head. With the head ending at 150
                // and a length of 60, nothing is answered before 214 bytes are in.
                if (received.size() < end + 4 + length) return;
                // Set before the status is looked at, so a silent server also counts its request
                // as dealt with.
                answered_ = true;
                if (status_ == 0) return;  // let the client time out
                const QByteArray reason = status_ == 204 ? "No Content" : status_ == 404 ? "Not Found" : "Server Error";
                // A content length of 0 lets the client finish at the blank line; it need not wait
                // for the socket to close, which this server does not do itself.
                socket->write("HTTP/1.1 " + QByteArray::number(status_) + ' ' + reason +
                              "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            });
        });
    }
    // The port is known only after listen() has succeeded in the constructor.
    QString host() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    // Raw bytes of head and body together. Declared before server_, so it is destroyed after the
    // server and its sockets, whose handlers append to it.
    QByteArray received;

private:
    QTcpServer server_;
    int status_;
    bool answered_ = false;
};

}  // namespace

// The real poster against a loopback server: 204 shows the green thanks and empties the message;
// 404, 500 and an answer that never comes show the red sentence and keep the texts. The body
// carries no device identifier.
TEST(FeedbackTab, AnswersOfALoopbackServer) {
    struct Case {
        int status;  // 0: no answer within the time-out
        // Held as UTF-8 because of the check mark; the comparison converts it with fromUtf8.
        const char* shown;
    };
    const std::vector<Case> cases{{204, "✓ Sent. Thank you!"},
                                  {404, "Could not send. Check your connection and try again."},
                                  {500, "Could not send. Check your connection and try again."},
                                  {0, "Could not send. Check your connection and try again."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // A new server for each case, so received holds that case's request alone.
        FeedbackServer server(c.status);
        auto settings = std::make_shared<FakeSettings>();
        // The address decides whether the tab counts as set up; with it in place notSetUpLabel
        // stays hidden.
        settings->setValue(FeedbackForm::kHostKey, server.host());
        auto* form = new FeedbackForm(QStringLiteral("zentra"), QStringLiteral("1.0"), settings,
                                      std::make_shared<QtNetworkPoster>(), [] { return true; });
        // Only the silent case runs into this limit. It lies far below the 10000 ms wait further
        // down, so the form gives up before the test does.
        form->setTimeoutMilliseconds(700);
        QWidget host;
        host.resize(900, 600);
        // host comes first, so tab, built on it, is destroyed before it.
        FeedbackTab tab(form, &host);
        host.show();
        QTest::mouseClick(tab.handle(), Qt::LeftButton);
        ASSERT_TRUE(tab.panel()->isVisible());
        EXPECT_TRUE(tab.notSetUpLabel()->isHidden());
        // An address alone is not enough: without a message there is nothing to send.
        EXPECT_FALSE(tab.sendButton()->isEnabled());
        // The spaces and the line break around the text must be gone from the posted body, checked
        // below.
        tab.messageField()->setPlainText(QStringLiteral("  The guide helped.\n"));
        tab.emailField()->setText(QStringLiteral("me@example.org"));
        ASSERT_TRUE(tab.sendButton()->isEnabled());
        QTest::mouseClick(tab.sendButton(), Qt::LeftButton);
        // The busy state can be seen here because no events have run since the click, so no answer
        // can have arrived.
        EXPECT_EQ(tab.sendButton()->text(), QStringLiteral("Sending…"));
        EXPECT_FALSE(tab.messageField()->isEnabled());
        // Waiting also runs the server's handlers; blocking the thread instead would leave the
        // request unanswered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form->isSending(); }, 10000));
        EXPECT_EQ(tab.statusLabel()->text(), QString::fromUtf8(c.shown));
        EXPECT_TRUE(server.received.startsWith("POST /api/feedback.php HTTP/1.1")) << server.received.toStdString();
        EXPECT_TRUE(server.received.contains("\"message\":\"The guide helped.\"")) << server.received.toStdString();
        EXPECT_FALSE(server.received.contains("device")) << server.received.toStdString();
        EXPECT_EQ(tab.messageField()->toPlainText().isEmpty(), c.status == 204);
        EXPECT_EQ(tab.emailField()->text(), QStringLiteral("me@example.org"));
        // Follows from the message: emptied after 204, so Send is off; kept after a failure, so
        // the user can try again at once.
        EXPECT_TRUE(tab.sendButton()->isEnabled() == (c.status != 204));
    }
}

// No address set (the default): the tab says so and offers no Send, and nothing is posted.
// Before the agreement is accepted the window has no tab at all.
TEST(FeedbackTab, NotSetUpByDefaultAndAbsentBeforeTheAgreement) {
    ShellEnvironment env;
    {
        // The inner block destroys this window before the second one is built with the agreement
        // taken back.
        MainWindow window(env.platform());
        window.show();
        ASSERT_NE(window.feedbackTab(), nullptr);
        FeedbackTab& tab = *window.feedbackTab();
        QTest::mouseClick(tab.handle(), Qt::LeftButton);
        EXPECT_TRUE(tab.notSetUpLabel()->isVisible());
        EXPECT_EQ(tab.notSetUpLabel()->text(), FeedbackForm::notSetUpText());
        tab.messageField()->setPlainText(QStringLiteral("Hello"));
        // The same text would enable Send if an address were set.
        EXPECT_FALSE(tab.sendButton()->isEnabled());
        zentra::test::writeScreenshot(*tab.panel(), QStringLiteral("feedback_not_set_up_light.png"));
        // Called directly, past the disabled button, to show that the form itself refuses without
        // an address.
        tab.form().send();
        EXPECT_TRUE(env.fakes.poster->requests.isEmpty());
    }
    // Written straight to the stored key; the window built next opens on the agreement page.
    QSettings().setValue(AgreementFlag::settingsKey(), false);
    MainWindow fresh(env.platform());
    EXPECT_EQ(fresh.feedbackTab(), nullptr);
    EXPECT_EQ(fresh.currentPageName(), QStringLiteral("agreement"));
    // The instance is shared by the whole process, so later tests that build a window need it
    // accepted again.
    AgreementFlag::instance().accept();
}

// The Guide pane follows the selected screen: own guidance with its checks, or the default entry
// without the "BEFORE CONTINUING" heading.
TEST(GuidePane, ShowsTheSelectedScreensGuidance) {
    GuidePane pane;
    const auto headings = [&] {
        QStringList texts;
        for (QLabel* label : pane.widget()->findChildren<QLabel*>())
            if (label->text() == label->text().toUpper() && label->text().size() > 8) texts << label->text();
        return texts;
    };
    pane.setScreen(StudioScreen::regression);
    EXPECT_EQ(headings(), (QStringList{QStringLiteral("METHODOLOGICAL GUARDRAILS"), QStringLiteral("BEFORE CONTINUING")}));
    EXPECT_EQ(pane.widget()->findChildren<QWidget*>(QStringLiteral("guidanceCheck")).size(), 2);
    pane.setScreen(StudioScreen::mediation);
    // Lets the pane finish the switch before its children are searched again.
    QCoreApplication::processEvents();
    EXPECT_EQ(headings(), QStringList{QStringLiteral("METHODOLOGICAL GUARDRAILS")});
    EXPECT_TRUE(pane.widget()->findChildren<QWidget*>(QStringLiteral("guidanceCheck")).isEmpty());
    // The expected tip comes from guidanceFor(), so rewording the guidance does not break the
    // test.
    EXPECT_EQ(pane.widget()->findChild<QLabel*>(QStringLiteral("guidanceTip"))->text(),
              guidanceFor(StudioScreen::mediation).tip);
}

// The User Guide at the usual and the narrow width, the inspector's Guide pane and the open
// feedback tab, in light.
TEST(UserGuideScreenshots, GuideGuidePaneAndFeedbackTab) {
    ShellEnvironment env;
    // Makes the tab offer Send. Nothing is posted, since the test never presses it.
    env.fakes.settings->setValue(FeedbackForm::kHostKey, QStringLiteral("https://feedback.example.org"));
    MainWindow window(env.platform());
    window.resize(1320, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.bus().action(QStringLiteral("createDataset"));
    window.bus().navigate(QStringLiteral("userGuide"));
    QTest::qWait(50);
    ASSERT_NE(window.findChild<UserGuideView*>(), nullptr);
    EXPECT_EQ(window.findChild<UserGuideView*>()->findChildren<StudioCard*>().size(), 6);
    zentra::test::writeScreenshot(window, QStringLiteral("user_guide_1320_light.png"));
    window.resize(1024, 768);
    QTest::qWait(50);
    zentra::test::writeScreenshot(window, QStringLiteral("user_guide_1024_light.png"));
    // The shortcuts and principles at the foot of the guide.
    auto* scroll = window.findChild<UserGuideView*>()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // The maximum depends on the laid-out height, so it is read only after the wait that follows
    // the resize.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QTest::qWait(50);
    zentra::test::writeScreenshot(window, QStringLiteral("user_guide_foot_1024_light.png"));

    window.resize(1320, 860);
    window.bus().navigate(QStringLiteral("regression"));
    window.state()->inspectorPane.set(InspectorPane::guide);
    QTest::qWait(50);
    auto* pane = window.inspector()->findChild<GuidePane*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->screen(), StudioScreen::regression);
    FeedbackTab& tab = *window.feedbackTab();
    QTest::mouseClick(tab.handle(), Qt::LeftButton);
    tab.messageField()->setPlainText(QStringLiteral("The guide pane is helpful."));
    QTest::qWait(50);
    EXPECT_TRUE(tab.sendButton()->isEnabled());
    zentra::test::writeScreenshot(window, QStringLiteral("guide_pane_feedback_1320_light.png"));
    // An empty list means no faults; otherwise each fault is printed on its own line.
    EXPECT_TRUE(zentra::test::layoutFaults(*tab.panel()).isEmpty()) << zentra::test::layoutFaults(*tab.panel()).join(QLatin1Char('\n')).toStdString();
    window.resize(1024, 768);
    QTest::qWait(50);
    zentra::test::writeScreenshot(window, QStringLiteral("guide_pane_feedback_1024_light.png"));
    // The Guide pane is checked at the narrow width, the feedback panel above at the wide one.
    EXPECT_TRUE(zentra::test::layoutFaults(*pane).isEmpty()) << zentra::test::layoutFaults(*pane).join(QLatin1Char('\n')).toStdString();
}

// The usage ping waits for the same flag the agreement screen writes; under another key it would
// never see the agreement accepted.
TEST(AgreementFlag, UsagePingReadsTheFlagTheAgreementWrites) {
    EXPECT_EQ(UsagePing::kAgreementAcceptedKey, AgreementFlag::settingsKey());
}
