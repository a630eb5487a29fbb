/*
 * Checks the parameter table built from a parsed model and the dataset's columns. Model text goes
 * through the parser, then the builder, and the resulting slots are compared one by one with a
 * hand-written table. Written terms come first in text order, followed by the variances and
 * covariances the builder adds by itself. Free slots are numbered consecutively from 0 in that
 * same order, so inserting, fixing or suppressing one slot shifts the index of every free slot
 * after it.
 */
#include "core/latent/sem_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zentra {
namespace {

using Kind = SEMParameterKind;

// A slot as the worked examples list it: kind, lhs op rhs, free index or fixed value.
struct ExpectedSlot {
    Kind kind;
    std::string lhs, op, rhs;
    bool isFree;
    // Read according to isFree: {F =~ x1, false, 1} means fixed at 1, while {F =~ x2, true, 0}
    // means the free parameter with index 0.
    double valueOrIndex;
};

// Unknown variables and syntax errors both leave here as a SEMSyntaxError.
SEMModel buildSemModel(const std::string& text, const std::vector<std::string>& columns) {
    return SEMModel::build(SEMModelSpecParser::parse(text), columns);
}

// Also enforces how the two sorts of slot are told apart: a free slot has fixedValue 0, and a
// fixed slot has freeIndex -1.
void expectSemSlots(const SEMModel& model, const std::vector<ExpectedSlot>& expected) {
    // Stops this helper on a length mismatch, since the loop indexes both lists by the expected
    // size. The calling test carries on.
    ASSERT_EQ(model.parameters.size(), expected.size());
    std::int64_t free = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& slot = model.parameters[i];
        const auto& want = expected[i];
        SCOPED_TRACE("slot " + std::to_string(i) + " " + slot.lhs + slot.op + slot.rhs);
        EXPECT_EQ(slot.kind, want.kind);
        EXPECT_EQ(slot.lhs, want.lhs);
        EXPECT_EQ(slot.op, want.op);
        EXPECT_EQ(slot.rhs, want.rhs);
        EXPECT_EQ(slot.isFree, want.isFree);
        if (want.isFree) {
            EXPECT_EQ(slot.freeIndex, static_cast<std::int64_t>(want.valueOrIndex));
            EXPECT_EQ(slot.fixedValue, 0.0);
            // Counted from the expected table, so freeCount is checked independently of the
            // model's own slots.
            ++free;
        } else {
            EXPECT_EQ(slot.freeIndex, -1);
            EXPECT_EQ(slot.fixedValue, want.valueOrIndex);
        }
    }
    EXPECT_EQ(model.freeCount, free);
}

const std::vector<std::string> kSixColumns{"x1", "x2", "x3", "x4", "x5", "x6"};

TEST(SEMModelBuild, WorkedExampleSlotTable) {
    // The first loading of each factor is fixed at 1 to set the factor's scale. G is predicted by
    // F, so its variance is a structural residual variance and no F ~~ G covariance is added,
    // whereas F keeps a plain latent variance. Of 16 slots two are fixed, which leaves 14 free.
    const auto model = buildSemModel("F =~ x1 + x2 + x3; G =~ x4 + x5 + x6; G ~ F; x1 ~~ x4", kSixColumns);
    EXPECT_EQ(model.observed, kSixColumns);
    EXPECT_EQ(model.latent, (std::vector<std::string>{"F", "G"}));
    expectSemSlots(model, {
        {Kind::loading, "F", "=~", "x1", false, 1}, {Kind::loading, "F", "=~", "x2", true, 0},
        {Kind::loading, "F", "=~", "x3", true, 1}, {Kind::loading, "G", "=~", "x4", false, 1},
        {Kind::loading, "G", "=~", "x5", true, 2}, {Kind::loading, "G", "=~", "x6", true, 3},
        {Kind::regression, "G", "~", "F", true, 4}, {Kind::residualCovariance, "x1", "~~", "x4", true, 5},
        {Kind::residualVariance, "x1", "~~", "x1", true, 6}, {Kind::residualVariance, "x2", "~~", "x2", true, 7},
        {Kind::residualVariance, "x3", "~~", "x3", true, 8}, {Kind::residualVariance, "x4", "~~", "x4", true, 9},
        {Kind::residualVariance, "x5", "~~", "x5", true, 10}, {Kind::residualVariance, "x6", "~~", "x6", true, 11},
        {Kind::latentVariance, "F", "~~", "F", true, 12}, {Kind::structuralResidualVariance, "G", "~~", "G", true, 13},
    });
    EXPECT_EQ(model.freeCount, 14);
}

TEST(SEMModelBuild, FixedLoadingsAndWrittenLatentCovariance) {
    // The written 0.8 takes the place of the usual 1 on F's first loading, and x2 stays free. G
    // has no written value, so x3 is fixed at 1.
    const std::vector<ExpectedSlot> loadings{
        {Kind::loading, "F", "=~", "x1", false, 0.8}, {Kind::loading, "F", "=~", "x2", true, 0},
        {Kind::loading, "G", "=~", "x3", false, 1}, {Kind::loading, "G", "=~", "x4", true, 1}};
    auto expected = loadings;
    for (int i = 0; i < 4; ++i) {
        const std::string x = "x" + std::to_string(i + 1);
        // The loadings use free indices 0 and 1, so the residual variances of x1 to x4 get 2 to 5.
        // The unused columns x5 and x6 get no slot.
        expected.push_back({Kind::residualVariance, x, "~~", x, true, 2.0 + i});
    }
    expected.push_back({Kind::latentVariance, "F", "~~", "F", true, 6});
    expected.push_back({Kind::latentVariance, "G", "~~", "G", true, 7});
    // The automatic covariance comes last, after both latent variances, and so takes index 8.
    auto automatic = expected;
    automatic.push_back({Kind::latentCovariance, "F", "~~", "G", true, 8});
    expectSemSlots(buildSemModel("F =~ 0.8*x1 + x2; G =~ x3 + x4", kSixColumns), automatic);

    // Written G ~~ F comes right after the loadings and suppresses the automatic F ~~ G.
    std::vector<ExpectedSlot> written = loadings;
    written.push_back({Kind::latentCovariance, "G", "~~", "F", true, 2});
    for (int i = 0; i < 4; ++i) {
        const std::string x = "x" + std::to_string(i + 1);
        // The written covariance already holds index 2, so the residual variances start at 3 here
        // and the latent variances move to 7 and 8. The total of nine free parameters is
        // unchanged.
        written.push_back({Kind::residualVariance, x, "~~", x, true, 3.0 + i});
    }
    written.push_back({Kind::latentVariance, "F", "~~", "F", true, 7});
    written.push_back({Kind::latentVariance, "G", "~~", "G", true, 8});
    expectSemSlots(buildSemModel("F =~ 0.8*x1 + x2; G =~ x3 + x4; G ~~ F", kSixColumns), written);
}

TEST(SEMModelBuild, PathModelsGetVariancesAndPredictorCovariances) {
    // The outcomes m and y get their variances first, in the order they are predicted, and then x,
    // although x is the first column. m is also a predictor but not exogenous, so x has no partner
    // and no covariance is added.
    expectSemSlots(buildSemModel("m ~ x; y ~ m + x", {"x", "m", "y"}), {
        {Kind::regression, "m", "~", "x", true, 0}, {Kind::regression, "y", "~", "m", true, 1},
        {Kind::regression, "y", "~", "x", true, 2}, {Kind::residualVariance, "m", "~~", "m", true, 3},
        {Kind::residualVariance, "y", "~~", "y", true, 4}, {Kind::residualVariance, "x", "~~", "x", true, 5},
    });
    // Exogenous observed predictors covary, in observed order, unless the pair is written.
    expectSemSlots(buildSemModel("y ~ x1 + x2 + x3; x3 ~~ x1", {"y", "x1", "x2", "x3"}), {
        {Kind::regression, "y", "~", "x1", true, 0}, {Kind::regression, "y", "~", "x2", true, 1},
        {Kind::regression, "y", "~", "x3", true, 2}, {Kind::residualCovariance, "x3", "~~", "x1", true, 3},
        {Kind::residualVariance, "y", "~~", "y", true, 4}, {Kind::residualVariance, "x1", "~~", "x1", true, 5},
        {Kind::residualVariance, "x2", "~~", "x2", true, 6}, {Kind::residualVariance, "x3", "~~", "x3", true, 7},
        {Kind::residualCovariance, "x1", "~~", "x2", true, 8}, {Kind::residualCovariance, "x2", "~~", "x3", true, 9},
    });
    // An indicator that is also an outcome has one residual variance; a predictor of an
    // indicator gets the variance of an exogenous variable.
    expectSemSlots(buildSemModel("F =~ x1 + x2 + x3; x1 ~ x4", kSixColumns), {
        {Kind::loading, "F", "=~", "x1", false, 1}, {Kind::loading, "F", "=~", "x2", true, 0},
        {Kind::loading, "F", "=~", "x3", true, 1}, {Kind::regression, "x1", "~", "x4", true, 2},
        {Kind::residualVariance, "x1", "~~", "x1", true, 3}, {Kind::residualVariance, "x2", "~~", "x2", true, 4},
        {Kind::residualVariance, "x3", "~~", "x3", true, 5}, {Kind::latentVariance, "F", "~~", "F", true, 6},
        {Kind::residualVariance, "x4", "~~", "x4", true, 7},
    });
}

TEST(SEMModelBuild, WrittenVariancesRepeatsAndCovarianceOnlyNames) {
    // x3 occurs only in the covariance, so it gets that slot but no variance of its own.
    expectSemSlots(buildSemModel("F =~ x1 + x2; x3 ~~ x1", kSixColumns), {
        {Kind::loading, "F", "=~", "x1", false, 1}, {Kind::loading, "F", "=~", "x2", true, 0},
        {Kind::residualCovariance, "x3", "~~", "x1", true, 1}, {Kind::residualVariance, "x1", "~~", "x1", true, 2},
        {Kind::residualVariance, "x2", "~~", "x2", true, 3}, {Kind::latentVariance, "F", "~~", "F", true, 4},
    });
    // The written variance stays at its place in the text, fixed at 1, and no second F ~~ F is
    // added. Fixing the factor's variance does not free its first loading, which remains at 1.
    expectSemSlots(buildSemModel("F =~ x1 + x2; F ~~ 1*F", kSixColumns), {
        {Kind::loading, "F", "=~", "x1", false, 1}, {Kind::loading, "F", "=~", "x2", true, 0},
        {Kind::latentVariance, "F", "~~", "F", false, 1}, {Kind::residualVariance, "x1", "~~", "x1", true, 1},
        {Kind::residualVariance, "x2", "~~", "x2", true, 2},
    });
    // The repeated indicator keeps both loadings, the first fixed and the second free, but has a
    // single residual variance.
    expectSemSlots(buildSemModel("F =~ x1 + x1", kSixColumns), {
        {Kind::loading, "F", "=~", "x1", false, 1}, {Kind::loading, "F", "=~", "x1", true, 0},
        {Kind::residualVariance, "x1", "~~", "x1", true, 1}, {Kind::latentVariance, "F", "~~", "F", true, 2},
    });
    // Three factors without regressions give 3 * 2 / 2 = 3 pairs, each listed once with the
    // earlier factor on the left.
    const auto three = buildSemModel("A =~ x1 + x2; B =~ x3 + x4; C =~ x5 + x6", kSixColumns);
    std::vector<std::string> covariances;
    for (const auto& slot : three.parameters) {
        if (slot.kind == Kind::latentCovariance) covariances.push_back(slot.lhs + slot.op + slot.rhs);
    }
    EXPECT_EQ(covariances, (std::vector<std::string>{"A~~B", "A~~C", "B~~C"}));
}

TEST(SEMModelBuild, UnknownNamesFailWithTheFirstInOrder) {
    // Returns "(built)" when nothing is thrown, so a model that should have failed shows up as a
    // message mismatch.
    const auto messageOf = [](const std::string& text, const std::vector<std::string>& columns) {
        try {
            buildSemModel(text, columns);
        } catch (const SEMSyntaxError& error) {
            return error.message;
        }
        // Wrapped in std::string because a lambda without a declared return type needs all its
        // returns to have the same type.
        return std::string("(built)");
    };
    EXPECT_EQ(messageOf("y ~ x", {"x"}), "Variable \"y\" is referenced in the model but is not in the dataset.");
    // Without an "F =~" statement F is not a latent variable, so it is looked up among the columns
    // like any other name.
    EXPECT_EQ(messageOf("F ~ x", {"x"}), "Variable \"F\" is referenced in the model but is not in the dataset.");
    // F is defined by its loadings and a is a column, so b is the first unknown name; y is missing
    // too but comes later in the text.
    EXPECT_EQ(messageOf("F =~ a + b; y ~ F", {"a"}),
              "Variable \"b\" is referenced in the model but is not in the dataset.");
    // A column spelled with a decomposed accent is the same name as a precomposed one.
    EXPECT_EQ(buildSemModel("y ~ caf\u00e9", {"y", "cafe\u0301"}).observed,
              (std::vector<std::string>{"y", "caf\u00e9"}));
}

}  // namespace
}  // namespace zentra
