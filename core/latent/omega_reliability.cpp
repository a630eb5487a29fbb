#include "core/latent/omega_reliability.h"

#include "core/describe/reliability_analyzer.h"
#include "core/latent/exploratory_factor_analysis.h"
#include "core/latent/finite_items.h"
#include "core/numerics/latent_variable_support.h"
#include "core/numerics/linear_algebra.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zentra::OmegaReliabilityAnalyzer {

namespace {

ReliabilityAnalyzer::ResponseMatrix omegaListwiseMatrix(const std::vector<std::vector<std::optional<double>>>& items) {
    ReliabilityAnalyzer::ResponseMatrix rows;
    if (items.empty()) return rows;
    for (std::size_t r = 0; r < items.front().size(); ++r) {
        std::vector<std::optional<double>> row;
        bool complete = true;
        for (const auto& column : items) {
            if (r >= column.size() || !column[r]) {
                complete = false;
                break;
            }
            row.push_back(column[r]);
        }
        if (complete) rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

std::optional<std::vector<double>> singleFactorLoadings(const std::vector<double>& correlation, std::int64_t n) {
    auto start = FactorAnalyzer::squaredMultipleCorrelations(correlation, n);
    std::vector<double> current = start ? *start : FactorAnalyzer::maxAbsoluteCorrelations(correlation, n);
    std::vector<double> loadings(static_cast<std::size_t>(n));
    for (int pass = 0; pass < 100; ++pass) {
        std::vector<double> reduced = correlation;
        for (std::int64_t i = 0; i < n; ++i) reduced[i * n + i] = current[i];
        const auto eigen = LinearAlgebra::symmetricEigen(reduced, n);
        if (!eigen) return std::nullopt;
        const double root = std::sqrt(std::max(eigen->values[0], 0.0));
        double change = 0.0;
        for (std::int64_t i = 0; i < n; ++i) {
            loadings[i] = root * eigen->vectors[0][i];
            const double squared = loadings[i] * loadings[i];
            change = std::max(change, std::abs(squared - current[i]));
            current[i] = squared;
        }
        if (change < 1e-9) break;
    }
    const auto positive = std::count_if(loadings.begin(), loadings.end(), [](double l) { return l > 0; });
    if (n > 2 * positive) {
        for (double& l : loadings) l = -l;
    }
    return loadings;
}

std::optional<OmegaReliabilityResult> analyze(const std::vector<std::vector<std::optional<double>>>& items) {
    const auto finite = LatentItems::finiteOnly(items);
    const auto prepared = LatentVariableSupport::prepare(finite, {.keepStandardizedRows = false});
    if (!prepared) return std::nullopt;
    const std::int64_t p = prepared->itemCount;
    const auto loadings = singleFactorLoadings(prepared->correlationMatrix, p);
    if (!loadings || loadings->empty()) return std::nullopt;
    double sum = 0.0;
    double unique = 0.0;
    for (const double l : *loadings) {
        sum += l;
        unique += 1.0 - l * l;
    }
    if (!(sum * sum + unique > 0)) return std::nullopt;

    OmegaReliabilityResult result;
    result.itemCount = p;
    result.casesUsed = prepared->casesUsed;
    result.omegaTotal = sum * sum / (sum * sum + unique);
    result.loadings = *loadings;
    result.cronbachAlpha = ReliabilityAnalyzer::cronbachAlpha(omegaListwiseMatrix(finite));
    result.reportingNotes = {"Omega is internal-consistency evidence, not validity.",
                             "This estimate assumes a single common factor (one-factor congeneric model).",
                             "Omega does not assume equal item loadings; Cronbach alpha does (tau-equivalence)."};
    if (result.cronbachAlpha) {
        const double difference = result.omegaTotal - *result.cronbachAlpha;
        if (std::abs(difference) < 0.0001) {
            result.reportingNotes.emplace_back("Omega and alpha agree here, consistent with near-equal loadings.");
        } else if (difference > 0) {
            result.reportingNotes.emplace_back(
                "Omega exceeds alpha, consistent with unequal loadings where alpha underestimates reliability.");
        } else {
            result.reportingNotes.emplace_back("Alpha exceeds omega here; inspect dimensionality and item loadings.");
        }
    }
    result.readiness = LatentVariableSupport::readiness("McDonald omega", p, LatentItems::firstColumnLength(items),
                                                        prepared->casesUsed);
    return result;
}

}  // namespace zentra::OmegaReliabilityAnalyzer
