/*
 * Tests the records that carry group comparison results: the enumerations with their raw strings,
 * display names and JSON forms, the per-group summary statistics, the id strings and the text for
 * degrees of freedom. Each test builds its own inputs and shares no state with the others beyond
 * one constant for a missing cell. Expected values are written out as literals or short formulas,
 * so a changed string or statistic fails here even if the code still agrees with itself.
 */
#include "core/compare/group_comparison_records.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using zentra::ANOVAVariant;
using zentra::AssumptionWarning;
using zentra::GroupSummary;
using zentra::PairwiseComparisonResult;
using zentra::PostHocMethod;
using zentra::WarningLevel;

namespace {

// An entry without a value: GroupSummary::make counts it in missingN and leaves it out of
// validValues.
constexpr std::optional<double> absentCell = std::nullopt;

}  // namespace

// Walks each enumeration's list, collecting strings and checking that every raw value parses back
// to its enumerator. The collected vectors are then compared whole, so reordering, adding or
// dropping an entry fails as surely as renaming one.
TEST(GroupComparisonRecords, EnumerationsKeepTheirRawValuesOrderAndNames) {
    std::vector<std::string> raw;
    std::vector<std::string> names;
    for (PostHocMethod method : zentra::allPostHocMethods) {
        raw.emplace_back(rawValue(method));
        names.emplace_back(displayName(method));
        EXPECT_EQ(zentra::postHocMethodFromRawValue(rawValue(method)), method);
        // A method added to the list must also report exact p values, or this fails.
        EXPECT_TRUE(zentra::exactPValuesImplemented(method));
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"tukey_hsd", "games_howell", "holm_pairwise_t", "bonferroni_pairwise_t",
                                             "dunn"}));
    EXPECT_EQ(names, (std::vector<std::string>{"Tukey HSD", "Games-Howell", "Holm pairwise t-tests",
                                               "Bonferroni pairwise t-tests", "Dunn test"}));

    // The vectors are reused, so without clearing them the post-hoc strings would precede the
    // warning levels in the next comparison.
    raw.clear();
    names.clear();
    for (WarningLevel level : zentra::allWarningLevels) {
        raw.emplace_back(rawValue(level));
        names.emplace_back(displayName(level));
        EXPECT_EQ(zentra::warningLevelFromRawValue(rawValue(level)), level);
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"info", "caution", "serious"}));
    EXPECT_EQ(names, (std::vector<std::string>{"Info", "Caution", "Serious"}));

    raw.clear();
    names.clear();
    for (ANOVAVariant variant : zentra::allANOVAVariants) {
        raw.emplace_back(rawValue(variant));
        names.emplace_back(displayName(variant));
        EXPECT_EQ(zentra::anovaVariantFromRawValue(rawValue(variant)), variant);
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"classic_one_way_anova", "welch_anova", "brown_forsythe_anova",
                                             "kruskal_wallis"}));
    EXPECT_EQ(names, (std::vector<std::string>{"Classic one-way ANOVA", "Welch ANOVA", "Brown-Forsythe ANOVA",
                                               "Kruskal-Wallis"}));
}

TEST(GroupComparisonRecords, RawValuesAreExactAndCaseSensitive) {
    EXPECT_EQ(zentra::postHocMethodFromRawValue("dunn"), PostHocMethod::dunn);
    EXPECT_EQ(zentra::postHocMethodFromRawValue("Dunn"), std::nullopt);
    EXPECT_EQ(zentra::postHocMethodFromRawValue("Tukey HSD"), std::nullopt);  // a display name
    // A prefix is not enough: the full raw value is "welch_anova".
    EXPECT_EQ(zentra::anovaVariantFromRawValue("welch"), std::nullopt);
    EXPECT_EQ(zentra::warningLevelFromRawValue("Info"), std::nullopt);

    EXPECT_EQ(nlohmann::json(PostHocMethod::gamesHowell), "games_howell");
    EXPECT_EQ(nlohmann::json("kruskal_wallis").get<ANOVAVariant>(), ANOVAVariant::kruskalWallis);
    EXPECT_EQ(nlohmann::json("serious").get<WarningLevel>(), WarningLevel::serious);
    // An unknown string has to throw. The JSON library's own enum macro would instead fall back to
    // its first listed pair and turn bad input into a plausible value. The cast discards the
    // result, as only the exception matters.
    EXPECT_THROW((void)nlohmann::json("Dunn").get<PostHocMethod>(), nlohmann::json::exception);
    EXPECT_THROW((void)nlohmann::json("welch").get<ANOVAVariant>(), nlohmann::json::exception);
    EXPECT_THROW((void)nlohmann::json("warning").get<WarningLevel>(), nlohmann::json::exception);
}

TEST(GroupComparisonRecords, SummariesOfEmptyMissingAndSingleValueGroups) {
    const GroupSummary empty = GroupSummary::make("A", {});
    EXPECT_EQ(empty.n, 0);
    EXPECT_EQ(empty.missingN, 0);
    // With no entries the rate would be 0/0, so zero is the defined answer rather than NaN.
    EXPECT_EQ(empty.missingRate(), 0.0);
    EXPECT_TRUE(empty.validValues.empty());

    const GroupSummary missing = GroupSummary::make("B", {absentCell, absentCell, absentCell});
    EXPECT_EQ(missing.n, 0);
    EXPECT_EQ(missing.missingN, 3);
    EXPECT_EQ(missing.totalN(), 3);
    EXPECT_EQ(missing.missingRate(), 1.0);

    // These fields are optionals, so the condition tests presence, not value; a statistic of 0.0
    // would count as present and fail.
    for (const GroupSummary* s : {&empty, &missing}) {
        EXPECT_FALSE(s->mean || s->median || s->standardDeviation || s->variance || s->standardError || s->minimum ||
                     s->maximum || s->confidenceIntervalLower || s->confidenceIntervalUpper);
    }

    const GroupSummary single = GroupSummary::make("C", {absentCell, 7.5});
    // Comparing an optional with a number also checks presence, since an empty optional equals no
    // number.
    EXPECT_EQ(single.mean, 7.5);
    EXPECT_EQ(single.median, 7.5);
    EXPECT_EQ(single.minimum, 7.5);
    EXPECT_EQ(single.maximum, 7.5);
    // One value leaves n - 1 = 0 degrees of freedom, so the spread and everything built on it stay
    // absent while the mean and median exist.
    EXPECT_FALSE(single.standardDeviation || single.variance || single.standardError ||
                 single.confidenceIntervalLower || single.confidenceIntervalUpper);
    EXPECT_EQ(single.missingRate(), 0.5);
}

TEST(GroupComparisonRecords, SummarySkipsMissingEntriesAndKeepsTheOrder) {
    const GroupSummary s = GroupSummary::make("dose 1", {9.0, absentCell, 2.0, 4.0, absentCell});
    EXPECT_EQ(s.id(), "dose 1");
    // Input order must survive, so any sorting needed for the median has to work on a copy.
    EXPECT_EQ(s.validValues, (std::vector<double>{9, 2, 4}));
    EXPECT_EQ(s.n, 3);
    EXPECT_EQ(s.missingN, 2);
    EXPECT_DOUBLE_EQ(*s.mean, 5.0);
    // The middle of the sorted values 2, 4, 9; taking the middle of the stored order 9, 2, 4 would
    // give 2.
    EXPECT_EQ(s.median, 4.0);
    EXPECT_DOUBLE_EQ(*s.variance, 13.0);  // (16 + 9 + 1) / 2
    EXPECT_DOUBLE_EQ(*s.standardDeviation, std::sqrt(13.0));
    EXPECT_DOUBLE_EQ(*s.standardError, std::sqrt(13.0 / 3.0));
    EXPECT_EQ(s.minimum, 2.0);
    EXPECT_EQ(s.maximum, 9.0);
    // R: t.test(c(2, 4, 9))$conf.int
    EXPECT_NEAR(*s.confidenceIntervalLower, -3.9566858950295978, 1e-12);
    // Both bounds lie about 8.9567 from the mean of 5: the 0.975 quantile of Student's t with 2
    // degrees of freedom, 4.3027, times the standard error, 2.0817.
    EXPECT_NEAR(*s.confidenceIntervalUpper, 13.956685895029597, 1e-12);
    EXPECT_EQ(s.namedGroup(), (zentra::NamedNumericGroup{"dose 1", {9, 2, 4}}));
}

TEST(GroupComparisonRecords, IdentitiesJoinTheirParts) {
    PairwiseComparisonResult tukey;
    tukey.groupA = "ctrl";
    tukey.groupB = "trt1";
    tukey.method = PostHocMethod::tukeyHSD;
    // Only the method differs from the copied record, so the ids stay distinct only because the
    // method's raw value is part of them.
    PairwiseComparisonResult bonferroni = tukey;
    bonferroni.method = PostHocMethod::bonferroniPairwiseT;
    EXPECT_EQ(tukey.id(), "ctrl-trt1-tukey_hsd");
    EXPECT_EQ(bonferroni.id(), "ctrl-trt1-bonferroni_pairwise_t");

    const AssumptionWarning first{WarningLevel::caution, "Group sizes are unequal."};
    const AssumptionWarning second{WarningLevel::caution, "Group sizes are unequal."};
    EXPECT_EQ(first.id(), "caution-Group sizes are unequal.");
    // The id is built from level and message alone, so two identical warnings share it and it
    // cannot tell duplicates apart.
    EXPECT_EQ(first.id(), second.id());

    // A NaN field makes otherwise equal records unequal.
    PairwiseComparisonResult withNan = tukey;
    withNan.rawPValue = std::nan("");
    EXPECT_NE(withNan, withNan);
}

// Degrees of freedom as text: whole numbers without a decimal point, others with two decimals,
// and "--" where they are not finite, which no whole number can stand for.
TEST(GroupComparisonRecords, DegreesOfFreedomText) {
    struct Case {
        double df;
        std::string text;
    };
    // 17.836 shows rounding and 2.5 shows padding to two decimals. 1e20 is a whole number beyond
    // the 64-bit integer range, so formatting through such an integer would break it.
    const std::vector<Case> cases{
        {2.0, "2"},
        {27.0, "27"},
        {17.836, "17.84"},
        {2.5, "2.50"},
        {1e20, "100000000000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), "--"},
        {std::numeric_limits<double>::infinity(), "--"},
        {-std::numeric_limits<double>::infinity(), "--"},
    };
    for (const Case& c : cases) EXPECT_EQ(zentra::degreesOfFreedomText(c.df), c.text) << c.df;
}
