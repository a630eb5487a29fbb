/*
 * Tests category counts against expected proportions and returns the statistic, p value, expected
 * counts, warnings and a readiness verdict together. The two label forms funnel into the counts
 * form: strings become views, views are coded and tallied, and the tallies go on with one weight
 * per category. The counts form turns unusable input away as it goes, so a caller gets either a
 * complete result or nothing. No state is kept between calls.
 */
#include "core/describe/goodness_of_fit.h"

#include "core/describe/category_text.h"
#include "core/numerics/math_distributions.h"

#include <cmath>
#include <unordered_map>

namespace zentra::GoodnessOfFit {
namespace {

// Called only once chiSquare has ruled out fewer than 2 categories and an empty total, so the
// verdict is ready or caution and never blocked.
AnalysisReadiness goodnessOfFitReadiness(std::int64_t total, std::size_t k, std::int64_t lowCells) {
    std::vector<AnalysisReadinessIssue> issues;
    const std::string categories = std::to_string(k);
    if (lowCells >= 1)
        issues.push_back({AnalysisReadinessStatus::caution,
                          std::to_string(lowCells) + " of " + categories +
                              " expected cells are below 5; the chi-square approximation may not hold."});
    // The same as a mean expected count below 5: with 4 categories a total of 19 raises this and
    // 20 does not. With unequal weights the low-cell issue can appear without this one.
    if (total < 5 * static_cast<std::int64_t>(k))
        issues.push_back({AnalysisReadinessStatus::caution, "Total count " + std::to_string(total) +
                                                                " is small relative to " + categories +
                                                                " categories; treat the result as exploratory."});
    return AnalysisReadiness{issues.empty() ? AnalysisReadinessStatus::ready : AnalysisReadinessStatus::caution,
                             "at least 2 categories with a positive total count; expected cells of at least 5 for a "
                             "reliable approximation",
                             total, total, std::nullopt, std::move(issues)};
}

}  // namespace

std::optional<GoodnessOfFitResult> chiSquare(std::span<const std::int64_t> observed,
                                             const std::optional<std::vector<std::string>>& categoryLabels,
                                             const std::optional<std::vector<double>>& expectedProportions) {
    const std::size_t k = observed.size();
    // A single category leaves zero degrees of freedom, so there is nothing to test.
    if (k < 2) return std::nullopt;
    std::int64_t total = 0;
    for (std::int64_t count : observed) total += count;
    if (total < 1) return std::nullopt;

    GoodnessOfFitResult result;
    if (categoryLabels && categoryLabels->size() == k) {
        result.categoryLabels = *categoryLabels;
    } else {
        for (std::size_t i = 0; i < k; ++i) result.categoryLabels.push_back("Category " + std::to_string(i + 1));
    }

    const auto n = static_cast<double>(total);
    // The uniform expectation stands when no weights are given or their number differs from k.
    result.expected.assign(k, n / static_cast<double>(k));
    if (expectedProportions && expectedProportions->size() == k) {
        double sum = 0.0;
        for (double p : *expectedProportions) {
            if (!(p > 0.0)) return std::nullopt;  // also a NaN weight
            sum += p;
        }
        // The weights are all positive by now, so this catches an infinite sum, from an infinite
        // weight or from overflow, which would turn expected counts into 0 or NaN.
        if (!(sum > 0.0) || !std::isfinite(sum)) return std::nullopt;
        // Weights 1, 1, 2 with n = 40 give 10, 10, 20, and so do 25, 25, 50.
        for (std::size_t i = 0; i < k; ++i) result.expected[i] = ((*expectedProportions)[i] / sum) * n;
    }

    std::int64_t lowCells = 0;
    for (std::size_t i = 0; i < k; ++i) {
        const double e = result.expected[i];
        if (e < 5.0) ++lowCells;
        if (e > 0.0) {
            const double d = static_cast<double>(observed[i]) - e;
            // Counts 10, 20, 30 against 20 each add 5, 0 and 5, a statistic of 10 on 2 degrees of
            // freedom.
            result.statistic += d * d / e;
        }
    }
    result.degreesOfFreedom = static_cast<std::int64_t>(k) - 1;
    result.pValue =
        MathDistributions::chiSquareRightTailPValue(result.statistic, static_cast<double>(result.degreesOfFreedom));
    result.observed.assign(observed.begin(), observed.end());
    if (lowCells >= 1)
        result.warnings.push_back(std::to_string(lowCells) + " of " + std::to_string(k) +
                                  " expected cells are below 5. The chi-square approximation may be unreliable; "
                                  "consider combining categories or an exact test.");
    result.readiness = goodnessOfFitReadiness(total, k, lowCells);
    return result;
}

std::optional<GoodnessOfFitResult> chiSquare(std::span<const std::string_view> categories,
                                             const std::optional<std::map<std::string, double>>& expectedProportions) {
    const CategoryText::CategoryCodes coded = CategoryText::categoryCodes(categories);
    if (coded.labels.size() < 2) return std::nullopt;
    std::vector<std::int64_t> observed(coded.labels.size(), 0);
    // A negative code belongs to no category; cast to size_t it would index far outside the
    // tallies.
    for (std::int32_t code : coded.codes)
        if (code >= 0) ++observed[static_cast<std::size_t>(code)];

    std::optional<std::vector<double>> weights;
    if (expectedProportions) {
        std::unordered_map<std::string, double> byKey;
        // Labels that share a canonical key collide here, and emplace keeps the first in the map's
        // order.
        for (const auto& [label, weight] : *expectedProportions) byKey.emplace(CategoryText::canonicalKey(label), weight);
        weights.emplace();
        for (const std::string& label : coded.labels) {
            const auto found = byKey.find(CategoryText::canonicalKey(label));
            // The 0 marks a category without a weight; the counts form refuses it and returns
            // nothing.
            weights->push_back(found == byKey.end() ? 0.0 : found->second);
        }
    }
    return chiSquare(observed, coded.labels, weights);
}

std::optional<GoodnessOfFitResult> chiSquare(std::span<const std::string> categories,
                                             const std::optional<std::map<std::string, double>>& expectedProportions) {
    const auto views = CategoryText::views(categories);
    return chiSquare(std::span<const std::string_view>(views), expectedProportions);
}

}  // namespace zentra::GoodnessOfFit
