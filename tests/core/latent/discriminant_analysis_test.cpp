/*
 * Compares DiscriminantAnalysis::analyze with MASS::lda on real data, then covers label cleaning,
 * case-count bounds, refused inputs and the two matrix helpers. R and the engine order the groups
 * differently, so values per group are matched through their labels, while values per function are
 * matched by position and coefficients up to sign. The smaller tests start from ldaTwoGroups,
 * whose strictly alternating rows make it possible to work out the effect of each edited row on
 * the counts.
 */
#include "core/latent/discriminant_analysis.h"

#include "tests/core/latent/data_reduction_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zentra {
namespace {

using reduction_test::expectColumnUpToSign;
using reduction_test::readReductionCsv;
using reduction_test::reductionReference;
using reduction_test::referenceMatrix;

using LdaColumns = std::vector<std::vector<std::optional<double>>>;

// Two groups over p predictors, n rows alternating between the groups.
void ldaTwoGroups(int p, int n, LdaColumns& columns, std::vector<std::string>& groups) {
    // Both outputs are reset first, so the same vectors can be refilled for case after case.
    columns.assign(static_cast<std::size_t>(p), {});
    groups.clear();
    for (int r = 0; r < n; ++r) {
        groups.push_back(r % 2 == 0 ? "A" : "B");
        // Odd rows, group B, are shifted by 0.8 * (i + 1): 0.8 for the first predictor and 1.6 for
        // the second. The sine term supplies the spread within a group that an invertible pooled
        // covariance needs.
        for (int i = 0; i < p; ++i) columns[i].push_back(std::sin(1.9 * r * (i + 1) + i) + (r % 2) * (i + 1) * 0.8);
    }
}

// MASS::lda and predict() on iris by species and on mtcars by cylinders (unequal groups):
// lda's scaling has unit pooled within-group variance like the engine's raw coefficients (up to
// sign), and the engine's eigenvalues are lda's svd^2 (g - 1) / (n - g).
TEST(DiscriminantAnalysis, MatchesMassLdaWithPredict) {
    for (const auto& ref : reductionReference()["lda"]) {
        const auto table = readReductionCsv("latent/" + ref["file"].get<std::string>());
        const auto names = ref["predictors"].get<std::vector<std::string>>();
        const auto groups = table.cells[table.columnIndex(ref["group"].get<std::string>())];
        const auto result = DiscriminantAnalysis::analyze(table.columns(names), names, groups);
        ASSERT_TRUE(result);
        // R orders the levels; the engine keeps the order of first appearance (mtcars: 6, 4, 8).
        const auto levels = ref["levels"].get<std::vector<std::string>>();
        auto sortedLabels = result->groupLabels;
        std::sort(sortedLabels.begin(), sortedLabels.end());
        EXPECT_EQ(sortedLabels, levels);
        // Maps a position in R's sorted levels to the engine's index. For mtcars, level 0 is "4",
        // which sits at index 1 in 6, 4, 8. A label the engine lacks maps to groupLabels.size(),
        // which the ASSERT_LT below catches before it is used as an index.
        const auto ours = [&](std::size_t level) {
            return static_cast<std::size_t>(
                std::find(result->groupLabels.begin(), result->groupLabels.end(), levels[level]) -
                result->groupLabels.begin());
        };
        const auto eigenvalues = ref["eigenvalues"].get<std::vector<double>>();
        ASSERT_EQ(result->functionCount, static_cast<std::int64_t>(eigenvalues.size()));
        const auto scaling = referenceMatrix(ref["scaling"]);
        double total = 0;
        for (const double e : eigenvalues) total += e;
        for (std::size_t j = 0; j < eigenvalues.size(); ++j) {
            // The tolerance grows with the first eigenvalue because rounding errors in the small
            // ones follow the scale of the whole matrix.
            EXPECT_NEAR(result->eigenvalues[j], eigenvalues[j], 1e-9 * eigenvalues[0]);
            EXPECT_NEAR(result->proportionOfTrace[j], eigenvalues[j] / total, 1e-10);
            // An eigenvalue of 3 corresponds to a canonical correlation of sqrt(3 / 4), about
            // 0.866.
            EXPECT_NEAR(result->canonicalCorrelations[j], std::sqrt(eigenvalues[j] / (eigenvalues[j] + 1)), 1e-10);
            expectColumnUpToSign(result->rawCoefficients, j, scaling, j, 1e-8);
        }
        const auto means = referenceMatrix(ref["means"]);
        const auto prior = ref["prior"].get<std::vector<double>>();
        for (std::size_t level = 0; level < means.size(); ++level) {
            const std::size_t g = ours(level);
            ASSERT_LT(g, result->groupLabels.size());
            EXPECT_NEAR(result->priorProportions[g], prior[level], 1e-15);
            for (std::size_t i = 0; i < names.size(); ++i) EXPECT_NEAR(result->groupMeans[g][i], means[level][i], 1e-12);
            for (std::size_t j = 0; j < eigenvalues.size(); ++j) {
                double centroid = 0;
                // A centroid is the group mean projected on the raw coefficients without
                // subtracting a grand mean. The engine's own coefficients are used, so both sides
                // carry the same column sign and no sign adjustment is needed.
                for (std::size_t i = 0; i < names.size(); ++i) centroid += result->rawCoefficients[i][j] * means[level][i];
                EXPECT_NEAR(result->groupCentroids[g][j], centroid, 1e-10);
            }
        }
        // predict()'s classes use every discriminant and the priors, as the engine's rule does.
        EXPECT_EQ(result->misclassifiedCount, ref["misclassified"].get<std::int64_t>());
        // Accuracy is a fraction, not a percentage: 150 cases with 3 misclassified give 0.98.
        EXPECT_DOUBLE_EQ(result->resubstitutionAccuracy,
                         static_cast<double>(result->casesUsed - result->misclassifiedCount) / result->casesUsed);
        // Largest-magnitude raw coefficient of every function is positive.
        for (std::int64_t j = 0; j < result->functionCount; ++j) {
            std::size_t largest = 0;
            for (std::size_t i = 1; i < names.size(); ++i) {
                // The strict comparison keeps the earlier predictor on a tie. The rule settles a
                // sign that the eigenvector itself leaves open.
                if (std::abs(result->rawCoefficients[i][j]) > std::abs(result->rawCoefficients[largest][j])) largest = i;
            }
            EXPECT_GT(result->rawCoefficients[largest][j], 0.0);
        }
    }
}

// Row 0 still counts as A after trimming, row 1 is blank and drops out, and row 11 drops out for
// its infinite cell, so 38 of 40 rows remain. "NA" is an ordinary label here, not a missing one,
// and forms a third group of three rows.
TEST(DiscriminantAnalysis, LabelsAreTrimmedAndEmptyLabelsDropTheirRow) {
    LdaColumns columns;
    std::vector<std::string> groups;
    ldaTwoGroups(2, 40, columns, groups);
    groups[0] = " A\t";
    groups[1] = "   ";
    groups[5] = "NA";
    groups[7] = "NA";
    groups[9] = "NA";
    columns[1][11] = std::numeric_limits<double>::infinity();
    const auto result = DiscriminantAnalysis::analyze(columns, {"x", "y"}, groups);
    ASSERT_TRUE(result);
    // Labels stand in order of first use: A in row 0, B in row 3 because row 1 is dropped, and NA
    // in row 5.
    EXPECT_EQ(result->groupLabels, (std::vector<std::string>{"A", "B", "NA"}));
    EXPECT_EQ(result->casesUsed, 38);
    EXPECT_EQ(result->groupCount, 3);
    // The number of functions is min(groups - 1, predictors) = min(2, 2) = 2.
    EXPECT_EQ(result->functionCount, 2);
    EXPECT_EQ(result->readiness->totalRows, 40);
    EXPECT_EQ(result->readiness->usableGroups, 3);
}

TEST(DiscriminantAnalysis, CaseCountBoundsAndReadiness) {
    LdaColumns columns;
    std::vector<std::string> groups;
    struct Case {
        int rows;
        // An empty status means that analyze gives no result for that row count.
        std::optional<AnalysisReadinessStatus> status;
    };
    // Two groups and three predictors add up to 5, so 5 rows are refused and 6 are the first
    // accepted. The caution ends at 25 rows, which is 5 * (2 + 3).
    for (const auto& c : std::vector<Case>{{5, std::nullopt},
                                            {6, AnalysisReadinessStatus::caution},
                                            {24, AnalysisReadinessStatus::caution},
                                            {25, AnalysisReadinessStatus::ready}}) {
        ldaTwoGroups(3, c.rows, columns, groups);
        const auto result = DiscriminantAnalysis::analyze(columns, {"a", "b", "c"}, groups);
        // Checks presence in both directions: a result where none is expected fails as much as a
        // missing one. Only then can the loop skip the refused case.
        ASSERT_EQ(result.has_value(), c.status.has_value()) << c.rows;
        if (!result) continue;
        EXPECT_EQ(result->readiness->status, *c.status) << c.rows;
        EXPECT_EQ(result->readiness->minimumRequired,
                  "at least two groups and more than (groups + predictors) complete cases");
        if (*c.status == AnalysisReadinessStatus::caution) {
            EXPECT_EQ(result->readiness->issues.at(0).message,
                      "Few cases per parameter; discriminant estimates are unstable at this sample size.");
        }
        // Two groups: one function holding the whole trace.
        EXPECT_EQ(result->functionCount, 1);
        EXPECT_NEAR(result->proportionOfTrace[0], 1.0, 1e-12);
    }
}

TEST(DiscriminantAnalysis, InputsThatGiveNothing) {
    LdaColumns columns;
    std::vector<std::string> groups;
    ldaTwoGroups(2, 30, columns, groups);
    // In order: no predictors, two columns with one name, no labels, 29 labels for 30 rows, and a
    // single group.
    EXPECT_FALSE(DiscriminantAnalysis::analyze({}, {}, groups));
    EXPECT_FALSE(DiscriminantAnalysis::analyze(columns, {"x"}, groups));
    EXPECT_FALSE(DiscriminantAnalysis::analyze(columns, {"x", "y"}, {}));
    EXPECT_FALSE(DiscriminantAnalysis::analyze(columns, {"x", "y"}, std::vector<std::string>(29, "A")));
    EXPECT_FALSE(DiscriminantAnalysis::analyze(columns, {"x", "y"}, std::vector<std::string>(30, "A")));
    // Constant within every group: the pooled covariance is singular.
    auto constant = columns;
    // This predictor separates A from B perfectly, yet its variance within each group is 0, so the
    // pooled matrix has a zero row and cannot be factored.
    for (std::size_t r = 0; r < 30; ++r) constant[1][r] = groups[r] == "A" ? 1.0 : 2.0;
    EXPECT_FALSE(DiscriminantAnalysis::analyze(constant, {"x", "y"}, groups));
}

TEST(DiscriminantAnalysis, CholeskyAndTriangularInverse) {
    // Matrices are flat and row by row. The factor multiplies back to the input: 2 * 2 = 4, 1 * 2
    // = 2 and 1 * 1 + 2 = 3.
    const std::vector<double> a{4, 2, 2, 3};
    const auto l = DiscriminantAnalysis::cholesky(a, 2);
    ASSERT_TRUE(l);
    EXPECT_EQ(*l, (std::vector<double>{2, 0, 1, std::sqrt(2.0)}));
    const auto inverse = DiscriminantAnalysis::lowerTriangularInverse(*l, 2);
    ASSERT_TRUE(inverse);
    EXPECT_NEAR((*inverse)[0], 0.5, 1e-15);
    // Index 2 is row 1, column 0, where the inverse holds -1 / (2 * sqrt(2)).
    EXPECT_NEAR((*inverse)[2], -0.5 / std::sqrt(2.0), 1e-15);
    EXPECT_NEAR((*inverse)[3], 1 / std::sqrt(2.0), 1e-15);
    // The second pivot is 1 - 1 = 0, so the matrix is not positive definite. The next two calls
    // pass three values for a 2 by 2 matrix and a factor with a zero on its diagonal.
    EXPECT_FALSE(DiscriminantAnalysis::cholesky({1, 1, 1, 1}, 2));
    EXPECT_FALSE(DiscriminantAnalysis::cholesky({1, 2, 3}, 2));
    EXPECT_FALSE(DiscriminantAnalysis::lowerTriangularInverse({0, 0, 1, 1}, 2));
}

}  // namespace
}  // namespace zentra
