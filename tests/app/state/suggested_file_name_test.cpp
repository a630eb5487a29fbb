// Names offered in save panels are built from data set names, which come from outside.

#include "app/state/suggested_file_name.h"

#include <gtest/gtest.h>

namespace zentra::suggested_file_name_test {

TEST(SuggestedFileName, PathSeparatorsControlCharactersAndLeadingDotsAreDropped) {
    const struct {
        const char* name;
        const char* offered;
    } cases[] = {
        {"Pilot", "Pilot"},
        {"../../.config/autostart/x", "configautostartx"},
        {"..\\..\\Windows\\evil", "Windowsevil"},
        {".hidden", "hidden"},
        {" . .bashrc", "bashrc"},
        {"line\nbreak\ttab\x7f", "linebreaktab"},
        {"survey 2024 v1.2", "survey 2024 v1.2"},
        {"Étude café", "Étude café"},
        {"/", ""},
        {"..", ""},
        {"", ""},
        // Right-to-left override, zero-width space and joiner, a tag character, line and
        // paragraph separators: they change how a name reads without showing.
        {"invoice\u202Egpj.exe", "invoicegpj.exe"},
        {"a\u200Bb\u200Dc\U000E0041d", "abcd"},
        {"one\u2028two\u2029three", "onetwothree"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(safeSuggestedFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.offered)) << c.name;
}

// A name is cut to 200 bytes of UTF-8 before the suffix is added, never inside a character.
TEST(SuggestedFileName, ALongNameIsCutOnACharacterBoundary) {
    const auto repeated = [](const char* piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += piece;
        return QString::fromStdString(out);
    };
    const struct {
        QString name;
        QString offered;
    } cases[] = {
        {repeated("a", 300), repeated("a", 200)},
        {repeated("\u00e9", 100) + QStringLiteral("x"), repeated("\u00e9", 100)},  // 2 bytes each
        {repeated("\u20ac", 67), repeated("\u20ac", 66)},                         // 3 bytes each: 198
        {repeated("\U0001F600", 51), repeated("\U0001F600", 50)},                 // 4 bytes each
        {repeated("a", 199) + QStringLiteral(" b"), repeated("a", 199)},          // no trailing blank
        {repeated("\u200B", 300) + QStringLiteral("kept"), QStringLiteral("kept")},  // dropped before the count
    };
    for (const auto& c : cases) {
        const QString offered = safeSuggestedFileName(c.name);
        EXPECT_EQ(offered, c.offered) << c.name.size();
        EXPECT_LE(offered.toUtf8().size(), 200);
    }
}

}  // namespace zentra::suggested_file_name_test
