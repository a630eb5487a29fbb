/*
 * Pins the fixed strings the application reports about itself and the one argument spelling that
 * switches lab mode on.
 */
#include "app/state/app_info.h"

#include <QStringList>

#include <gtest/gtest.h>

TEST(AppInfo, NamesTheApplicationAndItsSupportFolder) {
    EXPECT_EQ(zentra::AppInfo::displayName(), QStringLiteral("Zentra"));
    EXPECT_EQ(zentra::AppInfo::supportFolderName(), QStringLiteral("VeritraceZentra"));
}

TEST(AppInfo, LabModeNeedsTheExactLaunchArgument) {
    using zentra::AppInfo;
    // A "=1" suffix, a shortened name and a lower-case spelling all stay off, so the whole
    // argument has to match, case included.
    const struct {
        QStringList args;
        bool on;
    } cases[] = {
        {{"zentra"}, false},
        {{"zentra", "-ZentraNavigationSplitShellSpike"}, true},
        {{"zentra", "-ZentraNavigationSplitShellSpike=1"}, false},
        {{"zentra", "-ZentraNavigationSplitShell"}, false},
        {{"zentra", "-zentranavigationsplitshellspike"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(AppInfo::labMode(c.args), c.on) << c.args.join(u' ').toStdString();
    EXPECT_EQ(AppInfo::version(), QStringLiteral("0.9.92"));
}
