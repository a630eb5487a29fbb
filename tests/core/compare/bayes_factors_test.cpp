/*
 * Tests the Bayes factor functions on properties that need no outside reference values: a result
 * that can be worked out by hand, symmetry and growth in the test statistic, input that must be
 * refused, and the verbal labels. A refused input shows as an empty optional, so many checks only
 * ask whether a value is present. The tests share nothing but a prior scale constant and can run
 * in any order.
 */
#include "core/compare/bayes_factors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace BF = zentra::BayesFactors;

namespace {
constexpr double kHalfRoot2 = 0.7071067811865476;
}

// For the arguments 0, 1 and 100 the logarithm is 0.5 ln 100 = 2.303, so the factor is the square
// root of 100, which is 10. The rscale of this result is NaN, and that needs isnan because NaN
// never equals itself.
TEST(BayesFactors, BICApproximationOfAPerfectlyFittingModel) {
    const auto result = BF::semApproximateBF(0.0, 1, 100);
    ASSERT_TRUE(result.has_value());
    EXPECT_DOUBLE_EQ(result->logBF10, 0.5 * std::log(100.0));
    EXPECT_NEAR(result->bf10, 10.0, 1e-12);
    EXPECT_TRUE(std::isnan(result->rscale));
    EXPECT_FALSE(BF::semApproximateBF(-1.0, 1, 100));
    EXPECT_FALSE(BF::semApproximateBF(std::numeric_limits<double>::infinity(), 1, 100));
    EXPECT_FALSE(BF::semApproximateBF(3.0, 0, 100));
    EXPECT_FALSE(BF::semApproximateBF(3.0, 1, 1));
}

TEST(BayesFactors, JZSTTestIsSymmetricInTAndGrowsWithIt) {
    const auto zero = BF::jzsTTest(0.0, 25, std::nullopt, kHalfRoot2);
    ASSERT_TRUE(zero.has_value());
    EXPECT_LT(zero->bf10, 1.0);
    double previous = zero->bf10;
    for (double t : {0.5, 1.5, 3.0, 5.0}) {
        const auto plus = BF::jzsTTest(t, 25, 20, kHalfRoot2);
        const auto minus = BF::jzsTTest(-t, 25, 20, kHalfRoot2);
        ASSERT_TRUE(plus && minus);
        EXPECT_DOUBLE_EQ(plus->bf10, minus->bf10);
        // The chain of growing values uses one-sample results only, since it starts from the
        // one-sample zero with n = 25; mixing in two-sample values would compare different
        // designs.
        const auto one = BF::jzsTTest(t, 25, std::nullopt, kHalfRoot2);
        EXPECT_GT(one->bf10, previous);
        previous = one->bf10;
    }
}

TEST(BayesFactors, JZSTTestSampleSizeRules) {
    EXPECT_FALSE(BF::jzsTTest(2.0, 10, 1, kHalfRoot2));
    // A second size of 0 means one sample, just like an empty one, while 1 is refused.
    EXPECT_EQ(BF::jzsTTest(2.0, 10, 0, kHalfRoot2), BF::jzsTTest(2.0, 10, std::nullopt, kHalfRoot2));
    EXPECT_FALSE(BF::jzsTTest(2.0, 1, std::nullopt, kHalfRoot2));
    EXPECT_FALSE(BF::jzsTTest(std::nan(""), 10, std::nullopt, kHalfRoot2));
    // A prior scale of 0 puts the whole integrand at −∞.
    EXPECT_FALSE(BF::jzsTTest(2.0, 10, std::nullopt, 0.0));
}

TEST(BayesFactors, OneWayAndCorrelationInputRules) {
    EXPECT_TRUE(BF::oneWayAnovaBF(0.0, 3, 10, 0.5).has_value());
    EXPECT_FALSE(BF::oneWayAnovaBF(-0.1, 3, 10, 0.5));
    EXPECT_FALSE(BF::oneWayAnovaBF(std::numeric_limits<double>::infinity(), 3, 10, 0.5));
    EXPECT_FALSE(BF::oneWayAnovaBF(2.0, 1, 10, 0.5));
    EXPECT_FALSE(BF::oneWayAnovaBF(2.0, 3, 1, 0.5));

    EXPECT_FALSE(BF::correlationBF(1.0, 30));
    EXPECT_FALSE(BF::correlationBF(-1.0, 30));
    EXPECT_FALSE(BF::correlationBF(0.3, 2));
    EXPECT_FALSE(BF::correlationBF(std::nan(""), 30));
    EXPECT_EQ(BF::correlationBF(0.37, 40), BF::correlationBF(-0.37, 40));
    EXPECT_EQ(BF::correlationBF(0.37, 40)->rscale, BF::kCorrelationRScale);
    EXPECT_FALSE(BF::gPriorLinearModel(30, 0, 0.2, 0.5));
    EXPECT_FALSE(BF::gPriorLinearModel(30, 2, -0.1, 0.5));
}

TEST(BayesFactors, EvidenceLabels) {
    struct Case {
        double bf10;
        std::string label;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A band includes its lower limit: 2.99 is anecdotal, 3.0 moderate. Below 1 the reciprocal is
    // graded in favour of H0, so 0.05 counts as 1 / 0.05 = 20, between 10 and 30, hence strong.
    const std::vector<Case> cases{
        {1.0, "anecdotal evidence for H1"},      {2.99, "anecdotal evidence for H1"},
        {3.0, "moderate evidence for H1"},       {10.0, "strong evidence for H1"},
        {30.0, "very strong evidence for H1"},   {100.0, "extreme evidence for H1"},
        {0.05, "strong evidence for H0"},        {0.5, "anecdotal evidence for H0"},
        {0.0, "extreme evidence for H0"},        {-2.0, "no evidence either way"},
        // Not finite: never "extreme evidence".
        {std::nan(""), "not available"},         {inf, "not available"},
        {-inf, "not available"},
    };
    for (const Case& c : cases) EXPECT_EQ(BF::evidenceLabel(c.bf10, "H1", "H0"), c.label) << c.bf10;
}
