#pragma once

// McNemar's test of paired change in a two-level outcome measured twice on the same cases,
// with the continuity-corrected chi-square and the exact binomial p of the discordant split.

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

// Cells of the paired table, rows = before, columns = after, the reference level first:
// a = reference both times, b = reference then other, c = other then reference, d = other both times.
struct McNemarResult {
    std::vector<std::int64_t> observed;  // [a, b, c, d]
    std::int64_t b = 0;
    std::int64_t c = 0;
    double statistic = 0.0;  // max(|b − c| − 1, 0)² / (b + c)
    std::int64_t degreesOfFreedom = 1;
    double pValue = 0.0;
    double exactPValue = 0.0;  // two-sided sign test of b against c
    bool usesExactRecommended = false;  // b + c < 25
    AnalysisReadiness readiness;

    bool operator==(const McNemarResult&) const = default;
};

namespace McNemarTests {

// Nothing for a negative count or no discordant pair.
std::optional<McNemarResult> test(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d);

// true = the reference level. Nothing for empty or unequal columns.
std::optional<McNemarResult> test(const std::vector<bool>& before, const std::vector<bool>& after);

// Complete pairs only; exactly two distinct labels over both columns, the reference level being
// the before label of the first complete pair. Nothing otherwise.
std::optional<McNemarResult> test(std::span<const std::string_view> before, std::span<const std::string_view> after);
std::optional<McNemarResult> test(std::span<const std::string> before, std::span<const std::string> after);

}  // namespace McNemarTests
}  // namespace zentra
