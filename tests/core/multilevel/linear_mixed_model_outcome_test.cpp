// What the linear mixed model answers for unusable, blocked and fitted inputs, every caution it
// raises, and its cancellation.

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/multilevel/linear_mixed_model.h"

namespace {

using zentra::AnalysisReadinessIssue;
using zentra::AnalysisReadinessStatus;
using zentra::MultilevelDFMethod;
using zentra::MultilevelEstimator;
using zentra::MultilevelResult;

// A random-intercept-and-slope data set: `sizes[c]` cases in cluster "g<c>", predictor x varying
// inside clusters, outcome with the given between-cluster and slope spreads.
struct MixedData {
    // The vectors run in parallel: index i in y, x[0], g and h is the same case, so a test that
    // appends or edits a case must keep the ones it passes to the fit at equal length.
    std::vector<std::optional<double>> y;
    // The double braces give one empty column, not zero columns, so x[0] can be filled straight
    // away.
    std::vector<std::vector<std::optional<double>>> x{{}};
    std::vector<std::string> g, h;
};

// The generator is written out here rather than taken from the standard library, whose normal
// distribution may give other draws on another platform. Draws are consumed even when a spread is
// 0, so the same sizes and seed give the same x and residual noise whatever the two spreads are.
// Adding, removing or reordering a draw changes the data of the tests that use this function, and
// with them the cautions they expect.
MixedData simulatedMixedData(const std::vector<int>& sizes, double interceptSd, double slopeSd,
                             std::uint64_t seed = 42) {
    std::uint64_t state = seed;
    auto uniform = [&] {
        // A linear congruential step; the unsigned product wraps modulo 2^64, which is well
        // defined and serves as the modulus.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift keeps the top 53 bits, as many as a double holds exactly, and 9007199254740992
        // is 2^53, so the result lies in [0, 1) and can be exactly 0.
        return static_cast<double>(state >> 11) / 9007199254740992.0;
    };
    // Box-Muller, keeping the cosine half only, so one normal value costs two uniform draws.
    auto normal = [&] {
        // The tiny addend keeps the logarithm finite when the uniform draw is 0; added to any
        // other possible draw, it is lost in rounding.
        const double u1 = uniform() + 1e-300, u2 = uniform();
        return std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    };
    MixedData data;
    for (std::size_t c = 0; c < sizes.size(); ++c) {
        // Drawn once per cluster, before its cases, so all cases of the cluster share the same
        // intercept and slope deviation.
        const double u0 = interceptSd * normal(), u1 = slopeSd * normal();
        for (int i = 0; i < sizes[c]; ++i) {
            const double x = 2 * normal();
            // The true fixed effects are an intercept of 1 and a slope of 0.5, with residual
            // standard deviation 1. The slope deviation multiplies the same x, so slopeSd = 0
            // leaves a pure random-intercept model.
            data.y.push_back(1 + 0.5 * x + u0 + u1 * x + normal());
            data.x[0].push_back(x);
            data.g.push_back("g" + std::to_string(c));
            // Shifting by the cluster index crosses h with g instead of nesting it: cluster 0
            // starts at h0, cluster 2 at h2, and a cluster of six or more cases meets all six
            // levels. With sizes {4, 4, 4} the levels h0 to h5 still all occur.
            data.h.push_back("h" + std::to_string((c + static_cast<std::size_t>(i)) % 6));
        }
    }
    return data;
}

// Fits by REML with g as the one grouping factor, labelled "School", which is the prefix the
// variance component names carry. h is not passed, so it may be shorter than y here. The result is
// empty both for inputs that do not match and for a cancelled fit; data that match but cannot be
// fitted give a blocked record instead.
std::optional<MultilevelResult> fitNested(const MixedData& data, MultilevelDFMethod method = MultilevelDFMethod::wald,
                                          std::optional<std::string> slope = std::nullopt, bool correlate = false,
                                          double confidence = 0.95,
                                          const std::function<bool()>& cancel = {}) {
    return zentra::MultilevelModel::fit(data.y, data.x, {"x"}, data.g, MultilevelEstimator::reml, confidence,
                                        "School", slope, correlate, std::nullopt, "", method, cancel);
}

// Asks for a correlated random slope on x along with the second factor. The tests expect no slope
// name in the result, so this call also checks that a crossed fit leaves the slope request aside.
std::optional<MultilevelResult> fitCrossedModel(const MixedData& data,
                                                MultilevelDFMethod method = MultilevelDFMethod::wald) {
    return zentra::MultilevelModel::fit(data.y, data.x, {"x"}, data.g, MultilevelEstimator::reml, 0.95, "A",
                                        "x", true, data.h, "B", method);
}

// Keeps the order in which the fit raised its issues; the tests compare whole lists, so that order
// is part of what they check.
std::vector<std::string> issueTexts(const MultilevelResult& result) {
    std::vector<std::string> out;
    for (const auto& issue : result.readiness.issues) out.push_back(issue.message);
    return out;
}

// Inputs that contradict each other give no result at all, as opposed to the blocked record that
// BlockedResults expects for consistent data the model cannot use.
TEST(LinearMixedModelOutcomes, AbsentResults) {
    const MixedData data = simulatedMixedData({4, 4, 4}, 1, 0);
    const std::vector<std::string> shortLabels(data.g.begin(), data.g.end() - 1);
    // The inner braces take an iterator pair, giving one column of 11 values against 12 outcomes.
    std::vector<std::vector<std::optional<double>>> shortColumn{{data.x[0].begin(), data.x[0].end() - 1}};
    // The outcome always keeps its full 12 rows, so each table row below departs from a valid call
    // in one argument only.
    auto fitWith = [&](const std::vector<std::vector<std::optional<double>>>& x, const std::vector<std::string>& names,
                       const std::vector<std::string>& g, std::optional<std::string> slope,
                       std::optional<std::vector<std::string>> g2) {
        return zentra::MultilevelModel::fit(data.y, x, names, g, MultilevelEstimator::reml, 0.95, "G", slope, false,
                                            g2, "H", MultilevelDFMethod::wald);
    };
    struct Row {
        const char* what;
        std::optional<MultilevelResult> result;
    };
    const std::vector<Row> rows{
        {"names and columns differ in count", fitWith(data.x, {"x", "z"}, data.g, std::nullopt, std::nullopt)},
        {"labels shorter than the outcome", fitWith(data.x, {"x"}, shortLabels, std::nullopt, std::nullopt)},
        {"a predictor column shorter", fitWith(shortColumn, {"x"}, data.g, std::nullopt, std::nullopt)},
        {"slope name of no predictor", fitWith(data.x, {"x"}, data.g, "z", std::nullopt)},
        {"slope name differing in case", fitWith(data.x, {"x"}, data.g, "X", std::nullopt)},
        {"second factor shorter", fitWith(data.x, {"x"}, data.g, std::nullopt, shortLabels)},
    };
    for (const auto& row : rows) EXPECT_FALSE(row.result.has_value()) << row.what;

    // Exactly P complete cases (nested and crossed) is absent; P + 1 is not.
    const std::vector<std::optional<double>> y{1.0, 2.0, 3.0};
    // The missing third value leaves two complete cases, and P is 2 (intercept and x), so n = P.
    // The other side of the limit is the three-case data set in BlockedResults, which does return
    // a record.
    const std::vector<std::vector<std::optional<double>>> x{{0.5, 1.5, std::nullopt}};
    const std::vector<std::string> g{"a", "b", "c"};
    EXPECT_FALSE(zentra::MultilevelModel::fit(y, x, {"x"}, g, MultilevelEstimator::ml, 0.95, "G", std::nullopt,
                                              false, std::nullopt, "", MultilevelDFMethod::wald));
    EXPECT_FALSE(zentra::MultilevelModel::fit(y, x, {"x"}, g, MultilevelEstimator::ml, 0.95, "G", std::nullopt,
                                              false, g, "H", MultilevelDFMethod::wald));
}

// The ASSERT inside requires a void function, and its failure leaves this helper only, not the
// calling test. `rows` is the number of fixed effects, intercept included.
void expectBlockedShape(const MultilevelResult& result, const std::string& issue, std::size_t rows) {
    // A blocked record still lists its fixed effects, with NaN in place of figures, so a reader of
    // the result must look at the status and not at whether the table is empty.
    ASSERT_EQ(result.fixedEffects.size(), rows);
    for (const auto& row : result.fixedEffects) {
        EXPECT_TRUE(std::isnan(row.estimate) && std::isnan(row.standardError) && std::isnan(row.z) &&
                    std::isnan(row.pValue) && std::isnan(row.lowerBound) && std::isnan(row.upperBound));
        EXPECT_FALSE(row.df.has_value());
    }
    EXPECT_TRUE(result.varianceComponents.empty());
    EXPECT_FALSE(result.icc.has_value());
    EXPECT_TRUE(std::isnan(result.logLikelihood));
    EXPECT_FALSE(result.remlCriterion.has_value());
    EXPECT_FALSE(result.converged);
    EXPECT_EQ(result.iterations, 0);
    EXPECT_EQ(result.readiness.status, AnalysisReadinessStatus::blocked);
    // Blocked crossed fits are held to this same text, while a fitted crossed record words its
    // minimum differently; see the end of CautionsTable.
    EXPECT_EQ(result.readiness.minimumRequired, "≥2 clusters; n > fixed parameters");
    // Comparing the whole list means that the blocking reason stands alone, with no cautions
    // beside it.
    EXPECT_EQ(result.readiness.issues,
              (std::vector<AnalysisReadinessIssue>{{AnalysisReadinessStatus::blocked, issue}}));
    EXPECT_FALSE(result.randomEffectCorrelation.has_value());
    // A blocked record holds NaN, so it is not equal even to its copy.
    EXPECT_NE(result, result);
}

TEST(LinearMixedModelOutcomes, BlockedResults) {
    // One cluster among the complete cases.
    MixedData one = simulatedMixedData({3}, 1, 0);
    // The slope is requested so that the record can be seen to repeat its name even though nothing
    // was estimated. The counts below are filled in as well.
    const auto single = fitNested(one, MultilevelDFMethod::wald, "x");
    ASSERT_TRUE(single.has_value());
    expectBlockedShape(*single, "Multilevel models need at least two clusters.", 2);
    EXPECT_EQ(single->randomSlopeName, "x");
    EXPECT_EQ(single->nClusters, 1);
    EXPECT_EQ(single->n, 3);

    // A predictor that is 0 everywhere: X'V^-1X is singular at every point.
    MixedData flat = simulatedMixedData({4, 4, 4}, 1, 0);
    for (auto& v : flat.x[0]) v = 0.0;
    const auto singular = fitNested(flat);
    ASSERT_TRUE(singular.has_value());
    expectBlockedShape(*singular, "The multilevel model did not converge to a usable solution.", 2);
    EXPECT_FALSE(singular->randomSlopeName.has_value());
    // The same flat column reaches the crossed fit, which reports the failure under its own
    // wording.
    const auto crossedSingular = fitCrossedModel(flat);
    ASSERT_TRUE(crossedSingular.has_value());
    expectBlockedShape(*crossedSingular, "The cross-classified model did not converge to a usable solution.", 2);

    // A second factor with one level, even with many levels on the first.
    MixedData oneLevel = simulatedMixedData({3, 3, 3, 3}, 1, 0);
    for (auto& label : oneLevel.h) label = "same";
    const auto twoLevels = fitCrossedModel(oneLevel);
    ASSERT_TRUE(twoLevels.has_value());
    expectBlockedShape(*twoLevels, "Cross-classified models need at least two levels on each crossed factor.", 2);
    EXPECT_EQ(twoLevels->nClustersSecondary, 1);
    EXPECT_FALSE(twoLevels->randomSlopeName.has_value());

    // 2001 + 2000 levels exceed the limit of 4000; 2000 + 2000 pass it and start the search
    // (cancelled at its first evaluation, which gives nothing rather than a blocked record).
    for (int levelsA : {2001, 2000}) {
        // With 4001 rows, i % 2001 and i % 2000 reach all their remainders, so the totals are 2001
        // + 2000 = 4001, one over the limit, and 2000 + 2000 = 4000, exactly on it.
        MixedData many;
        for (int i = 0; i < 4001; ++i) {
            many.y.push_back(std::sin(i));
            many.x[0].push_back(std::cos(i));
            many.g.push_back("a" + std::to_string(i % levelsA));
            many.h.push_back("b" + std::to_string(i % 2000));
        }
        // The callback always asks to stop. A record in the 2001 case therefore shows that the
        // size limit is decided before a cancellation can take effect.
        const auto limited = zentra::MultilevelModel::fit(many.y, many.x, {"x"}, many.g, MultilevelEstimator::reml,
                                                          0.95, "A", std::nullopt, false, many.h, "B",
                                                          MultilevelDFMethod::wald, [] { return true; });
        if (levelsA == 2001) {
            ASSERT_TRUE(limited.has_value());
            expectBlockedShape(*limited,
                               "Cross-classified / three-level fitting is limited to 4000 total random-effect "
                               "levels in this build.",
                               2);
            EXPECT_EQ(limited->nClusters, 2001);
            EXPECT_EQ(limited->nClustersSecondary, 2000);
        } else {
            EXPECT_FALSE(limited.has_value());
        }
    }
}

// Data that cannot identify the model are blocked rather than fitted: before, a constant outcome
// gave a "caution" fit with a residual variance of 7e-49 and a log-likelihood of +6257, and one
// case per cluster split the variance into a cluster and a residual part (ICC .95).
TEST(LinearMixedModelOutcomes, UnidentifiableDataAreBlocked) {
    const std::string single =
        "Every cluster has only one case, so the cluster variance cannot be told apart from the residual variance.";
    const std::string noSlope = "No cluster has two or more different values of x, so its random slope cannot be "
                                "estimated.";
    MixedData constant = simulatedMixedData(std::vector<int>(20, 6), 1, 0);
    for (auto& v : constant.y) v = 2.0;
    MixedData singletons = simulatedMixedData(std::vector<int>(30, 1), 1, 0);
    MixedData clusterLevel = simulatedMixedData(std::vector<int>(12, 5), 1, 0);
    // Cases come in runs of five, so i / 5 is the cluster index and the remainder by 4 gives one x
    // value per cluster: cases 25 to 29 are cluster 5 and get 1. x varies between clusters but
    // never inside one.
    for (std::size_t i = 0; i < clusterLevel.x[0].size(); ++i) clusterLevel.x[0][i] = static_cast<double>(i / 5 % 4);
    // Holds a pointer, so the data sets above must outlive the loop.
    struct Row {
        const char* what;
        const MixedData* data;
        std::optional<std::string> slope;
        std::string issue;
    };
    // Two rows fix which reason wins when more than one applies. Singletons with a slope also have
    // no cluster with two x values, yet the single-case message is expected; a constant outcome is
    // reported whether or not a slope is asked for.
    for (const Row& row : {Row{"constant outcome", &constant, std::nullopt, "Outcome has no variation."},
                           Row{"constant outcome, slope", &constant, "x", "Outcome has no variation."},
                           Row{"one case per cluster", &singletons, std::nullopt, single},
                           Row{"one case per cluster, slope", &singletons, "x", single},
                           Row{"slope constant within clusters", &clusterLevel, "x", noSlope}}) {
        SCOPED_TRACE(row.what);
        // Satterthwaite and the correlation are requested on purpose of the check that a blocked
        // record carries neither degrees of freedom nor a correlation.
        const auto result = fitNested(*row.data, MultilevelDFMethod::satterthwaite, row.slope, true);
        ASSERT_TRUE(result.has_value());
        expectBlockedShape(*result, row.issue, 2);
        EXPECT_EQ(result->randomSlopeName, row.slope);
    }
    // Without a slope the cluster-level predictor fits.
    EXPECT_NE(fitNested(clusterLevel)->readiness.status, AnalysisReadinessStatus::blocked);
    const auto crossed = fitCrossedModel(constant);
    ASSERT_TRUE(crossed.has_value());
    expectBlockedShape(*crossed, "Outcome has no variation.", 2);
}

TEST(LinearMixedModelOutcomes, FittedShapes) {
    // Labels that differ only by surrounding white space are one cluster; a blank label drops
    // its row; a NaN or infinite predictor counts as missing.
    MixedData data = simulatedMixedData({6, 6, 6, 6, 6, 6}, 1, 0);
    data.g[1] = " g0";
    data.g[2] = "g0\n";
    data.g[3] = "   ";
    data.x[0][7] = std::numeric_limits<double>::quiet_NaN();
    data.x[0][8] = std::numeric_limits<double>::infinity();
    const auto result = fitNested(data, MultilevelDFMethod::containment, std::string{}, true);
    ASSERT_TRUE(result.has_value());
    // 36 cases less the blank label at row 3 and the two unusable predictors at rows 7 and 8.
    // Cluster g1 keeps four of its six cases, so all six clusters remain.
    EXPECT_EQ(result->n, 33);
    EXPECT_EQ(result->nClusters, 6);
    EXPECT_FALSE(result->randomSlopeName.has_value());  // an empty name asks for no slope
    EXPECT_FALSE(result->randomEffectCorrelation.has_value());
    ASSERT_EQ(result->varianceComponents.size(), 2u);
    EXPECT_EQ(result->varianceComponents[0].name, "School (Intercept)");
    EXPECT_EQ(result->varianceComponents[1].name, "Residual");
    // Containment here is n - P - (clusters - 1) = 33 - 2 - 5 = 26, the same for both rows, and n
    // counts the complete cases rather than the 36 supplied.
    for (const auto& row : result->fixedEffects) EXPECT_EQ(row.df, 33.0 - 2 - 5);
    EXPECT_EQ(result->fixedEffects[0].name, "(Intercept)");
    EXPECT_EQ(result->fixedEffects[1].name, "x");
    EXPECT_EQ(result->readiness.totalRows, 36);
    EXPECT_EQ(result->readiness.minimumRequired, "≥2 clusters; n > fixed parameters");
    EXPECT_TRUE(result->converged);
    EXPECT_EQ(*result, *result);  // a fitted record without NaN equals its copy

    // Slope without correlation: no correlation; with it, a correlation in [-1, 1].
    const MixedData slopes = simulatedMixedData({8, 8, 8, 8, 8, 8, 8, 8, 8, 8}, 1, 0.5);
    const auto independent = fitNested(slopes, MultilevelDFMethod::wald, "x", false);
    ASSERT_TRUE(independent.has_value());
    EXPECT_EQ(independent->randomSlopeName, "x");
    EXPECT_FALSE(independent->randomEffectCorrelation.has_value());
    EXPECT_EQ(independent->varianceComponents[1].name, "School (x)");
    const auto correlated = fitNested(slopes, MultilevelDFMethod::wald, "x", true);
    ASSERT_TRUE(correlated->randomEffectCorrelation.has_value());
    EXPECT_LE(std::fabs(*correlated->randomEffectCorrelation), 1.0);

    // Wald rows: no df and normal p values; a level of 0.9999 is limited to 0.999.
    const auto wald = fitNested(slopes, MultilevelDFMethod::wald, std::nullopt, false, 0.9999);
    const auto limited = fitNested(slopes, MultilevelDFMethod::wald, std::nullopt, false, 0.999);
    for (std::size_t j = 0; j < 2; ++j) {
        const auto& row = wald->fixedEffects[j];
        EXPECT_FALSE(row.df.has_value());
        // The two-sided normal p value written with erfc: z = 1.96 gives about .05.
        EXPECT_NEAR(row.pValue, std::erfc(std::fabs(row.z) / std::sqrt(2.0)), 1e-12);
        EXPECT_EQ(row.lowerBound, limited->fixedEffects[j].lowerBound);
    }

    // Crossed: containment df n - p - LA - LB + 2; Kenward-Roger rows equal Satterthwaite rows,
    // and the caution names the method used.
    const auto containment = fitCrossedModel(slopes, MultilevelDFMethod::containment);
    ASSERT_TRUE(containment.has_value());
    // With 10 clusters of 8 and the six levels of h this is 64, the same as taking off P and then
    // one less than the levels of each factor: 80 - 2 - 9 - 5.
    EXPECT_EQ(containment->fixedEffects[0].df, 80.0 - 2 - 10 - 6 + 2);
    EXPECT_FALSE(containment->icc.has_value());
    EXPECT_EQ(containment->nClustersSecondary, 6);
    EXPECT_FALSE(containment->randomSlopeName.has_value());
    EXPECT_GE(containment->iterations, 126);
    const auto satterthwaite = fitCrossedModel(slopes, MultilevelDFMethod::satterthwaite);
    const auto kr = fitCrossedModel(slopes, MultilevelDFMethod::kenwardRoger);
    EXPECT_EQ(satterthwaite->fixedEffects, kr->fixedEffects);
    // Only the last message is compared, because crossed fits also carry the note about the ICC.
    EXPECT_EQ(issueTexts(*kr).back(),
              "Kenward-Roger degrees of freedom are not available for crossed factors; Satterthwaite "
              "degrees of freedom are reported.");
}

TEST(LinearMixedModelOutcomes, KenwardRogerAboveItsSizeFallsBackToSatterthwaiteAndSaysSo) {
    const MixedData large = simulatedMixedData(std::vector<int>(100, 26), 1, 0);  // n = 2600
    const auto satterthwaite = fitNested(large, MultilevelDFMethod::satterthwaite);
    const auto kr = fitNested(large, MultilevelDFMethod::kenwardRoger);
    ASSERT_TRUE(kr.has_value());
    EXPECT_EQ(kr->fixedEffects, satterthwaite->fixedEffects);
    EXPECT_EQ(issueTexts(*kr),
              (std::vector<std::string>{"Kenward-Roger degrees of freedom could not be computed; Satterthwaite "
                                        "degrees of freedom are reported."}));
    // The Satterthwaite fit of the same data raises nothing, so the one caution above comes from
    // the fallback itself.
    EXPECT_TRUE(issueTexts(*satterthwaite).empty());
}

TEST(LinearMixedModelOutcomes, CautionsTable) {
    const std::string fewer = "Fewer than five clusters; treat variance components as descriptive.";
    // The wording for five to nine clusters; four falls under `fewer` and ten raises no caution,
    // so the table brackets both limits.
    auto only = [](int j) {
        return "Only " + std::to_string(j) +
               " clusters; variance components and cluster-level inferences are unstable with fewer than 10 groups.";
    };
    const std::string boundary = "Cluster intercept variance is near zero (boundary).";
    struct Row {
        const char* what;
        std::vector<int> sizes;
        double interceptSd;
        std::vector<std::string> expected;
    };
    // The singleton row has 3 + 5 = 8 clusters: clusters of one case count towards the total, and
    // their caution comes before the one on the number of clusters.
    const std::vector<Row> rows{
        {"four clusters", {8, 8, 8, 8}, 2, {fewer}},
        {"seven clusters", std::vector<int>(7, 8), 2, {only(7)}},
        {"nine clusters", std::vector<int>(9, 8), 2, {only(9)}},
        {"ten clusters", std::vector<int>(10, 8), 2, {}},
        {"three singletons come first", {1, 1, 1, 8, 8, 8, 8, 8}, 2,
         {"3 cluster(s) have only one case; variance components are less stable.", only(8)}},
        {"no between-cluster spread", std::vector<int>(12, 8), 0, {boundary}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The expected lists depend on seed 7: the boundary caution must stay away at a spread of
        // 2 and appear at a spread of 0.
        const auto result = fitNested(simulatedMixedData(row.sizes, row.interceptSd, 0, 7));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(issueTexts(*result), row.expected);
        EXPECT_EQ(result->readiness.status,
                  row.expected.empty() ? AnalysisReadinessStatus::ready : AnalysisReadinessStatus::caution);
    }
    // A slope that varies within only three clusters: fitted, with a caution after the singleton one.
    MixedData fewVarying = simulatedMixedData(std::vector<int>(12, 8), 2, 0, 5);
    // Clusters hold eight cases, so the first 24 rows are clusters 0 to 2 and keep their random x.
    // From there on i / 8 is the cluster index, which makes x constant inside clusters 3 to 11.
    for (std::size_t i = 24; i < fewVarying.x[0].size(); ++i) fewVarying.x[0][i] = static_cast<double>(i / 8);
    fewVarying.y.push_back(1.0);
    fewVarying.x[0].push_back(0.5);
    fewVarying.g.push_back("alone");
    const auto few = fitNested(fewVarying, MultilevelDFMethod::wald, "x", false);
    ASSERT_TRUE(few.has_value());
    EXPECT_EQ(few->readiness.status, AnalysisReadinessStatus::caution);
    const auto fewTexts = issueTexts(*few);
    // Later cautions are left open; only the first two and their order are fixed.
    ASSERT_GE(fewTexts.size(), 2u);
    EXPECT_EQ(fewTexts[0], "1 cluster(s) have only one case; variance components are less stable.");
    EXPECT_EQ(fewTexts[1], "Only 3 cluster(s) have two or more different values of x; the random-slope variance "
                           "is poorly determined.");

    // A slope with no spread: the slope boundary caution.
    const auto flatSlope = fitNested(simulatedMixedData(std::vector<int>(12, 8), 2, 0, 3),
                                     MultilevelDFMethod::wald, "x", false);
    EXPECT_EQ(issueTexts(*flatSlope),
              (std::vector<std::string>{"Random-slope variance is near zero (boundary)."}));

    // Crossed: fewer than five levels on one factor, the boundary, and the ICC note always.
    // 30 levels of A by 4 of B, every cell once; the B level means of y and x are all equal, so
    // the B variance sits on its boundary.
    MixedData crossed;
    // The four values sum to 0, so within a level of A both x and the e part average out, leaving
    // A means of 1 + 0.3 * (a % 7), from 1 to 2.8.
    const double spread[4] = {1.0, -0.5, 0.8, -1.3};
    for (int a = 0; a < 30; ++a) {
        const double sign = a % 2 == 0 ? 1.0 : -1.0;
        // The integer division gives a = 2k and 2k + 1 the same size with opposite signs: a = 8
        // has e = 5 and t = 2, a = 9 has -5 and -2. Summed over A, e and t cancel at each level of
        // B, which is what makes the B means equal; an odd number of A levels would break this.
        const double e = sign * (1 + (a / 2) % 5), t = sign * (1 + (a / 2) % 3);
        for (int b = 0; b < 4; ++b) {
            // x takes the pattern shifted by one place, so it is not proportional to the e *
            // spread[b] term in y and the residual variance does not vanish.
            const double x = t * spread[(b + 1) % 4];
            crossed.x[0].push_back(x);
            crossed.y.push_back(1 + 0.5 * x + 0.3 * (a % 7) + e * spread[b]);
            crossed.g.push_back("a" + std::to_string(a));
            crossed.h.push_back("h" + std::to_string(b));
        }
    }
    const auto result = fitCrossedModel(crossed);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::caution);
    EXPECT_EQ(result->readiness.minimumRequired, "≥2 levels on each crossed factor; n > fixed parameters");
    EXPECT_EQ(issueTexts(*result),
              (std::vector<std::string>{
                  "Fewer than five levels on a crossed factor; treat variance components as descriptive.",
                  "One crossed intercept variance is near zero (boundary).",
                  "Crossed models do not report a nested ICC; interpret the two intercept variances separately."}));
}

TEST(LinearMixedModelOutcomes, ClusterOfTwentyFiveThousandCasesFits) {
    const MixedData data = simulatedMixedData({25000, 40, 30, 20, 10}, 1, 0.3);
    const auto result = fitNested(data, MultilevelDFMethod::satterthwaite, "x", true);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->n, 25100);
    // Five clusters are few enough for a caution, so the test rules out a blocked record without
    // asking for a ready one.
    EXPECT_NE(result->readiness.status, AnalysisReadinessStatus::blocked);
    // The tolerance is wide because the slope rests on five clusters: a slope spread of 0.3 alone
    // gives a standard error near 0.3 / sqrt(5) = 0.13.
    EXPECT_NEAR(result->fixedEffects[1].estimate, 0.5, 0.5);
}

TEST(LinearMixedModelOutcomes, CancelIsPolledOncePerEvaluationAndStopsTheFit) {
    const MixedData data = simulatedMixedData(std::vector<int>(12, 6), 1, 0);
    int polls = 0;
    const auto counted = fitNested(data, MultilevelDFMethod::wald, std::nullopt, false, 0.95, [&] {
        ++polls;
        return false;
    });
    ASSERT_TRUE(counted.has_value());
    // One poll per criterion evaluation, and one after the search.
    EXPECT_EQ(polls, counted->iterations + 1);
    int calls = 0;
    const auto cancelled = fitNested(data, MultilevelDFMethod::wald, std::nullopt, false, 0.95,
                                     [&] { return ++calls >= 5; });
    EXPECT_FALSE(cancelled.has_value());
    EXPECT_EQ(calls, 5);  // once it answered true the fit stopped asking
}

}  // namespace
