// The linear mixed model against lme4::lmer, lmerTest and pbkrtest (tools/multilevel_reference.R
// wrote the data and the figures under tests/fixtures/multilevel/).

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/multilevel/linear_mixed_model.h"
#include "multilevel_test_support.h"

namespace {

using multilevel_test_support::readMultilevelCsv;
using multilevel_test_support::referenceValue;
using zentra::MultilevelDFMethod;
using zentra::MultilevelEstimator;
using zentra::MultilevelResult;

// One fit to compare with R: which fixture to read, which of its columns play which role, and the
// random-effect options handed on to the fit. The column names must match the CSV header exactly,
// because the lookup throws on an unknown name.
struct ReferenceModel {
    std::string tag;     // key prefix in reference.csv (without the estimator)
    std::string file;
    std::string outcome;
    std::vector<std::string> predictors;
    std::string cluster;
    // Empty leaves the random intercept as the only effect of the cluster; in the table below a
    // slope always names one of the predictors.
    std::optional<std::string> slope;
    bool correlate = false;
    // When set, the model is the crossed one: it has a third variance component and is left out of
    // the Kenward-Roger comparison.
    std::optional<std::string> cluster2;
};

// A new row needs its figures in reference.csv under both the _reml and the _ml tag, since the
// tests below run each model with both estimators and dereference most lookups directly.
const std::vector<ReferenceModel>& referenceModels() {
    static const std::vector<ReferenceModel> models{
        {"sleep_ri", "sleepstudy.csv", "Reaction", {"Days"}, "Subject", std::nullopt, false, std::nullopt},
        {"sleep_cs", "sleepstudy.csv", "Reaction", {"Days"}, "Subject", "Days", true, std::nullopt},
        {"sleep_is", "sleepstudy.csv", "Reaction", {"Days"}, "Subject", "Days", false, std::nullopt},
        {"nested_ri", "nested.csv", "y", {"x1", "w"}, "g", std::nullopt, false, std::nullopt},
        {"nested_cs", "nested.csv", "y", {"x1", "w"}, "g", "x1", true, std::nullopt},
        {"nested_is", "nested.csv", "y", {"x1", "w"}, "g", "x1", false, std::nullopt},
        {"crossed", "crossed.csv", "y", {"x"}, "a", std::nullopt, false, "b"},
    };
    return models;
}

// Reads the fixture afresh on each call and turns the column names into the vectors the fit takes.
// The names go along with the data, so the slope can be given by predictor name; without a second
// cluster its name is passed as an empty string.
std::optional<MultilevelResult> fitReferenceModel(const ReferenceModel& model, MultilevelEstimator estimator,
                                                  MultilevelDFMethod method) {
    const auto table = readMultilevelCsv(model.file);
    std::vector<std::vector<std::optional<double>>> predictors;
    for (const auto& name : model.predictors) predictors.push_back(table.numbers(name));
    const auto outcome = table.numbers(model.outcome);
    const auto cluster = table.text(model.cluster);
    std::optional<std::vector<std::string>> cluster2;
    if (model.cluster2) cluster2 = table.text(*model.cluster2);
    return zentra::MultilevelModel::fit(outcome, predictors, model.predictors, cluster, estimator, 0.95,
                                        model.cluster, model.slope, model.correlate, cluster2,
                                        model.cluster2.value_or(""), method);
}

// Joined to the model's tag this gives the key prefix, so the first coefficient of sleep_ri under
// REML is looked up as sleep_ri_reml.beta.0.
std::string estimatorTag(MultilevelEstimator estimator) {
    return estimator == MultilevelEstimator::reml ? "_reml" : "_ml";
}

// The references sit at the optimum (bobyqa with rhoend 1e-12); our searches stop at a spread of
// 1e-10 in the criterion (or 250 simplex passes), which leaves the variance parameters good to
// about five digits: fixed effects agree to 2e-6 relative (1e-6 absolute), likelihoods to 1e-6
// relative, standard errors and variances to 1e-4 relative.
TEST(LinearMixedModelReference, EstimatesAgreeWithLmer) {
    for (const auto& model : referenceModels()) {
        for (MultilevelEstimator estimator : {MultilevelEstimator::reml, MultilevelEstimator::ml}) {
            const std::string tag = model.tag + estimatorTag(estimator);
            SCOPED_TRACE(tag);
            // Wald is the method that reports no df, which the loop below checks, and its standard
            // errors are compared with the plain .se figures; the Kenward-Roger ones have their
            // own .krse keys.
            const auto result = fitReferenceModel(model, estimator, MultilevelDFMethod::wald);
            ASSERT_TRUE(result.has_value());
            ASSERT_NE(result->readiness.status, zentra::AnalysisReadinessStatus::blocked);
            for (std::size_t j = 0; j < result->fixedEffects.size(); ++j) {
                const double beta = *referenceValue(tag + ".beta." + std::to_string(j));
                const double se = *referenceValue(tag + ".se." + std::to_string(j));
                // The absolute part keeps the window open for coefficients near zero: a beta of 10
                // may be off by 2.1e-5, a beta of 0 still by 1e-6.
                EXPECT_NEAR(result->fixedEffects[j].estimate, beta, 2e-6 * std::fabs(beta) + 1e-6) << j;
                EXPECT_NEAR(result->fixedEffects[j].standardError, se, 1e-4 * se) << j;
                EXPECT_FALSE(result->fixedEffects[j].df.has_value());
            }
            // The residual and the random intercept make two components; a slope or a second
            // cluster factor adds the third. The count is asserted first because the loop takes
            // one reference key per component.
            ASSERT_EQ(result->varianceComponents.size(), model.slope && !model.cluster2 ? 3u : (model.cluster2 ? 3u : 2u));
            for (std::size_t i = 0; i < result->varianceComponents.size(); ++i) {
                const double variance = *referenceValue(tag + ".var." + std::to_string(i));
                EXPECT_NEAR(result->varianceComponents[i].variance, variance, 1e-4 * variance + 1e-8) << i;
            }
            const double logLik = *referenceValue(tag + ".logLik");
            EXPECT_NEAR(result->logLikelihood, logLik, 1e-6 * std::fabs(logLik));
            if (estimator == MultilevelEstimator::reml) {
                ASSERT_TRUE(result->remlCriterion.has_value());
                // lme4's REML criterion is minus twice the log-likelihood, so the tolerance is
                // twice the one used for logLik above.
                EXPECT_NEAR(*result->remlCriterion, *referenceValue(tag + ".remlCriterion"), 2e-6 * std::fabs(logLik));
            } else {
                EXPECT_FALSE(result->remlCriterion.has_value());
            }
            // The reference decides whether a correlation is expected: a tag without a .cor key
            // demands that the result has none, so a key missing by mistake would show up as a
            // failure here.
            if (const auto cor = referenceValue(tag + ".cor")) {
                ASSERT_TRUE(result->randomEffectCorrelation.has_value());
                EXPECT_NEAR(*result->randomEffectCorrelation, *cor, 1e-3);
            } else {
                EXPECT_FALSE(result->randomEffectCorrelation.has_value());
            }
        }
    }
}

// Satterthwaite against lmerTest (its own numerical derivatives, on the sd scale as ours):
// 1e-3 relative. Kenward-Roger against pbkrtest (exact derivatives here and there): df to 1e-4
// relative, adjusted standard errors to 1e-5 relative. The crossed model has no Kenward-Roger
// computation of its own.
TEST(LinearMixedModelReference, DegreesOfFreedomAgreeWithLmerTestAndPbkrtest) {
    for (const auto& model : referenceModels()) {
        for (MultilevelEstimator estimator : {MultilevelEstimator::reml, MultilevelEstimator::ml}) {
            const std::string tag = model.tag + estimatorTag(estimator);
            SCOPED_TRACE(tag);
            const auto satterthwaite = fitReferenceModel(model, estimator, MultilevelDFMethod::satterthwaite);
            ASSERT_TRUE(satterthwaite.has_value());
            for (std::size_t j = 0; j < satterthwaite->fixedEffects.size(); ++j) {
                const double df = *referenceValue(tag + ".satterthwaite." + std::to_string(j));
                ASSERT_TRUE(satterthwaite->fixedEffects[j].df.has_value());
                EXPECT_NEAR(*satterthwaite->fixedEffects[j].df, df, 1e-3 * df) << j;
            }
            // ML fits and the crossed model stop after the Satterthwaite check, so .kr and .krse
            // keys are needed only for the REML tags of the models with one cluster factor.
            if (estimator != MultilevelEstimator::reml || model.cluster2) continue;
            const auto kr = fitReferenceModel(model, estimator, MultilevelDFMethod::kenwardRoger);
            ASSERT_TRUE(kr.has_value());
            for (std::size_t j = 0; j < kr->fixedEffects.size(); ++j) {
                const double df = *referenceValue(tag + ".kr." + std::to_string(j));
                const double se = *referenceValue(tag + ".krse." + std::to_string(j));
                ASSERT_TRUE(kr->fixedEffects[j].df.has_value());
                EXPECT_NEAR(*kr->fixedEffects[j].df, df, 1e-4 * df) << j;
                // Kenward-Roger changes the standard errors as well as the df, hence a reference
                // of its own instead of .se.
                EXPECT_NEAR(kr->fixedEffects[j].standardError, se, 1e-5 * se) << j;
            }
        }
    }
}

// Balanced clusters with a cluster-level predictor: both methods give J - 2 = 10 exactly
// (lmerTest 10.00000005, pbkrtest 10.000000000000004).
TEST(LinearMixedModelReference, BalancedNestedDesignGivesClustersMinusTwo) {
    // Kept out of referenceModels() because it is held against the exact value 10 and needs no
    // keys in reference.csv.
    const ReferenceModel balanced{"balanced_ri", "balanced.csv", "y", {"w"}, "g", std::nullopt, false, std::nullopt};
    for (MultilevelDFMethod method : {MultilevelDFMethod::satterthwaite, MultilevelDFMethod::kenwardRoger}) {
        const auto result = fitReferenceModel(balanced, MultilevelEstimator::reml, method);
        ASSERT_TRUE(result.has_value());
        for (const auto& row : result->fixedEffects) {
            ASSERT_TRUE(row.df.has_value());
            // Satterthwaite rests on numerical derivatives and gets the wider tolerance;
            // Kenward-Roger uses exact ones and must hit 10 almost to rounding.
            EXPECT_NEAR(*row.df, 10.0, method == MultilevelDFMethod::kenwardRoger ? 1e-8 : 1e-4) << row.name;
        }
        EXPECT_EQ(result->readiness.status, zentra::AnalysisReadinessStatus::ready);
    }
}

}  // namespace
