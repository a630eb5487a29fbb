// The requests the desktop may hand the application: the intent table, the command-line option
// and the launcher's desktop actions, which must name exactly the table's intents.
#include "app/state/desktop_intents.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

namespace zentra {
namespace {

// A row takes its name through intentRequest and, if a request comes back, on to dispatch, so an
// intent that parses but leads nowhere in the window also fails. The rows without a request pin
// the matching as exact: "Descriptives" differs only in case and "import\n" only by its line
// break, and both are refused.
TEST(DesktopIntents, NamesPostTheirRequestAndNothingElseDoes) {
    struct Case {
        const char* name;
        std::optional<BusRequest> expected;
    };
    const auto nav = BusRequestKind::navigate;
    const Case cases[] = {
        {"userGuide", BusRequest{nav, QStringLiteral("userGuide")}},
        {"descriptives", BusRequest{nav, QStringLiteral("descriptives")}},
        {"import", BusRequest{BusRequestKind::action, QStringLiteral("import")}},
        // Exact names only: other screens and actions of the bus are not reachable from outside.
        {"Descriptives", std::nullopt},
        {"descriptives ", std::nullopt},
        {"overview", std::nullopt},
        {"open", std::nullopt},
        {"save", std::nullopt},
        {"", std::nullopt},
        {"import\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = intentRequest(QString::fromUtf8(c.name));
        // Stops the test on a mismatch, so past the next line both optionals hold a value and can
        // be dereferenced.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got) continue;
        EXPECT_EQ(got->kind, c.expected->kind);
        EXPECT_EQ(got->value, c.expected->value);
        // And the window's bus carries each one out.
        EXPECT_NE(dispatch(*got).effect, ShellEffect::ignore);
    }
    // Dereferencing without a check relies on the loop above, which ends the test if one of these
    // three names gave no request.
    EXPECT_EQ(dispatch(*intentRequest(QStringLiteral("descriptives"))).screen, StudioScreen::descriptives);
    EXPECT_EQ(dispatch(*intentRequest(QStringLiteral("userGuide"))).screen, StudioScreen::userGuide);
    EXPECT_EQ(dispatch(*intentRequest(QStringLiteral("import"))).effect, ShellEffect::openImporter);
}

TEST(DesktopIntents, CommandLineOption) {
    const auto arg = [](std::initializer_list<const char*> list) {
        QStringList a;
        for (const char* s : list) a << QString::fromUtf8(s);
        return intentArgument(a);
    };
    EXPECT_EQ(arg({"zentra", "--intent", "descriptives"}), QStringLiteral("descriptives"));
    EXPECT_EQ(arg({"zentra", "-ZentraNavigationSplitShellSpike", "--intent=import"}), QStringLiteral("import"));
    // An option without a value yields an empty string, while a missing option yields nullopt, so
    // a caller can tell the two apart.
    EXPECT_EQ(arg({"zentra", "--intent"}), QString());
    EXPECT_EQ(arg({"zentra"}), std::nullopt);
    EXPECT_EQ(arg({"zentra", "--intents", "import"}), std::nullopt);
}

TEST(DesktopIntents, DesktopActionsNameTheTableInOrder) {
    QFile file(QStringLiteral(ZENTRA_FIXTURES_DIR "/../../resources/zentra.desktop"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // MultilineOption lets ^ and $ match at line breaks; without it the pattern would match only
    // if the file began with "Actions=".
    const QRegularExpressionMatch actions = QRegularExpression(QStringLiteral("^Actions=(.*)$"),
                                                               QRegularExpression::MultilineOption).match(text);
    ASSERT_TRUE(actions.hasMatch());
    // Desktop files may end the list with a semicolon: "a;b;" must give two ids, not a third empty
    // one.
    const QStringList ids = actions.captured(1).split(u';', Qt::SkipEmptyParts);
    // Equal sizes keep the index used in the loop inside the table.
    ASSERT_EQ(ids.size(), static_cast<qsizetype>(desktopIntents().size()));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(ids[i].toStdString());
        // The Name and Exec lines must directly follow the group header in this order; a key
        // placed between them breaks the match.
        const QRegularExpression group(QStringLiteral("\\[Desktop Action %1\\]\\nName=(.*)\\nExec=zentra --intent (\\S+)\\n")
                                           .arg(QRegularExpression::escape(ids[i])));
        const QRegularExpressionMatch m = group.match(text);
        ASSERT_TRUE(m.hasMatch());
        // Pairing is by position, so the same actions in another order fail.
        const DesktopIntent& intent = desktopIntents()[static_cast<size_t>(i)];
        EXPECT_EQ(m.captured(1), intent.title);
        EXPECT_EQ(m.captured(2), intent.name);
    }
}

}  // namespace
}  // namespace zentra
