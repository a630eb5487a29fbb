/*
 * Compares weighted means, totals, ratios and proportions with reference figures from R, then with
 * cases worked by hand. The reference tests read a fixture table, build a design from its columns
 * and look up each expected figure under a key made from the design's tag. Between them the
 * designs cover strata, clusters, replicate weights and no structure at all, since that choice
 * decides the variance method, the degrees of freedom and the cautions. Cautions are compared by
 * their exact text, so rewording one in the estimators means changing it here.
 */
#include "core/survey/weighted_estimators.h"

#include "survey_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using survey_test::readSurveyTable;
using survey_test::surveyReference;
using survey_test::SurveyTable;
using zentra::AnalysisReadinessStatus;
using zentra::DesignVarianceMethod;
using zentra::ReplicateType;
using zentra::ReplicateWeights;
using zentra::SurveyDesign;
using zentra::WeightedEstimate;
namespace WeightedEstimators = zentra::WeightedEstimators;

using EstimatorLabels = std::optional<std::vector<std::string>>;
using EstimatorColumn = std::vector<std::optional<double>>;

// The api designs as tools/survey_reference.R declares them to the survey package.
SurveyDesign apiDesign(const std::string& tag, const SurveyTable& t) {
    // The members are set by position: weights, strata, clusters, population sizes, replicates,
    // level. Strata without clusters make each row a PSU; clusters without strata make the whole
    // sample one stratum.
    if (tag == "strat") return {t.numbers("pw"), t.text("stype"), std::nullopt, t.numbers("fpc"), std::nullopt, 0.95};
    if (tag == "clus1") return {t.numbers("pw"), std::nullopt, t.text("dnum"), t.numbers("fpc"), std::nullopt, 0.95};
    // Two-stage, read as ultimate clusters (the survey package without a correction does the same).
    return {t.numbers("pw"), std::nullopt, t.text("dnum"), std::nullopt, std::nullopt, 0.95};
}

// The tolerance is relative above 1 and absolute below it: at 1e-9 an expected 600 allows 6e-7,
// while 0.2 allows 1e-9. The floor keeps a figure near zero from demanding an impossible match.
void expectClose(double actual, const std::string& key, double relative = 1e-9) {
    const double expected = surveyReference(key);
    EXPECT_NEAR(actual, expected, relative * std::max(1.0, std::fabs(expected))) << key;
}

TEST(WeightedEstimatorsTest, MeansTotalsRatiosAndProportionsMatchTheSurveyPackage) {
    for (const std::string tag : {"strat", "clus1", "clus2"}) {
        const SurveyTable t = readSurveyTable("api_" + tag + ".csv");
        const SurveyDesign design = apiDesign(tag, t);
        const auto mean = WeightedEstimators::mean(t.optional("api00"), design, "api00");
        // Stops here on an empty result, because the lines below dereference it.
        ASSERT_TRUE(mean) << tag;
        expectClose(mean->estimate, tag + ".mean.api00");
        expectClose(mean->standardError, tag + ".mean.api00.se");
        // The bounds also depend on the t critical value and are held to 1e-7 instead of 1e-9.
        expectClose(mean->confidenceIntervalLower, tag + ".mean.api00.lower", 1e-7);
        expectClose(mean->confidenceIntervalUpper, tag + ".mean.api00.upper", 1e-7);
        ASSERT_TRUE(mean->designEffect);
        expectClose(*mean->designEffect, tag + ".mean.api00.deff", 1e-7);
        // Reference figures are stored as doubles, so the whole-number degrees of freedom are cast
        // back before the exact comparison.
        EXPECT_EQ(mean->designDegreesOfFreedom, static_cast<std::int64_t>(surveyReference(tag + ".df"))) << tag;
        EXPECT_EQ(mean->varianceMethod, DesignVarianceMethod::taylorLinearization);
        const auto total = WeightedEstimators::total(t.optional("api00"), design);
        expectClose(total->estimate, tag + ".total.api00");
        expectClose(total->standardError, tag + ".total.api00.se");
        const auto ratio = WeightedEstimators::ratio(t.optional("api00"), t.optional("api99"), design);
        expectClose(ratio->estimate, tag + ".ratio");
        expectClose(ratio->standardError, tag + ".ratio.se");
        // The proportion is compared for the two single-stage designs only. Dereferencing each
        // cell relies on the yes column having no missing value in those files.
        if (tag != "clus2") {
            std::vector<std::optional<bool>> yes;
            for (const auto& v : t.optional("yes")) yes.emplace_back(*v == 1.0);
            const auto proportion = WeightedEstimators::proportion(yes, design);
            expectClose(proportion->estimate, tag + ".prop.yes");
            expectClose(proportion->standardError, tag + ".prop.yes.se");
        }
    }
}

TEST(WeightedEstimatorsTest, StratifiedTwoStageSampleWithALonelyPSU) {
    const SurveyTable t = readSurveyTable("sim_twostage.csv");
    const SurveyDesign design{t.numbers("w"), t.text("stratum"), t.text("psu"), std::nullopt, std::nullopt, 0.95};
    const auto mean = WeightedEstimators::mean(t.optional("y"), design);
    expectClose(mean->estimate, "sim.mean.y");
    expectClose(mean->standardError, "sim.mean.y.se");
    // Degrees of freedom are PSUs minus strata, so a stratum with a single PSU adds 1 - 1 = 0.
    EXPECT_EQ(mean->designDegreesOfFreedom, 13);
    expectClose(WeightedEstimators::total(t.optional("y"), design)->standardError, "sim.total.y.se");
    expectClose(WeightedEstimators::ratio(t.optional("y"), t.optional("x1"), design)->standardError, "sim.ratio.se");
    // A proportion is the mean of a 0/1 column, so mean() has to reproduce the proportion's
    // standard error.
    expectClose(WeightedEstimators::mean(t.optional("b"), design)->standardError, "sim.prop.b.se");
    // Stratum S6 holds one PSU; the small design df is named too.
    std::vector<std::string> messages;
    // Comparing the whole list fixes the order of the cautions as well as their text, and fails if
    // any further caution appears.
    for (const auto& issue : mean->readiness.issues) messages.push_back(issue.message);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "1 stratum/strata contain a single sampled PSU; those strata contribute no between-PSU "
                            "variance and may understate the standard error.",
                            "Design degrees of freedom is 13; confidence intervals rely on a small-df t reference and "
                            "are wide."}));
    EXPECT_EQ(mean->readiness.usableGroups, 6);
}

TEST(WeightedEstimatorsTest, ReplicateDesignsCentreOnTheFullSampleEstimate) {
    const SurveyTable jk = readSurveyTable("api_clus1_jk1.csv");
    std::vector<std::vector<double>> reps;
    // The outer index is the replicate and the inner one the row: rep1 to rep15 each hold a full
    // column of weights.
    for (int r = 1; r <= 15; ++r) reps.push_back(jk.numbers("rep" + std::to_string(r)));
    // Strata and clusters stay unset because the replicate weights already carry the design. With
    // no scale list the jackknife uses its own factor, (15 - 1) / 15.
    const SurveyDesign jkDesign{jk.numbers("pw"), std::nullopt, std::nullopt, std::nullopt,
                                ReplicateWeights{reps, ReplicateType::jackknife, 0.0, std::nullopt}, 0.95};
    const auto mean = WeightedEstimators::mean(jk.optional("api00"), jkDesign);
    expectClose(mean->estimate, "jk1.mean.api00");
    expectClose(mean->standardError, "jk1.mean.api00.se");
    EXPECT_EQ(mean->varianceMethod, DesignVarianceMethod::replicateWeights);
    // Replicates minus one: 15 - 1 = 14.
    EXPECT_EQ(mean->designDegreesOfFreedom, 14);
    EXPECT_TRUE(mean->readiness.issues.size() == 1);  // only the small-df caution
    expectClose(WeightedEstimators::total(jk.optional("api00"), jkDesign)->standardError, "jk1.total.api00.se");
    expectClose(WeightedEstimators::ratio(jk.optional("api00"), jk.optional("api99"), jkDesign)->standardError,
                "jk1.ratio.se");
    expectClose(WeightedEstimators::mean(jk.optional("yes"), jkDesign)->standardError, "jk1.prop.yes.se");

    const SurveyTable brr = readSurveyTable("brr_sample.csv");
    for (const std::string kind : {"brr", "fay"}) {
        std::vector<std::vector<double>> weights;
        // Picks the columns whose name starts with the kind, in file order; rfind with position 0
        // can match only at the start.
        for (std::size_t j = 0; j < brr.names.size(); ++j)
            if (brr.names[j].rfind(kind, 0) == 0) weights.push_back(brr.numbers(brr.names[j]));
        // Both kinds receive 0.3, but only Fay's method uses it, dividing by (1 - 0.3)² = 0.49.
        // The plain BRR figures would be off by that factor if it were applied there.
        const ReplicateWeights replicate{weights,
                                         kind == "brr" ? ReplicateType::balancedRepeatedReplication : ReplicateType::fayBRR,
                                         0.3, std::nullopt};
        const SurveyDesign design{brr.numbers("w"), std::nullopt, std::nullopt, std::nullopt, replicate, 0.95};
        expectClose(WeightedEstimators::mean(brr.optional("y"), design)->estimate, kind + ".mean.y");
        expectClose(WeightedEstimators::mean(brr.optional("y"), design)->standardError, kind + ".mean.y.se");
        expectClose(WeightedEstimators::total(brr.optional("y"), design)->standardError, kind + ".total.y.se");
        expectClose(WeightedEstimators::ratio(brr.optional("y"), brr.optional("z"), design)->standardError,
                    kind + ".ratio.se");
    }
}

TEST(WeightedEstimatorsTest, SmallHandCasesAndTheirCautions) {
    // Equal weights and no strata, clusters or replicates: the design in which the weighted
    // formulas reduce to the textbook ones.
    const SurveyDesign plain{{1, 1, 1}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.95};
    const auto mean = WeightedEstimators::mean({1.0, 2.0, 3.0}, plain);
    EXPECT_DOUBLE_EQ(mean->estimate, 2.0);
    // The linearized values are (y - 2) / 3, that is -1/3, 0 and 1/3. Their squares sum to 2/9,
    // and 3/2 of that is a variance of 1/3.
    EXPECT_NEAR(mean->standardError, std::sqrt(1.0 / 3.0), 1e-15);
    EXPECT_EQ(mean->varianceMethod, DesignVarianceMethod::naiveWeighted);
    // Each row counts as a PSU in a single stratum: 3 - 1 = 2.
    EXPECT_EQ(mean->designDegreesOfFreedom, 2);
    // The variance 1/3 equals that of simple random sampling, s² / n = 1/3, so the design effect
    // is 1 and all three rows count as effective.
    EXPECT_NEAR(*mean->designEffect, 1.0, 1e-12);
    EXPECT_DOUBLE_EQ(*mean->effectiveSampleSize, 3.0);
    EXPECT_EQ(mean->readiness.status, AnalysisReadinessStatus::caution);
    // The count is asserted first because the next checks index into the list. Their positions
    // matter: the sample-size caution comes before the one about missing design structure.
    ASSERT_EQ(mean->readiness.issues.size(), 3u);
    EXPECT_EQ(mean->readiness.issues[1].message, "Valid N after listwise deletion is below 30; treat the estimate as exploratory.");
    EXPECT_EQ(mean->readiness.issues[2].message,
              "No design structure was supplied, so this standard error assumes simple random sampling with weights "
              "and will understate variance for clustered data.");

    const auto total = WeightedEstimators::total({1.0, 2.0, 3.0}, SurveyDesign{{2, 2, 2}, std::nullopt, std::nullopt,
                                                                               std::nullopt, std::nullopt, 0.95});
    // 2 * (1 + 2 + 3) = 12, with weights summing to 6.
    EXPECT_DOUBLE_EQ(total->estimate, 12.0);
    EXPECT_DOUBLE_EQ(total->sumOfWeights, 6.0);

    const auto proportion = WeightedEstimators::proportion({true, false, std::nullopt, true},
                                                           SurveyDesign{{1, 1, 1, 1}, std::nullopt, std::nullopt,
                                                                        std::nullopt, std::nullopt, 0.95});
    // The missing answer drops its row from the denominator, leaving 2 of 3; validN falls to 3
    // while totalN still counts all 4.
    EXPECT_DOUBLE_EQ(proportion->estimate, 2.0 / 3.0);
    EXPECT_EQ(proportion->validN, 3);
    EXPECT_EQ(proportion->totalN, 4);

    // No result: wrong length, a ratio whose weighted denominator total is 0.
    EXPECT_FALSE(WeightedEstimators::mean({1.0, 2.0}, plain));
    EXPECT_FALSE(WeightedEstimators::ratio({1.0, 2.0, 3.0}, {0.0, 0.0, 0.0}, plain));

    // No complete case: blocked with NaN figures.
    const auto empty = WeightedEstimators::mean({std::nullopt, std::nullopt, std::nullopt}, plain, "x");
    // Unlike a wrong length, which gives no result, this returns an object that keeps the variable
    // name and explains itself through its issues.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(std::isnan(empty->estimate));
    EXPECT_EQ(empty->readiness.status, AnalysisReadinessStatus::blocked);
    EXPECT_EQ(empty->readiness.issues.back().message,
              "No complete cases remain after listwise deletion across the analysis and design variables.");
    EXPECT_EQ(empty->variableName, "x");

    // A structurally broken design: blocked, its messages as the issues, level 0.95 whatever it said.
    const auto broken = WeightedEstimators::mean({1.0, 2.0, 3.0},
                                                 SurveyDesign{{1, 1, 1}, std::nullopt, std::nullopt, std::nullopt,
                                                              std::nullopt, 1.5});
    // The design's own message stands alone: the small-sample and missing-structure cautions that
    // these three rows drew above are not added.
    EXPECT_EQ(broken->readiness.issues.size(), 1u);
    EXPECT_EQ(broken->confidenceLevel, 0.95);

    // Ten PSUs in two strata: df 8 is named; df 1 uses t(0.975, 1) = 12.7062 (R: qt(0.975, 1)).
    const SurveyDesign tenPsus{std::vector<double>(10, 1.0),
                               EstimatorLabels{{"a", "a", "a", "a", "a", "b", "b", "b", "b", "b"}},
                               EstimatorLabels{{"1", "2", "3", "4", "5", "1", "2", "3", "4", "5"}},
                               std::nullopt, std::nullopt, 0.95};
    // PSU labels 1 to 5 occur in both strata and count as different PSUs, so df is 10 - 2 = 8;
    // pooling equal labels across strata would give 5 - 2 = 3.
    const auto small = WeightedEstimators::mean({1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0}, tenPsus);
    EXPECT_EQ(small->readiness.issues.back().message,
              "Design degrees of freedom is 8; confidence intervals rely on a small-df t reference and are wide.");
    // Two PSUs in one stratum leave 2 - 1 = 1 degree of freedom, the smallest that still gives a t
    // reference.
    const SurveyDesign twoPsus{{1, 1}, std::nullopt, EstimatorLabels{{"a", "b"}}, std::nullopt, std::nullopt, 0.95};
    const auto wide = WeightedEstimators::mean({1.0, 3.0}, twoPsus);
    // Dividing the half-width by the standard error recovers the critical value itself. Here the
    // estimate is 2 and the standard error 1, so the upper bound is about 14.7; a normal reference
    // would give about 3.96.
    EXPECT_NEAR((wide->confidenceIntervalUpper - wide->estimate) / wide->standardError, 12.7062047361747, 1e-6);
}

}  // namespace
