/*
 * Exercises a proportional odds model for ordered outcomes, from reference fits down to refused
 * input. The housing cases compare estimates with stored R values, while most others use a small
 * generated data set and check how the result reacts when levels, labels, units or rows change.
 * Outcomes go in as integer codes or as text with an ordered label list, and predictors go in as
 * columns. Failure has two forms that the cases keep apart: malformed calls return no result,
 * whereas data that cannot be fitted returns a blocked result with a message and no coefficients.
 */
#include "core/regression/ordinal_regression.h"

#include "glm_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace zentra {
namespace {

using glm_test::glmPresent;
using glm_test::glmRef;
using glm_test::glmRelativelyNear;
using glm_test::loadGlmCase;
using Status = AnalysisReadinessStatus;
using Levels = std::vector<std::int64_t>;

// Compared as a whole string, so any change to the model's wording must be repeated here. It is
// expected even on a large, well-behaved fit, which is why accepted fits in these cases have
// caution status.
const std::string kProportionalOddsCaution =
    "This model assumes proportional odds: the predictor effect is the same across every cut point. That assumption "
    "is not tested here. If effects plausibly differ across thresholds, interpret the single odds ratio with care.";

// 36 rows, one predictor, three levels that overlap along x (no separation): x = 1..36, the level
// rising with x but with every level met on both sides of its neighbours.
struct OrdinalToy {
    std::vector<double> x;
    Levels y;
};

// Needs n of at least 2, because rows 1 and n - 2 are overwritten after the loop. For n = 36 the
// levels 0, 1 and 2 end up with 12, 15 and 9 rows.
OrdinalToy ordinalToy(std::size_t n = 36) {
    OrdinalToy t;
    const std::int64_t pattern[12] = {0, 0, 1, 0, 0, 1, 2, 1, 1, 2, 1, 2};
    for (std::size_t i = 0; i < n; ++i) {
        t.x.push_back(static_cast<double>(i + 1));
        // Integer division stretches the 12 entries over n rows: with n = 36, rows 0 to 2 read
        // entry 0 and row 34 reads entry 34 * 12 / 36 = 11.
        t.y.push_back(pattern[(i * 12) / n]);
    }
    // A few of each level out of place, so no cut point is perfectly separated.
    t.y[1] = 2;
    // This turns a 2 near the top of x into a 0, the mirror of the change near the bottom, so the
    // count of each level stays as the pattern made it.
    t.y[n - 2] = 0;
    return t;
}

// R: ordinal::clm(link = "logit") with gradTol 1e-12 on MASS::housing expanded by Freq to 1,681
// households, Sat ~ Infl + Type + Cont (tools/glm_reference.R); MASS::polr agrees to 1e-6.
TEST(OrdinalRegression, MatchesRClmOnHousing) {
    const auto data = loadGlmCase("housing");
    ASSERT_EQ(data.outcome.size(), 1681u);
    Levels levels(data.outcome.begin(), data.outcome.end());
    const std::vector<std::string> labels{"Low", "Medium", "High"};
    const auto r = OrdinalRegressionTests::proportionalOdds(data.predictors, data.names, levels, labels, 0.95);
    ASSERT_TRUE(r);
    // The streamed message is evaluated only when the assertion fails, so a passing run never
    // calls front() here.
    ASSERT_TRUE(r->converged) << r->readiness.issues.front().message;
    ASSERT_EQ(r->predictorEffects.size(), 6u);
    for (std::size_t k = 0; k < 6; ++k) {
        const auto& e = r->predictorEffects[k];
        EXPECT_EQ(e.name, data.names[k]);
        EXPECT_TRUE(glmRelativelyNear(e.estimate, glmRef("housing.estimate")[k], 1e-6));
        EXPECT_TRUE(glmRelativelyNear(e.standardError, glmRef("housing.se")[k], 1e-4));
        EXPECT_TRUE(glmRelativelyNear(e.z, glmRef("housing.z")[k], 1e-4));
        // The p-value gets the widest tolerance because the normal tail magnifies errors in z: at
        // z = 3, a relative shift of 1e-4 in z moves p by about 1e-3.
        EXPECT_TRUE(glmRelativelyNear(e.pValue, glmRef("housing.p")[k], 1e-3));
        EXPECT_DOUBLE_EQ(e.oddsRatio, std::exp(e.estimate));
        EXPECT_TRUE(glmRelativelyNear(e.estimate, glmRef("housing.polr.estimate")[k], 1e-5));
    }
    // K ordered levels have K - 1 cut points, each named after the two labels it divides.
    ASSERT_EQ(r->thresholds.size(), 2u);
    EXPECT_EQ(r->thresholds[0].name, "Low | Medium");
    EXPECT_EQ(r->thresholds[1].name, "Medium | High");
    for (std::size_t j = 0; j < 2; ++j) {
        EXPECT_TRUE(glmRelativelyNear(r->thresholds[j].estimate, glmRef("housing.threshold")[j], 1e-6));
        // The cut point's own standard error on the raw predictor scale, as R reports it.
        EXPECT_TRUE(glmRelativelyNear(r->thresholds[j].standardError, glmRef("housing.threshold.se")[j], 1e-4));
    }
    EXPECT_TRUE(glmRelativelyNear(r->logLikelihood, glmRef("housing.loglik")[0], 1e-8));
    EXPECT_TRUE(glmRelativelyNear(r->logLikelihood, glmRef("housing.polr.loglik")[0], 1e-8));
    EXPECT_EQ(r->n, 1681);
    EXPECT_EQ(r->levelCount, 3);
    EXPECT_EQ(r->readiness.status, Status::caution);
    EXPECT_EQ(r->readiness.usableGroups, 3);
    // No sample size caution joins the list: 6 slopes and 2 thresholds make 8 parameters, about
    // 210 cases for each.
    ASSERT_EQ(r->readiness.issues.size(), 1u);
    EXPECT_EQ(r->readiness.issues[0].message, kProportionalOddsCaution);
    EXPECT_EQ(r->readiness.minimumRequired,
              "a converged fit, three or more ordered outcome levels each present, and more cases than parameters");
}

TEST(OrdinalRegression, PredictorUnitsDoNotChangeTheFit) {
    // The housing model with one indicator in units of 1e-5 (as a predictor in dollars beside
    // others in thousands) and another in units of 1e4: the slopes scale, z and the
    // log-likelihood stay those of R. A fixed difference step on the raw scale got the standard
    // errors wrong here, or no fit at all.
    auto data = loadGlmCase("housing");
    // Multiplying a predictor by a factor divides its slope by the same factor, so slope times
    // value is the same for every row. The expected estimates below are therefore the R values
    // divided by 1e5 and multiplied by 1e4.
    for (double& v : data.predictors[0]) v *= 1e5;
    for (double& v : data.predictors[4]) v *= 1e-4;
    const Levels levels(data.outcome.begin(), data.outcome.end());
    const auto r = OrdinalRegressionTests::proportionalOdds(data.predictors, data.names, levels, std::nullopt, 0.95);
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->converged) << r->readiness.issues.front().message;
    EXPECT_TRUE(glmRelativelyNear(r->predictorEffects[0].estimate, glmRef("housing.estimate")[0] / 1e5, 1e-6));
    EXPECT_TRUE(glmRelativelyNear(r->predictorEffects[4].estimate, glmRef("housing.estimate")[4] * 1e4, 1e-6));
    for (std::size_t k = 0; k < 6; ++k) EXPECT_TRUE(glmRelativelyNear(r->predictorEffects[k].z, glmRef("housing.z")[k], 1e-4));
    for (std::size_t j = 0; j < 2; ++j) {
        // Thresholds keep their R values because the predictors were only rescaled, not shifted.
        EXPECT_TRUE(glmRelativelyNear(r->thresholds[j].estimate, glmRef("housing.threshold")[j], 1e-6));
        EXPECT_TRUE(glmRelativelyNear(r->thresholds[j].standardError, glmRef("housing.threshold.se")[j], 1e-4));
    }
    EXPECT_TRUE(glmRelativelyNear(r->logLikelihood, glmRef("housing.loglik")[0], 1e-8));
}

TEST(OrdinalRegression, FewerThanThreeLevelsOrTooFewCases) {
    const auto toy = ordinalToy();
    Levels two = toy.y;
    // Merges level 2 into level 1, which leaves the codes 0 and 1 on otherwise valid data.
    for (auto& v : two) v = v == 2 ? 1 : v;
    const auto r = OrdinalRegressionTests::proportionalOdds({toy.x}, {"x"}, two, std::nullopt, 0.95);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->readiness.status, Status::blocked);
    ASSERT_EQ(r->readiness.issues.size(), 1u);
    EXPECT_EQ(r->readiness.issues[0].message,
              "The outcome has fewer than 3 ordered levels. Use binary logistic regression for a two-level outcome.");
    EXPECT_EQ(r->levelCount, 2);
    // Zero iterations shows that the level check stopped the call before fitting began. The
    // log-likelihood is NaN rather than 0, since 0 could be read as a perfect fit.
    EXPECT_EQ(r->iterations, 0);
    EXPECT_TRUE(r->predictorEffects.empty() && r->thresholds.empty());
    EXPECT_TRUE(std::isnan(r->logLikelihood));
    EXPECT_FALSE(r->readiness.usableGroups);

    // No complete row at all is the same blocked result.
    const std::vector<std::optional<std::int64_t>> none(3);
    // Listwise deletion removes all three rows because each outcome is missing, so there are no
    // levels left to count.
    const auto empty = OrdinalRegressionTests::proportionalOdds(glmPresent({{1, 2, 3}}), {"x"}, none, std::nullopt, 0.95);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->levelCount, 0);
    EXPECT_EQ(empty->readiness.status, Status::blocked);

    // Three levels, two predictors: q = 4 parameters need more than 4 cases.
    const auto four = OrdinalRegressionTests::proportionalOdds({{1, 2, 3, 4}, {4, 1, 3, 2}}, {"a", "b"},
                                                              Levels{0, 1, 2, 1}, std::nullopt, 0.95);
    ASSERT_TRUE(four);
    // at(0) throws on an empty list, which the test reports as a failure; operator[] would be
    // undefined there.
    EXPECT_EQ(four->readiness.issues.at(0).message,
              "There are not enough complete cases (4) to estimate 4 parameter(s).");
    EXPECT_EQ(four->iterations, 0);

    // An outcome with more distinct values than a rating scale is blocked before any work.
    std::vector<double> manyX;
    Levels manyLevels;
    for (std::int64_t i = 0; i < 400; ++i) {
        manyX.push_back(static_cast<double>(i % 7));
        // Integer division gives each level two rows: i = 0 and 1 become level 0, and i = 398 and
        // 399 become level 199, which makes 200 levels.
        manyLevels.push_back(i / 2);
    }
    const auto many = OrdinalRegressionTests::proportionalOdds({manyX}, {"x"}, manyLevels, std::nullopt, 0.95);
    ASSERT_TRUE(many);
    EXPECT_EQ(many->readiness.status, Status::blocked);
    EXPECT_EQ(many->readiness.issues.at(0).message,
              "The outcome has 200 distinct levels, more than the 101 an ordinal model takes. Recode it into fewer "
              "ordered levels, or use least squares regression for a continuous outcome.");
    EXPECT_EQ(many->levelCount, 200);
    EXPECT_EQ(many->iterations, 0);

    // The text form with two ordered levels gives nothing; so do malformed shapes.
    using Labels = std::vector<std::optional<std::string>>;
    // The coded form answers two levels with a blocked result, but the text form returns no result
    // when its ordered list has only two entries.
    EXPECT_FALSE(OrdinalRegressionTests::proportionalOdds(glmPresent({{1, 2}}), {"x"}, Labels{"a", "b"},
                                                          {"a", "b"}, 0.95));
    // The label "a" appears twice, so its place in the order would be ambiguous.
    EXPECT_FALSE(OrdinalRegressionTests::proportionalOdds(glmPresent({{1, 2, 3}}), {"x"}, Labels{"a", "b", "c"},
                                                          {"a", "b", "a"}, 0.95));
    EXPECT_FALSE(OrdinalRegressionTests::proportionalOdds(std::vector<std::vector<double>>{}, {}, toy.y,
                                                          std::nullopt, 0.95));
    // The remaining shapes disagree in length: two names for one predictor here, then two
    // predictor values against 36 outcomes.
    EXPECT_FALSE(OrdinalRegressionTests::proportionalOdds({toy.x}, {"x", "y"}, toy.y, std::nullopt, 0.95));
    EXPECT_FALSE(OrdinalRegressionTests::proportionalOdds({{1.0, 2.0}}, {"x"}, toy.y, std::nullopt, 0.95));
}

TEST(OrdinalRegression, OnlyTheOrderOfLevelsMattersAndNamesFollowLabels) {
    const auto toy = ordinalToy();
    const auto base = OrdinalRegressionTests::proportionalOdds({toy.x}, {"x"}, toy.y, std::nullopt, 0.95);
    ASSERT_TRUE(base);
    ASSERT_TRUE(base->converged) << base->readiness.issues.front().message;
    ASSERT_EQ(base->thresholds.size(), 2u);
    EXPECT_EQ(base->thresholds[0].name, "0 | 1");
    EXPECT_EQ(base->thresholds[1].name, "1 | 2");
    EXPECT_GT(base->predictorEffects[0].estimate, 0.0);  // higher x, higher level
    // Thresholds must increase strictly, otherwise the middle level would have a probability of
    // zero or less.
    EXPECT_LT(base->thresholds[0].estimate, base->thresholds[1].estimate);
    EXPECT_LE(base->logLikelihood, 0.0);

    Levels tens = toy.y;
    // Codes 0, 1, 2 become 10, 20, 30, which keeps their order but changes their values and
    // spacing.
    for (auto& v : tens) v = 10 * (v + 1);
    const auto scaled = OrdinalRegressionTests::proportionalOdds({toy.x}, {"x"}, tens, std::nullopt, 0.95);
    ASSERT_TRUE(scaled);
    // The comparison covers the whole result, threshold names included. Unlabelled cut points are
    // thus named by rank, "0 | 1", and not by the codes 10 and 20.
    EXPECT_EQ(*scaled, *base);

    const std::vector<std::string> labels{"low", "mid", "high"};
    const auto named = OrdinalRegressionTests::proportionalOdds({toy.x}, {"x"}, toy.y, labels, 0.95);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->thresholds[0].name, "low | mid");
    EXPECT_EQ(named->thresholds[1].name, "mid | high");
    // Two labels cannot name three levels. The call still fits the model and falls back to rank
    // names instead of refusing the input.
    const auto wrongLength = OrdinalRegressionTests::proportionalOdds(
        {toy.x}, {"x"}, toy.y, std::vector<std::string>{"low", "mid"}, 0.95);
    ASSERT_TRUE(wrongLength);
    EXPECT_EQ(wrongLength->thresholds[0].name, "0 | 1");

    // Text form: equal to the coded fit with the ordered labels as names.
    std::vector<std::optional<std::string>> text;
    // The codes 0 to 2 serve directly as indexes into labels, so the list must stay in level
    // order.
    for (auto v : toy.y) text.push_back(labels[static_cast<std::size_t>(v)]);
    const auto fromText = OrdinalRegressionTests::proportionalOdds(glmPresent({toy.x}), {"x"}, text, labels, 0.95);
    ASSERT_TRUE(fromText);
    EXPECT_EQ(*fromText, *named);

    // A label outside the ordered list makes its row incomplete; an ordered level that no row has
    // lowers K, and the labels (one more than K) no longer name the cut points.
    auto stray = text;
    stray[0] = "unknown";
    const auto withStray = OrdinalRegressionTests::proportionalOdds(glmPresent({toy.x}), {"x"}, stray, labels, 0.95);
    ASSERT_TRUE(withStray);
    // Only row 0 is lost, so 35 of the 36 rows remain and all three levels are still present.
    EXPECT_EQ(withStray->n, 35);
    // The note about dropped rows is read with back() because it follows the other cautions.
    EXPECT_EQ(withStray->readiness.issues.back().message,
              "1 row(s) were dropped by listwise deletion because the outcome or a predictor was missing.");
    const std::vector<std::string> fourLevels{"low", "mid", "high", "top"};
    const auto unused = OrdinalRegressionTests::proportionalOdds(glmPresent({toy.x}), {"x"}, text, fourLevels, 0.95);
    ASSERT_TRUE(unused);
    EXPECT_EQ(unused->levelCount, 3);
    EXPECT_EQ(unused->thresholds[0].name, "0 | 1");
}

// The model sets the log odds of being at or below a cut point to threshold - slope * x. Adding
// 100 to x lowers that by 100 * slope, so each threshold has to rise by the same amount to give
// the same probabilities.
TEST(OrdinalRegression, ShiftingAPredictorMovesOnlyTheThresholds) {
    const auto toy = ordinalToy();
    auto shifted = toy.x;
    for (double& v : shifted) v += 100.0;
    const auto a = OrdinalRegressionTests::proportionalOdds({toy.x}, {"x"}, toy.y, std::nullopt, 0.95);
    const auto b = OrdinalRegressionTests::proportionalOdds({shifted}, {"x"}, toy.y, std::nullopt, 0.95);
    ASSERT_TRUE(a && b);
    const double beta = a->predictorEffects[0].estimate;
    EXPECT_NEAR(b->predictorEffects[0].estimate, beta, 1e-9);
    EXPECT_NEAR(b->predictorEffects[0].standardError, a->predictorEffects[0].standardError, 1e-7);
    EXPECT_NEAR(b->logLikelihood, a->logLikelihood, 1e-9);
    // The tolerance is 100 times that of the slope, since the shift multiplies any difference in
    // the slope by 100.
    for (std::size_t j = 0; j < 2; ++j)
        EXPECT_NEAR(b->thresholds[j].estimate, a->thresholds[j].estimate + 100.0 * beta, 1e-7);
}

TEST(OrdinalRegression, CautionsOfAnAcceptedFit) {
    // p = 1, K = 3: q = 3, so 30 cases give exactly 10 per parameter (no caution), 29 fewer.
    for (const std::size_t n : {30u, 29u}) {
        SCOPED_TRACE(n);
        const auto toy = ordinalToy(n);
        const auto r = OrdinalRegressionTests::proportionalOdds({toy.x}, {"x"}, toy.y, std::nullopt, 0.95);
        ASSERT_TRUE(r);
        ASSERT_TRUE(r->converged) << r->readiness.issues.front().message;
        EXPECT_EQ(r->readiness.status, Status::caution);
        std::vector<std::string> messages;
        for (const auto& issue : r->readiness.issues) messages.push_back(issue.message);
        std::vector<std::string> expected;
        // Starts at n, which no level count can exceed, and is lowered to the rarest level's
        // count. That is level 2 with 7 rows for both sizes.
        std::int64_t smallest = static_cast<std::int64_t>(n);
        for (std::int64_t level = 0; level < 3; ++level)
            smallest = std::min<std::int64_t>(smallest, std::count(toy.y.begin(), toy.y.end(), level));
        ASSERT_LE(smallest, 9);  // so the sparse-level caution comes first
        expected.push_back("The smallest outcome level has only " + std::to_string(smallest) +
                           " cases. Threshold and slope estimates are unstable with sparse categories; treat this "
                           "as exploratory.");
        if (n == 29) {
            expected.push_back(
                "There are fewer than 10 cases per estimated parameter (29 cases, 3 parameters). Estimates may be "
                "unstable; treat this as exploratory.");
        }
        expected.push_back(kProportionalOddsCaution);
        // Comparing whole lists checks the order as well as the wording, and fails on any extra
        // caution. The order is sparse level, cases per parameter, proportional odds.
        EXPECT_EQ(messages, expected);
    }
}

TEST(OrdinalRegression, SeparationIsBlocked) {
    // x separates every level: the slope has no finite maximum.
    const std::vector<double> x{1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Cuts between x = 3 and 4 and between 6 and 7 sort every row correctly, so a steeper slope
    // always raises the likelihood.
    const Levels y{0, 0, 0, 1, 1, 1, 2, 2, 2};
    const auto r = OrdinalRegressionTests::proportionalOdds({x}, {"x"}, y, std::nullopt, 0.95);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->readiness.status, Status::blocked);
    EXPECT_FALSE(r->converged);
    EXPECT_TRUE(r->predictorEffects.empty());
    ASSERT_EQ(r->readiness.issues.size(), 1u);
    const std::string& message = r->readiness.issues[0].message;
    // Where the fit gives up depends on numerical detail, so any of three reasons is accepted.
    // rfind with position 0 only tests whether the message starts with the text.
    EXPECT_TRUE(message.rfind("The fit did not converge", 0) == 0 || message.rfind("The information matrix", 0) == 0 ||
                message.rfind("The fit produced non-finite", 0) == 0)
        << message;
    // Unlike the blocked results found by the checks on the data, this one appears only after the
    // fit has started iterating.
    EXPECT_GT(r->iterations, 0);
}

TEST(OrdinalRegression, MissingValuesAndPlainFormAgree) {
    const auto toy = ordinalToy();
    // The range constructor wraps each code in an optional that holds a value, so no row is
    // missing and the two forms must give equal results.
    const std::vector<std::optional<std::int64_t>> levels(toy.y.begin(), toy.y.end());
    const auto plain = OrdinalRegressionTests::proportionalOdds({toy.x}, {"x"}, toy.y, std::nullopt, 0.95);
    const auto optional =
        OrdinalRegressionTests::proportionalOdds(glmPresent({toy.x}), {"x"}, levels, std::nullopt, 0.95);
    ASSERT_TRUE(plain && optional);
    EXPECT_EQ(*plain, *optional);
}

}  // namespace
}  // namespace zentra
