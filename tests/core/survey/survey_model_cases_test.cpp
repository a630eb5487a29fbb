/*
 * Exercises the edges of the weighted survey models: which rows are kept, when a model refuses to
 * fit, and which cautions come with a usable result. The inputs are small columns built in place,
 * so expected counts and degrees of freedom can be worked out by hand. Two kinds of refusal are
 * kept apart: a result marked as blocked, with a message and no usable fit, and no result at all.
 * Where models share a rule, such as dropping rows with missing labels, the tests show that it
 * applies only to the design variables actually supplied.
 */
#include "core/survey/survey_categorical.h"
#include "core/survey/survey_correlation.h"
#include "core/survey/survey_glm.h"
#include "core/survey/survey_ordinal.h"
#include "core/survey/survey_regression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using zentra::AnalysisReadinessStatus;
using zentra::DesignVarianceMethod;
using zentra::SurveyGLMFamily;
namespace SurveyCategorical = zentra::SurveyCategorical;
namespace SurveyCorrelation = zentra::SurveyCorrelation;
namespace SurveyGLM = zentra::SurveyGLM;
namespace SurveyMeans = zentra::SurveyMeans;
namespace SurveyOrdinal = zentra::SurveyOrdinal;
namespace SurveyRegression = zentra::SurveyRegression;

using CaseColumn = std::vector<std::optional<double>>;
using CaseLabels = std::optional<std::vector<std::string>>;

// Used as a present but unusable weight, which is a different input from an empty optional.
constexpr double kCaseNaN = std::numeric_limits<double>::quiet_NaN();

// The values all arrive as present; a test that needs a gap resets the entry afterwards.
CaseColumn caseColumn(std::initializer_list<double> values) {
    CaseColumn out;
    for (const double v : values) out.emplace_back(v);
    return out;
}

// With weights of one, the sum of weights equals the number of rows kept, which makes row
// selection easy to check.
CaseColumn unitWeights(std::size_t n) { return CaseColumn(n, 1.0); }

// Deterministic, non-collinear predictor values.
CaseColumn spreadColumn(std::size_t n, double a, double b) {
    // Calls with a different factor and offset give columns that are not multiples of each other,
    // so a fit on two of them is not stopped by collinearity.
    CaseColumn out;
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(std::sin(a * static_cast<double>(i) + b) * 3.0);
    return out;
}

std::vector<std::string> caseMessages(const zentra::AnalysisReadiness& readiness) {
    std::vector<std::string> out;
    for (const auto& issue : readiness.issues) out.push_back(issue.message);
    return out;
}

// The GLM passes this design caution on ahead of its own note, whereas the ordinal model leaves it
// out, as the tests below show.
const std::string kNoDesignCaution =
    "No strata or clusters were supplied. Standard errors assume simple random sampling with weights; supply strata "
    "and cluster (PSU) ids for design-based variance.";

// A blocked fit is still a result: it carries the reason in its readiness, while its coefficients
// stay empty. Only inputs whose shapes do not fit together yield no result.
TEST(SurveyModelCasesTest, GlmBlocksWithOneIssueEach) {
    // The expected iteration count tells a refusal made before fitting, which leaves it at 0, from
    // one made after the iterations have run.
    struct GlmBlock {
        const char* what;
        SurveyGLMFamily family;
        CaseColumn x, y;
        std::string message;
        std::int64_t iterations;
    };
    // An intercept and one slope make 2 coefficients, and 2 rows are not more than that. An
    // outcome of only ones is correctly coded, so it gets past the 0/1 check and is stopped by the
    // check that both levels occur.
    const std::vector<GlmBlock> cases{
        {"two rows for two coefficients", SurveyGLMFamily::logistic, caseColumn({1, 2}), caseColumn({0, 1}),
         "Not enough complete cases (2) to estimate 2 coefficients.", 0},
        {"coded 1/2", SurveyGLMFamily::logistic, caseColumn({1, 2, 3, 4}), caseColumn({1, 2, 1, 2}),
         "Logistic needs a 0/1 outcome.", 0},
        {"one level", SurveyGLMFamily::logistic, caseColumn({1, 2, 3, 4}), caseColumn({1, 1, 1, 1}),
         "The outcome has only one level present; both 0 and 1 must occur.", 0},
        {"fractional count", SurveyGLMFamily::poisson, caseColumn({1, 2, 3, 4}), caseColumn({0, 2.5, 1, 3}),
         "Poisson needs a non-negative integer count outcome.", 0},
        {"negative count", SurveyGLMFamily::poisson, caseColumn({1, 2, 3, 4}), caseColumn({0, -1, 1, 3}),
         "Poisson needs a non-negative integer count outcome.", 0},
    };
    for (const GlmBlock& c : cases) {
        const auto fit = SurveyGLM::fit(c.family, {c.x}, {"x"}, c.y, unitWeights(c.y.size()), std::nullopt,
                                        std::nullopt, 0.95);
        // Stops the test before the dereferences below if a fit came back empty.
        ASSERT_TRUE(fit) << c.what;
        EXPECT_EQ(fit->readiness.status, AnalysisReadinessStatus::blocked) << c.what;
        EXPECT_EQ(caseMessages(fit->readiness), std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(fit->iterations, c.iterations) << c.what;
        EXPECT_TRUE(fit->coefficients.empty());
        EXPECT_FALSE(fit->converged);
        EXPECT_EQ(fit->varianceMethod, DesignVarianceMethod::taylorLinearization);
        EXPECT_EQ(fit->readiness.minimumRequired, "positive weights; a converged fit; valid outcome coding");
        EXPECT_EQ(fit->readiness.usableGroups, std::nullopt);
    }
    // Perfect separation drives the slope without bound: not converged.
    const auto separated = SurveyGLM::fit(SurveyGLMFamily::logistic, {caseColumn({1, 2, 3, 4, 5, 6})}, {"x"},
                                          caseColumn({0, 0, 0, 1, 1, 1}), unitWeights(6), std::nullopt, std::nullopt, 0.95);
    // Rows with x up to 3 are all 0 and those from 4 on all 1, so a steeper slope keeps improving
    // the fit.
    EXPECT_EQ(caseMessages(separated->readiness),
              std::vector<std::string>{
                  "The weighted fit did not converge. This often signals separation, collinearity, or extreme values."});
    // Shows that the refusal came from the iterations themselves and not from a check made
    // beforehand.
    EXPECT_GT(separated->iterations, 0);
    // Shape problems give nothing at all.
    EXPECT_FALSE(SurveyGLM::fit(SurveyGLMFamily::logistic, {}, {}, caseColumn({0, 1}), unitWeights(2), std::nullopt,
                                std::nullopt, 0.95));
    // One stratum label for two rows is a shape mismatch, so there is no result to hold a message.
    EXPECT_FALSE(SurveyGLM::fit(SurveyGLMFamily::logistic, {caseColumn({1, 2})}, {"x"}, caseColumn({0, 1}),
                                unitWeights(2), CaseLabels{{"a"}}, std::nullopt, 0.95));
}

// Rows 0 to 4 are each spoiled in a different way, so the number of valid cases shows whether each
// rule took effect. The same columns are then refitted with parts of the design left out.
TEST(SurveyModelCasesTest, GlmCaseSelectionAndCautions) {
    const std::size_t n = 40;
    CaseColumn x = spreadColumn(n, 0.7, 0.1);
    CaseColumn y;
    // Cycles through 0, 2, 4, 1, 3, which are non-negative whole numbers and so a valid Poisson
    // outcome.
    for (std::size_t i = 0; i < n; ++i) y.emplace_back(static_cast<double>((i * 7) % 5));
    CaseColumn w = unitWeights(n);
    std::vector<std::string> strata(n, "s");
    std::vector<std::string> clusters;
    // Each label occurs again from row 15 on, so dropping the first five rows leaves all 15
    // clusters in use.
    for (std::size_t i = 0; i < n; ++i) clusters.push_back(std::to_string(i % 15));
    x[0].reset();         // a missing predictor drops the row
    w[1] = 0.0;           // so does a zero weight
    w[2] = -1.0;          // a negative one
    w[3].reset();         // and a missing one
    // The blanks around the marker are deliberate: it must still be recognised as missing.
    strata[4] = " NA ";   // a missing-marker stratum label, when strata are given
    const auto fit = SurveyGLM::fit(SurveyGLMFamily::poisson, {x}, {"x"}, y, w, strata, clusters, 0.95);
    ASSERT_TRUE(fit && fit->converged);
    // Five of the 40 rows drop out. The total still counts them, and the weights of one add up to
    // 35.
    EXPECT_EQ(fit->validN, 35);
    EXPECT_EQ(fit->totalN, 40);
    EXPECT_DOUBLE_EQ(fit->sumOfWeights, 35.0);
    // 15 clusters minus 1 stratum. This is the highest value that still draws the small-df
    // caution; the fit with 16 clusters below reaches 15 and is free of it.
    EXPECT_EQ(fit->designDegreesOfFreedom, 14);
    EXPECT_EQ(caseMessages(fit->readiness),
              std::vector<std::string>{"Design degrees of freedom is 14; coefficient tests rely on a small-df t reference."});
    // Without strata the same label is harmless; without any structure the robust-sandwich note follows the
    // design's own caution and the df are n - 1.
    const auto plain = SurveyGLM::fit(SurveyGLMFamily::poisson, {x}, {"x"}, y, w, std::nullopt, std::nullopt, 0.95);
    // Row 4 was lost only through its stratum label, so it returns when no strata are given: 36
    // rows, and 36 - 1 = 35 degrees of freedom.
    EXPECT_EQ(plain->validN, 36);
    EXPECT_EQ(plain->designDegreesOfFreedom, 35);
    EXPECT_EQ(plain->varianceMethod, DesignVarianceMethod::naiveWeighted);
    EXPECT_EQ(caseMessages(plain->readiness),
              (std::vector<std::string>{kNoDesignCaution,
                                        "No strata or clusters were supplied, so standard errors use the weighted "
                                        "robust (Huber-White) sandwich. Supply strata and cluster ids for fully "
                                        "design-based variance."}));
    // A level of 0.90 narrows the interval only.
    const auto narrow = SurveyGLM::fit(SurveyGLMFamily::poisson, {x}, {"x"}, y, w, std::nullopt, std::nullopt, 0.90);
    // The p value is compared exactly because the level must not enter it at all; only the bounds
    // may move.
    EXPECT_EQ(narrow->coefficients[1].pValue, plain->coefficients[1].pValue);
    EXPECT_LT(narrow->coefficients[1].upperBound, plain->coefficients[1].upperBound);
    // 16 clusters: df 15, no small-df caution.
    for (std::size_t i = 0; i < n; ++i) clusters[i] = std::to_string(i % 16);
    const auto sixteen = SurveyGLM::fit(SurveyGLMFamily::poisson, {x}, {"x"}, y, w, std::nullopt, clusters, 0.95);
    // Rows 0 to 3 are still dropped for their predictor or weights, but their clusters recur from
    // row 16 on, so 16 clusters in one stratum give 15.
    EXPECT_EQ(sixteen->designDegreesOfFreedom, 15);
    EXPECT_EQ(caseMessages(sixteen->readiness),
              std::vector<std::string>{"No strata were supplied; the sample is treated as a single stratum."});
}

// Covers the ordinal model from refusal to a usable fit, including how thresholds are named and
// which cautions appear in which order.
TEST(SurveyModelCasesTest, OrdinalBlocksNamesAndCautions) {
    // Predictor names are generated to match the number of columns, so a case cannot fail on a
    // name count by accident. Weights are one and no design is given, which is why the successful
    // fits below carry the robust-sandwich caution.
    const auto fitOrdinal = [](std::vector<std::optional<std::int64_t>> levels, std::vector<CaseColumn> x,
                               CaseLabels labels = std::nullopt) {
        std::vector<std::string> names;
        for (std::size_t j = 0; j < x.size(); ++j) names.push_back("x" + std::to_string(j));
        return SurveyOrdinal::proportionalOdds(x, names, levels, unitWeights(levels.size()), std::nullopt,
                                               std::nullopt, labels, 0.95);
    };
    const std::string fewLevels =
        "The outcome has fewer than 3 ordered levels. Use weighted logistic regression for a two-level outcome.";
    EXPECT_EQ(caseMessages(fitOrdinal({1, 2, 1, 2}, {caseColumn({1, 2, 3, 4})})->readiness),
              std::vector<std::string>{fewLevels});
    // An outcome that is missing throughout has no levels, and gets the same message as one with
    // two.
    EXPECT_EQ(caseMessages(fitOrdinal({std::nullopt, std::nullopt}, {caseColumn({1, 2})})->readiness),
              std::vector<std::string>{fewLevels});
    // Five levels and two predictors: six rows are too few, seven are enough to try.
    const auto six = fitOrdinal({1, 2, 3, 4, 5, 1}, {spreadColumn(6, 0.9, 0.2), spreadColumn(6, 1.7, 0.5)});
    // Five levels need four thresholds, and two slopes bring that to 6 parameters. The number of
    // cases must exceed it.
    EXPECT_EQ(caseMessages(six->readiness),
              std::vector<std::string>{"Not enough complete cases (6) to estimate 6 parameters."});
    const auto seven = fitOrdinal({1, 2, 3, 4, 5, 1, 2}, {spreadColumn(7, 0.9, 0.2), spreadColumn(7, 1.7, 0.5)});
    // Checks only that the count no longer blocks the fit; whether seven rows then converge is
    // left open.
    EXPECT_NE(caseMessages(seven->readiness),
              std::vector<std::string>{"Not enough complete cases (7) to estimate 6 parameters."});
    // A predictor that orders the outcome perfectly: not converged to an ordered solution.
    const auto separated = fitOrdinal({1, 1, 1, 2, 2, 2, 3, 3, 3}, {caseColumn({1, 2, 3, 4, 5, 6, 7, 8, 9})});
    EXPECT_EQ(caseMessages(separated->readiness),
              std::vector<std::string>{"The weighted fit did not converge to an ordered solution. This often signals "
                                       "separation, sparse levels, or collinearity."});
    EXPECT_TRUE(separated->thresholds.empty());

    // Codes 1, 3 and 7 (gaps do not matter) with 9 cases in the smallest level, then 10.
    const auto overlapping = [](std::size_t smallest) {
        std::vector<std::optional<std::int64_t>> levels;
        CaseColumn x;
        const std::int64_t codes[3] = {1, 3, 7};
        // The first level is the smallest in both uses: 9, 14 and 12 make 35 rows, and 10, 14 and
        // 12 make 36. Raising another size leaves the caution alone, but lowering one below 10
        // would bring it back.
        const std::size_t sizes[3] = {smallest, 14, 12};
        for (std::size_t c = 0; c < 3; ++c)
            for (std::size_t i = 0; i < sizes[c]; ++i) {
                levels.emplace_back(codes[c]);
                // The centre moves up by 1 per level while the sine spreads values by up to 1.5
                // either way, so neighbouring levels overlap. Without that overlap the outcome
                // would be separated and the fit would not converge, as in the case above.
                x.emplace_back(static_cast<double>(c) + std::sin(static_cast<double>(i * 3 + c)) * 1.5);
            }
        return std::pair{levels, x};
    };
    const std::string sparse =
        "The smallest outcome level has fewer than 10 cases; estimates are unstable with sparse categories.";
    const std::string proportional = "This model assumes proportional odds: the predictor effect is the same across "
                                     "every cut point. That assumption is not tested here.";
    const std::string robust = "No strata or clusters were supplied; standard errors use the weighted robust sandwich. "
                               "Supply strata and cluster ids for fully design-based variance.";
    const auto [levels9, x9] = overlapping(9);
    const auto nine = fitOrdinal(levels9, {x9});
    ASSERT_TRUE(nine->converged);
    // The design's own no-design caution is not repeated: only the model's cautions.
    EXPECT_EQ(caseMessages(nine->readiness), (std::vector<std::string>{robust, proportional, sparse}));
    EXPECT_EQ(nine->readiness.status, AnalysisReadinessStatus::caution);
    EXPECT_EQ(nine->levelCount, 3);
    // Without a design each row is a PSU: 35 - 1 = 34.
    EXPECT_EQ(nine->designDegreesOfFreedom, 34);
    EXPECT_EQ(nine->varianceMethod, DesignVarianceMethod::naiveWeighted);
    // Unlabelled levels are named by their position from 0 and not by their codes, so the cut
    // between codes 3 and 7 reads "1 | 2".
    EXPECT_EQ(nine->thresholds[1].name, "1 | 2");
    const auto [levels10, x10] = overlapping(10);
    // Ten cases in the smallest level are enough, since the limit is "fewer than 10".
    EXPECT_EQ(caseMessages(fitOrdinal(levels10, {x10})->readiness),
              (std::vector<std::string>{robust, proportional}));
    EXPECT_EQ(fitOrdinal(levels10, {x10}, std::vector<std::string>{"low", "mid", "high"})->thresholds[1].name, "mid | high");
    // Two labels for three levels cannot be matched up, so they are ignored and the positions are
    // used; the fit itself is not refused.
    EXPECT_EQ(fitOrdinal(levels10, {x10}, std::vector<std::string>{"low", "mid"})->thresholds[0].name, "0 | 1");
    // The confidence level changes nothing.
    EXPECT_EQ(*SurveyOrdinal::proportionalOdds({x10}, {"x0"}, levels10, unitWeights(levels10.size()), std::nullopt,
                                               std::nullopt, std::nullopt, 0.5),
              *fitOrdinal(levels10, {x10}));
}

// Least squares and the two-group comparison are tested together; the comparison reports the same
// cases-per-predictor caution, with one predictor.
TEST(SurveyModelCasesTest, LeastSquaresAndTwoGroupEdges) {
    const auto fitLinear = [](std::vector<CaseColumn> x, CaseColumn y, CaseLabels strata = std::nullopt,
                              CaseLabels clusters = std::nullopt, double level = 0.95) {
        std::vector<std::string> names;
        for (std::size_t j = 0; j < x.size(); ++j) names.push_back("x" + std::to_string(j));
        const std::size_t n = y.size();
        return SurveyRegression::weightedLeastSquares(x, names, y, unitWeights(n), strata, clusters, level);
    };
    EXPECT_FALSE(SurveyRegression::weightedLeastSquares({}, {}, caseColumn({1, 2, 3}), unitWeights(3), std::nullopt,
                                                        std::nullopt, 0.95));
    // Called directly because the helper makes one name per column and so could not produce two
    // columns with a single name.
    EXPECT_FALSE(SurveyRegression::weightedLeastSquares({caseColumn({1, 2, 3}), caseColumn({3, 1, 2})}, {"a"},
                                                        caseColumn({1, 2, 3}), unitWeights(3), std::nullopt,
                                                        std::nullopt, 0.95));
    // k + 2 = 4 cases with two predictors: fitted, with the cases-per-predictor caution.
    const auto four = fitLinear({caseColumn({1, 2, 3, 4}), caseColumn({2, 1, 4, 3})}, caseColumn({1, 3, 2, 5}));
    ASSERT_TRUE(four);
    // Only the last message is checked, so the cautions about the missing design and small df may
    // come before it.
    EXPECT_EQ(caseMessages(four->readiness).back(),
              "Fewer than 10 cases per predictor (4 cases, 2 predictor(s)); treat coefficients as exploratory.");
    // With two predictors, three cases are one short of k + 2. Unlike the GLM, least squares then
    // returns nothing instead of a blocked result.
    EXPECT_FALSE(fitLinear({caseColumn({1, 2, 3}), caseColumn({2, 1, 4})}, caseColumn({1, 3, 2})));
    // Identical predictors: blocked for collinearity.
    const auto collinear = fitLinear({caseColumn({1, 2, 3, 4, 5}), caseColumn({1, 2, 3, 4, 5})}, caseColumn({1, 3, 2, 5, 4}));
    // Five rows satisfy the case count, so this refusal comes back as a result with a message.
    EXPECT_EQ(collinear->readiness.status, AnalysisReadinessStatus::blocked);
    EXPECT_EQ(caseMessages(collinear->readiness),
              std::vector<std::string>{"The predictors are perfectly collinear under the weights, so unique "
                                       "coefficients cannot be estimated. Remove or combine redundant predictors."});
    EXPECT_TRUE(std::isnan(collinear->weightedRSquared));
    // A constant outcome has no R squared; a level of 1 leaves NaN bounds but estimates and tests.
    EXPECT_TRUE(std::isnan(fitLinear({caseColumn({1, 2, 3, 4})}, caseColumn({2, 2, 2, 2}))->weightedRSquared));
    const auto certain = fitLinear({caseColumn({1, 2, 3, 4, 5})}, caseColumn({1, 3, 2, 5, 4}), std::nullopt,
                                   std::nullopt, 1.0);
    EXPECT_TRUE(std::isnan(certain->coefficients[1].lowerBound));
    // The p value does not depend on the level, so it survives even when the interval cannot be
    // formed.
    EXPECT_FALSE(std::isnan(certain->coefficients[1].pValue));
    // A cluster label "missing" drops its row when clusters are given; stratum labels differing by a
    // trailing blank are two strata.
    const auto labelled = fitLinear({caseColumn({1, 2, 3, 4, 5, 6})}, caseColumn({1, 3, 2, 5, 4, 6}),
                                    CaseLabels{{"a", "a", "a ", "a ", "a", "a "}},
                                    CaseLabels{{"1", "2", "1", "2", " Missing ", "3"}});
    // The missing marker is recognised despite its blanks and capital letter, which removes row 5.
    // Stratum "a" then has clusters 1 and 2, and "a " has 1, 2 and 3: 5 PSUs minus 2 strata leave
    // 3 degrees of freedom.
    EXPECT_EQ(labelled->validN, 5);
    EXPECT_EQ(labelled->readiness.usableGroups, 2);
    EXPECT_EQ(labelled->designDegreesOfFreedom, 3);

    // Two groups: identical labels, an empty group, a label differing by a trailing blank.
    const CaseColumn y = caseColumn({1, 2, 3, 4, 5, 6, 7, 8, 9});
    const std::vector<std::string> group{"a", "a", "a", "a", "b", "b", "b", "b", "b "};
    const auto compare = [&](const std::string& g1, const std::string& g2, const CaseColumn& values) {
        return SurveyMeans::compareTwoGroups(values, group, unitWeights(9), std::nullopt, std::nullopt, g1, g2, 0.95);
    };
    EXPECT_FALSE(compare("a", "a", y));
    // No row carries the label "c", so one side of the comparison would be empty.
    EXPECT_FALSE(compare("a", "c", y));
    const auto ab = compare("a", "b", y);
    ASSERT_TRUE(ab);
    EXPECT_EQ(ab->n1, 4);
    EXPECT_EQ(ab->n2, 4);  // "b " belongs to neither group
    EXPECT_DOUBLE_EQ(ab->mean1, 2.5);
    // The mean of 5, 6, 7 and 8. If the row labelled "b " were counted as well, its value of 9
    // would raise the mean to 7.
    EXPECT_DOUBLE_EQ(ab->mean2, 6.5);
    EXPECT_EQ(caseMessages(ab->readiness).back(),
              "Fewer than 10 cases per predictor (8 cases, 1 predictor(s)); treat coefficients as exploratory.");
    CaseColumn noB = y;
    // Rows 4 to 7 are all of group "b". Their labels remain but their outcomes are gone, so a
    // group must be judged empty after incomplete rows are dropped.
    for (std::size_t i = 4; i < 8; ++i) noB[i].reset();
    EXPECT_FALSE(compare("a", "b", noB));
}

// Both statistics return nothing when they cannot be computed, instead of a blocked result.
TEST(SurveyModelCasesTest, RaoScottAndCorrelationEdges) {
    // Labels as supplied: "x " and "x" are two categories; missing markers and bad weights drop rows.
    const std::vector<std::string> rows{"x", "x ", "y", "y", "x", "NA", "y", "x"};
    const std::vector<std::string> cols{"p", "q", "p", "q", "q", "p", " missing ", "p"};
    const CaseColumn w = caseColumn({1, 2, 1, 3, 1, 1, 1, kCaseNaN});
    // The last three rows drop out, for a missing row label, a missing column label and a NaN
    // weight, which leaves five.
    const auto table = SurveyCategorical::raoScottChiSquare(rows, cols, w, std::nullopt, std::nullopt);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->rowLabels, (std::vector<std::string>{"x", "x ", "y"}));
    EXPECT_EQ(table->validN, 5);
    // Three row labels and two column labels give (3 - 1) * (2 - 1) = 2, so merging "x " into "x"
    // would lower this to 1.
    EXPECT_EQ(table->degreesOfFreedom, 2);
    // The literal is split after \x97 because the digit 2 that follows would otherwise be read as
    // part of the escape.
    EXPECT_EQ(table->readiness.minimumRequired,
              "at least a 2\xC3\x97"
              "2 table with positive weights; ideally expected cell counts of 5+");
    EXPECT_EQ(caseMessages(table->readiness),
              (std::vector<std::string>{"No strata or clusters were supplied; the correction uses the weighted robust "
                                        "covariance. Supply strata and cluster ids for fully design-based variance.",
                                        "Some expected cell counts are below 5; interpret the corrected chi-square "
                                        "cautiously."}));
    // The columns have a single category, so there is no association to test.
    EXPECT_FALSE(SurveyCategorical::raoScottChiSquare({"x", "y"}, {"p", "p"}, unitWeights(2), std::nullopt, std::nullopt));
    EXPECT_FALSE(SurveyCategorical::raoScottChiSquare({"x"}, {"p", "q"}, unitWeights(1), std::nullopt, std::nullopt));

    // Correlation: too few cases, a constant variable, weights' scale.
    EXPECT_FALSE(SurveyCorrelation::weightedPearson(caseColumn({1, 2}), caseColumn({2, 1}), unitWeights(2), std::nullopt,
                                                    std::nullopt, 0.95));
    // A constant variable has zero variance, which leaves the correlation undefined.
    EXPECT_FALSE(SurveyCorrelation::weightedPearson(caseColumn({1, 2, 3}), caseColumn({2, 2, 2}), unitWeights(3),
                                                    std::nullopt, std::nullopt, 0.95));
    const CaseColumn x = caseColumn({1, 4, 2, 8, 5, 7});
    const CaseColumn y2 = caseColumn({2, 3, 1, 9, 4, 8});
    const CaseColumn weights = caseColumn({1, 2, 3, 1, 2, 3});
    CaseColumn tenfold;
    // Scaling the weights may change only their sum, here from 12 to 120. The correlation, its
    // standard error and the bounds must agree up to rounding.
    for (const auto& v : weights) tenfold.emplace_back(*v * 10.0);
    const auto base = SurveyCorrelation::weightedPearson(x, y2, weights, std::nullopt, std::nullopt, 0.95);
    const auto scaled = SurveyCorrelation::weightedPearson(x, y2, tenfold, std::nullopt, std::nullopt, 0.95);
    EXPECT_NEAR(scaled->r, base->r, 1e-14);
    EXPECT_NEAR(scaled->standardError, base->standardError, 1e-14);
    EXPECT_NEAR(scaled->lowerBound, base->lowerBound, 1e-12);
    EXPECT_DOUBLE_EQ(scaled->sumOfWeights, 10.0 * base->sumOfWeights);
    EXPECT_EQ(base->varianceMethod, DesignVarianceMethod::naiveWeighted);
    // A blank cluster label drops its row only when clusters are given.
    const auto clustered = SurveyCorrelation::weightedPearson(x, y2, weights, std::nullopt,
                                                              CaseLabels{{"1", "1", "2", "2", "3", " "}}, 0.95);
    EXPECT_EQ(clustered->validN, 5);
    // Clusters 1, 2 and 3 remain in a single stratum, giving 3 - 1 = 2.
    EXPECT_EQ(clustered->designDegreesOfFreedom, 2);
    // r of exactly 0: a symmetric interval.
    const auto zero = SurveyCorrelation::weightedPearson(caseColumn({1, 2, 3, 4}), caseColumn({1, -1, -1, 1}),
                                                         unitWeights(4), std::nullopt, std::nullopt, 0.95);
    // Centred x is -1.5, -0.5, 0.5, 1.5 and y already has mean 0, so the products -1.5, 0.5, -0.5
    // and 1.5 cancel.
    EXPECT_NEAR(zero->r, 0.0, 1e-15);
    EXPECT_NEAR(zero->lowerBound, -zero->upperBound, 1e-12);
}

}  // namespace
