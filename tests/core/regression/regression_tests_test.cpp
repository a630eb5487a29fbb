/*
 * Tests ordinary least squares from input checks to numerical accuracy. The early tests fix which
 * inputs return nothing, which return a blocked result without coefficients, and which return a
 * fit with cautions. Later ones check that the plain, missing-aware and dataset forms agree, then
 * compare estimates with stored R output and NIST certified values. Helper functions build
 * deterministic columns and load the NIST files, so the tests use no random data. Message texts
 * and the order of issues are compared exactly, so rewording a message in the library breaks these
 * tests.
 */
#include "core/regression/regression_tests.h"

#include "core/model/imported_dataset.h"
#include "regression_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zentra {
namespace {

using regression_test::fixturePath;
using regression_test::logRelativeError;
using regression_test::relativeDifference;
using Status = AnalysisReadinessStatus;
using OptColumn = std::vector<std::optional<double>>;

// Stands for a value that is present but not a number. A missing cell is std::nullopt instead, and
// the two are handled differently.
constexpr double kNaNValue = std::numeric_limits<double>::quiet_NaN();

// Builds offset, offset + slope, offset + 2 * slope and so on: olsRamp(3, 0.7, 3) gives 3, 3.7,
// 4.4 up to rounding. Two ramps with nonzero slopes are linear functions of each other, which the
// collinearity cases rely on.
std::vector<double> olsRamp(std::size_t n, double slope, double offset) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = offset + slope * static_cast<double>(i);
    return v;
}

// A deterministic outcome that is not an exact function of the ramps.
std::vector<double> olsNoisyOutcome(std::size_t n) {
    // The sine term keeps the residuals away from 0, so a fit on a ramp does not run into the
    // exact-fit caution.
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) y[i] = 2.0 + 0.5 * static_cast<double>(i) + std::sin(static_cast<double>(i) * 1.7);
    return y;
}

// The braces select the iterator-range constructor, so each double becomes a filled optional. A
// NaN would come through as present, not as missing.
OptColumn olsPresent(const std::vector<double>& v) { return {v.begin(), v.end()}; }

TEST(OrdinaryLeastSquares, ShapesThatGiveNothing) {
    const auto x = olsRamp(10, 1, 0);
    const auto y = olsNoisyOutcome(10);
    // No predictors, a name count that differs from the column count, and a 9-row column beside a
    // 10-row outcome are all rejected with an empty result, not a blocked one.
    EXPECT_FALSE(RegressionTests::ordinaryLeastSquares(std::vector<std::vector<double>>{}, {}, y, 0.95));
    EXPECT_FALSE(RegressionTests::ordinaryLeastSquares({x}, {"a", "b"}, y, 0.95));
    EXPECT_FALSE(RegressionTests::ordinaryLeastSquares({olsRamp(9, 1, 0)}, {"a"}, y, 0.95));
    // A constant outcome is nothing, not a blocked result.
    EXPECT_FALSE(RegressionTests::ordinaryLeastSquares({x}, {"a"}, std::vector<double>(10, 3.0), 0.95));
    // NaN in the outcome: SST is not a number.
    auto yNaN = y;
    // The same NaN placed in a predictor is treated differently: it gives a blocked result, as the
    // collinear cases show.
    yNaN[4] = kNaNValue;
    EXPECT_FALSE(RegressionTests::ordinaryLeastSquares({x}, {"a"}, yNaN, 0.95));
}

TEST(OrdinaryLeastSquares, RowCountsAndTheirCautions) {
    // Two predictors: p + 1 = 3 complete rows give nothing; p + 2 = 4 give dfResidual 1 and
    // both small-sample cautions.
    const std::vector<double> a{1, 2, 3, 4}, b{2, 1, 4, 3}, y{1, 3, 2, 5};
    // Residual degrees of freedom are n - p - 1. Three rows leave 3 - 2 - 1 = 0, so there is
    // nothing to estimate the error variance from.
    EXPECT_FALSE(RegressionTests::ordinaryLeastSquares({{1, 2, 3}, {2, 1, 4}}, {"a", "b"}, std::vector<double>{1, 3, 2}, 0.95));
    const auto fit = RegressionTests::ordinaryLeastSquares({a, b}, {"a", "b"}, y, 0.95);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->dfResidual, 1);
    EXPECT_EQ(fit->readiness.status, Status::caution);
    // Four cases for two predictors is 2 per predictor, below 10, and the residual df is 1. The
    // caution about cases per predictor must come before the one about degrees of freedom.
    ASSERT_EQ(fit->readiness.issues.size(), 2u);
    EXPECT_EQ(fit->readiness.issues[0].message,
              "There are fewer than 10 cases per predictor (4 cases, 2 predictor(s)). Coefficient estimates may be "
              "unstable; treat this as exploratory.");
    EXPECT_EQ(fit->readiness.issues[1].message,
              "Residual degrees of freedom are low (1); standard errors and p-values are imprecise on a small sample.");
    EXPECT_EQ(fit->readiness.minimumRequired, "more cases than coefficients, ideally 10+ cases per predictor");

    // One predictor, 30 complete rows of 32: only the dropped-rows caution.
    const auto x = olsRamp(32, 0.3, 1);
    auto xs = olsPresent(x);
    auto ys = olsPresent(olsNoisyOutcome(32));
    // The two gaps sit in different rows, one in the predictor and one in the outcome, so listwise
    // deletion removes two rows, not one. That leaves 30 cases and 30 - 1 - 1 = 28 residual df,
    // enough to avoid both small-sample cautions.
    xs[3] = std::nullopt;
    ys[17] = std::nullopt;
    const auto dropped = RegressionTests::ordinaryLeastSquares({xs}, {"x"}, ys, 0.95);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->n, 30);
    EXPECT_EQ(dropped->dfResidual, 28);
    // totalRows counts the rows before deletion and validCases those after it, so their difference
    // is the 2 quoted in the message.
    EXPECT_EQ(dropped->readiness.totalRows, 32);
    EXPECT_EQ(dropped->readiness.validCases, 30);
    ASSERT_EQ(dropped->readiness.issues.size(), 1u);
    EXPECT_EQ(dropped->readiness.issues[0].message,
              "2 row(s) were dropped by listwise deletion because the outcome or a predictor was missing.");
    EXPECT_EQ(dropped->readiness.status, Status::caution);
}

TEST(OrdinaryLeastSquares, CollinearDesignsAreBlockedWithTheReason) {
    const auto y = olsNoisyOutcome(12);
    const auto x = olsRamp(12, 0.7, 3);
    const std::vector<double> z{3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8};
    auto xNaN = x;
    xNaN[5] = kNaNValue;
    // Each design fails for its own reason. The constant column is a multiple of the intercept. In
    // the third case 1.4i - 2 equals 2 * (3 + 0.7i) - 8, which is collinear only once the
    // intercept is counted. The NaN design is not collinear at all but ends in the same blocked
    // state.
    const struct {
        const char* what;
        std::vector<std::vector<double>> predictors;
    } cases[] = {
        {"constant predictor", {x, std::vector<double>(12, 0.1)}},
        {"duplicated predictor", {x, z, x}},
        {"predictor a multiple of another plus a constant", {x, olsRamp(12, 1.4, -2)}},
        {"NaN in a predictor", {xNaN, z}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> names;
        for (std::size_t j = 0; j < c.predictors.size(); ++j) names.push_back("x" + std::to_string(j + 1));
        const auto fit = RegressionTests::ordinaryLeastSquares(c.predictors, names, y, 0.95);
        // A blocked fit is still a filled optional. Code using the result must look at the
        // readiness status or the empty coefficient list, since having a value does not mean
        // having estimates.
        ASSERT_TRUE(fit);
        EXPECT_TRUE(fit->coefficients.empty());
        EXPECT_EQ(fit->n, 12);
        EXPECT_EQ(fit->predictorCount, static_cast<std::int64_t>(c.predictors.size()));
        // The counts are filled in even without a solution: 12 - 2 - 1 = 9 for two predictors and
        // 12 - 3 - 1 = 8 for three.
        EXPECT_EQ(fit->dfResidual, 12 - static_cast<std::int64_t>(c.predictors.size()) - 1);
        EXPECT_TRUE(std::isnan(fit->rSquared) && std::isnan(fit->fStatistic) && std::isnan(fit->pValue));
        EXPECT_EQ(fit->readiness.status, Status::blocked);
        EXPECT_EQ(fit->readiness.minimumRequired, "predictors that are not perfectly collinear");
        ASSERT_EQ(fit->readiness.issues.size(), 1u);
        EXPECT_EQ(fit->readiness.issues[0].status, Status::blocked);
        EXPECT_EQ(fit->readiness.issues[0].message,
                  "The predictors are perfectly collinear, so unique coefficients cannot be estimated. Remove or "
                  "combine redundant predictors.");
    }
}

TEST(OrdinaryLeastSquares, RowsAreInterceptThenPredictorsInInputOrder) {
    const auto table = regression_test::readNumericCsv(fixturePath("mtcars.csv"));
    const auto fit = RegressionTests::ordinaryLeastSquares({table.column("hp"), table.column("wt")}, {"hp", "wt"},
                                                           table.column("mpg"), 0.95);
    ASSERT_TRUE(fit);
    // The intercept takes index 0, so predictor j of the input is found at index j + 1.
    ASSERT_EQ(fit->coefficients.size(), 3u);
    EXPECT_EQ(fit->coefficients[0].name, "Intercept");
    EXPECT_EQ(fit->coefficients[1].name, "hp");
    EXPECT_EQ(fit->coefficients[2].name, "wt");
    // The intercept has no standardized estimate, so the optional stays empty and must not be
    // dereferenced for row 0.
    EXPECT_FALSE(fit->coefficients[0].standardizedEstimate);
    EXPECT_TRUE(fit->coefficients[1].standardizedEstimate && fit->coefficients[2].standardizedEstimate);
    // 32 cases, 2 predictors, 29 residual df: nothing to caution about.
    EXPECT_EQ(fit->readiness.status, Status::ready);
    EXPECT_TRUE(fit->readiness.issues.empty());
}

TEST(OrdinaryLeastSquares, ConfidenceLevelOutsideTheOpenIntervalBlanksOnlyTheBounds) {
    const auto table = regression_test::readNumericCsv(fixturePath("mtcars.csv"));
    const std::vector<std::vector<double>> x{table.column("wt"), table.column("hp")};
    const auto reference = RegressionTests::ordinaryLeastSquares(x, {"wt", "hp"}, table.column("mpg"), 0.95);
    ASSERT_TRUE(reference);
    // Both end points are excluded from the valid range. The fit itself must survive them, so the
    // run at 0.95 serves as the yardstick.
    for (const double level : {0.0, 1.0}) {
        SCOPED_TRACE(level);
        const auto fit = RegressionTests::ordinaryLeastSquares(x, {"wt", "hp"}, table.column("mpg"), level);
        ASSERT_TRUE(fit);
        ASSERT_EQ(fit->coefficients.size(), 3u);
        for (std::size_t j = 0; j < 3; ++j) {
            const auto& c = fit->coefficients[j];
            const auto& r = reference->coefficients[j];
            EXPECT_TRUE(std::isnan(c.lowerBound) && std::isnan(c.upperBound));
            // Exact equality is intended: the confidence level enters only the bounds, so the
            // other numbers must not change even in the last bit.
            EXPECT_EQ(c.estimate, r.estimate);
            EXPECT_EQ(c.standardError, r.standardError);
            EXPECT_EQ(c.t, r.t);
            EXPECT_EQ(c.pValue, r.pValue);
        }
        // The blank intervals are explained, not silent.
        ASSERT_EQ(fit->readiness.issues.size(), 1u);
        EXPECT_EQ(fit->readiness.issues[0].message,
                  "The confidence level must lie strictly between 0 and 1, so no confidence intervals are given.");
    }
}

TEST(OrdinaryLeastSquares, AnExactFitSaysWhyItHasNoStandardErrors) {
    // With 25 rows and one predictor there are 25 cases per predictor and 23 residual df. Neither
    // small-sample caution applies, so the exact-fit message has to be the only issue.
    const auto x = olsRamp(25, 1, 0);
    const auto y = olsRamp(25, 2, 5);  // y = 5 + 2x exactly
    const auto fit = RegressionTests::ordinaryLeastSquares({x}, {"x"}, y, 0.95);
    ASSERT_TRUE(fit);
    // The data are small whole numbers, which doubles hold exactly, and the estimates are required
    // to be exact too.
    EXPECT_EQ(fit->coefficients[1].estimate, 2.0);
    EXPECT_EQ(fit->coefficients[0].estimate, 5.0);
    EXPECT_EQ(fit->coefficients[1].standardError, 0.0);
    // With a standard error of 0 the t statistic is reported as NaN, not as infinity, and the
    // p-value follows it.
    EXPECT_TRUE(std::isnan(fit->coefficients[1].t) && std::isnan(fit->coefficients[1].pValue));
    EXPECT_EQ(fit->rSquared, 1.0);
    ASSERT_EQ(fit->readiness.issues.size(), 1u);
    EXPECT_EQ(fit->readiness.issues[0].message,
              "The model fits every case exactly (the residual variance is 0), so standard errors, t statistics and "
              "p-values cannot be computed.");
    EXPECT_EQ(fit->readiness.status, Status::caution);
}

TEST(OrdinaryLeastSquares, PlainMissingAwareAndDatasetFormsAgree) {
    const auto table = regression_test::readNumericCsv(fixturePath("attitude.csv"));
    const std::vector<std::string> names{"complaints", "learning"};
    const auto plain = RegressionTests::ordinaryLeastSquares({table.column("complaints"), table.column("learning")},
                                                             names, table.column("rating"), 0.95);
    const auto optional = RegressionTests::ordinaryLeastSquares(
        {olsPresent(table.column("complaints")), olsPresent(table.column("learning"))}, names,
        olsPresent(table.column("rating")), 0.95);
    ASSERT_TRUE(plain && optional);
    // The whole results are compared with no tolerance, so wrapping complete columns in optionals
    // must not alter the outcome.
    EXPECT_EQ(*plain, *optional);

    ImportedDataset dataset;
    dataset.headers = table.headers;
    const std::size_t rows = table.columns.front().size();
    std::vector<std::vector<std::string>> cells;
    // The table is stored by column and the dataset takes rows, so the cells are transposed here.
    // cellText writes the shortest text that reads back as the same double, so no precision is
    // lost on the way.
    for (std::size_t i = 0; i < rows; ++i) {
        std::vector<std::string> row;
        for (const auto& column : table.columns) row.push_back(regression_test::cellText(column[i]));
        cells.push_back(row);
    }
    dataset.setRows(cells);
    dataset.setCell(2, 1, "");  // a missing complaints cell drops the row
    const auto fromDataset = RegressionTests::ordinaryLeastSquares(dataset, "rating", names, 0.95);
    ASSERT_TRUE(fromDataset);
    // Only the row with the blank cell is left out of n, while totalRows still counts it.
    EXPECT_EQ(fromDataset->n, static_cast<std::int64_t>(rows) - 1);
    EXPECT_EQ(fromDataset->readiness.totalRows, static_cast<std::int64_t>(rows));
    // An unknown outcome or predictor name gives an empty result, even when the other names are
    // valid.
    EXPECT_FALSE(RegressionTests::ordinaryLeastSquares(dataset, "no such column", names, 0.95));
    EXPECT_FALSE(RegressionTests::ordinaryLeastSquares(dataset, "rating", {"complaints", "nope"}, 0.95));
}

// R 4.2.2: lm, summary.lm and confint on mtcars (mpg ~ wt + hp + qsec + drat) and attitude
// (rating ~ all six), written by tools/regression_reference.R.
TEST(OrdinaryLeastSquares, MatchesRsLmOnMtcarsAndAttitude) {
    const auto reference = regression_test::readReference(fixturePath("r_reference.txt"));
    // The error is relative to the larger of the two magnitudes, so 1e-8 asks for about eight
    // matching digits whatever the scale of the coefficient.
    const auto close = [](double ours, double r) { EXPECT_LE(relativeDifference(ours, r), 1e-8) << ours << " vs R " << r; };
    for (const auto& model : regression_test::referenceModels()) {
        SCOPED_TRACE(model.name);
        const auto table = regression_test::readNumericCsv(fixturePath(model.name + ".csv"));
        std::vector<std::vector<double>> x;
        for (const auto& p : model.predictors) x.push_back(table.column(p));
        // The lambda returns a reference into the map, which outlives the loop, so no vector is
        // copied per lookup. The explicit return type is needed, as a deduced one would copy.
        const auto& ref = [&](const std::string& key) -> const std::vector<double>& {
            return reference.at(model.name + "." + key);
        };
        const auto fit95 = RegressionTests::ordinaryLeastSquares(x, model.predictors, table.column(model.outcome), 0.95);
        // The second fit is used only for its narrower bounds. The other quantities are checked on
        // the 95% fit.
        const auto fit90 = RegressionTests::ordinaryLeastSquares(x, model.predictors, table.column(model.outcome), 0.90);
        ASSERT_TRUE(fit95 && fit90);
        ASSERT_EQ(fit95->coefficients.size(), model.predictors.size() + 1);
        for (std::size_t j = 0; j < fit95->coefficients.size(); ++j) {
            const auto& c = fit95->coefficients[j];
            close(c.estimate, ref("estimate")[j]);
            close(c.standardError, ref("se")[j]);
            close(c.t, ref("t")[j]);
            close(c.pValue, ref("p")[j]);
            close(c.lowerBound, ref("ci95.lower")[j]);
            close(c.upperBound, ref("ci95.upper")[j]);
            close(fit90->coefficients[j].lowerBound, ref("ci90.lower")[j]);
            close(fit90->coefficients[j].upperBound, ref("ci90.upper")[j]);
            // R's beta list has no intercept entry, so coefficient j pairs with beta[j - 1]: wt is
            // coefficient 1 and beta[0].
            if (j > 0) close(*c.standardizedEstimate, ref("beta")[j - 1]);
        }
        close(fit95->rSquared, ref("r2")[0]);
        close(fit95->adjustedRSquared, ref("adjr2")[0]);
        close(fit95->fStatistic, ref("F")[0]);
        close(fit95->pValue, ref("Fp")[0]);
        close(fit95->residualStandardError, ref("sigma")[0]);
    }
}

// NIST StRD linear least squares (certified to 15 digits). LRE = correct significant digits.
struct NistCase {
    // Forms part of both file names, the data file and the certified one, so it must match their
    // spelling.
    std::string name;
    int degree;  // > 0: polynomial in the single x column; 0: the columns as given
};

// The two vectors are parallel: position j holds the estimate and the standard error of the same
// coefficient, intercept first.
struct Certified {
    std::vector<double> coefficients, standardErrors;
    double residualSd = 0, rSquared = 0;
};

// Reads one certified file: the header line is dropped, then the second cell of a row names the
// statistic and the third holds its value. Rows with other names are ignored. If the file cannot
// be opened, the vectors stay empty.
Certified readCertified(const std::string& name) {
    Certified c;
    std::ifstream in(fixturePath("nist/nist_lls_" + name + "_certified.csv"));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const auto cells = regression_test::splitCommas(line);
        if (cells.size() < 3) continue;
        const std::string& stat = cells[1];
        const double value = std::stod(cells[2]);
        // A B followed by a digit marks a coefficient, so B0 and B10 both match. The number itself
        // is not used: the position comes from the order of rows in the file. The cast is needed
        // because isdigit is undefined for negative char values.
        if (stat.size() >= 2 && stat[0] == 'B' && std::isdigit(static_cast<unsigned char>(stat[1]))) {
            c.coefficients.push_back(value);
            c.standardErrors.push_back(std::stod(cells[3]));
        } else if (stat == "residual_sd") {
            c.residualSd = value;
        } else if (stat == "r_squared") {
            c.rSquared = value;
        }
    }
    return c;
}

// Builds the design for one NIST problem and fits it. A polynomial case expands the x column into
// its powers, and a degree of 0 uses the file's own columns. The outcome is the column named y in
// both cases.
std::optional<MultipleRegressionResult> fitNist(const NistCase& c) {
    const auto table = regression_test::readNumericCsv(fixturePath("nist/nist_lls_" + c.name + ".csv"));
    std::vector<std::vector<double>> x;
    std::vector<std::string> names;
    if (c.degree > 0) {
        const auto& base = table.column("x");
        // Powers start at 1 because the fit adds the intercept itself. Degree 5 therefore gives 5
        // predictors and 6 coefficients.
        for (int d = 1; d <= c.degree; ++d) {
            std::vector<double> power(base.size());
            for (std::size_t i = 0; i < base.size(); ++i) power[i] = std::pow(base[i], d);
            x.push_back(power);
            names.push_back("x^" + std::to_string(d));
        }
    } else {
        // Column 0 is skipped as the outcome, so y must come first in a file used this way.
        // Otherwise it would end up among its own predictors.
        for (std::size_t j = 1; j < table.headers.size(); ++j) {
            x.push_back(table.columns[j]);
            names.push_back(table.headers[j]);
        }
    }
    return RegressionTests::ordinaryLeastSquares(x, names, table.column("y"), 0.95);
}

TEST(OrdinaryLeastSquares, NistCertifiedValuesToNineDigits) {
    const NistCase cases[] = {{"Norris", 1},   {"Pontius", 2},  {"Longley", 0},  {"Wampler1", 5},
                              {"Wampler2", 5}, {"Wampler3", 5}, {"Wampler4", 5}, {"Wampler5", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Certified certified = readCertified(c.name);
        const auto fit = fitNist(c);
        ASSERT_TRUE(fit);
        // This must stop the test on a mismatch, because the loop below indexes both lists by the
        // same j.
        ASSERT_EQ(fit->coefficients.size(), certified.coefficients.size());
        // Starts at 15, the score logRelativeError gives for exact equality, so the recorded worst
        // value never exceeds it.
        double worst = 15;
        for (std::size_t j = 0; j < certified.coefficients.size(); ++j) {
            const double b = logRelativeError(fit->coefficients[j].estimate, certified.coefficients[j]);
            const double se = logRelativeError(fit->coefficients[j].standardError, certified.standardErrors[j]);
            // A score of 9 means a relative error of at most 1e-9. Where the certified value is 0,
            // the score uses the absolute error instead.
            EXPECT_GE(b, 9.0) << "B" << j;
            EXPECT_GE(se, 9.0) << "SE of B" << j;
            worst = std::min({worst, b, se});
        }
        EXPECT_GE(logRelativeError(fit->residualStandardError, certified.residualSd), 9.0);
        EXPECT_GE(logRelativeError(fit->rSquared, certified.rSquared), 9.0);
        // Stores the weakest score in the test report, for example under Norris_worst_lre. It does
        // not decide whether the test passes, but it shows accuracy slipping before the limit of 9
        // is reached.
        RecordProperty(c.name + "_worst_lre", std::to_string(worst));
    }
}

// Filip (a degree-10 polynomial, condition number near 1e15) passes the rank test; the refined
// solution keeps at least 7 correct digits where a plain solver keeps none.
TEST(OrdinaryLeastSquares, NistFilipToSevenDigits) {
    const Certified certified = readCertified("Filip");
    const auto fit = fitNist({"Filip", 10});
    ASSERT_TRUE(fit);
    // Ten powers of x plus the intercept make 11 coefficients. The check has to stop the test,
    // since the loop relies on that fixed count.
    ASSERT_EQ(fit->coefficients.size(), 11u);
    for (std::size_t j = 0; j < 11; ++j) {
        EXPECT_GE(logRelativeError(fit->coefficients[j].estimate, certified.coefficients[j]), 7.0) << "B" << j;
        EXPECT_GE(logRelativeError(fit->coefficients[j].standardError, certified.standardErrors[j]), 7.0) << "SE of B" << j;
    }
    // The limit is 7 here as well, a relative error of at most 1e-7, because these figures come
    // from the same ill-conditioned fit.
    EXPECT_GE(logRelativeError(fit->residualStandardError, certified.residualSd), 7.0);
    EXPECT_GE(logRelativeError(fit->rSquared, certified.rSquared), 7.0);
}

}  // namespace
}  // namespace zentra
