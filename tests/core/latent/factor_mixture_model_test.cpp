#include "core/latent/factor_mixture_model.h"

#include "mixture_test_support.h"
#include "sem_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zentra {
namespace {

using mixture_test::mixtureReference;
using mixture_test::readMixtureCsv;
using FactorMixtureColumns = std::vector<std::vector<std::optional<double>>>;

const std::vector<std::string> kFactorMixtureNames{"v1", "v2", "v3", "v4"};
const char* const kFactorMixtureSyntax = "g =~ v1 + v2 + v3 + v4";

FactorMixtureColumns factorMixtureColumns() {
    const auto data = readMixtureCsv("factor_mixture.csv");
    FactorMixtureColumns columns;
    for (const auto& name : kFactorMixtureNames) columns.push_back(data.numbers(name));
    return columns;
}

// Reference: tools/mixture_reference.R, mclust model "EEE" (one covariance shared by every
// class: the mixture stage of this model) on 600 simulated rows, the best of mclust's own start
// and 50 seeded random starts taken to a relative log-likelihood change of 1e-12, classes in
// ascending order of the first mean. The engine adds 1e-8 to the covariance diagonal and stops
// when both the log-likelihood and every parameter change by less than 1e-8 (|value| + 1), so
// estimates agree to about 1e-4 (stopping on the log-likelihood alone left means 4.8e-3 off).
TEST(FactorMixtureMclust, MixtureStageMatchesModelEEE) {
    const auto columns = factorMixtureColumns();
    const auto& references = mixtureReference()["factor_mixture"];
    for (std::int64_t k = 2; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const auto& reference = references[static_cast<size_t>(k - 2)];
        const auto result = FactorMixtureModel::fit(columns, kFactorMixtureNames, kFactorMixtureSyntax, k, 300, 20, 1);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->converged);
        EXPECT_EQ(result->n, 600);
        EXPECT_NEAR(result->logLikelihood, reference["loglik"].get<double>(), 1e-5);
        ASSERT_EQ(result->proportions.size(), static_cast<size_t>(k));
        for (size_t c = 0; c < static_cast<size_t>(k); ++c) {
            EXPECT_NEAR(result->proportions[c], reference["proportions"][c].get<double>(), 1e-4) << c;
            const auto means = reference["means"][c].get<std::vector<double>>();
            for (size_t j = 0; j < 4; ++j) EXPECT_NEAR(result->means[c][j], means[j], 1e-4) << c << " " << j;
        }
        const auto sigma = reference["sigma"].get<std::vector<double>>();
        ASSERT_EQ(result->sharedCovariance.size(), 16u);
        for (size_t e = 0; e < 16; ++e) EXPECT_NEAR(result->sharedCovariance[e], sigma[e], 1e-4) << e;
        // mclust's EEE parameters: K - 1 proportions, K p means, p(p + 1)/2 covariances.
        const double parameters = static_cast<double>((k - 1) + 4 * k + 10);
        EXPECT_NEAR(result->bic, parameters * std::log(600.0) - 2.0 * reference["loglik"].get<double>(), 2e-3);
        ASSERT_EQ(result->cfaLoadings.size(), 4u);
        EXPECT_EQ(result->cfaLoadings[0].factor, "g");
        EXPECT_EQ(result->cfaLoadings[0].indicator, "v1");
        EXPECT_EQ(result->cfaLoadings[0].estimate, 1.0);
        EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::caution);
        // The three-class maximum holds a class of about 4%.
        const bool small = k == 3;
        EXPECT_EQ(result->readiness.issues.back().message == "At least one class has a small mixing proportion (<5%).", small);
        for (size_t i = 0; i < result->assignments.size(); ++i) {
            const auto& row = result->assignmentPosterior[i];
            EXPECT_EQ(result->assignments[i], std::max_element(row.begin(), row.end()) - row.begin());
        }
    }
}

TEST(FactorMixtureModel, SameSeedGivesTheSameResultOnOneAndEightThreads) {
    const auto columns = factorMixtureColumns();
    for (std::int64_t k = 2; k <= 4; ++k) {
        const auto one = FactorMixtureModel::fit(columns, kFactorMixtureNames, kFactorMixtureSyntax, k, 300, 20, 9, nullptr, 1);
        const auto eight = FactorMixtureModel::fit(columns, kFactorMixtureNames, kFactorMixtureSyntax, k, 300, 20, 9, nullptr, 8);
        ASSERT_TRUE(one && eight);
        EXPECT_TRUE(*one == *eight) << k;
    }
}

TEST(FactorMixtureModel, UnusableInputsGiveNothing) {
    const auto columns = factorMixtureColumns();
    const auto fitWith = [&](const FactorMixtureColumns& data, const std::vector<std::string>& names,
                             const char* syntax, std::int64_t k) {
        return FactorMixtureModel::fit(data, names, syntax, k, 300, 20, 1).has_value();
    };
    EXPECT_FALSE(fitWith({columns[0], columns[1]}, {"v1", "v2"}, "g =~ v1 + v2", 2));
    EXPECT_FALSE(fitWith(columns, {"v1", "v2", "v3"}, kFactorMixtureSyntax, 2));
    EXPECT_FALSE(fitWith(columns, kFactorMixtureNames, kFactorMixtureSyntax, 1));
    EXPECT_FALSE(fitWith(columns, kFactorMixtureNames, kFactorMixtureSyntax, 7));
    EXPECT_FALSE(fitWith(columns, kFactorMixtureNames, "g =~ v1 + v2\nh =~ v3 + v4", 2));
    EXPECT_FALSE(fitWith(columns, kFactorMixtureNames, "g =~ v1 + v2 + v3 + v4\nv1 ~~ v2", 2));
    EXPECT_FALSE(fitWith(columns, kFactorMixtureNames, "g =~ v1 + v2 + v3\nv4 ~ v1", 2));
    EXPECT_FALSE(fitWith(columns, kFactorMixtureNames, "g =~", 2));
    EXPECT_FALSE(fitWith(columns, kFactorMixtureNames, "g =~ v2 + v1 + v3 + v4", 2));  // not in column order
    auto uneven = columns;
    uneven[3].pop_back();
    EXPECT_FALSE(fitWith(uneven, kFactorMixtureNames, kFactorMixtureSyntax, 2));
    EXPECT_FALSE(fitWith(FactorMixtureColumns(4), kFactorMixtureNames, kFactorMixtureSyntax, 2));
    const auto cancel = std::make_shared<std::atomic<bool>>(true);
    EXPECT_FALSE(FactorMixtureModel::fit(columns, kFactorMixtureNames, kFactorMixtureSyntax, 2, 300, 20, 1, cancel));

    // Minimum complete cases: 30 for two classes, 10 per class from three on.
    struct MinimumCase {
        std::int64_t k;
        size_t rows;
        bool fits;
        const char* minimum;
    };
    const std::vector<MinimumCase> minimums{
        {2, 29, false, ""}, {2, 30, true, "one converged pooled CFA with at least three indicators and 30 complete cases"},
        {3, 30, true, "one converged pooled CFA with at least three indicators and 30 complete cases"},
        {4, 39, false, ""}, {4, 40, true, "one converged pooled CFA with at least three indicators and 40 complete cases"},
        {6, 60, true, "one converged pooled CFA with at least three indicators and 60 complete cases"},
    };
    for (const auto& m : minimums) {
        FactorMixtureColumns head;
        for (const auto& column : columns) head.emplace_back(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(m.rows));
        const auto result = FactorMixtureModel::fit(head, kFactorMixtureNames, kFactorMixtureSyntax, m.k, 300, 20, 1);
        ASSERT_EQ(result.has_value(), m.fits) << m.k << " " << m.rows;
        if (result) {
            EXPECT_EQ(result->readiness.minimumRequired, m.minimum);
        }
    }
}

// An infinite value drops its row from the mixture and from the pooled factor model alike:
// the fit equals the one with that cell missing.
TEST(FactorMixtureModel, NonFiniteValuesAreMissingForBothStages) {
    auto columns = factorMixtureColumns();
    columns[2][5] = std::numeric_limits<double>::infinity();
    columns[0][9] = std::nan("");
    const auto withInfinite = FactorMixtureModel::fit(columns, kFactorMixtureNames, kFactorMixtureSyntax, 2, 300, 5, 1);
    columns[2][5] = std::nullopt;
    columns[0][9] = std::nullopt;
    const auto withMissing = FactorMixtureModel::fit(columns, kFactorMixtureNames, kFactorMixtureSyntax, 2, 300, 5, 1);
    ASSERT_TRUE(withInfinite && withMissing);
    EXPECT_EQ(withInfinite->n, 598);
    EXPECT_EQ(withInfinite->readiness.totalRows, 600);
    EXPECT_TRUE(*withInfinite == *withMissing);
}

TEST(FactorMixtureModel, OneIterationAndOneStart) {
    const auto columns = factorMixtureColumns();
    for (const std::int64_t cap : {0, 1}) {
        const auto result = FactorMixtureModel::fit(columns, kFactorMixtureNames, kFactorMixtureSyntax, 3, cap, 20, 1);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->iterations, 1);
        EXPECT_FALSE(result->converged);
        ASSERT_GE(result->readiness.issues.size(), 2u);
        EXPECT_EQ(result->readiness.issues[0].message.rfind("Measurement interpretation comes from a pooled CFA;", 0), 0u);
        EXPECT_EQ(result->readiness.issues[1].message, "EM stopped without a clean convergence signal.");
    }
    // randomStarts 0 and 1 run the stratified start alone, which no seed touches.
    const auto zero = FactorMixtureModel::fit(columns, kFactorMixtureNames, kFactorMixtureSyntax, 2, 300, 0, 1);
    const auto one = FactorMixtureModel::fit(columns, kFactorMixtureNames, kFactorMixtureSyntax, 2, 300, 1, 99);
    ASSERT_TRUE(zero && one);
    EXPECT_TRUE(*zero == *one);
    EXPECT_LT(zero->means[0][0], zero->means[1][0]);
}

// The pooled CFA of a questionnaire scale with reverse-keyed items (bfi A1-A5, A1 reverse
// keyed): it did not converge (chi-square 393.08), so the mixture gave nothing. Reference:
// tools/sem_questionnaire_reference.R ("bfi_agreeableness"), lavaan's solution refined to a
// gradient below 1e-12. One start of a few EM iterations: only the CFA is under test here.
TEST(FactorMixtureModel, PooledCfaOfReverseKeyedItemsMatchesLavaan) {
    const auto data = readMixtureCsv("../screens/bfi.csv");
    const std::vector<std::string> names{"v1", "v2", "v3", "v4", "v5"};
    FactorMixtureColumns columns;
    for (const std::string item : {"A1", "A2", "A3", "A4", "A5"}) columns.push_back(data.numbers(item));
    const auto result = FactorMixtureModel::fit(columns, names, "g =~ v1 + v2 + v3 + v4 + v5", 2, 5, 1, 1);
    ASSERT_TRUE(result.has_value());
    const auto& reference = sem_test::semQuestionnaireReference()["models"]["bfi_agreeableness"];
    EXPECT_EQ(result->n, reference["n"].get<std::int64_t>());
    EXPECT_NEAR(result->cfaFit.chiSquare, reference["chisq"].get<double>(), 1e-5 * reference["chisq"].get<double>());
    ASSERT_EQ(result->cfaLoadings.size(), 5u);
    for (const auto& row : reference["parameters"]) {
        if (row["op"] != "=~") continue;
        const auto at = static_cast<size_t>(row["rhs"].get<std::string>()[1] - '1');
        const double estimate = row["estimate"].get<double>();
        EXPECT_NEAR(result->cfaLoadings[at].estimate, estimate, 1e-5 * std::abs(estimate)) << at;
        EXPECT_LT(result->cfaLoadings[at].estimate, 0.0) << at;  // A2-A5 against the reverse-keyed marker
    }
}

// iris, K = 3: the pooled CFA has a negative Petal.Length residual variance (lavaan -0.342,
// standardized loading 1.053; tools/sem_questionnaire_reference.R, "iris_one_factor"). The
// mixture passes the CFA's Heywood caution on, keeps its numbers and does not block.
TEST(FactorMixtureModel, PassesOnTheHeywoodCautionOfItsPooledCfa) {
    const auto data = readMixtureCsv("iris.csv");
    const std::vector<std::string> names{"Sepal.Length", "Sepal.Width", "Petal.Length", "Petal.Width"};
    FactorMixtureColumns columns;
    for (const auto& name : names) columns.push_back(data.numbers(name));
    const auto result = FactorMixtureModel::fit(columns, names, "g =~ Sepal.Length + Sepal.Width + Petal.Length + Petal.Width",
                                                3, 5, 1, 1);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::caution);
    const std::string heywood = "A negative estimated variance (Heywood case) was found for Petal.Length; inspect the solution.";
    EXPECT_EQ(std::count_if(result->readiness.issues.begin(), result->readiness.issues.end(),
                            [&](const AnalysisReadinessIssue& issue) { return issue.message == heywood; }),
              1);
    const auto& reference = sem_test::semQuestionnaireReference()["models"]["iris_one_factor"];
    EXPECT_NEAR(result->cfaFit.chiSquare, reference["chisq"].get<double>(), 1e-5 * reference["chisq"].get<double>());
    ASSERT_EQ(result->cfaLoadings.size(), 4u);
    ASSERT_TRUE(result->cfaLoadings[2].standardized.has_value());
    EXPECT_NEAR(*result->cfaLoadings[2].standardized, reference["parameters"][1]["standardized"].get<double>(), 1e-5);

    // The factor mixture data of the other tests have a proper solution and no such caution.
    const auto proper = FactorMixtureModel::fit(factorMixtureColumns(), kFactorMixtureNames, kFactorMixtureSyntax, 2, 5, 1, 1);
    ASSERT_TRUE(proper.has_value());
    for (const auto& issue : proper->readiness.issues) EXPECT_EQ(issue.message.find("Heywood"), std::string::npos);
}

}  // namespace
}  // namespace zentra
