/*
 * Checks that the engine version text holds exactly two dots.
 */
#include "core/model/engine_version.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(EngineVersion, IsSemanticVersion) {
    const auto v = zentra::engineVersion();
    EXPECT_EQ(std::count(v.begin(), v.end(), '.'), 2);
}
