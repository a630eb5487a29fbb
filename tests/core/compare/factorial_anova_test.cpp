/*
 * Checks a factorial ANOVA with interactions on small designs built in memory. A call can end in
 * three ways, and the tests cover each: no result when the inputs cannot form a design, a blocked
 * result that carries a reason but no effect rows, or a full table with the model terms followed
 * by Error and Total. A shared fixture holds the outcome beside its factor columns, and most tests
 * start from the same two by two design and then add, drop or overwrite rows.
 */
#include "core/compare/factorial_anova.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using zentra::AnalysisReadinessStatus;
namespace FactorialANOVATests = zentra::FactorialANOVATests;

namespace {

// Row i of the design is y[i] together with entry i of every factor column, so the columns must
// stay equal in length. add fills only the first two factors; a test with a third factor has to
// push that label itself for each row.
struct FactorialData {
    std::vector<std::optional<double>> y;
    std::vector<std::vector<std::string>> factors{{}, {}};
    std::vector<std::string> names{"A", "B"};

    void add(const std::string& a, const std::string& b, double value) {
        factors[0].push_back(a);
        factors[1].push_back(b);
        y.push_back(value);
    }
};

// 2 x 2 with `perCell` cases a cell and a fixed wobble on the cell effects.
FactorialData factorialTwoByTwo(int perCell) {
    FactorialData data;
    // i runs on across the cells instead of starting again in each one. Every case therefore gets
    // its own sine value, and the cells do not share one repeated pattern of noise.
    int i = 0;
    // The second character of a label sets its effect: a2 adds 2 and b2 adds 1. Before the wobble
    // the cells sit at 0, 1, 2 and 3, which is purely additive with no interaction built in.
    for (const char* a : {"a1", "a2"})
        for (const char* b : {"b1", "b2"})
            for (int r = 0; r < perCell; ++r, ++i)
                data.add(a, b, (a[1] == '2' ? 2.0 : 0.0) + (b[1] == '2' ? 1.0 : 0.0) + std::sin(2.1 * i));
    return data;
}

std::optional<zentra::FactorialANOVAResult> runFactorial(const FactorialData& data) {
    return FactorialANOVATests::nWay(data.y, data.factors, data.names);
}

}  // namespace

TEST(FactorialANOVA, BalancedTwoByTwoHasThreeOneDfTermsErrorSixteenAndTheLowDfCautionAlone) {
    const auto result = runFactorial(factorialTwoByTwo(5));
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->effects.size(), 5U);
    const std::vector<std::string> names{"A", "B", "A x B", "Error", "Total"};
    // Twenty cases give 19 total degrees of freedom; the two main effects and the interaction take
    // 1 each, which leaves 16 for error.
    const std::vector<std::int64_t> dfs{1, 1, 1, 16, 19};
    for (std::size_t t = 0; t < 5; ++t) {
        EXPECT_EQ(result->effects[t].name, names[t]);
        EXPECT_EQ(result->effects[t].degreesOfFreedom, dfs[t]);
    }
    EXPECT_TRUE(result->isBalanced);
    EXPECT_EQ(result->dfError, 16);
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::caution);
    ASSERT_EQ(result->readiness.issues.size(), 1U);
    EXPECT_EQ(result->readiness.issues[0].message,
              "Error degrees of freedom are low (16); F tests and p values are imprecise on a small sample.");
    // Error is the denominator of the F ratios and has none of its own; the Total row has no mean
    // square.
    EXPECT_FALSE(result->effects[3].f.has_value());
    EXPECT_FALSE(result->effects[4].meanSquare.has_value());
    // Balanced: the Type III sums of squares add up to the total.
    double sum = 0.0;
    // Stops before index 4, the Total row, so the sum covers the three model terms and Error.
    for (std::size_t t = 0; t < 4; ++t) sum += result->effects[t].sumOfSquares;
    EXPECT_NEAR(sum, result->effects[4].sumOfSquares, 1e-9);
}

TEST(FactorialANOVA, OneLargerCellAddsTheUnbalancedCaution) {
    FactorialData data = factorialTwoByTwo(5);
    data.add("a1", "b1", 0.3);
    const auto result = runFactorial(data);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->isBalanced);
    ASSERT_EQ(result->readiness.issues.size(), 2U);
    // rfind with position 0 can only match at the start, so this is a prefix test and the rest of
    // the message is left open.
    EXPECT_EQ(result->readiness.issues[0].message.rfind("The design is unbalanced (cells differ in size).", 0), 0U);
}

TEST(FactorialANOVA, EmptyAndSingleCaseCellsBlockWithoutStatistics) {
    // This is the complete design of 20 cases. The loop below copies it without the a2/b2 rows, so
    // emptyAndThin has 15 cases in three cells.
    FactorialData empty = factorialTwoByTwo(5);
    FactorialData emptyAndThin;
    for (std::size_t i = 0; i < empty.y.size(); ++i)
        if (!(empty.factors[0][i] == "a2" && empty.factors[1][i] == "b2"))
            emptyAndThin.add(empty.factors[0][i], empty.factors[1][i], *empty.y[i]);
    auto result = runFactorial(emptyAndThin);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::blocked);
    ASSERT_EQ(result->readiness.issues.size(), 1U);
    EXPECT_EQ(result->readiness.issues[0].message,
              "1 factor-level combination(s) have no data. A factorial ANOVA with an interaction cannot estimate every "
              "cell when cells are empty. Drop the interaction, collapse levels, or collect data for the empty cells.");
    // A blocked result still has a value, because it must carry the reason, but its table is empty
    // and its error terms are unset. Callers have to look at the readiness before they index
    // effects.
    EXPECT_TRUE(result->effects.empty());
    EXPECT_EQ(result->dfError, 0);
    EXPECT_FALSE(result->meanSquareError.has_value());
    // Counts the cells that hold data, 3 of 4. The empty cell also makes the design unbalanced,
    // although the three filled cells have five cases each.
    EXPECT_EQ(result->readiness.usableGroups, 3);
    EXPECT_FALSE(result->isBalanced);

    // Single cases in every cell: balanced, but blocked.
    result = runFactorial(factorialTwoByTwo(1));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::blocked);
    // Equal sizes are enough to be balanced, even at one case a cell. Four cases in four cells
    // leave no degrees of freedom for error, which is why the design is blocked all the same.
    EXPECT_TRUE(result->isBalanced);
    EXPECT_EQ(result->readiness.issues[0].message,
              "The smallest cell has only 1 case(s). The interaction cannot be estimated with single-observation cells. "
              "Collapse levels or collect more data.");
}

TEST(FactorialANOVA, APerfectFitIsBlockedRatherThanReportedWithUndefinedF) {
    FactorialData data = factorialTwoByTwo(3);
    for (std::size_t i = 0; i < data.y.size(); ++i)
        data.y[i] = (data.factors[0][i] == "a2" ? 0.1 : 0.3) + (data.factors[1][i] == "b2" ? 0.7 : 0.0);
    const auto result = runFactorial(data);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::blocked);
    EXPECT_EQ(result->readiness.issues[0].message, FactorialANOVATests::kPerfectFitMessage);
    EXPECT_TRUE(result->effects.empty());
}

TEST(FactorialANOVA, MissingLabelsAndOutcomesAreDroppedAndLabelsAreExact) {
    FactorialData data = factorialTwoByTwo(4);
    data.add(" ", "b1", 1.0);
    data.add("a1", "NA", 1.0);
    data.add("a1", "b1", std::nan(""));
    // add takes a plain double, so the row with an absent outcome is pushed by hand, one entry
    // into each column.
    data.y.push_back(std::nullopt);
    data.factors[0].push_back("a1");
    data.factors[1].push_back("b2");
    auto result = runFactorial(data);
    ASSERT_TRUE(result.has_value());
    // Sixteen design rows plus four unusable ones: a blank label, an NA label, a NaN outcome and
    // an absent outcome.
    EXPECT_EQ(result->n, 16);
    EXPECT_EQ(result->readiness.issues.back().message,
              "4 row(s) were dropped by listwise deletion because the outcome or a factor was missing.");
    // "A1" is a level of its own, and it leaves a 3 x 2 design with empty cells.
    data.add("A1", "b1", 2.0);
    result = runFactorial(data);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::blocked);
    // Three levels by two make six cells, and A1 with b2 is the only one without data, hence the
    // count of 1.
    EXPECT_EQ(result->readiness.issues[0].message.rfind("1 factor-level combination(s) have no data.", 0), 0U);
}

TEST(FactorialANOVA, WhichLevelComesLastChangesNoSumOfSquares) {
    FactorialData data = factorialTwoByTwo(3);
    data.add("a2", "b1", 4.0);  // unbalanced, so the coding would show if it mattered
    FactorialData reversed;
    // Going through the rows backwards reverses the order in which the levels are met. The
    // condition compares before it decrements, so index 0 is still visited although i is unsigned.
    for (std::size_t i = data.y.size(); i-- > 0;) reversed.add(data.factors[0][i], data.factors[1][i], *data.y[i]);
    const auto forward = runFactorial(data);
    const auto backward = runFactorial(reversed);
    ASSERT_TRUE(forward && backward);
    for (std::size_t t = 0; t < forward->effects.size(); ++t)
        EXPECT_NEAR(forward->effects[t].sumOfSquares, backward->effects[t].sumOfSquares, 1e-9) << t;
}

TEST(FactorialANOVA, ThreeFactorsListTheirTermsMainEffectsFirst) {
    FactorialData data;
    data.factors.push_back({});
    data.names.push_back("C");
    int i = 0;
    for (const char* a : {"a1", "a2"})
        for (const char* b : {"b1", "b2", "b3"})
            for (const char* c : {"c1", "c2"})
                for (int r = 0; r < 2; ++r, ++i) {
                    data.add(a, b, std::cos(0.9 * i) + (c[1] == '2' ? 1.0 : 0.0));
                    // Completes the row that add has just begun; without it the third column would
                    // be shorter than the outcome.
                    data.factors[2].push_back(c);
                }
    const auto result = runFactorial(data);
    ASSERT_TRUE(result.has_value());
    std::vector<std::string> names;
    for (const auto& effect : result->effects) names.push_back(effect.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C", "A x B", "A x C", "B x C", "A x B x C", "Error",
                                               "Total"}));
    // B x C has (3 - 1)(2 - 1) = 2 degrees of freedom, and the three-way term has 1 * 2 * 1 = 2.
    // The 24 cases less 12 cells leave 12 for error.
    EXPECT_EQ(result->effects[5].degreesOfFreedom, 2);
    EXPECT_EQ(result->effects[6].degreesOfFreedom, 2);
    EXPECT_EQ(result->dfError, 12);
}

TEST(FactorialANOVA, InputsThatCannotFormADesignGiveNothing) {
    const FactorialData data = factorialTwoByTwo(3);
    // One input is spoiled at a time: a single factor, two factors with one name, a column shorter
    // than the outcome, a factor with one level, and an outcome with no values.
    EXPECT_FALSE(FactorialANOVATests::nWay(data.y, {data.factors[0]}, std::vector<std::string>{"A"}));
    EXPECT_FALSE(FactorialANOVATests::nWay(data.y, data.factors, std::vector<std::string>{"A"}));
    auto shortFactor = data.factors;
    shortFactor[1].pop_back();
    EXPECT_FALSE(FactorialANOVATests::nWay(data.y, shortFactor, data.names));
    auto oneLevel = data.factors;
    for (auto& label : oneLevel[1]) label = "same";
    EXPECT_FALSE(FactorialANOVATests::nWay(data.y, oneLevel, data.names));
    const std::vector<std::optional<double>> noOutcome(data.y.size());
    EXPECT_FALSE(FactorialANOVATests::nWay(noOutcome, data.factors, data.names));
}

TEST(FactorialANOVA, DesignsWithTooManyCellsAreBlockedBeforeAnyMatrixIsBuilt) {
    // 40 x 40 = 1,600 cells of two cases each.
    FactorialData data;
    // Every cell gets two cases, so neither the empty-cell nor the single-case reason applies and
    // the number of cells alone blocks the design.
    for (int a = 0; a < 40; ++a)
        for (int b = 0; b < 40; ++b)
            for (int r = 0; r < 2; ++r) data.add(std::to_string(a), std::to_string(b), a + b + r * 0.5);
    const auto result = runFactorial(data);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::blocked);
    EXPECT_EQ(result->readiness.issues[0].message,
              "The design has 1600 factor-level combinations; a full factorial model is limited to 1000. Collapse "
              "levels or drop a factor.");
}

TEST(FactorialANOVA, TwoWayIsNWayOnTwoFactors) {
    const FactorialData data = factorialTwoByTwo(4);
    // Compares the whole results, so the effects, the readiness and its messages must all agree.
    EXPECT_EQ(FactorialANOVATests::twoWay(data.y, data.factors[0], data.factors[1], "A", "B"), runFactorial(data));
}
