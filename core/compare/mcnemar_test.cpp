/*
 * Runs McNemar's test on paired yes/no data and returns both a chi-square and an exact p-value.
 * Label columns are first coded as booleans against a reference level, booleans are then counted
 * into the four cells, and the count overload does all the arithmetic. An input that cannot be
 * tested comes back as nothing at whichever stage notices it.
 */
#include "core/compare/mcnemar_test.h"

#include "core/describe/category_text.h"
#include "core/numerics/math_distributions.h"

#include <algorithm>
#include <cmath>

namespace zentra::McNemarTests {

// Only b and c drive the statistics; a and d reach just the table and the total. With b = 10 and c
// = 2 the statistic is 7² / 12 = 4.08 and the exact p is 2 · (1 + 12 + 66) / 4096 = 0.039.
std::optional<McNemarResult> test(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    if (a < 0 || b < 0 || c < 0 || d < 0) return std::nullopt;
    const std::int64_t m = b + c;
    if (m < 1) return std::nullopt;

    McNemarResult result;
    result.observed = {a, b, c, d};
    result.b = b;
    result.c = c;
    // Without the floor at 0, equal counts would give (−1)² and so a positive statistic for a
    // perfectly balanced split.
    const double excess = std::max(static_cast<double>(std::abs(b - c)) - 1.0, 0.0);
    result.statistic = excess * excess / static_cast<double>(m);
    result.degreesOfFreedom = 1;
    result.pValue = MathDistributions::chiSquareRightTailPValue(result.statistic, 1.0);

    const auto md = static_cast<double>(m);
    const double logHalfPower = md * std::log(2.0);
    double tail = 0.0;
    // Sums C(m, k) / 2^m up to the smaller count, in logs because the factorials overflow for
    // large m.
    for (std::int64_t k = 0; k <= std::min(b, c); ++k) {
        const auto kd = static_cast<double>(k);
        tail += std::exp(std::lgamma(md + 1.0) - std::lgamma(kd + 1.0) - std::lgamma(md - kd + 1.0) - logHalfPower);
    }
    // When b = c the doubled tail counts the middle term twice: b = c = 1 gives 2 · 0.75 = 1.5,
    // hence the cap.
    result.exactPValue = std::min(2.0 * tail, 1.0);
    result.usesExactRecommended = m < 25;

    std::vector<AnalysisReadinessIssue> issues;
    if (m < 25)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "There are only " + std::to_string(m) +
                              " discordant pairs. Use the exact binomial p-value; the chi-square approximation is "
                              "unreliable when discordant pairs are few."});
    const std::int64_t total = a + b + c + d;
    result.readiness = AnalysisReadiness{issues.empty() ? AnalysisReadinessStatus::ready : AnalysisReadinessStatus::caution,
                                         "at least one discordant pair (b + c > 0)", total, total, std::nullopt,
                                         std::move(issues)};
    return result;
}

std::optional<McNemarResult> test(const std::vector<bool>& before, const std::vector<bool>& after) {
    if (before.empty() || before.size() != after.size()) return std::nullopt;
    std::int64_t a = 0, b = 0, c = 0, d = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i]) (after[i] ? a : b) += 1;
        else (after[i] ? c : d) += 1;
    }
    return test(a, b, c, d);
}

std::optional<McNemarResult> test(std::span<const std::string_view> before, std::span<const std::string_view> after) {
    if (before.size() != after.size()) return std::nullopt;
    // Both columns coded together, so that a label means the same level before and after.
    std::vector<std::string_view> both(before.begin(), before.end());
    both.insert(both.end(), after.begin(), after.end());
    const CategoryText::CategoryCodes coded = CategoryText::categoryCodes(both);
    const std::size_t n = before.size();
    std::vector<bool> mappedBefore, mappedAfter;
    std::int32_t reference = -1;
    // Levels are counted over complete pairs only, so a label found only in incomplete pairs does
    // not block the test.
    std::vector<bool> seen(coded.labels.size(), false);
    std::size_t levels = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t x = coded.codes[i], y = coded.codes[n + i];
        if (x < 0 || y < 0) continue;
        if (reference < 0) reference = x;
        for (std::int32_t code : {x, y})
            if (!seen[static_cast<std::size_t>(code)]) {
                seen[static_cast<std::size_t>(code)] = true;
                ++levels;
            }
        mappedBefore.push_back(x == reference);
        mappedAfter.push_back(y == reference);
    }
    // A third level would be merged silently into "other", hiding changes between the two
    // non-reference labels.
    if (mappedBefore.empty() || levels != 2) return std::nullopt;
    return test(mappedBefore, mappedAfter);
}

std::optional<McNemarResult> test(std::span<const std::string> before, std::span<const std::string> after) {
    // Here b and a hold the before and after columns, not table cells.
    const auto b = CategoryText::views(before);
    const auto a = CategoryText::views(after);
    return test(std::span<const std::string_view>(b), std::span<const std::string_view>(a));
}

}  // namespace zentra::McNemarTests
