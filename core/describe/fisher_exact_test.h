#pragma once

// Fisher's exact test: the 2 × 2 form with its one-sided p and sample odds ratio, and the
// r × c form (two-sided p only), both conditional on the table's margins.

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

struct FisherExactResult {
    // rows × columns, row-major: [a, b, c, d] for a 2 × 2 table.
    std::vector<std::int64_t> observed;
    // Two-sided: the probability of every table with the observed margins that is no more
    // probable than the observed one (1e-7 tolerance on the log scale).
    double pValue = 0.0;
    // 2 × 2 only: the smaller of P(X <= a) and P(X >= a); not a number for larger tables.
    double oneSidedPValue = 0.0;
    // 2 × 2 only: the sample odds ratio ad / bc; absent when b or c is 0.
    std::optional<double> oddsRatio;
    AnalysisReadiness readiness;
    std::int64_t rows = 2;
    std::int64_t columns = 2;

    bool operator==(const FisherExactResult&) const = default;
};

namespace FisherExactTests {

// The 2 × 2 table [[a, b], [c, d]]. Nothing for a negative count or a zero row or column margin.
std::optional<FisherExactResult> test(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d);

// Two label columns of the same cases, each with exactly two levels among the complete pairs;
// the level met first is row 1 (exposure) or column 1 (outcome). Nothing otherwise.
std::optional<FisherExactResult> test(std::span<const std::string_view> exposure,
                                      std::span<const std::string_view> outcome);
std::optional<FisherExactResult> test(std::span<const std::string> exposure, std::span<const std::string> outcome);

// Steps of the r × c enumeration before it gives up (it also stops when it would hold more than
// half a million partial tables): a few seconds at most on one core.
inline constexpr std::int64_t defaultFisherWorkBudget = 10'000'000;

// An r × c table of counts, row-major (a 2 × 2 table gives exactly the 2 × 2 form's result).
// Nothing for fewer than two rows or columns, a count list of another size, a negative count
// or a zero margin. A table whose enumeration needs more than `workBudget` steps gives a
// blocked result with a not-a-number p and the reason.
std::optional<FisherExactResult> test(std::span<const std::int64_t> counts, std::int64_t rows, std::int64_t columns,
                                      std::int64_t workBudget = defaultFisherWorkBudget);

}  // namespace FisherExactTests
}  // namespace zentra
