/*
 * Analyses the completed data sets one at a time and hands the per-set estimates and their
 * variances to MultipleImputation::pool, which combines them. Both public functions first turn
 * names into column indices, then loop over the data sets, pass over those that give no usable
 * result and pool what remains. The regression gathers one pair of lists per coefficient; the
 * correlation gathers a single pair on the z scale and converts the pooled answer back. No state
 * survives a call.
 */
#include "core/regression/mice_analysis.h"

#include "core/describe/category_text.h"
#include "core/numerics/math_distributions.h"
#include "core/numerics/multiple_imputation_pooling.h"
#include "core/regression/regression_tests.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace zentra::MICEAnalysis {

namespace {

// Both sides are compared by canonical key, and the first match wins when two names are
// equivalent.
std::optional<std::size_t> variableIndex(const std::vector<std::string>& names, const std::string& name) {
    const std::string key = CategoryText::canonicalKey(name);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (CategoryText::canonicalKey(names[i]) == key) return i;
    return std::nullopt;
}

// A row too short to hold the variable gives a missing value.
std::vector<std::optional<double>> column(const ImputedDataset& rows, std::size_t index) {
    std::vector<std::optional<double>> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(index < row.size() ? std::optional<double>(row[index]) : std::nullopt);
    return out;
}

// Two passes, means first and then sums of squares about them. The divisors n or n - 1 would
// cancel in the ratio, so the raw sums are used.
std::optional<double> pearsonCorrelation(const std::vector<double>& x, const std::vector<double>& y) {
    if (x.size() < 2 || x.size() != y.size()) return std::nullopt;
    const auto n = static_cast<double>(x.size());
    double mx = 0, my = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        mx += x[i];
        my += y[i];
    }
    mx /= n;
    my /= n;
    double sxy = 0, sxx = 0, syy = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    // Written as a negated comparison so that a NaN sum is refused together with the zero sum of a
    // constant variable.
    if (!(sxx > 0) || !(syy > 0)) return std::nullopt;
    // Taking the roots separately avoids the overflow of sxx * syy: two sums of 1e200 still give a
    // finite divisor.
    return sxy / (std::sqrt(sxx) * std::sqrt(syy));
}

}  // namespace

std::vector<PooledCoefficient> pooledRegression(const std::vector<ImputedDataset>& imputedDatasets,
                                                const std::vector<std::string>& variableNames,
                                                const std::string& outcome,
                                                const std::vector<std::string>& predictors) {
    const auto outcomeIndex = variableIndex(variableNames, outcome);
    if (!outcomeIndex || imputedDatasets.empty()) return {};
    std::vector<std::size_t> predictorIndices;
    for (const auto& name : predictors)
        if (const auto index = variableIndex(variableNames, name)) predictorIndices.push_back(*index);
    if (predictorIndices.empty()) return {};

    // The map sorts by name, so this list keeps the order in which coefficients first appeared,
    // which is the order of the output.
    std::vector<std::string> order;
    std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> pooledInputs;
    for (const auto& rows : imputedDatasets) {
        std::vector<std::vector<std::optional<double>>> columns;
        for (std::size_t index : predictorIndices) columns.push_back(column(rows, index));
        const auto y = column(rows, *outcomeIndex);
        const auto fit = RegressionTests::ordinaryLeastSquares(columns, predictors, y, 0.95);
        // A failed fit adds nothing, so the lists of a coefficient hold one entry per successful
        // fit that reported it.
        if (!fit) continue;
        for (const auto& row : fit->coefficients) {
            auto [it, added] = pooledInputs.try_emplace(row.name);
            if (added) order.push_back(row.name);
            it->second.first.push_back(row.estimate);
            // Pooling takes variances, not standard errors: a standard error of 0.5 enters as
            // 0.25.
            it->second.second.push_back(row.standardError * row.standardError);
        }
    }

    std::vector<PooledCoefficient> out;
    for (const auto& name : order) {
        const auto& [estimates, variances] = pooledInputs.at(name);
        const auto pooled = MultipleImputation::pool(estimates, variances, 0.95);
        if (!pooled || !pooled->readiness.canRun()) continue;
        PooledCoefficient row;
        row.name = name;
        row.estimate = pooled->estimate;
        row.standardError = pooled->standardError;
        row.degreesOfFreedom = pooled->degreesOfFreedom;
        row.fractionMissingInfo = pooled->fractionMissingInfo;
        row.ciLower = pooled->confidenceIntervalLower;
        row.ciUpper = pooled->confidenceIntervalUpper;
        // An estimate of 1.5 with standard error 0.5 gives t = 3; a zero standard error gives NaN
        // instead of a division by zero.
        row.t = row.standardError > 0 ? row.estimate / row.standardError : std::numeric_limits<double>::quiet_NaN();
        row.pValue = MathDistributions::studentTPValue(row.t, row.degreesOfFreedom);
        out.push_back(std::move(row));
    }
    return out;
}

std::optional<PooledCorrelation> pooledCorrelation(const std::vector<ImputedDataset>& imputedDatasets,
                                                   const std::vector<std::string>& variableNames,
                                                   const std::string& x, const std::string& y,
                                                   double confidenceLevel) {
    const auto xi = variableIndex(variableNames, x);
    const auto yi = variableIndex(variableNames, y);
    if (!xi || !yi) return std::nullopt;
    std::vector<double> zs, variances;
    for (const auto& rows : imputedDatasets) {
        const std::size_t n = rows.size();
        if (n <= 3) continue;
        // A row lacking either value is left out of this data set's correlation.
        std::vector<double> xs, ys;
        xs.reserve(n);
        ys.reserve(n);
        for (const auto& row : rows) {
            if (*xi >= row.size() || *yi >= row.size()) continue;
            xs.push_back(row[*xi]);
            ys.push_back(row[*yi]);
        }
        // Checked again after short rows are dropped, because the variance below divides by the
        // count of rows used minus 3.
        if (xs.size() <= 3) continue;
        const auto r = pearsonCorrelation(xs, ys);
        if (!r) continue;
        // atanh is infinite at -1 and 1, so a perfect correlation is pulled in to 0.999999, which
        // gives a z of about 7.25.
        zs.push_back(std::atanh(std::clamp(*r, -0.999999, 0.999999)));
        // The variance of z depends only on the rows used: 28 rows give 1 / 25 = 0.04, a standard
        // error of 0.2.
        variances.push_back(1.0 / (static_cast<double>(xs.size()) - 3.0));
    }
    const auto pooled = MultipleImputation::pool(zs, variances, confidenceLevel);
    if (!pooled || !pooled->readiness.canRun()) return std::nullopt;
    // tanh is increasing, so the limits keep their order and stay within -1 and 1. The fraction of
    // missing information is passed on as computed on the z scale.
    return PooledCorrelation{std::tanh(pooled->estimate), std::tanh(pooled->confidenceIntervalLower),
                             std::tanh(pooled->confidenceIntervalUpper), pooled->fractionMissingInfo,
                             pooled->m};
}

}  // namespace zentra::MICEAnalysis
