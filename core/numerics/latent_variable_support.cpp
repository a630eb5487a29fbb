#include "core/numerics/latent_variable_support.h"

#include <cmath>
#include <cstddef>

namespace zentra::LatentVariableSupport {

std::optional<Prepared> prepare(const std::vector<std::vector<std::optional<double>>>& items) {
    const std::size_t p = items.size();
    if (p < 2 || items.front().empty()) return std::nullopt;
    const std::size_t rows = items.front().size();
    for (const auto& column : items) {
        if (column.size() != rows) return std::nullopt;
    }

    std::vector<std::size_t> retained;
    for (std::size_t r = 0; r < rows; ++r) {
        bool complete = true;
        for (const auto& column : items) {
            if (!column[r]) {
                complete = false;
                break;
            }
        }
        if (complete) retained.push_back(r);
    }
    const std::size_t n = retained.size();
    if (n < 3) return std::nullopt;

    Prepared prepared;
    prepared.itemCount = static_cast<std::int64_t>(p);
    prepared.casesUsed = static_cast<std::int64_t>(n);
    prepared.standardizedRows.assign(n, std::vector<double>(p));
    const double nd = static_cast<double>(n);
    for (std::size_t i = 0; i < p; ++i) {
        double sum = 0;
        for (const auto r : retained) sum += *items[i][r];
        const double mean = sum / nd;
        double squares = 0;
        for (const auto r : retained) {
            const double d = *items[i][r] - mean;
            squares += d * d;
        }
        const double sd = std::sqrt(squares / (nd - 1));
        // A non-finite value would otherwise turn the whole correlation matrix into NaN.
        if (!(sd > 0) || !std::isfinite(sd)) return std::nullopt;
        for (std::size_t row = 0; row < n; ++row) {
            prepared.standardizedRows[row][i] = (*items[i][retained[row]] - mean) / sd;
        }
    }

    // Row by row over the upper triangle: each sum still runs over the rows in order, but every
    // row is read once instead of once per pair of items.
    auto& corr = prepared.correlationMatrix;
    corr.assign(p * p, 0.0);
    for (const auto& row : prepared.standardizedRows) {
        for (std::size_t i = 0; i < p; ++i) {
            const double zi = row[i];
            double* sums = &corr[i * p];
            for (std::size_t k = i + 1; k < p; ++k) sums[k] += zi * row[k];
        }
    }
    for (std::size_t i = 0; i < p; ++i) {
        corr[i * p + i] = 1.0;
        for (std::size_t k = i + 1; k < p; ++k) {
            corr[i * p + k] /= nd - 1;
            corr[k * p + i] = corr[i * p + k];
        }
    }
    return prepared;
}

AnalysisReadiness readiness(const std::string& method, std::int64_t itemCount,
                            std::int64_t totalRows, std::int64_t casesUsed) {
    std::vector<AnalysisReadinessIssue> issues;
    if (itemCount < 2) {
        issues.push_back(
            {AnalysisReadinessStatus::blocked, method + " needs at least two item columns."});
    }
    if (casesUsed < 3) {
        issues.push_back(
            {AnalysisReadinessStatus::blocked, "Fewer than three complete cases are available."});
    } else {
        if (casesUsed < 100) {
            issues.push_back({AnalysisReadinessStatus::caution,
                              "Cases used is below 100; latent-variable estimates are unstable at "
                              "this sample size."});
        }
        if (itemCount >= 1 && casesUsed < 5 * itemCount) {
            issues.push_back({AnalysisReadinessStatus::caution,
                              "Fewer than five cases per item; results are descriptive only."});
        }
    }

    auto status = AnalysisReadinessStatus::ready;
    for (const auto& issue : issues) {
        if (issue.status == AnalysisReadinessStatus::blocked) {
            status = AnalysisReadinessStatus::blocked;
            break;
        }
        if (issue.status == AnalysisReadinessStatus::caution) status = AnalysisReadinessStatus::caution;
    }
    return AnalysisReadiness{status, "at least two items and at least three complete cases",
                             totalRows, casesUsed, std::nullopt, std::move(issues)};
}

}  // namespace zentra::LatentVariableSupport
