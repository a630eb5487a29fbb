/*
 * Exercises the maximum-likelihood fit at its edges: inputs that give no result, inputs that give
 * a blocked result with a reason, and fits that finish with cautions. Most tests go through
 * fitSem, which hands a model text and a SemData's columns and names to
 * StructuralEquationModel::fit, and then read the optional result, its readiness and its parameter
 * rows. The shared data set is parsed once and copied before a test alters it. The later tests
 * call the numerical parts directly: log determinant, implied covariance, noncentral chi-square
 * with the RMSEA interval, and the BFGS minimizer.
 */
#include "core/latent/structural_equation_model.h"

#include "core/latent/bfgs_minimizer.h"
#include "sem_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace zentra {
namespace {

using sem_test::readSemCsv;
using sem_test::SemData;
using sem_test::semReference;
using Status = AnalysisReadinessStatus;

// Nine observed variables give 9 * 10 / 2 = 45 moments. The free parameters are 6 loadings, 9
// residual variances, 3 factor variances and 3 factor covariances, 21 in all, which leaves 24
// degrees of freedom.
const std::string kHolzingerCfa = "visual =~ x1 + x2 + x3\ntextual =~ x4 + x5 + x6\nspeed =~ x7 + x8 + x9";

// The function-local static reads the file on the first call and hands out the same object
// afterwards. It is const because the tests share it: take a copy before changing a cell.
const SemData& holzinger() {
    static const SemData data = readSemCsv("holzinger_swineford.csv");
    return data;
}

// Asking for more rows than the data hold would pad the columns with empty cells, which count as
// missing. Zero rows keeps the names and leaves each column empty.
SemData firstSemRows(const SemData& data, size_t rows) {
    SemData out = data;
    for (auto& column : out.columns) column.resize(rows);
    return out;
}

// `rows` must not exceed the column length, or the end of the erased range would lie before its
// beginning. The cast keeps the iterator arithmetic signed.
SemData lastSemRows(const SemData& data, size_t rows) {
    SemData out = data;
    for (auto& column : out.columns) column.erase(column.begin(), column.end() - static_cast<long>(rows));
    return out;
}

// Passes no cancel flag and takes columns and names from one SemData. Tests that need a flag or
// mismatched names call fit themselves.
std::optional<SEMResult> fitSem(const std::string& text, const SemData& data) {
    return StructuralEquationModel::fit(text, data.columns, data.names);
}

// A blocked analysis is still a result: the optional holds a value with n, df and the row counts
// filled in, and only the estimates and indices are withheld.
TEST(StructuralEquationModelFit, BlockedOutcomesCarryOneIssueAndNoEstimates) {
    struct Case {
        std::string name;
        std::string text;
        SemData data;
        std::int64_t df;
        std::int64_t n;
        std::string message;
    };
    // df is moments minus free parameters, so it is known without a fit. Three variables give 3 *
    // 4 / 2 = 6 moments. Two loadings, three residual variances, one factor variance and two
    // covariances make 8 parameters, hence -2. Fixing x1's residual variance in the plain model
    // leaves 5, hence 1; fixing x2's loading as well leaves 4, hence 2.
    const std::vector<Case> cases{
        {"two complete rows", kHolzingerCfa, firstSemRows(holzinger(), 2), 24, 2,
         "Fewer than three complete cases are available."},
        {"more parameters than moments", "F =~ x1 + x2 + x3; x1 ~~ x2; x2 ~~ x3", holzinger(), -2, 301,
         "Model is not identified: free parameters exceed available covariance moments (df < 0)."},
        {"constant indicator", "F =~ x1 + x2 + x3",
         [] {
             SemData constant = holzinger();
             // A column of equal values has variance 0 and covariance 0 with the others, so the
             // matrix is singular.
             for (auto& value : constant.columns[2]) value = 4.0;
             return constant;
         }(),
         0, 301, "The sample covariance matrix is not positive definite (perfect collinearity or too few cases)."},
        // Squares beyond the double range: the covariance holds infinities and its Cholesky
        // factor a pivot that is not a number, which must block rather than fit.
        {"overflowing values", "F =~ x1 + x2 + x3",
         [] {
             SemData huge = holzinger();
             // A value of 5 becomes 5e200, still finite, so its row counts towards n = 301; its
             // square, 2.5e401, passes the double limit near 1.8e308. The dereference needs a
             // column without missing cells.
             for (auto& value : huge.columns[0]) *value *= 1e200;
             return huge;
         }(),
         0, 301, "The sample covariance matrix is not positive definite (perfect collinearity or too few cases)."},
        // A fixed residual variance of -100 makes the model's covariance indefinite from either
        // start: no descent can begin, and it must not pass for a fit with chi-square N * 1e12.
        // The data are fine, so the refusal names the values written, not the sample covariance.
        {"inadmissible fixed value", "F =~ x1 + x2 + x3; x1 ~~ -100*x1", holzinger(), 1, 301,
         "The model's start values give an implied covariance matrix that is not positive definite; check the "
         "fixed values you wrote (x1 ~~ -100*x1)."},
        {"inadmissible fixed values", "F =~ x1 + 0.5*x2 + x3\nx1 ~~ -1*x1", holzinger(), 2, 301,
         "The model's start values give an implied covariance matrix that is not positive definite; check the "
         "fixed values you wrote (F =~ 0.5*x2, x1 ~~ -1*x1)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = fitSem(c.text, c.data);
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(result->parameters.empty());
        // NaN is unequal even to itself, so these fields need isnan; an equality check would fail
        // on the right answer.
        EXPECT_TRUE(std::isnan(result->fit.chiSquare) && std::isnan(result->fit.pValue) &&
                    std::isnan(result->fit.cfi) && std::isnan(result->fit.tli) &&
                    std::isnan(result->fit.rmsea) && std::isnan(result->fit.srmr) &&
                    std::isnan(result->discrepancy));
        EXPECT_FALSE(result->fit.rmseaLower || result->fit.rmseaUpper);
        EXPECT_EQ(result->fit.degreesOfFreedom, c.df);
        EXPECT_EQ(result->n, c.n);
        EXPECT_FALSE(result->converged);
        EXPECT_EQ(result->iterations, 0);
        ASSERT_TRUE(result->readiness.has_value());
        EXPECT_EQ(result->readiness->status, Status::blocked);
        EXPECT_EQ(result->readiness->minimumRequired, "a positive-definite sample covariance, df >= 0, and convergence");
        // totalRows counts the rows handed in and validCases the complete ones. The two agree in
        // these cases because no row is dropped.
        EXPECT_EQ(result->readiness->totalRows, static_cast<std::int64_t>(c.data.columns[0].size()));
        EXPECT_EQ(result->readiness->validCases, c.n);
        // Comparing the whole vector also rules out a second issue beside the expected one.
        EXPECT_EQ(result->readiness->issues,
                  (std::vector<AnalysisReadinessIssue>{{Status::blocked, c.message}}));
    }
}

TEST(StructuralEquationModelFit, ReadinessAfterAMinimum) {
    const std::string fewCases =
        "Fewer than 100 complete cases; SEM estimates and fit indices are unstable at this sample size.";
    const std::string perParameter = "Fewer than five cases per free parameter; the solution may be unstable.";
    SemData rescaled = holzinger();
    // Variances change with the square of the factor, so these two columns' variances move by 1e8
    // and 1e-8 while the other columns keep their scale.
    for (auto& value : rescaled.columns[0]) *value *= 1e4;
    for (auto& value : rescaled.columns[1]) *value *= 1e-4;

    struct Case {
        std::string name;
        std::string text;
        SemData data;
        Status status;
        std::vector<std::string> messages;
    };
    // The three-factor model has 21 free parameters, so 105 cases are five per parameter.
    const std::vector<Case> cases{
        {"99 cases", kHolzingerCfa, lastSemRows(holzinger(), 99), Status::caution, {fewCases, perParameter}},
        {"100 cases", kHolzingerCfa, lastSemRows(holzinger(), 100), Status::caution, {perParameter}},
        {"105 cases", kHolzingerCfa, lastSemRows(holzinger(), 105), Status::ready, {}},
        // Two two-indicator factors: x8's residual variance goes negative.
        {"Heywood case", "F =~ x1 + x2; G =~ x7 + x8", holzinger(), Status::caution,
         {"A negative estimated variance (Heywood case) was found for x8; inspect the solution."}},
        // Units 10^8 apart defeat the line search from the kind-based start values.
        {"no convergence", kHolzingerCfa, rescaled, Status::blocked,
         {"The ML estimator did not converge; estimates are not trustworthy."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = fitSem(c.text, c.data);
        ASSERT_TRUE(result && result->readiness);
        EXPECT_EQ(result->readiness->status, c.status);
        EXPECT_EQ(result->readiness->minimumRequired,
                  "a converged ML solution on a positive-definite covariance with df >= 0");
        std::vector<std::string> messages;
        // Only the texts are collected, in their order; the overall status is checked separately
        // above.
        for (const auto& issue : result->readiness->issues) messages.push_back(issue.message);
        EXPECT_EQ(messages, c.messages);
        // Even a fit that did not converge keeps its estimates and indices.
        EXPECT_EQ(result->parameters.size(), SEMModel::build(SEMModelSpecParser::parse(c.text), c.data.names).parameters.size());
        EXPECT_TRUE(std::isfinite(result->fit.chiSquare));
        // In these cases blocked means exactly that the minimizer failed; a caution, even for a
        // negative variance, goes with a converged fit.
        EXPECT_EQ(result->converged, c.status != Status::blocked);
    }
}

// For {4, 2, 2, 3} the Cholesky pivots are 4 and 3 - 2 * 2 / 4 = 2, whose product is the
// determinant 8. {1, 2, 2, 1} has the second pivot 1 - 4 = -3 and {1, 1, 1, 1} has 1 - 1 = 0, so
// neither has a result.
TEST(StructuralEquationModelFit, LogDeterminantNeedsPositivePivots) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The determinant of an empty matrix is 1, so its logarithm is 0 and not a missing value.
    EXPECT_EQ(StructuralEquationModel::logDeterminantSPD({}, 0), 0.0);
    EXPECT_DOUBLE_EQ(*StructuralEquationModel::logDeterminantSPD({4, 2, 2, 3}, 2), std::log(8.0));
    EXPECT_FALSE(StructuralEquationModel::logDeterminantSPD({1, 2, 2, 1}, 2));
    EXPECT_FALSE(StructuralEquationModel::logDeterminantSPD({1, 1, 1, 1}, 2));
    // A NaN pivot passes a test written as "pivot <= 0", since comparisons with NaN are false. The
    // check has to demand a positive pivot.
    EXPECT_FALSE(StructuralEquationModel::logDeterminantSPD({1, nan, nan, 1}, 2));
    EXPECT_FALSE(StructuralEquationModel::logDeterminantSPD({nan}, 1));
}

// These inputs give an empty optional, with no readiness to explain why, in contrast to the
// blocked results above.
TEST(StructuralEquationModelFit, NothingForInputsThatCannotBeAnalysed) {
    const SemData& data = holzinger();
    auto shortNames = data.names;
    shortNames.pop_back();
    EXPECT_FALSE(StructuralEquationModel::fit(kHolzingerCfa, data.columns, shortNames));
    auto ragged = data.columns;
    // One column is now a row shorter than the others, so the cells no longer line up as cases.
    ragged[8].pop_back();
    EXPECT_FALSE(StructuralEquationModel::fit(kHolzingerCfa, ragged, data.names));
    EXPECT_FALSE(fitSem("visual =~ x1 + x2 +", data));      // does not parse
    EXPECT_FALSE(fitSem("visual =~ x1 + x2 + q7", data));   // does not build
    EXPECT_FALSE(fitSem("F =~ G\nG =~ F", data));           // nothing observed
    // No rows at all gives nothing, whereas two rows give a blocked result with a message.
    EXPECT_FALSE(fitSem(kHolzingerCfa, firstSemRows(data, 0)));
}

TEST(StructuralEquationModelFit, NonFiniteValuesDropTheirRowLikeMissingOnes) {
    SemData marked = holzinger();
    marked.columns[0][3] = std::numeric_limits<double>::quiet_NaN();
    marked.columns[4][10] = std::numeric_limits<double>::infinity();
    marked.columns[8][20] = std::nullopt;
    SemData dropped = holzinger();
    for (auto& column : dropped.columns) {
        // Rows go from the highest index down. Erasing row 3 first would move row 10 to 9 and row
        // 20 to 19, and the wrong cases would be dropped.
        for (const size_t row : {20u, 10u, 3u}) column.erase(column.begin() + static_cast<long>(row));
    }
    // A column the model does not use drops no row.
    marked.names.push_back("unused");
    // 301 cells keep this column as long as the others, so only its missing values are under test.
    marked.columns.push_back(std::vector<std::optional<double>>(301, std::nullopt));

    const auto withMarks = fitSem(kHolzingerCfa, marked);
    const auto withoutRows = fitSem(kHolzingerCfa, dropped);
    ASSERT_TRUE(withMarks && withoutRows);
    EXPECT_EQ(withMarks->n, 298);
    EXPECT_EQ(withMarks->readiness->totalRows, 301);
    // Exact equality is intended: both fits see the same 298 rows in the same order and so do the
    // same arithmetic.
    EXPECT_EQ(withMarks->fit.chiSquare, withoutRows->fit.chiSquare);
    EXPECT_EQ(withMarks->parameters, withoutRows->parameters);
}

// Six moments and six free parameters leave df 0. The chi-square is only near 0 because of
// rounding, yet p, RMSEA, TLI and CFI must be exact, so they may not depend on that remainder.
// There is no RMSEA interval.
TEST(StructuralEquationModelFit, JustIdentifiedModelAndFixedRows) {
    const auto result = fitSem("F =~ x1 + x2 + x3", holzinger());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->converged);
    EXPECT_EQ(result->fit.degreesOfFreedom, 0);
    EXPECT_EQ(result->fit.pValue, 1.0);
    EXPECT_EQ(result->fit.rmsea, 0.0);
    EXPECT_EQ(result->fit.tli, 1.0);
    EXPECT_EQ(result->fit.cfi, 1.0);
    EXPECT_FALSE(result->fit.rmseaLower || result->fit.rmseaUpper);
    EXPECT_NEAR(result->fit.chiSquare, 0.0, 1e-8);

    // The first indicator's loading is fixed at 1 to give the factor its scale. A fixed value has
    // no sampling error, hence no standard error, z or p, but it still has a standardized value.
    const SEMParameter& fixed = result->parameters[0];
    EXPECT_EQ(fixed.label, "F=~x1");
    EXPECT_TRUE(fixed.isFixed);
    EXPECT_EQ(fixed.estimate, 1.0);
    EXPECT_FALSE(fixed.standardError || fixed.z || fixed.pValue);
    EXPECT_TRUE(fixed.standardized.has_value());
    const SEMParameter& free = result->parameters[1];
    ASSERT_TRUE(free.standardError && free.z && free.pValue);
    EXPECT_DOUBLE_EQ(*free.z, free.estimate / *free.standardError);
}

// x1 ~~ x2 and x2 ~~ x1 name the same cell of a symmetric matrix. Each takes its own slot and
// counts as a free parameter, although only the later one reaches the matrix.
TEST(StructuralEquationModelFit, ALaterSlotOnTheSameCellReplacesTheEarlierOne) {
    const auto once = fitSem("F =~ x1 + x2 + x3 + x4; x1 ~~ x2", holzinger());
    const auto twice = fitSem("F =~ x1 + x2 + x3 + x4; x1 ~~ x2; x2 ~~ x1", holzinger());
    ASSERT_TRUE(once && twice);
    EXPECT_EQ(twice->freeParameters, once->freeParameters + 1);
    // The replaced slot moves nothing, so it keeps its start value; the other gets the estimate.
    EXPECT_EQ(twice->parameters[4].label, "x1~~x2");
    EXPECT_EQ(twice->parameters[4].estimate, 0.0);
    EXPECT_EQ(twice->parameters[5].label, "x2~~x1");
    // The second fit searches over one more variable and may take another path to the minimum, so
    // the results agree within a tolerance and not bit for bit.
    EXPECT_NEAR(twice->parameters[5].estimate, once->parameters[4].estimate, 1e-5);
    EXPECT_NEAR(twice->fit.chiSquare, once->fit.chiSquare, 1e-6);
}

// A flag that is already set yields no result instead of a partial one. The same flag, once
// cleared, lets the fit run.
TEST(StructuralEquationModelFit, CancelFlagStopsTheFit) {
    auto flag = std::make_shared<std::atomic<bool>>(true);
    EXPECT_FALSE(StructuralEquationModel::fit(kHolzingerCfa, holzinger().columns, holzinger().names, flag));
    flag->store(false);
    EXPECT_TRUE(StructuralEquationModel::fit(kHolzingerCfa, holzinger().columns, holzinger().names, flag));
}

TEST(StructuralEquationModelFit, ImpliedCovarianceFromAStoredResult) {
    const SemData& data = holzinger();
    const auto result = fitSem(kHolzingerCfa, data);
    ASSERT_TRUE(result && result->converged);
    const auto model = SEMModel::build(SEMModelSpecParser::parse(kHolzingerCfa), data.names);
    // The vector has one entry per free slot, placed by freeIndex; fixed slots have none. The loop
    // pairs slot s with result row s, so it relies on both lists having the same order.
    std::vector<double> theta(static_cast<size_t>(model.freeCount));
    for (size_t s = 0; s < model.parameters.size(); ++s) {
        if (model.parameters[s].isFree) theta[static_cast<size_t>(model.parameters[s].freeIndex)] = result->parameters[s].estimate;
    }
    const auto expected = StructuralEquationModel::impliedCovariance(model, theta);
    ASSERT_TRUE(expected);
    EXPECT_EQ(StructuralEquationModel::impliedCovariance(kHolzingerCfa, *result, data.names), expected);

    SEMResult duplicated = *result;  // the first row of a label counts
    duplicated.parameters.push_back(result->parameters[1]);
    // If the last row of a label won, this loading of 99 would change the matrix.
    duplicated.parameters.back().estimate = 99.0;
    EXPECT_EQ(StructuralEquationModel::impliedCovariance(kHolzingerCfa, duplicated, data.names), expected);

    SEMResult notConverged = *result;
    notConverged.converged = false;
    EXPECT_FALSE(StructuralEquationModel::impliedCovariance(kHolzingerCfa, notConverged, data.names));
    SEMResult missingRow = *result;
    // Row 1 is a free loading. With its estimate gone the matrix cannot be filled, and no start
    // value may stand in for it.
    missingRow.parameters.erase(missingRow.parameters.begin() + 1);
    EXPECT_FALSE(StructuralEquationModel::impliedCovariance(kHolzingerCfa, missingRow, data.names));
    // The labels are unchanged, but x2 now comes first and takes the fixed loading while x1's
    // becomes free. The stored rows belong to a different parametrization and must be refused.
    EXPECT_FALSE(StructuralEquationModel::impliedCovariance("visual =~ x2 + x1 + x3\ntextual =~ x4 + x5 + x6\nspeed =~ x7 + x8 + x9",
                                                            *result, data.names));
    EXPECT_FALSE(StructuralEquationModel::impliedCovariance(kHolzingerCfa + " +", *result, data.names));
}

// Reference: R's pchisq(x, df, ncp) and, for the interval, uniroot on it (tools/sem_reference.R).
TEST(StructuralEquationModelFit, NoncentralChiSquareStaysRightFarInTheTail) {
    for (const auto& row : semReference()["noncentral_cdf"]) {
        const double x = row["x"], df = row["df"], ncp = row["ncp"], cdf = row["cdf"];
        EXPECT_NEAR(StructuralEquationModel::noncentralChiSquareCDF(x, df, ncp), cdf, 1e-9)
            << x << " " << df << " " << ncp;
    }
    // The distribution has no mass below 0, so the value here is exactly 0.
    EXPECT_EQ(StructuralEquationModel::noncentralChiSquareCDF(0.0, 5.0, 3.0), 0.0);
    EXPECT_EQ(StructuralEquationModel::noncentralChiSquareCDF(3.0, 0.0, 0.0), 0.0);

    // chi-square 2,000 on 50 df: the noncentralities are near 1,900 and 2,100, beyond where a
    // series started at exp(-ncp/2) underflows; the interval must hold the point estimate.
    const auto& tail = semReference()["far_tail_interval"];
    // Half of 1,900 is 950, and exp(-950) is 0 in a double, where anything below about exp(-745)
    // vanishes. A series built on that factor would sum to 0.
    const auto [lower, upper] = StructuralEquationModel::rmseaConfidenceInterval(tail["chisq"], tail["df"], tail["n"]);
    EXPECT_NEAR(lower, tail["lower"].get<double>(), 1e-7);
    EXPECT_NEAR(upper, tail["upper"].get<double>(), 1e-7);
    EXPECT_LT(lower, tail["rmsea"].get<double>());
    EXPECT_GT(upper, tail["rmsea"].get<double>());
}

TEST(BFGSMinimizer, EdgeCasesOfTheIteration) {
    int evaluations = 0;
    // The comma operator counts the call and then returns 3.0, so the objective is constant and
    // the number of evaluations can be read afterwards.
    const auto counted = [&](const std::vector<double>&) { return ++evaluations, 3.0; };
    // With no variables there is no gradient to take: one evaluation supplies the value, and the
    // result is converged after 0 iterations.
    const auto empty = BFGSMinimizer::minimize({}, counted, 300, 1e-7);
    EXPECT_EQ(evaluations, 1);
    EXPECT_EQ(empty, (BFGSMinimizer::Result{{}, 3.0, true, 0, false}));

    // A flat objective: the gradient is exactly 0, the first step is accepted at alpha = 1.
    const auto flat = BFGSMinimizer::minimize({1.0, 2.0}, counted, 300, 1e-7);
    // Convergence is reported after a step, so even a flat start counts one iteration. The step
    // has length 0 and leaves the point exactly as it was.
    EXPECT_TRUE(flat.converged);
    EXPECT_EQ(flat.iterations, 1);
    EXPECT_EQ(flat.point, (std::vector<double>{1.0, 2.0}));

    // A curved narrow valley with its minimum 0 at (1, 1). At the start (-1.2, 1) the value is 100
    // * 0.44^2 + 2.2^2 = 24.2.
    const auto rosenbrock = [](const std::vector<double>& x) {
        return 100.0 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1.0 - x[0], 2);
    };
    const auto solved = BFGSMinimizer::minimize({-1.2, 1.0}, rosenbrock, 500, 1e-7);
    EXPECT_TRUE(solved.converged);
    EXPECT_NEAR(solved.point[0], 1.0, 1e-5);
    EXPECT_NEAR(solved.point[1], 1.0, 1e-5);

    // Reaching the iteration limit is not convergence: a limit of 0 takes no step, and a limit of
    // 3 stops after exactly three.
    const auto none = BFGSMinimizer::minimize({-1.2, 1.0}, rosenbrock, 0, 1e-7);
    EXPECT_FALSE(none.converged);
    EXPECT_EQ(none.iterations, 0);
    const auto capped = BFGSMinimizer::minimize({-1.2, 1.0}, rosenbrock, 3, 1e-7);
    EXPECT_FALSE(capped.converged);
    EXPECT_EQ(capped.iterations, 3);

    const std::atomic<bool> cancelled{true};
    // The flag is seen before the first iteration is counted, and the result says cancelled, which
    // sets it apart from a run that hit its limit.
    const auto stopped = BFGSMinimizer::minimize({-1.2, 1.0}, rosenbrock, 500, 1e-7, {}, &cancelled);
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.iterations, 0);
}

}  // namespace
}  // namespace zentra
