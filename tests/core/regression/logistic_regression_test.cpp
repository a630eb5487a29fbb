/*
 * Checks binary logistic regression against reference fits from R and against small hand-built
 * data whose outcome can be worked out on paper. The tests pass predictor columns, names, an
 * outcome and a confidence level to binaryLogistic, then read the optional result. Three kinds of
 * answer are kept apart: no result for inputs whose shape or labels cannot be used, a blocked
 * result with one message when no estimate can be given, and a fit that may carry cautions. The R
 * comparisons go through glmRef, which reads a table loaded once per process and never changed, so
 * the tests can run in any order.
 */
#include "core/regression/logistic_regression.h"

#include "glm_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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
using LogitColumn = std::vector<std::optional<double>>;

constexpr double kLogitNaN = std::numeric_limits<double>::quiet_NaN();

// Returns 1, 2, ..., n. Because the values strictly increase, the order of the zeros and ones in
// the outcome alone decides whether the data are separated.
std::vector<double> logitRamp(std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i + 1);
    return v;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. With no issue at
// all it returns an empty string, so the caller's comparison fails instead of front() being called
// on an empty vector.
std::string onlyIssue(const LogisticRegressionResult& r) {
    EXPECT_EQ(r.readiness.issues.size(), 1u);
    return r.readiness.issues.empty() ? std::string() : r.readiness.issues.front().message;
}

// R: glm(family = binomial) with epsilon 1e-15 (tools/glm_reference.R), on MASS::birthwt
// (low ~ age + lwt + race + smoke), mtcars (am ~ wt + hp) and x = 1..8 against 0,0,0,1,0,1,1,1.
TEST(LogisticRegression, MatchesRGlmBinomial) {
    for (const std::string name : {"birthwt", "mtcars_am", "logit_small"}) {
        SCOPED_TRACE(name);
        const auto data = loadGlmCase(name);
        // loadGlmCase returns an empty case when the table has no columns, so a missing data set
        // stops here and not in a confusing fit failure.
        ASSERT_FALSE(data.outcome.empty());
        const auto r = LogisticRegressionTests::binaryLogistic(data.predictors, data.names, data.outcome, 0.95);
        ASSERT_TRUE(r);
        ASSERT_TRUE(r->converged);
        // One coefficient per predictor plus the intercept, which comes first. Coefficient j
        // therefore belongs to predictor name j - 1, while the R reference vectors use the same
        // index j as the result.
        ASSERT_EQ(r->coefficients.size(), data.predictors.size() + 1);
        EXPECT_EQ(r->coefficients[0].name, "Intercept");
        for (std::size_t j = 0; j < r->coefficients.size(); ++j) {
            const auto& c = r->coefficients[j];
            if (j > 0) {
                EXPECT_EQ(c.name, data.names[j - 1]);
            }
            // The tolerances are relative to the R value: a reference p-value of 0.001 at 1e-4
            // must be matched within 1e-7. An absolute tolerance would let small p-values pass
            // almost unchecked.
            EXPECT_TRUE(glmRelativelyNear(c.estimate, glmRef(name + ".estimate")[j], 1e-6));
            EXPECT_TRUE(glmRelativelyNear(c.standardError, glmRef(name + ".se")[j], 1e-4));
            EXPECT_TRUE(glmRelativelyNear(c.z, glmRef(name + ".z")[j], 1e-4));
            EXPECT_TRUE(glmRelativelyNear(c.pValue, glmRef(name + ".p")[j], 1e-4));
            EXPECT_TRUE(glmRelativelyNear(c.lowerBound, glmRef(name + ".ci95.lower")[j], 1e-4));
            EXPECT_TRUE(glmRelativelyNear(c.upperBound, glmRef(name + ".ci95.upper")[j], 1e-4));
            // Odds ratios and their bounds are the exponentials of the log-odds figures, so the
            // interval is built on the log-odds scale first and is not symmetric around the odds
            // ratio.
            EXPECT_DOUBLE_EQ(c.oddsRatio, std::exp(c.estimate));
            EXPECT_DOUBLE_EQ(c.oddsRatioLowerBound, std::exp(c.lowerBound));
        }
        EXPECT_TRUE(glmRelativelyNear(r->logLikelihood, glmRef(name + ".loglik")[0], 1e-8));
        EXPECT_TRUE(glmRelativelyNear(r->residualDeviance, glmRef(name + ".deviance")[0], 1e-8));
        EXPECT_TRUE(glmRelativelyNear(r->nullDeviance, glmRef(name + ".null.deviance")[0], 1e-8));
        // For single 0/1 outcomes the saturated log-likelihood is 0, so deviance is -2 times the
        // log-likelihood and the ratio of deviances equals the ratio of log-likelihoods in
        // McFadden's formula.
        EXPECT_NEAR(r->mcFaddenR2, 1.0 - glmRef(name + ".deviance")[0] / glmRef(name + ".null.deviance")[0], 1e-8);
    }
}

TEST(LogisticRegression, BirthWeightReadiness) {
    // 189 births, 59 low: 59 / 5 predictors = 11.8 events per predictor, no rows dropped.
    const auto data = loadGlmCase("birthwt");
    const auto r = LogisticRegressionTests::binaryLogistic(data.predictors, data.names, data.outcome, 0.95);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->n, 189);
    EXPECT_EQ(r->events, 59);
    EXPECT_EQ(r->predictorCount, 5);
    EXPECT_EQ(r->readiness.status, Status::ready);
    EXPECT_TRUE(r->readiness.issues.empty());
    EXPECT_EQ(r->readiness.minimumRequired,
              "a converged fit with both outcome levels present, ideally 10+ events per predictor");
    EXPECT_LT(r->iterations, 10);
}

// Outcomes that cannot be fitted still give a result, so the caller has a message to show; the
// numeric fields keep their unfitted values.
TEST(LogisticRegression, BlockedBeforeTheFit) {
    const auto x = logitRamp(6);
    struct Case {
        const char* what;
        std::vector<double> y;
        std::string message;
    };
    // The NaN is a present value and not a missing one, so its row is not dropped and it is
    // reported as a coding error, just like the 2.
    const std::vector<Case> cases = {
        {"a 2", {0, 1, 0, 2, 1, 0},
         "The outcome is not coded 0/1. Binary logistic regression needs a two-level outcome mapped to 0 and 1."},
        {"a NaN", {0, 1, 0, kLogitNaN, 1, 0},
         "The outcome is not coded 0/1. Binary logistic regression needs a two-level outcome mapped to 0 and 1."},
        {"all zeros", {0, 0, 0, 0, 0, 0},
         "The outcome has only one level present (events: 0, non-events: 6). Both 0 and 1 must occur to fit a "
         "logistic model."},
        {"all ones", {1, 1, 1, 1, 1, 1},
         "The outcome has only one level present (events: 6, non-events: 0). Both 0 and 1 must occur to fit a "
         "logistic model."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = LogisticRegressionTests::binaryLogistic({x}, {"x"}, c.y, 0.95);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->readiness.status, Status::blocked);
        EXPECT_EQ(onlyIssue(*r), c.message);
        EXPECT_TRUE(r->coefficients.empty());
        EXPECT_FALSE(r->converged);
        // The events field stays 0 even for the all-ones case, whose message counts 6 events. Zero
        // iterations confirm that the fit never started.
        EXPECT_EQ(r->events, 0);
        EXPECT_EQ(r->iterations, 0);
        EXPECT_TRUE(std::isnan(r->logLikelihood) && std::isnan(r->mcFaddenR2) && std::isnan(r->nullDeviance));
        EXPECT_EQ(r->readiness.minimumRequired,
                  "a converged fit with both outcome levels present, ideally 10+ events per predictor");
        EXPECT_FALSE(r->readiness.usableGroups);
    }

    // k = 2 predictors: 3 complete rows are too few (both numbers are k + 1), 4 rows run.
    const std::vector<double> a{1, 2, 3, 4}, b{2, 1, 4, 3}, y{0, 1, 0, 1};
    // The null in the first column removes row 4, leaving 3 complete rows for 3 coefficients (two
    // slopes and the intercept). n counts the rows left after deletion, totalRows the 4 supplied.
    const auto three = LogisticRegressionTests::binaryLogistic(
        {LogitColumn{1, 2, 3, std::nullopt}, glmPresent({b})[0]}, {"a", "b"}, LogitColumn{0, 1, 0, 1}, 0.95);
    ASSERT_TRUE(three);
    EXPECT_EQ(onlyIssue(*three), "There are not enough complete cases (3) to estimate 3 coefficient(s).");
    EXPECT_EQ(three->n, 3);
    EXPECT_EQ(three->readiness.totalRows, 4);
    const auto four = LogisticRegressionTests::binaryLogistic({a, b}, {"a", "b"}, y, 0.95);
    ASSERT_TRUE(four);
    // rfind with position 0 matches only at the start of the message, so this rules out the
    // row-count issue and nothing else. Another issue is expected: a - b is -1, 1, -1, 1 against
    // 0, 1, 0, 1, which separates the outcome completely.
    EXPECT_NE(four->readiness.issues.front().message.rfind("There are not enough", 0), 0u);
}

TEST(LogisticRegression, SeparationIsBlockedAndOverlapConverges) {
    // Complete separation: x = 1..6 against 0,0,0,1,1,1 has no maximum likelihood estimate.
    const auto separated =
        LogisticRegressionTests::binaryLogistic({logitRamp(6)}, {"x"}, std::vector<double>{0, 0, 0, 1, 1, 1}, 0.95);
    ASSERT_TRUE(separated);
    EXPECT_EQ(separated->readiness.status, Status::blocked);
    EXPECT_FALSE(separated->converged);
    EXPECT_TRUE(separated->coefficients.empty());
    // Unlike the cases blocked before the fit, events and iterations are filled in here, because
    // separation only shows once the iterations have run. The coefficients are still withheld.
    EXPECT_EQ(separated->events, 3);
    EXPECT_GT(separated->iterations, 0);
    const std::string message = onlyIssue(*separated);
    EXPECT_TRUE(message.find("separat") != std::string::npos) << message;

    // One overlap (x = 4 is a 1, x = 5 a 0) gives a finite estimate in a few steps.
    const auto overlap = LogisticRegressionTests::binaryLogistic(
        {logitRamp(8)}, {"x"}, std::vector<double>{0, 0, 0, 1, 0, 1, 1, 1}, 0.95);
    ASSERT_TRUE(overlap);
    EXPECT_TRUE(overlap->converged);
    EXPECT_LE(overlap->iterations, 10);
    // 4 events, 4 non-events, 1 predictor: 4 per predictor in the rarer class.
    ASSERT_EQ(overlap->readiness.issues.size(), 1u);
    EXPECT_EQ(overlap->readiness.issues[0].message,
              "There are fewer than 10 events per predictor (4 in the rarer outcome class, 1 predictor(s)). Logistic "
              "estimates may be biased and unstable; treat this as exploratory.");
    // A caution keeps the estimates, whereas a blocked status comes without them.
    EXPECT_EQ(overlap->readiness.status, Status::caution);
}

TEST(LogisticRegression, EventsPerPredictorCountTheRarerClass) {
    // 40 rows, one predictor; the outcome's ones placed among the zeros without separating them.
    const auto x = logitRamp(40);
    // Spreads the ones evenly, with every second one moved up a row. For 8 ones the indices are 0,
    // 6, 10, 16, 20, 26, 30, 36; for 10 they are 0, 5, 8, 13, up to 37. The spacing is at least 4
    // before the shift, so no two ones share a row and the count is exact.
    const auto withOnes = [&](std::size_t ones) {
        std::vector<double> y(40, 0.0);
        for (std::size_t i = 0; i < ones; ++i) y[(i * 40) / ones + (i % 2)] = 1.0;
        return y;
    };
    const auto flipped = [](std::vector<double> y) {
        for (double& v : y) v = 1.0 - v;
        return y;
    };
    struct Case {
        std::vector<double> y;
        bool issue;
    };
    // The limit is 10 per predictor, inclusive: 8 ones raise the issue and 10 do not. Flipping the
    // 10 gives 30 events and 10 non-events, so the rarer class still holds 10.
    const std::vector<Case> cases = {{withOnes(8), true}, {withOnes(10), false}, {flipped(withOnes(10)), false}};
    for (const auto& c : cases) {
        const auto r = LogisticRegressionTests::binaryLogistic({x}, {"x"}, c.y, 0.95);
        ASSERT_TRUE(r);
        ASSERT_TRUE(r->converged);
        EXPECT_EQ(r->readiness.issues.size(), c.issue ? 1u : 0u);
        if (c.issue) {
            EXPECT_NE(r->readiness.issues[0].message.find("(8 in the rarer outcome class, 1 predictor(s))"),
                      std::string::npos);
        }
    }
}

TEST(LogisticRegression, MissingValuesAndPlainFormAgree) {
    const auto data = loadGlmCase("mtcars_am");
    const auto plain = LogisticRegressionTests::binaryLogistic(data.predictors, data.names, data.outcome, 0.95);
    const LogitColumn y(data.outcome.begin(), data.outcome.end());
    const auto optional = LogisticRegressionTests::binaryLogistic(glmPresent(data.predictors), data.names, y, 0.95);
    ASSERT_TRUE(plain && optional);
    // Compares the whole results exactly, with no tolerance, so the plain and the optional
    // overloads must do the same arithmetic.
    EXPECT_EQ(*plain, *optional);

    // Two rows missing (one outcome, one predictor): dropped and reported.
    auto x = glmPresent(data.predictors);
    auto yMissing = y;
    // The two gaps lie in different rows, 3 and 7, so listwise deletion removes two of the 32
    // rows. Gaps in one row would count once.
    x[1][3].reset();
    yMissing[7].reset();
    const auto dropped = LogisticRegressionTests::binaryLogistic(x, data.names, yMissing, 0.95);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->n, 30);
    EXPECT_EQ(dropped->readiness.totalRows, 32);
    // Other issues may come earlier in the list; the deletion note is expected last.
    EXPECT_EQ(dropped->readiness.issues.back().message,
              "2 row(s) were dropped by listwise deletion because the outcome or a predictor was missing.");

    // A NaN predictor is a present value: the first step meets a non-finite score.
    auto nanColumns = data.predictors;
    nanColumns[0][5] = kLogitNaN;
    const auto nan = LogisticRegressionTests::binaryLogistic(nanColumns, data.names, data.outcome, 0.95);
    ASSERT_TRUE(nan);
    EXPECT_EQ(onlyIssue(*nan),
              "The fit produced non-finite values and could not converge. Check the data for extreme values or "
              "separation.");
    EXPECT_EQ(nan->n, 32);
    // The step that fails is itself counted, hence 1 and not 0.
    EXPECT_EQ(nan->iterations, 1);
}

TEST(LogisticRegression, ShapesAndConfidenceLevels) {
    const auto x = logitRamp(8);
    const std::vector<double> y{0, 0, 0, 1, 0, 1, 1, 1};
    // Malformed shapes give no result at all, not a blocked one: no predictors, two names for one
    // column, and 7 predictor rows against 8 outcomes.
    EXPECT_FALSE(LogisticRegressionTests::binaryLogistic(std::vector<std::vector<double>>{}, {}, y, 0.95));
    EXPECT_FALSE(LogisticRegressionTests::binaryLogistic({x}, {"a", "b"}, y, 0.95));
    EXPECT_FALSE(LogisticRegressionTests::binaryLogistic({logitRamp(7)}, {"a"}, y, 0.95));

    const auto base = LogisticRegressionTests::binaryLogistic({x}, {"x"}, y, 0.95);
    ASSERT_TRUE(base);
    // The level must lie strictly between 0 and 1. Other values turn only the bounds into NaN; the
    // estimates, standard errors and p-values do not depend on the level and must equal the 0.95
    // fit exactly.
    for (const double level : {0.0, 1.0, kLogitNaN}) {
        const auto r = LogisticRegressionTests::binaryLogistic({x}, {"x"}, y, level);
        ASSERT_TRUE(r);
        for (std::size_t j = 0; j < r->coefficients.size(); ++j) {
            const auto& c = r->coefficients[j];
            EXPECT_TRUE(std::isnan(c.lowerBound) && std::isnan(c.upperBound));
            EXPECT_TRUE(std::isnan(c.oddsRatioLowerBound) && std::isnan(c.oddsRatioUpperBound));
            EXPECT_EQ(c.estimate, base->coefficients[j].estimate);
            EXPECT_EQ(c.standardError, base->coefficients[j].standardError);
            EXPECT_EQ(c.pValue, base->coefficients[j].pValue);
            EXPECT_EQ(c.oddsRatio, base->coefficients[j].oddsRatio);
        }
    }
}

TEST(LogisticRegression, LabelledOutcome) {
    const auto x = glmPresent({logitRamp(8)});
    using Labels = std::vector<std::optional<std::string>>;
    const Labels labels{"a", "a", "a", "b", "a", "b", "b", "b"};
    const std::vector<double> bIsOne{0, 0, 0, 1, 0, 1, 1, 1};
    const auto numeric = LogisticRegressionTests::binaryLogistic({logitRamp(8)}, {"x"}, bIsOne, 0.95);
    ASSERT_TRUE(numeric);

    // Without a positive label, "b" is coded 1, which gives the same outcome as bIsOne. A positive
    // label that does not occur in the data, such as "c" below, falls back to the same coding.
    const auto byDefault = LogisticRegressionTests::binaryLogistic(x, {"x"}, labels, std::nullopt, 0.95);
    ASSERT_TRUE(byDefault);
    EXPECT_EQ(*byDefault, *numeric);
    const auto unknownPositive = LogisticRegressionTests::binaryLogistic(x, {"x"}, labels, "c", 0.95);
    ASSERT_TRUE(unknownPositive);
    EXPECT_EQ(*unknownPositive, *numeric);

    const auto aPositive = LogisticRegressionTests::binaryLogistic(x, {"x"}, labels, "a", 0.95);
    ASSERT_TRUE(aPositive);
    // Swapping which label counts as 1 swaps p and 1 - p, which negates the log-odds and so the
    // slope. The two fits run separately, hence a small tolerance.
    EXPECT_NEAR(aPositive->coefficients[1].estimate, -numeric->coefficients[1].estimate, 1e-9);

    // Canonically equivalent spellings are one label: precomposed and combining e-acute.
    const Labels accents{"caf\u00e9", "caf\u00e9", "cafe\u0301", "tea", "cafe\u0301", "tea", "tea", "tea"};
    const auto accented = LogisticRegressionTests::binaryLogistic(x, {"x"}, accents, std::nullopt, 0.95);
    ASSERT_TRUE(accented);
    // The four accented rows must merge into one label against four of "tea". Compared byte by
    // byte they would make three labels, and three labels give no result, as the last refusal
    // below shows.
    EXPECT_EQ(accented->events, 4);

    // Labels need exactly two distinct values. A single label gives no result here, while a
    // numeric outcome with one level gives a blocked result with a message.
    EXPECT_FALSE(LogisticRegressionTests::binaryLogistic(x, {"x"}, Labels(8, "a"), std::nullopt, 0.95));
    EXPECT_FALSE(LogisticRegressionTests::binaryLogistic(
        x, {"x"}, Labels{"a", "a", "c", "b", "a", "b", "b", "b"}, std::nullopt, 0.95));

    Labels withAbsent = labels;
    withAbsent[2].reset();
    // An absent label is a missing outcome whose row is dropped, not a third level, so 7 of the 8
    // rows remain.
    const auto absent = LogisticRegressionTests::binaryLogistic(x, {"x"}, withAbsent, std::nullopt, 0.95);
    ASSERT_TRUE(absent);
    EXPECT_EQ(absent->n, 7);
}

}  // namespace
}  // namespace zentra
