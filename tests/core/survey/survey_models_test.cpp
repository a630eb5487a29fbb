/*
 * Compares the survey models with reference values from R's survey package on a simulated
 * two-stage sample and on the API samples. Columns are read from tables, passed to the model, and
 * the results checked against references looked up by key, with a tolerance chosen for each
 * quantity. Messages and degrees of freedom are checked alongside, because the simulated design
 * has a stratum with a single PSU and only 13 degrees of freedom. Some checks need no reference
 * and instead use a property of the model, such as swapped groups or a shifted predictor.
 */
#include "core/survey/survey_categorical.h"
#include "core/survey/survey_correlation.h"
#include "core/survey/survey_glm.h"
#include "core/survey/survey_ordinal.h"
#include "core/survey/survey_regression.h"

#include "survey_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

using survey_test::readSurveyTable;
using survey_test::surveyReference;
using survey_test::SurveyTable;
using zentra::AnalysisReadinessStatus;
using zentra::DesignVarianceMethod;
using zentra::SurveyGLMFamily;
namespace SurveyCategorical = zentra::SurveyCategorical;
namespace SurveyCorrelation = zentra::SurveyCorrelation;
namespace SurveyGLM = zentra::SurveyGLM;
namespace SurveyMeans = zentra::SurveyMeans;
namespace SurveyOrdinal = zentra::SurveyOrdinal;
namespace SurveyRegression = zentra::SurveyRegression;

// The file is read once, on first use, and the same table then serves the tests that call this. It
// is returned as const so that one test cannot alter the data of another.
const SurveyTable& simTable() {
    static const SurveyTable table = readSurveyTable("sim_twostage.csv");
    return table;
}

void expectModelClose(double actual, const std::string& key, double relative) {
    const double expected = surveyReference(key);
    EXPECT_NEAR(actual, expected, relative * std::max(1e-3, std::fabs(expected))) << key;
}

std::vector<std::string> issueMessages(const zentra::AnalysisReadiness& readiness) {
    std::vector<std::string> out;
    for (const auto& issue : readiness.issues) out.push_back(issue.message);
    return out;
}

// Regression and correlation pass this design caution on; the ordinal and Rao-Scott results leave
// it out.
const std::string kSinglePsuCaution =
    "1 stratum/strata contain a single sampled PSU; those strata contribute no between-PSU variance and may "
    "understate the standard error.";

// Runs three model families on the same design. The closed-form linear fit is held to tighter
// limits than the iterative ones.
TEST(SurveyModelsTest, LinearLogisticAndPoissonModelsMatchSvyglm) {
    const SurveyTable& t = simTable();
    // Wrapped in an optional once, so that the same design columns can be passed to several calls.
    const auto strata = std::optional(t.text("stratum"));
    const auto psu = std::optional(t.text("psu"));
    const auto linear = SurveyRegression::weightedLeastSquares({t.optional("x1"), t.optional("x2"), t.optional("x3")},
                                                               {"x1", "x2", "x3"}, t.optional("y"), t.optional("w"),
                                                               strata, psu, 0.95);
    ASSERT_TRUE(linear);
    // Three predictors and an intercept. This is fatal because the loop indexes all four.
    ASSERT_EQ(linear->coefficients.size(), 4u);
    for (std::size_t j = 0; j < 4; ++j) {
        expectModelClose(linear->coefficients[j].estimate, "glm.gaussian.b" + std::to_string(j), 1e-9);
        expectModelClose(linear->coefficients[j].standardError, "glm.gaussian.se" + std::to_string(j), 1e-9);
    }
    // One below the highest value that still draws the small-df caution, so that message is
    // expected as well.
    EXPECT_EQ(linear->designDegreesOfFreedom, 13);
    EXPECT_EQ(issueMessages(linear->readiness),
              (std::vector<std::string>{kSinglePsuCaution,
                                        "Design degrees of freedom is 13; coefficient tests rely on a small-df t "
                                        "reference and intervals are wide."}));

    // Without strata or clusters: the robust sandwich with n/(n - 1), as survey's ids = ~1.
    const auto robust = SurveyRegression::weightedLeastSquares({t.optional("x1"), t.optional("x2"), t.optional("x3")},
                                                               {"x1", "x2", "x3"}, t.optional("y"), t.optional("w"),
                                                               std::nullopt, std::nullopt, 0.95);
    // Only the standard errors are compared, since leaving out strata and clusters changes the
    // variance and not the weighted estimates.
    for (std::size_t j = 0; j < 4; ++j)
        expectModelClose(robust->coefficients[j].standardError, "glm.gaussian.srs.se" + std::to_string(j), 1e-9);
    EXPECT_EQ(robust->varianceMethod, DesignVarianceMethod::naiveWeighted);
    // A sample without strata counts as one group.
    EXPECT_EQ(robust->readiness.usableGroups, 1);

    // The tag is the prefix of the reference keys, and the outcome names the column that suits the
    // family: a 0/1 variable or a count.
    for (const auto& [family, tag, outcome] :
         {std::tuple{SurveyGLMFamily::logistic, "glm.binomial", "b"}, std::tuple{SurveyGLMFamily::poisson, "glm.poisson", "count"}}) {
        const auto fit = SurveyGLM::fit(family, {t.optional("x1"), t.optional("x2")}, {"x1", "x2"}, t.optional(outcome),
                                        t.optional("w"), strata, psu, 0.95);
        ASSERT_TRUE(fit);
        ASSERT_TRUE(fit->converged) << tag;
        for (std::size_t j = 0; j < 3; ++j) {
            // The tag is a plain character pointer, so it has to become a string before the suffix
            // can be appended.
            expectModelClose(fit->coefficients[j].estimate, std::string(tag) + ".b" + std::to_string(j), 1e-7);
            expectModelClose(fit->coefficients[j].standardError, std::string(tag) + ".se" + std::to_string(j), 1e-6);
            // Compared with the model's own estimate and not with R, since this checks only that
            // the two fields agree.
            EXPECT_NEAR(fit->coefficients[j].expEstimate, std::exp(fit->coefficients[j].estimate), 1e-12);
        }
        EXPECT_EQ(fit->coefficients[0].name, "Intercept");
        EXPECT_EQ(fit->readiness.status, AnalysisReadinessStatus::caution);
    }
}

TEST(SurveyModelsTest, OrdinalModelMatchesSvyolrAndItsThresholdErrorsIgnoreShifts) {
    const SurveyTable& t = simTable();
    std::vector<std::optional<std::int64_t>> levels;
    // Dereferencing without a check relies on the outcome column having no gaps.
    for (const auto& v : t.optional("ord")) levels.emplace_back(static_cast<std::int64_t>(*v));
    const auto strata = std::optional(t.text("stratum"));
    const auto psu = std::optional(t.text("psu"));
    const auto fit = SurveyOrdinal::proportionalOdds({t.optional("x1"), t.optional("x2")}, {"x1", "x2"}, levels,
                                                     t.optional("w"), strata, psu, std::nullopt, 0.95);
    ASSERT_TRUE(fit);
    ASSERT_TRUE(fit->converged);
    // svyolr stops its optim() search at about 1e-5 of the optimum; this fit is a converged Newton fit.
    expectModelClose(fit->predictorEffects[0].estimate, "olr.beta1", 2e-5);
    expectModelClose(fit->predictorEffects[1].estimate, "olr.beta2", 2e-5);
    expectModelClose(fit->predictorEffects[0].standardError, "olr.beta1.se", 1e-5);
    expectModelClose(fit->predictorEffects[1].standardError, "olr.beta2.se", 1e-5);
    // Three cut points mean four outcome levels, which is why four labels are passed to the
    // shifted fit further down.
    ASSERT_EQ(fit->thresholds.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        // The reference keys count thresholds from 1, while the vector starts at 0.
        expectModelClose(fit->thresholds[static_cast<std::size_t>(k)].estimate, "olr.zeta" + std::to_string(k + 1), 2e-5);
        expectModelClose(fit->thresholds[static_cast<std::size_t>(k)].standardError,
                         "olr.zeta" + std::to_string(k + 1) + ".se", 1e-5);
    }
    EXPECT_EQ(fit->thresholds[0].name, "0 | 1");
    // Only the model's own caution: the design's lonely-PSU caution is not carried.
    EXPECT_EQ(issueMessages(fit->readiness),
              (std::vector<std::string>{"This model assumes proportional odds: the predictor effect is the same across "
                                        "every cut point. That assumption is not tested here."}));

    // Shifting x1 by 100 moves each threshold by 100 * slope and leaves the slopes' SEs; the
    // thresholds' SEs are those of the cut points at the new origin (R: a'Va from svyolr's vcov).
    std::vector<std::optional<double>> shifted = t.optional("x1");
    // This also relies on x1 being complete, since an empty entry must not be dereferenced.
    for (auto& v : shifted) *v += 100.0;
    const auto moved = SurveyOrdinal::proportionalOdds({shifted, t.optional("x2")}, {"x1", "x2"}, levels, t.optional("w"),
                                                       strata, psu, std::vector<std::string>{"a", "b", "c", "d"}, 0.95);
    ASSERT_TRUE(moved && moved->converged);
    // The model depends on threshold minus slope times x, so adding 100 to x1 is made up for by
    // adding 100 slopes to each threshold. With a slope of 0.5, for instance, the thresholds would
    // rise by 50.
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(moved->thresholds[k].estimate,
                    fit->thresholds[k].estimate + 100.0 * fit->predictorEffects[0].estimate, 1e-6);
        // These errors do change with the shift: each threshold now includes 100 times the slope,
        // so the slope's variance and its covariance with the threshold enter. They therefore need
        // references of their own.
        expectModelClose(moved->thresholds[k].standardError, "olr.shift.zeta" + std::to_string(k + 1) + ".se", 1e-5);
    }
    // Moving the origin must leave the slopes alone, so they are compared with the first fit at a
    // tight absolute tolerance.
    for (std::size_t j = 0; j < 2; ++j) {
        EXPECT_NEAR(moved->predictorEffects[j].estimate, fit->predictorEffects[j].estimate, 1e-8);
        EXPECT_NEAR(moved->predictorEffects[j].standardError, fit->predictorEffects[j].standardError, 1e-8);
    }
    // Four labels match the four levels, so they replace the positions used in the first fit.
    EXPECT_EQ(moved->thresholds[2].name, "c | d");
}

// Difference, standard error and t do not depend on the reference degrees of freedom, so they can
// match R although the two differ there.
TEST(SurveyModelsTest, TwoGroupComparisonMatchesSvyttest) {
    const SurveyTable& t = simTable();
    const auto comparison = SurveyMeans::compareTwoGroups(t.optional("y"), t.text("grp"), t.optional("w"),
                                                          t.text("stratum"), t.text("psu"), "a", "b", 0.95);
    ASSERT_TRUE(comparison);
    expectModelClose(comparison->difference, "ttest.difference", 1e-9);
    expectModelClose(comparison->standardError, "ttest.se", 1e-9);
    expectModelClose(comparison->t, "ttest.t", 1e-9);
    expectModelClose(comparison->mean1, "ttest.mean.a", 1e-9);
    expectModelClose(comparison->mean2, "ttest.mean.b", 1e-9);
    // survey's svyttest refers t to degf - 1 = 12; this comparison to the design's 13.
    EXPECT_EQ(comparison->designDegreesOfFreedom, 13);
    const auto swapped = SurveyMeans::compareTwoGroups(t.optional("y"), t.text("grp"), t.optional("w"), t.text("stratum"),
                                                       t.text("psu"), "b", "a", 0.95);
    // Swapping the groups may only flip the sign of the difference.
    EXPECT_NEAR(swapped->difference, -comparison->difference, 1e-12);
    EXPECT_FALSE(SurveyMeans::compareTwoGroups(t.optional("y"), t.text("grp"), t.optional("w"), std::nullopt,
                                               std::nullopt, "a", "a", 0.95));
}

// Starts with the full design, where the references test the correction itself, and then turns to
// equal weights, where the design effect has a simple exact value.
TEST(SurveyModelsTest, RaoScottMeanDesignEffectAndCorrelationStandardError) {
    const SurveyTable& t = simTable();
    const auto test = SurveyCategorical::raoScottChiSquare(t.text("rowv"), t.text("colv"), t.optional("w"),
                                                           t.text("stratum"), t.text("psu"));
    ASSERT_TRUE(test);
    // Unequal weights, strata and nested PSUs: svychisq(statistic = "Chisq"). The design's
    // lonely-PSU caution is not carried.
    expectModelClose(test->pearsonChiSquare, "raoscott.pearson", 1e-9);
    expectModelClose(test->meanDesignEffect, "raoscott.delta", 1e-9);
    expectModelClose(test->correctedChiSquare, "raoscott.corrected", 1e-9);
    expectModelClose(test->pValue, "raoscott.p", 1e-7);
    // With the three row labels checked below, 2 degrees of freedom imply two columns: (3 - 1) *
    // (2 - 1).
    EXPECT_EQ(test->degreesOfFreedom, 2);
    // An empty list also means that no caution about small expected cell counts was raised.
    EXPECT_TRUE(test->readiness.issues.empty());
    EXPECT_EQ(test->readiness.status, AnalysisReadinessStatus::ready);
    EXPECT_EQ(test->rowLabels.size(), 3u);

    // Equal weights without clusters: svychisq's own Pearson statistic and first-order p value, and
    // the mean design effect n/(n - 1).
    const std::vector<std::optional<double>> ones(t.size(), 1.0);
    // Leaving out strata and clusters makes each row its own PSU, which also switches the variance
    // to the naive weighted method.
    const auto equal = SurveyCategorical::raoScottChiSquare(t.text("rowv"), t.text("colv"), ones, std::nullopt, std::nullopt);
    expectModelClose(equal->pearsonChiSquare, "raoscott.equal.pearson", 1e-9);
    expectModelClose(equal->pValue, "raoscott.equal.p", 1e-7);
    const double n = static_cast<double>(t.size());
    // This is the finite-sample factor for n PSUs in one stratum. For 100 rows it would be 100 /
    // 99, or about 1.0101, so the corrected statistic stays very close to Pearson's.
    EXPECT_NEAR(equal->meanDesignEffect, n / (n - 1.0), 1e-12);
    EXPECT_EQ(equal->varianceMethod, DesignVarianceMethod::naiveWeighted);
    EXPECT_EQ(equal->readiness.usableGroups, 1);

    const auto r = SurveyCorrelation::weightedPearson(t.optional("x1"), t.optional("y"), t.optional("w"),
                                                      t.text("stratum"), t.text("psu"), 0.95);
    ASSERT_TRUE(r);
    // The estimate is held to a tighter limit than its standard error, which also depends on the
    // linearised variance.
    expectModelClose(r->r, "cor.r", 1e-12);
    expectModelClose(r->standardError, "cor.se", 1e-9);
    // The second message speaks of the interval, whereas the regression version speaks of
    // coefficient tests, so the two texts are not interchangeable.
    EXPECT_EQ(issueMessages(r->readiness),
              (std::vector<std::string>{kSinglePsuCaution,
                                        "Design degrees of freedom is 13; the interval relies on a small-df t reference."}));
}

// The design effect of the log-linear contrasts, against svychisq(statistic = "Chisq")
// (tools/survey_reference.R): apistrat with strata, where sch.wide x awards has an empty cell
// (No, Yes), and apiclus1, one stage of clusters without fpc.
TEST(SurveyModelsTest, RaoScottMatchesSvychisqOnTheApiSamples) {
    // Both tables have to outlive the loop, because the cases hold pointers to them and not
    // copies.
    const SurveyTable strat = readSurveyTable("api_strat_awards.csv");
    const SurveyTable clus = readSurveyTable("api_clus1.csv");
    // A null strata or cluster name means that this part of the design is not supplied. The tag is
    // both the prefix of the reference keys and the label shown on a failure.
    struct Case {
        const char* tag;
        const SurveyTable* table;
        const char* row;
        const char* column;
        const char* strata;
        const char* cluster;
    };
    for (const Case& c : {Case{"raoscott.strat.yrrnd", &strat, "yr.rnd", "awards", "stype", nullptr},
                          Case{"raoscott.strat.schwide", &strat, "sch.wide", "awards", "stype", nullptr},
                          Case{"raoscott.clus1", &clus, "stype", "yes", nullptr, "dnum"}}) {
        // The three cases share the assertions below, so the tag is needed to tell which one
        // failed.
        SCOPED_TRACE(c.tag);
        const SurveyTable& t = *c.table;
        const auto test = SurveyCategorical::raoScottChiSquare(
            t.text(c.row), t.text(c.column), t.optional("pw"),
            c.strata ? std::optional(t.text(c.strata)) : std::nullopt,
            c.cluster ? std::optional(t.text(c.cluster)) : std::nullopt);
        ASSERT_TRUE(test);
        const std::string tag = c.tag;
        // Statistic, design effect, corrected statistic and p value are compared separately, so a
        // mismatch shows at which stage the calculation departs from R.
        expectModelClose(test->pearsonChiSquare, tag + ".pearson", 1e-6);
        expectModelClose(test->meanDesignEffect, tag + ".delta", 1e-6);
        expectModelClose(test->correctedChiSquare, tag + ".corrected", 1e-6);
        expectModelClose(test->pValue, tag + ".p", 1e-6);
        // No row may be dropped. An empty cell in the table is a combination that does not occur,
        // not a missing value.
        EXPECT_EQ(test->validN, static_cast<std::int64_t>(t.size()));
        // Strata alone or clusters alone are enough for linearised design variance; in these tests
        // the naive method appears only when both are absent.
        EXPECT_EQ(test->varianceMethod, DesignVarianceMethod::taylorLinearization);
    }
}

}  // namespace
