#include "app/state/app_info.h"

#include <gtest/gtest.h>

TEST(AppInfo, NamesTheApplicationAndItsSupportFolder) {
    EXPECT_EQ(zentra::AppInfo::displayName(), QStringLiteral("Zentra"));
    EXPECT_EQ(zentra::AppInfo::supportFolderName(), QStringLiteral("VeritraceZentra"));
}
