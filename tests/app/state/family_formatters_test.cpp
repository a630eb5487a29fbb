/*
 * Pins the exact texts that famP and famN give for p-values and plain numbers, including "--" for
 * values that are not finite.
 */
#include "app/state/screens/family_formatters.h"

#include <gtest/gtest.h>

#include <limits>

namespace zentra {
namespace {

// The "< .001" cutoff applies before rounding: 0.00099 would round to .001 but still falls below
// it. At the top, 0.9996 rounds up to "= 1.000", and 1.5 is printed without clamping.
TEST(FamilyFormatters, PValueTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double p;
        const char* text;
    } cases[] = {
        {0.0423, "= .042"}, {0.05, "= .050"},    {0.001, "= .001"},  {0.00099, "< .001"}, {0.0005, "< .001"},
        {0.9996, "= 1.000"}, {1.0, "= 1.000"},   {1.5, "= 1.500"},   {0.0, "< .001"},     {-0.2, "< .001"},
        {std::numeric_limits<double>::quiet_NaN(), "--"},            {inf, "--"},         {-inf, "--"},
    };
    for (const auto& c : cases) EXPECT_EQ(famP(c.p), QString::fromLatin1(c.text)) << c.p;
}

TEST(FamilyFormatters, NumberTextsKeepTheLeadingZeroAndSign) {
    EXPECT_EQ(famN(0.4521, 3), QStringLiteral("0.452"));
    EXPECT_EQ(famN(-0.031, 3), QStringLiteral("-0.031"));
    EXPECT_EQ(famN(12.0, 2), QStringLiteral("12.00"));
    EXPECT_EQ(famN(std::numeric_limits<double>::quiet_NaN(), 2), QStringLiteral("--"));
    EXPECT_EQ(famN(-std::numeric_limits<double>::infinity(), 2), QStringLiteral("--"));
}

}  // namespace
}  // namespace zentra
