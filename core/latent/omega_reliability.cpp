/*
 * Estimates McDonald's omega for a set of items from a single-factor solution and sets Cronbach's
 * alpha beside it. Both analyze overloads pass their columns to one template, which has them
 * prepared into a correlation matrix, extracts loadings from it with singleFactorLoadings and
 * combines those into omega. Alpha takes a separate path through the raw item values, and a
 * missing alpha leaves omega in place but drops the note that compares the two.
 */
#include "core/latent/omega_reliability.h"

#include "core/describe/descriptive_statistics.h"
#include "core/latent/exploratory_factor_analysis.h"
#include "core/latent/finite_items.h"
#include "core/numerics/latent_variable_support.h"
#include "core/numerics/linear_algebra.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zentra::OmegaReliabilityAnalyzer {

namespace {

// Cronbach's alpha over the rows where every item holds a finite value, as
// ReliabilityAnalyzer::cronbachAlpha computes it (the item variances and the variance of the row
// totals, each total summed in item order), read column by column instead of through one vector
// per row.
template <typename Column>
std::optional<double> listwiseAlpha(const std::vector<Column>& items) {
    if (items.size() < 2) return std::nullopt;
    // The first column sets the number of rows. A shorter column makes the rows beyond its end
    // unusable instead of being read out of range.
    const std::size_t rows = LatentVariableSupport::cellCount(items.front());
    std::vector<std::size_t> complete;
    for (std::size_t r = 0; r < rows; ++r) {
        bool usable = true;
        for (const auto& column : items) {
            if (r >= LatentVariableSupport::cellCount(column) || !LatentVariableSupport::holdsNumber(column, r) ||
                !std::isfinite(LatentVariableSupport::numberAt(column, r))) {
                usable = false;
                break;
            }
        }
        if (usable) complete.push_back(r);
    }
    if (complete.size() < 2) return std::nullopt;
    double itemVarianceSum = 0.0;
    std::vector<double> column(complete.size()), totals(complete.size(), 0.0);
    for (const auto& item : items) {
        for (std::size_t i = 0; i < complete.size(); ++i) {
            column[i] = LatentVariableSupport::numberAt(item, complete[i]);
            // totals builds up across the items, so it holds the full row sums only after the last
            // item.
            totals[i] += column[i];
        }
        const auto v = DescriptiveStatistics::variance(column, true);
        if (!v) return std::nullopt;
        itemVarianceSum += *v;
    }
    const auto totalVariance = DescriptiveStatistics::variance(totals, true);
    // A total that does not vary would mean a division by zero; the negated comparison rejects a
    // NaN too.
    if (!totalVariance || !(*totalVariance > 0.0)) return std::nullopt;
    const double kd = static_cast<double>(items.size());
    // Three items with variance 1 each and a total variance of 6 give 1.5 * (1 - 3 / 6) = 0.75.
    const double alpha = kd / (kd - 1.0) * (1.0 - itemVarianceSum / *totalVariance);
    if (!std::isfinite(alpha)) return std::nullopt;
    return alpha;
}

}  // namespace

// Iterated principal-axis extraction of one factor; n is the number of items, not of cases. The
// diagonal starts at the squared multiple correlations, or at each item's largest absolute
// correlation when those are unavailable, and is then replaced by the squared loadings until they
// settle.
std::optional<std::vector<double>> singleFactorLoadings(const std::vector<double>& correlation, std::int64_t n) {
    auto start = FactorAnalyzer::squaredMultipleCorrelations(correlation, n);
    std::vector<double> current = start ? *start : FactorAnalyzer::maxAbsoluteCorrelations(correlation, n);
    std::vector<double> loadings(static_cast<std::size_t>(n));
    for (int pass = 0; pass < 100; ++pass) {
        std::vector<double> reduced = correlation;
        for (std::int64_t i = 0; i < n; ++i) reduced[i * n + i] = current[i];
        const auto eigen = LinearAlgebra::symmetricEigen(reduced, n);
        if (!eigen) return std::nullopt;
        // The first eigenpair is taken as the factor. A reduced matrix can have negative
        // eigenvalues, so the root is floored at 0.
        const double root = std::sqrt(std::max(eigen->values[0], 0.0));
        double change = 0.0;
        for (std::int64_t i = 0; i < n; ++i) {
            loadings[i] = root * eigen->vectors[0][i];
            const double squared = loadings[i] * loadings[i];
            change = std::max(change, std::abs(squared - current[i]));
            current[i] = squared;
        }
        // If 100 passes do not reach this tolerance, the loadings of the last pass are still
        // returned.
        if (change < 1e-9) break;
    }
    const auto positive = std::count_if(loadings.begin(), loadings.end(), [](double l) { return l > 0; });
    // The sign of an eigenvector is arbitrary, so the loadings are flipped when fewer than half
    // are positive: 2 of 5 flips, 2 of 4 does not. Omega squares the sum and is the same either
    // way.
    if (n > 2 * positive) {
        for (double& l : loadings) l = -l;
    }
    return loadings;
}

namespace {

template <typename Column>
std::optional<OmegaReliabilityResult> analyzeColumns(const std::vector<Column>& items) {
    const auto prepared =
        LatentVariableSupport::prepare(items, {.keepStandardizedRows = false, .nonFiniteAsMissing = true});
    if (!prepared) return std::nullopt;
    const std::int64_t p = prepared->itemCount;
    const auto loadings = singleFactorLoadings(prepared->correlationMatrix, p);
    if (!loadings || loadings->empty()) return std::nullopt;
    double sum = 0.0;
    double unique = 0.0;
    for (const double l : *loadings) {
        sum += l;
        // For standardized items the part not explained by the factor is 1 minus the squared
        // loading.
        unique += 1.0 - l * l;
    }
    if (!(sum * sum + unique > 0)) return std::nullopt;

    OmegaReliabilityResult result;
    result.itemCount = p;
    result.casesUsed = prepared->casesUsed;
    // Three loadings of 0.7 give 2.1 squared = 4.41 and a unique part of 1.53, so omega is 4.41 /
    // 5.94, about 0.742.
    result.omegaTotal = sum * sum / (sum * sum + unique);
    result.loadings = *loadings;
    // Computed from raw item variances, while omega rests on correlations, so items with unequal
    // spread can also separate the two.
    result.cronbachAlpha = listwiseAlpha(items);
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

}  // namespace

std::optional<OmegaReliabilityResult> analyze(const std::vector<std::vector<std::optional<double>>>& items) {
    return analyzeColumns(items);
}

std::optional<OmegaReliabilityResult> analyze(const std::vector<ItemColumnView>& items) { return analyzeColumns(items); }

}  // namespace zentra::OmegaReliabilityAnalyzer
