/*
 * Checks how p values become display text, significance stars and a "p ..." clause. Text and stars
 * are both decided from the unrounded p, so two values that print alike can carry different stars.
 * The clause builder works on finished text and has to cope with whatever the formatter produces,
 * including "--" for a value that is not finite.
 */
#include "core/numerics/significance_formatting.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <utility>

namespace zentra {
namespace {

TEST(SignificanceFormatting, TextAndStarsTable) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double nan = std::nan("");
    struct Case {
        double p;
        const char* plain;
        const char* starred;
    };
    // Star limits include their end point, while "< .001" needs p strictly below it, so 0.001
    // prints as a number with three stars. 0.01 and 0.0100001 both print 0.010 but get two stars
    // and one.
    const Case cases[] = {
        {0.001, "0.001", "0.001***"},  // .001 is not below .001
        {0.0009, "< .001", "< .001***"},
        {0.0, "< .001", "< .001***"},
        {-0.2, "< .001", "< .001***"},
        {0.0099, "0.010", "0.010**"},
        {0.01, "0.010", "0.010**"},
        {0.0100001, "0.010", "0.010*"},
        {0.05, "0.050", "0.050*"},
        {0.0500001, "0.050", "0.050"},
        {0.0625, "0.062", "0.062"},  // exact binary tie rounds to even, as "%.3f" does
        {0.0426, "0.043", "0.043*"},
        {0.9996, "1.000", "1.000"},
        {1.0, "1.000", "1.000"},
        {nan, "--", "--"},
        {inf, "--", "--"},
        {-inf, "--", "--"},
    };
    for (const auto& c : cases) {
        // Leaving out the second argument must equal passing false: stars appear only on request.
        EXPECT_EQ(SignificanceFormatting::pValueText(c.p), c.plain) << c.p;
        EXPECT_EQ(SignificanceFormatting::pValueText(c.p, false), c.plain) << c.p;
        EXPECT_EQ(SignificanceFormatting::pValueText(c.p, true), c.starred) << c.p;
    }
}

TEST(SignificanceFormatting, StarsThresholds) {
    EXPECT_EQ(SignificanceFormatting::stars(0.001), "***");
    EXPECT_EQ(SignificanceFormatting::stars(0.0010001), "**");
    EXPECT_EQ(SignificanceFormatting::stars(0.05), "*");
    EXPECT_EQ(SignificanceFormatting::stars(0.051), "");
    EXPECT_EQ(SignificanceFormatting::stars(std::nan("")), "");
    // Minus infinity satisfies every "<=" limit, so a finiteness check has to come before the
    // thresholds.
    EXPECT_EQ(SignificanceFormatting::stars(-std::numeric_limits<double>::infinity()), "");
}

TEST(SignificanceFormatting, PClauseGivesARelationOnlyToTextsWithoutOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"< .001", "p < .001"}, {"< .001***", "p < .001***"}, {"= .042", "p = .042"},   {"> .999", "p > .999"},
        {".042", "p = .042"},   {"0.042*", "p = 0.042*"},     {"1.000", "p = 1.000"},   {"--", "p = --"},
        {"", "p = "},           {"\u2264 .05", "p \u2264 .05"},
    };
    for (const auto& [text, clause] : cases) EXPECT_EQ(SignificanceFormatting::pClause(text), clause) << text;
    EXPECT_EQ(SignificanceFormatting::pClause(SignificanceFormatting::pValueText(0.0002)), "p < .001");
}

TEST(SignificanceFormatting, IgnoresProcessLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // Copied because a later setlocale call may overwrite the string behind the returned pointer.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale changes nothing, so skipping here leaves no locale to restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 not installed";
    // German uses a decimal comma, so locale-dependent printf formatting would give "0,042*".
    // EXPECT rather than ASSERT lets a failure still reach the restore below, which protects later
    // tests in the process.
    EXPECT_EQ(SignificanceFormatting::pValueText(0.042, true), "0.042*");
    std::setlocale(LC_ALL, saved.c_str());
}

}  // namespace
}  // namespace zentra
