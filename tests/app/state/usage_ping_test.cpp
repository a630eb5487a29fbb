/*
 * Checks when a usage ping goes out, what its request carries and where the device identifier
 * comes from. Each test hands a UsagePing the fixture's fake settings and fake poster plus a
 * machine-id path, calls a tracking method or deviceID(), and then reads the recorded requests or
 * stored values. Sending needs both a host and an accepted agreement in the settings, so tests
 * that expect a request call enable() first.
 */
#include "app/state/usage_ping.h"

#include "project_test_support.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace zentra;
using zentra::testing::FakePoster;
using zentra::testing::FakeSettings;

namespace {

// GoogleTest builds a new fixture for each test, so stored values, requests and the temporary
// directory do not carry over. The fakes are held by shared pointers, which lets a test inspect
// them while UsagePing uses them.
struct PingFixture : ::testing::Test {
    QTemporaryDir dir;
    std::shared_ptr<FakeSettings> settings = std::make_shared<FakeSettings>();
    std::shared_ptr<FakePoster> poster = std::make_shared<FakePoster>();

    // WriteOnly truncates, so a second call in one test replaces the content behind the same path.
    // The QFile destructor closes the file on return, which writes out the buffered content before
    // a UsagePing reads it.
    QString machineIdFile(const QByteArray& content) {
        const QString path = dir.filePath(QStringLiteral("machine-id"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    // The host ends in a slash, yet the app-open test expects exactly one slash before "api":
    // joining host and path must not double it.
    void enable() {
        settings->setValue(UsagePing::kHostKey, QStringLiteral("http://127.0.0.1:8123/"));
        settings->setValue(UsagePing::kAgreementAcceptedKey, true);
    }
};

}  // namespace

TEST_F(PingFixture, DeviceIdIsASaltedHashOfTheMachineIdAndNeverTheIdItself) {
    const QByteArray machine = "0123456789abcdef0123456789abcdef";
    UsagePing ping(settings, poster, machineIdFile(machine + "\n"));
    const QString id = ping.deviceID();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(ping.deviceID(), id);
    EXPECT_FALSE(id.contains(QString::fromLatin1(machine)));
    // Not the plain hash either: other programs must not be able to recompute it from the id.
    EXPECT_NE(id, QString::fromLatin1(QCryptographicHash::hash(machine, QCryptographicHash::Sha256).toHex()));
    // The hash can be derived again from the machine id, so nothing is stored; the settings key is
    // used by the random fallback in the next test.
    EXPECT_FALSE(settings->values.contains(UsagePing::kDeviceIdKey));
}

TEST_F(PingFixture, WithoutAMachineIdARandomUuidIsStoredOnceAndKept) {
    // A missing file and one with only blanks must take the same fallback. Clearing the settings
    // in each round keeps the second round from reusing the first identifier.
    for (const QString& path : {dir.filePath(QStringLiteral("absent")), machineIdFile("  \n")}) {
        settings->values.clear();
        UsagePing ping(settings, poster, path);
        const QString first = ping.deviceID();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                        .match(first)
                        .hasMatch())
            << first.toStdString();
        EXPECT_EQ(settings->value(UsagePing::kDeviceIdKey).toString(), first);
        EXPECT_EQ(ping.deviceID(), first);
    }
    // An empty stored text is replaced by a new identifier.
    settings->setValue(UsagePing::kDeviceIdKey, QString());
    UsagePing ping(settings, poster, dir.filePath(QStringLiteral("absent")));
    // A UUID without braces has 32 hex digits and 4 hyphens, which makes 36 characters.
    EXPECT_EQ(ping.deviceID().size(), 36);
}

TEST_F(PingFixture, NothingIsSentWithoutAHostOrBeforeTheAgreement) {
    UsagePing ping(settings, poster, machineIdFile("abc"));
    // The steps go through the blocked states in turn: neither setting, a host without an answer,
    // a host with a refusal, and an agreement with an empty host.
    ping.trackAppOpen(QStringLiteral("zentra"));
    ping.trackFirstAnalysis(QStringLiteral("zentra"));
    settings->setValue(UsagePing::kHostKey, QStringLiteral("https://stats.example.org"));
    ping.trackAppOpen(QStringLiteral("zentra"));  // agreement not yet accepted
    settings->setValue(UsagePing::kAgreementAcceptedKey, false);
    ping.trackFirstAnalysis(QStringLiteral("zentra"));
    settings->setValue(UsagePing::kHostKey, QString());
    settings->setValue(UsagePing::kAgreementAcceptedKey, true);
    ping.trackAppOpen(QStringLiteral("zentra"));
    EXPECT_TRUE(poster->requests.isEmpty());
    // A ping that was never allowed does not count as the installation's first analysis.
    EXPECT_FALSE(settings->values.contains(UsagePing::kFirstAnalysisSentKey));
}

TEST_F(PingFixture, AppOpenRequestCarriesProductEventAndDevice) {
    enable();
    UsagePing ping(settings, poster, machineIdFile("abc"));
    ping.trackAppOpen(QStringLiteral("zentra"));
    ASSERT_EQ(poster->requests.size(), 1);
    const auto& request = poster->requests.front();
    EXPECT_EQ(request.url.toString(QUrl::FullyEncoded),
              QStringLiteral("http://127.0.0.1:8123/api/track-download.php?product=zentra&event=app_open&device=") +
                  ping.deviceID());
    EXPECT_TRUE(request.body.isEmpty());
    EXPECT_EQ(request.timeoutMilliseconds, 8000);

    // The product is percent-encoded for the query.
    ping.trackAppOpen(QStringLiteral("zen tra&x"));
    // Unescaped, the "&" would end the value at "zen tra"; getting the whole text back shows it
    // was encoded.
    EXPECT_EQ(QUrlQuery(poster->requests.back().url).queryItemValue(QStringLiteral("product"), QUrl::FullyDecoded),
              QStringLiteral("zen tra&x"));
}

TEST_F(PingFixture, FirstAnalysisGoesOutOncePerInstallation) {
    enable();
    UsagePing ping(settings, poster, machineIdFile("abc"));
    ping.trackFirstAnalysis(QStringLiteral("zentra"));
    ping.trackFirstAnalysis(QStringLiteral("zentra"));
    // A new object over the same settings acts like a restart. It must stay silent too, so the
    // sent mark has to live in the settings and not in the object.
    UsagePing(settings, poster, machineIdFile("abc")).trackFirstAnalysis(QStringLiteral("zentra"));
    ASSERT_EQ(poster->requests.size(), 1);
    EXPECT_EQ(QUrlQuery(poster->requests.front().url).queryItemValue(QStringLiteral("event")),
              QStringLiteral("first_analysis"));
    EXPECT_TRUE(settings->value(UsagePing::kFirstAnalysisSentKey).toBool());
}

TEST_F(PingFixture, AHostThatFormsNoAddressSendsNothing) {
    enable();
    // The agreement is accepted and the host is not empty, so only the failure to form an address
    // can hold this ping back.
    settings->setValue(UsagePing::kHostKey, QStringLiteral("not a host"));
    UsagePing ping(settings, poster, machineIdFile("abc"));
    ping.trackAppOpen(QStringLiteral("zentra"));
    EXPECT_TRUE(poster->requests.isEmpty());
}
