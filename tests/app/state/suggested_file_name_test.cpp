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
    };
    for (const auto& c : cases)
        EXPECT_EQ(safeSuggestedFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.offered)) << c.name;
}

}  // namespace zentra::suggested_file_name_test
