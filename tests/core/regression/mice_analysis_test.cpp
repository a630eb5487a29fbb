/*
 * Checks that analyses run on several imputed copies of one data set are combined into a single
 * answer, for a linear regression and for a correlation. Each case builds its data sets as rows,
 * with a separate list of names giving the column order, and passes them to the pooling call.
 * Regression results are compared with a single least squares fit, correlations with reference
 * numbers from R. Unusable input shows up as an empty coefficient list for regression and as no
 * result for correlation.
 */
#include "core/regression/mice_analysis.h"

#include "core/regression/regression_tests.h"
#include "regression_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zentra {
namespace {

using regression_test::fixturePath;

// mtcars as rows of (mpg, wt, hp).
ImputedDataset miceMtcarsRows() {
    const auto table = regression_test::readNumericCsv(fixturePath("mtcars.csv"));
    ImputedDataset rows;
    for (std::size_t i = 0; i < table.column("mpg").size(); ++i)
        rows.push_back({table.column("mpg")[i], table.column("wt")[i], table.column("hp")[i]});
    return rows;
}

TEST(MICEAnalysis, IdenticalDataSetsPoolToTheSingleFitWithInfiniteDegreesOfFreedom) {
    const auto rows = miceMtcarsRows();
    const std::vector<std::string> names{"mpg", "wt", "hp"};
    // With three equal copies the between-set variance is zero, so nothing is added to the single
    // fit's variance. That is why the standard errors must match and the degrees of freedom become
    // infinite.
    const auto pooled = MICEAnalysis::pooledRegression({rows, rows, rows}, names, "mpg", {"wt", "hp"});
    const auto single = RegressionTests::ordinaryLeastSquares(
        std::vector<std::vector<double>>{regression_test::readNumericCsv(fixturePath("mtcars.csv")).column("wt"),
                                         regression_test::readNumericCsv(fixturePath("mtcars.csv")).column("hp")},
        {"wt", "hp"}, regression_test::readNumericCsv(fixturePath("mtcars.csv")).column("mpg"), 0.95);
    ASSERT_TRUE(single);
    ASSERT_EQ(pooled.size(), 3u);
    const char* order[] = {"Intercept", "wt", "hp"};
    for (std::size_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        const auto& c = pooled[j];
        EXPECT_EQ(c.name, order[j]);
        EXPECT_DOUBLE_EQ(c.estimate, single->coefficients[j].estimate);
        EXPECT_DOUBLE_EQ(c.standardError, single->coefficients[j].standardError);
        EXPECT_TRUE(std::isinf(c.degreesOfFreedom));
        EXPECT_EQ(c.fractionMissingInfo, 0.0);
        // Normal critical value qnorm(0.975) = 1.9599639845400536 (R) and the normal p.
        EXPECT_NEAR(c.ciUpper - c.estimate, 1.9599639845400536 * c.standardError, 1e-12 * c.standardError);
        // erfc(|t| / sqrt(2)) is the two-sided normal tail; at |t| = 1.96 it gives about 0.05.
        EXPECT_NEAR(c.pValue, std::erfc(std::abs(c.t) / std::sqrt(2.0)), 1e-14);
    }
}

TEST(MICEAnalysis, RegressionPoolingNeedsTwoFitsAndKnownNames) {
    const auto rows = miceMtcarsRows();
    const std::vector<std::string> names{"mpg", "wt", "hp"};
    // One fit has no between-set variance to estimate, since that divides by m - 1.
    EXPECT_TRUE(MICEAnalysis::pooledRegression({rows}, names, "mpg", {"wt"}).empty());
    EXPECT_TRUE(MICEAnalysis::pooledRegression({}, names, "mpg", {"wt"}).empty());
    EXPECT_TRUE(MICEAnalysis::pooledRegression({rows, rows}, names, "mpg2", {"wt"}).empty());
    EXPECT_TRUE(MICEAnalysis::pooledRegression({rows, rows}, names, "mpg", {"wt", "nope"}).empty());
    // Canonically equivalent names match: "wt" stored with a precomposed e-acute, asked decomposed.
    const std::vector<std::string> accented{"mpg", "w\xC3\xA9t", "hp"};
    const auto pooled = MICEAnalysis::pooledRegression({rows, rows}, accented, "mpg", {"we\xCC\x81t"});
    ASSERT_EQ(pooled.size(), 2u);
    // The coefficient carries the name as the caller spelled it, not the stored spelling.
    EXPECT_EQ(pooled[1].name, "we\xCC\x81t");
}

// Two data sets of ten rows: each z = atanh(r) has variance 1/7. Reference from R:
//   z <- atanh(c(cor(x, y1), cor(x, y2))); B <- var(z); T <- 1/7 + 1.5 * B;
//   df <- (1 + (1/7) / (1.5 * B))^2; tanh(mean(z) + c(0, -1, 1) * sqrt(T) * qt(0.975, df))
TEST(MICEAnalysis, CorrelationPoolingOnFishersScale) {
    std::vector<double> y1{2, 1, 4, 3, 6, 5, 8, 7, 10, 12}, y2{1, 3, 2, 5, 4, 7, 6, 9, 8, 8};
    ImputedDataset d1, d2, shortSet{{1, 2}, {2, 1}, {3, 3}}, constant;
    for (int i = 0; i < 10; ++i) {
        d1.push_back({static_cast<double>(i + 1), y1[static_cast<std::size_t>(i)]});
        d2.push_back({static_cast<double>(i + 1), y2[static_cast<std::size_t>(i)]});
        constant.push_back({static_cast<double>(i + 1), 4.0});
    }
    const std::vector<std::string> names{"x", "y"};
    // Two of the four sets cannot contribute: three rows make the variance 1 / (n - 3) undefined,
    // and a constant y has no correlation. They sit between and after the good sets, so skipping
    // must not end the loop.
    const auto pooled = MICEAnalysis::pooledCorrelation({d1, shortSet, d2, constant}, names, "x", "y", 0.95);
    ASSERT_TRUE(pooled);
    EXPECT_EQ(pooled->m, 2);
    EXPECT_NEAR(pooled->r, 0.93867899463967153, 1e-12);
    EXPECT_NEAR(pooled->ciLower, 0.71990019480760215, 1e-9);
    EXPECT_NEAR(pooled->ciUpper, 0.98778854688590711, 1e-9);
    // This is 1.5 * B / T. Here T is about 0.1664 and df about 49.9, so the interval is 1.727 plus
    // or minus 0.819 on the z scale before tanh.
    EXPECT_NEAR(pooled->fractionMissingInfo, 0.14152226663381451, 1e-12);

    EXPECT_FALSE(MICEAnalysis::pooledCorrelation({d1}, names, "x", "y", 0.95));
    EXPECT_FALSE(MICEAnalysis::pooledCorrelation({d1, d2}, names, "x", "z", 0.95));
    // The constant set drops out, leaving one usable set, which is too few.
    EXPECT_FALSE(MICEAnalysis::pooledCorrelation({d1, constant}, names, "x", "y", 0.95));

    // Perfectly correlated in every data set: limited to 0.999999 before the z transform.
    ImputedDataset line;
    for (int i = 0; i < 8; ++i) line.push_back({static_cast<double>(i), 3.0 * i + 1});
    // Without the limit, atanh(1) would be infinite and no interval could be formed.
    const auto perfect = MICEAnalysis::pooledCorrelation({line, line}, names, "x", "y", 0.95);
    ASSERT_TRUE(perfect);
    EXPECT_NEAR(perfect->r, 0.999999, 1e-12);
    EXPECT_LT(perfect->r, 1.0);
}

}  // namespace
}  // namespace zentra
