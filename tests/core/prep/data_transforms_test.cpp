/*
 * Checks the transforms that build new columns from numeric ones: row-wise aggregates, pairs of
 * columns, and recoding by value, by range or by reversal. Results keep one cell per input row,
 * and a missing cell stands for any result that cannot be computed. Rules are tried in list order,
 * so the order of the rule vectors is part of what the recode tests check.
 */
#include "core/prep/data_transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "prep_test_support.h"

namespace zentra {
namespace {

using prep_test::NA;

TEST(DataTransformsAggregate, EveryOperationOverRaggedColumns) {
    // The columns have 3 and 5 rows. The result is as long as the longest, and cells past the end
    // of the shorter column read as missing, so row 3 sees only the 8.
    const std::vector<NumericColumn> columns{{1, NA, 3}, {4, 5, NA, 8, NA}};
    struct Case {
        AggregateOp op;
        NumericColumn expected;
    };
    const std::vector<Case> cases{
        {AggregateOp::sum, {5, 5, 3, 8, NA}},
        {AggregateOp::mean, {2.5, 5, 3, 8, NA}},
        {AggregateOp::count, {2, 1, 1, 1, 0}},
        {AggregateOp::minimum, {1, 5, 3, 8, NA}},
        {AggregateOp::maximum, {4, 5, 3, 8, NA}},
    };
    for (const auto& c : cases) {
        // With a minimum completion of 0 one observed value is enough. Row 4 has none, so it is
        // missing for every operation but count, which gives 0.
        EXPECT_EQ(DataTransforms::rowAggregate(columns, c.op, 0.0), c.expected) << rawValue(c.op);
    }
    EXPECT_TRUE(DataTransforms::rowAggregate({}, AggregateOp::count, 0.0).empty());
}

TEST(DataTransformsAggregate, MinimumCompletionIsAFractionOfAllColumns) {
    // One value present out of three columns.
    const std::vector<NumericColumn> columns{{7}, {NA}, {NA}};
    struct Case {
        double completion;
        bool passes;
    };
    const std::vector<Case> cases{
        {0.5, false}, {1.0 / 3.0, true}, {0.0, true}, {std::nan(""), false}};
    // The observed share is 1/3, so a limit of exactly 1/3 passes and 0.5 does not. A NaN limit
    // passes nothing.
    for (const auto& c : cases) {
        for (const auto op : allAggregateOps) {
            const auto out = DataTransforms::rowAggregate(columns, op, c.completion);
            // Count ignores the limit, even a NaN one, and reports the single observed value.
            if (op == AggregateOp::count) {
                EXPECT_EQ(out, (NumericColumn{1}));
            } else {
                EXPECT_EQ(out[0].has_value(), c.passes) << c.completion << " " << rawValue(op);
            }
        }
    }
}

TEST(DataTransformsPair, DifferenceAndRatio) {
    const NumericColumn a{6, 1, NA, 4, 8};
    // This column is one row shorter, so row 4 has no partner and comes out missing. Both 0 and
    // -0.0 are refused as divisors, yet subtract normally.
    const NumericColumn b{2, 0, 1, -0.0};
    EXPECT_EQ(DataTransforms::pairCombine(a, b, PairOp::difference), (NumericColumn{4, 1, NA, 4, NA}));
    EXPECT_EQ(DataTransforms::pairCombine(a, b, PairOp::ratio), (NumericColumn{3, NA, NA, NA, NA}));
    EXPECT_EQ(displayName(PairOp::difference), "Difference (A - B)");
    EXPECT_EQ(pairOpFromRawValue("ratio"), PairOp::ratio);
    EXPECT_EQ(pairOpFromRawValue("Ratio"), std::nullopt);
    EXPECT_EQ(displayName(AggregateOp::count), "Count (non-missing)");
}

TEST(DataTransformsRecode, ValueRulesFirstRuleWins) {
    const std::vector<ValueRecodeRule> rules{{Uuid::random(), {1, 2}, 10.0},
                                             {Uuid::random(), {2, 3}, 20.0},
                                             {Uuid::random(), {9}, std::nullopt}};
    const NumericColumn values{1, 2, 3, 4, 9, NA};
    // The value 2 appears in two rules and takes 10 from the first. A rule without a target makes
    // 9 missing even though unmatched values are kept.
    EXPECT_EQ(DataTransforms::recodeValues(values, rules, true), (NumericColumn{10, 10, 20, 4, NA, NA}));
    // The flag changes only the unmatched 4, which now becomes missing.
    EXPECT_EQ(DataTransforms::recodeValues(values, rules, false), (NumericColumn{10, 10, 20, NA, NA, NA}));
}

TEST(DataTransformsRecode, BandEdges) {
    const auto band = [](double lo, double hi, bool loIn, bool hiIn, double out) {
        return RangeRecodeRule{Uuid::random(), lo, hi, loIn, hiIn, out};
    };
    const std::vector<RangeRecodeRule> halfOpen{band(0, 10, true, false, 1), band(10, 20, true, true, 2)};
    // Both bands contain 10, so the first one claims it and gives 1; in the half-open set 10 falls
    // through to the second band and gives 2.
    const std::vector<RangeRecodeRule> bothClosed{band(0, 10, true, true, 1), band(10, 20, true, true, 2)};
    const std::vector<RangeRecodeRule> inverted{band(20, 10, true, true, 1)};
    const NumericColumn values{0, 9.99, 10, 20, 20.5, -1, NA};
    EXPECT_EQ(DataTransforms::recodeRanges(values, halfOpen, false), (NumericColumn{1, 1, 2, 2, NA, NA, NA}));
    EXPECT_EQ(DataTransforms::recodeRanges(values, bothClosed, false), (NumericColumn{1, 1, 1, 2, NA, NA, NA}));
    EXPECT_EQ(DataTransforms::recodeRanges(values, halfOpen, true),
              (NumericColumn{1, 1, 2, 2, 20.5, -1, NA}));
    // Bounds are not swapped: no value is both at least 20 and at most 10, so 15 stays unmatched.
    EXPECT_EQ(DataTransforms::recodeRanges(NumericColumn{15}, inverted, false), (NumericColumn{NA}));
    const std::vector<RangeRecodeRule> exclusive{band(0, 10, false, false, 5)};
    EXPECT_EQ(DataTransforms::recodeRanges(NumericColumn{0, 5, 10}, exclusive, false), (NumericColumn{NA, 5, NA}));
}

TEST(DataTransformsRecode, ReverseCodeOneToFive) {
    // Each value x within the scale becomes 1 + 5 - x, so 2.5 gives 3.5. Values outside it, here 0
    // and 6, become missing; they are not mirrored to 6 and 0.
    EXPECT_EQ(DataTransforms::reverseCode(NumericColumn{1, 2, 3, 4, 5, 0, 6, 2.5, NA}, 1, 5),
              (NumericColumn{5, 4, 3, 2, 1, NA, NA, 3.5, NA}));
}

}  // namespace
}  // namespace zentra
