#include "app/state/feedback_form.h"

#include "project_test_support.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace zentra;
using zentra::testing::FakeSettings;

namespace {

// Keeps each request's completion so the test answers it with the status it wants.
class AnsweringPoster final : public NetworkPoster {
public:
    struct Request {
        QUrl url;
        QByteArray body;
        int timeoutMilliseconds = 0;
        std::function<void(int)> done;
    };
    void post(const QUrl&, const QByteArray&, int) override { ADD_FAILURE() << "the feedback form waits for an answer"; }
    void postForStatus(const QUrl& url, const QByteArray& body, int timeoutMilliseconds,
                       std::function<void(int)> done) override {
        requests.push_back({url, body, timeoutMilliseconds, std::move(done)});
    }
    std::vector<Request> requests;
};

struct FeedbackFixture : ::testing::Test {
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    std::shared_ptr<AnsweringPoster> poster = std::make_shared<AnsweringPoster>();
    bool accepted = true;
    FeedbackForm form{QStringLiteral("zentra"), QStringLiteral("2.4.0"), settings, poster, [this] { return accepted; }};

    void setHost(const QString& host) { settings->setValue(FeedbackForm::kHostKey, host); }
};

}  // namespace

// Only https, or plain http to this machine, forms an endpoint; the path is always the feedback path.
TEST_F(FeedbackFixture, EndpointIsHttpsOrLoopbackOnly) {
    struct Case {
        const char* host;
        const char* endpoint;  // nullptr: not set up
    };
    const std::vector<Case> cases{
        {"", nullptr},
        {"   ", nullptr},
        {"https://feedback.example.org", "https://feedback.example.org/api/feedback.php"},
        {"https://feedback.example.org/other?x=1", "https://feedback.example.org/api/feedback.php"},
        {"http://feedback.example.org", nullptr},
        {"http://127.0.0.1:8123", "http://127.0.0.1:8123/api/feedback.php"},
        {"http://localhost:8123/", "http://localhost:8123/api/feedback.php"},
        {"http://[::1]:8123", "http://[::1]:8123/api/feedback.php"},
        {"ftp://127.0.0.1", nullptr},
        {"feedback.example.org", nullptr},
        // A name that only starts like a loopback address leaves the machine: not in plain http.
        {"http://127.attacker.example", nullptr},
        {"http://127.0.0.1.attacker.example", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        setHost(QString::fromUtf8(c.host));
        const std::optional<QUrl> url = form.endpoint();
        if (c.endpoint == nullptr) {
            EXPECT_FALSE(url.has_value()) << url->toString().toStdString();
        } else {
            ASSERT_TRUE(url.has_value());
            EXPECT_EQ(url->toString(), QString::fromUtf8(c.endpoint));
        }
    }
}

// Nothing is sent while no endpoint is set, before the agreement is accepted, or for a blank message.
TEST_F(FeedbackFixture, SendsNothingWithoutEndpointAgreementOrMessage) {
    form.setMessage(QStringLiteral("Works well"));
    form.send();  // no endpoint (the default)
    EXPECT_FALSE(form.canSend());
    setHost(QStringLiteral("https://feedback.example.org"));
    accepted = false;
    form.send();
    EXPECT_FALSE(form.canSend());
    accepted = true;
    form.setMessage(QStringLiteral(" \n\t \n"));
    form.send();
    EXPECT_FALSE(form.canSend());
    EXPECT_TRUE(poster->requests.empty());
    EXPECT_FALSE(form.isSending());
    EXPECT_FALSE(form.errorText().has_value());
}

// The body: four string members, trimmed texts with inner line breaks kept, and no device identifier.
TEST_F(FeedbackFixture, BodyIsTrimmedAndCarriesNoDevice) {
    setHost(QStringLiteral("https://feedback.example.org"));
    form.setMessage(QStringLiteral("\n  First line\nsecond line  \n"));
    form.setEmail(QStringLiteral("  me@example.org \n"));
    form.send();
    ASSERT_EQ(poster->requests.size(), 1u);
    EXPECT_EQ(poster->requests[0].timeoutMilliseconds, 15000);
    const QJsonObject body = QJsonDocument::fromJson(poster->requests[0].body).object();
    EXPECT_EQ(body.keys(), (QStringList{QStringLiteral("app_version"), QStringLiteral("email"), QStringLiteral("message"),
                                        QStringLiteral("product")}));
    EXPECT_EQ(body.value(QStringLiteral("message")).toString(), QStringLiteral("First line\nsecond line"));
    EXPECT_EQ(body.value(QStringLiteral("email")).toString(), QStringLiteral("me@example.org"));
    EXPECT_EQ(body.value(QStringLiteral("product")).toString(), QStringLiteral("zentra"));
    EXPECT_EQ(body.value(QStringLiteral("app_version")).toString(), QStringLiteral("2.4.0"));
    EXPECT_FALSE(poster->requests[0].body.contains('\n' + QByteArray(" ")));  // compact
    // While sending, a second send does nothing.
    EXPECT_TRUE(form.isSending());
    form.send();
    EXPECT_EQ(poster->requests.size(), 1u);
}

// A 2xx answer empties the message (the e-mail stays) and closes the form a moment later; anything
// else (404, 500, no answer at all) keeps both texts and shows the failure sentence, which the
// next opening clears.
TEST_F(FeedbackFixture, OutcomeOfEachAnswer) {
    setHost(QStringLiteral("https://feedback.example.org"));
    form.setEmail(QStringLiteral("me@example.org"));
    for (int status : {404, 500, 0}) {
        SCOPED_TRACE(status);
        form.setMessage(QStringLiteral("Please add X"));
        form.send();
        ASSERT_FALSE(poster->requests.empty());
        poster->requests.back().done(status);
        EXPECT_FALSE(form.isSending());
        EXPECT_EQ(form.errorText(), std::optional<QString>(QStringLiteral("Could not send. Check your connection and try again.")));
        EXPECT_EQ(form.message(), QStringLiteral("Please add X"));
        EXPECT_FALSE(form.wasSent());
    }
    form.toggleOpen();  // open: the red sentence goes, the texts stay
    EXPECT_FALSE(form.errorText().has_value());
    EXPECT_EQ(form.message(), QStringLiteral("Please add X"));

    form.send();
    poster->requests.back().done(204);
    EXPECT_TRUE(form.wasSent());
    EXPECT_TRUE(form.message().isEmpty());
    EXPECT_EQ(form.email(), QStringLiteral("me@example.org"));
    EXPECT_FALSE(form.canSend());
    EXPECT_TRUE(form.isOpen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isOpen(); }, 5000));
}
