#include "core/describe/fisher_exact_test.h"

#include "core/describe/contingency_table.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <limits>
#include <span>
#include <string>
#include <unordered_map>

namespace zentra::FisherExactTests {
namespace {

// A table counts as "no more probable than the observed one" up to this much on the log scale,
// so that tables whose probability equals the observed one in exact arithmetic are never lost
// to rounding.
constexpr double fisherLogTolerance = 1e-7;

double clampedProbability(double p) {
    if (std::isnan(p) || p < 0.0) return 0.0;
    return std::min(p, 1.0);
}

double logFactorial(std::int64_t m) { return std::lgamma(static_cast<double>(m) + 1.0); }

const std::string fisherSmallTableIssue(std::int64_t n) {
    return "The table has only " + std::to_string(n) +
           " observations. Fisher's exact test stays valid on small samples, but a tiny table still carries "
           "little statistical power.";
}

// ---- r × c: the network algorithm ------------------------------------------------------------
//
// Columns are filled one at a time. After some columns, what the rest of a table can be depends
// only on the multiset of the row sums still open, so paths meet in nodes keyed by those sums,
// sorted. A node keeps the distinct weights of the paths that reached it (weight: the sum of
// -ln x! over the cells filled so far). Bounds on the weight of any completion decide whole
// subtrees at once: when even the most probable completion is no more probable than the
// observed table, every completion counts and their total is known in closed form; when even
// the least probable completion is more probable, none counts.

struct RemainingKeyHash {
    std::size_t operator()(const std::vector<std::int64_t>& key) const noexcept {
        std::uint64_t h = 1469598103934665603ull;
        for (std::int64_t v : key) h = (h ^ static_cast<std::uint64_t>(v)) * 0x9e3779b97f4a7c15ull;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

struct PathWeight {
    double weight = 0.0;
    double paths = 0.0;
};

// Paths whose weights agree to 1e-9 are merged into one entry.
using PathWeights = std::unordered_map<double, PathWeight>;

struct CompletionBounds {
    double maxWeight = 0.0;  // at least the weight of the most probable completion
    double minWeight = 0.0;  // at most the weight of the least probable completion
    double logTotal = 0.0;   // log of the sum over completions of exp(weight)
};

class NetworkFisher {
public:
    NetworkFisher(std::vector<std::int64_t> rowSums, std::vector<std::int64_t> columnSums, double observedWeight,
                  std::int64_t workBudget)
        : rowSums_(std::move(rowSums)),
          columnSums_(std::move(columnSums)),
          threshold_(observedWeight + fisherLogTolerance),
          workBudget_(workBudget) {
        std::int64_t n = 0;
        for (std::int64_t s : rowSums_) n += s;
        logConstant_ = -logFactorial(n);
        for (std::int64_t s : rowSums_) logConstant_ += logFactorial(s);
        for (std::int64_t s : columnSums_) logConstant_ += logFactorial(s);
        logFactorials_.resize(static_cast<std::size_t>(std::min<std::int64_t>(n, 1 << 20) + 1));
        for (std::size_t m = 0; m < logFactorials_.size(); ++m) logFactorials_[m] = logFactorial(static_cast<std::int64_t>(m));
        for (std::size_t stage = 0; stage <= columnSums_.size(); ++stage) {
            std::vector<std::int64_t> cols(columnSums_.begin() + static_cast<std::ptrdiff_t>(stage), columnSums_.end());
            std::sort(cols.begin(), cols.end());
            double logs = 0.0;
            for (std::int64_t c : cols) logs += lf(c);
            stageColumnsAscending_.push_back(std::move(cols));
            stageColumnsLogFactorials_.push_back(logs);
        }
    }

    // The two-sided p, or nothing when the work budget ran out.
    std::optional<double> run() {
        using Stage = std::unordered_map<std::vector<std::int64_t>, PathWeights, RemainingKeyHash>;
        Stage current;
        std::vector<std::int64_t> root = rowSums_;
        std::sort(root.begin(), root.end());
        // The observed table may be among the most probable ones: then every table counts.
        if (const CompletionBounds all = bounds(root, 0); all.maxWeight <= threshold_)
            return std::exp(logConstant_ + all.logTotal);
        current[root][0.0] = PathWeight{0.0, 1.0};
        double p = 0.0;
        for (std::size_t stage = 0; stage < columnSums_.size(); ++stage) {
            Stage next;
            std::size_t stored = 0;
            for (const auto& [remaining, weights] : current) {
                bool withinBudget = true;
                forEachChild(remaining, columnSums_[stage], [&](const std::vector<std::int64_t>& child, double cellWeight) {
                    if (++work_ > workBudget_) {
                        withinBudget = false;
                        return false;
                    }
                    const CompletionBounds& b = cachedBounds(child, stage + 1);
                    PathWeights* target = nullptr;
                    for (const auto& [key, path] : weights) {
                        if (++work_ > workBudget_) {
                            withinBudget = false;
                            return false;
                        }
                        const double w = path.weight + cellWeight;
                        if (w + b.maxWeight <= threshold_) {
                            p += path.paths * std::exp(logConstant_ + w + b.logTotal);
                        } else if (w + b.minWeight > threshold_) {
                            continue;
                        } else {
                            if (!target) target = &next[child];
                            auto [slot, inserted] = target->try_emplace(std::round(w * 1e9), PathWeight{w, 0.0});
                            slot->second.paths += path.paths;
                            if (inserted && ++stored > storageBudget) {
                                withinBudget = false;
                                return false;
                            }
                        }
                    }
                    return true;
                });
                if (!withinBudget) return std::nullopt;
            }
            current = std::move(next);
            if (current.empty()) break;
        }
        return p;
    }

private:
    // Path weights held for the next stage: some 30 MB of hash entries at most.
    static constexpr std::size_t storageBudget = 500'000;

    // Bounds are asked for again and again for the same open sums; a fixed direct-mapped cache
    // keeps the recent ones without a table that grows with the walk.
    struct BoundsSlot {
        std::size_t stage = std::numeric_limits<std::size_t>::max();
        std::vector<std::int64_t> key;
        CompletionBounds bounds;
    };
    static constexpr std::size_t boundsCacheSize = 1 << 14;

    const CompletionBounds& cachedBounds(const std::vector<std::int64_t>& remaining, std::size_t stage) {
        BoundsSlot& slot = boundsCache_[RemainingKeyHash{}(remaining) & (boundsCacheSize - 1)];
        if (slot.stage != stage || slot.key != remaining) {
            slot.stage = stage;
            slot.key = remaining;
            slot.bounds = bounds(remaining, stage);
        }
        return slot.bounds;
    }

    double lf(std::int64_t m) const {
        return m < static_cast<std::int64_t>(logFactorials_.size()) ? logFactorials_[static_cast<std::size_t>(m)]
                                                                     : logFactorial(m);
    }

    // Every way to share `total` among the open rows (each at most its open sum), handing
    // `visit` the sorted open sums left and the weight of those cells; `visit` returns false to
    // stop. The buffers are reused: the key passed is only valid during the call.
    template <typename Visit>
    void forEachChild(const std::vector<std::int64_t>& remaining, std::int64_t total, Visit&& visit) {
        const std::size_t r = remaining.size();
        capacityAfter_.assign(r + 1, 0);
        for (std::size_t i = r; i-- > 0;) capacityAfter_[i] = capacityAfter_[i + 1] + remaining[i];
        cells_.assign(r, 0);
        key_.resize(r);
        bool keepGoing = true;
        const auto place = [&](const auto& self, std::size_t i, std::int64_t left, double w) -> void {
            if (i + 1 == r) {
                cells_[i] = left;
                for (std::size_t k = 0; k < r; ++k) key_[k] = remaining[k] - cells_[k];
                std::sort(key_.begin(), key_.end());
                keepGoing = visit(key_, w - lf(left));
                return;
            }
            const std::int64_t low = std::max<std::int64_t>(0, left - capacityAfter_[i + 1]);
            const std::int64_t high = std::min(remaining[i], left);
            for (std::int64_t x = low; x <= high && keepGoing; ++x) {
                cells_[i] = x;
                self(self, i + 1, left - x, w - lf(x));
            }
        };
        place(place, 0, total, 0.0);
    }

    // Weight of spreading `total` as evenly as the caps allow (the most probable way to fill
    // one line when only its own sum and the caps bind); caps ascending.
    double evenWeight(std::int64_t total, std::span<const std::int64_t> capsAscending) const {
        double w = 0.0;
        auto left = static_cast<std::int64_t>(capsAscending.size());
        std::int64_t rest = total;
        for (std::int64_t cap : capsAscending) {
            if (cap * left <= rest) {
                w -= lf(cap);
                rest -= cap;
                --left;
                continue;
            }
            const std::int64_t q = rest / left;
            const std::int64_t extra = rest % left;
            return w - static_cast<double>(extra) * lf(q + 1) - static_cast<double>(left - extra) * lf(q);
        }
        return w;
    }

    // Weight of piling `total` into the largest caps first (the least probable way); caps ascending.
    double piledWeight(std::int64_t total, std::span<const std::int64_t> capsAscending) const {
        double w = 0.0;
        std::int64_t rest = total;
        for (auto cap = capsAscending.rbegin(); cap != capsAscending.rend() && rest > 0; ++cap) {
            const std::int64_t x = std::min(*cap, rest);
            w -= lf(x);
            rest -= x;
        }
        return w;
    }

    // Bounds over the tables that fill `remaining` (ascending) with the columns from `stage` on.
    // Dropping one side's sums only widens the set of tables, so each relaxation bounds the
    // true extremes; the tighter of the row-wise and column-wise one is kept.
    CompletionBounds bounds(const std::vector<std::int64_t>& remaining, std::size_t stage) const {
        const std::vector<std::int64_t>& colsAscending = stageColumnsAscending_[stage];
        CompletionBounds b;
        std::int64_t n = 0;
        for (std::int64_t s : remaining) n += s;
        b.logTotal = lf(n) - stageColumnsLogFactorials_[stage];
        for (std::int64_t s : remaining) b.logTotal -= lf(s);
        if (colsAscending.empty()) return b;

        double evenByRows = 0.0, evenByColumns = 0.0, piledByRows = 0.0, piledByColumns = 0.0;
        for (std::int64_t s : remaining) {
            if (s == 0) continue;
            evenByRows += evenWeight(s, colsAscending);
            piledByRows += piledWeight(s, colsAscending);
        }
        for (std::int64_t s : colsAscending) {
            evenByColumns += evenWeight(s, remaining);
            piledByColumns += piledWeight(s, remaining);
        }
        b.maxWeight = std::min(evenByRows, evenByColumns);
        b.minWeight = std::max(piledByRows, piledByColumns);
        return b;
    }

    std::vector<std::int64_t> rowSums_;
    std::vector<std::int64_t> columnSums_;
    double threshold_;
    double logConstant_ = 0.0;
    std::vector<double> logFactorials_;
    std::int64_t work_ = 0;
    std::int64_t workBudget_ = 0;
    std::vector<std::int64_t> capacityAfter_, cells_, key_;
    std::vector<BoundsSlot> boundsCache_ = std::vector<BoundsSlot>(boundsCacheSize);
    // For each stage, the columns still to fill (ascending) and the sum of their ln c!.
    std::vector<std::vector<std::int64_t>> stageColumnsAscending_;
    std::vector<double> stageColumnsLogFactorials_;
};

}  // namespace

std::optional<FisherExactResult> test(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    if (a < 0 || b < 0 || c < 0 || d < 0) return std::nullopt;
    const std::int64_t row1 = a + b, row2 = c + d, col1 = a + c, col2 = b + d, n = a + b + c + d;
    if (n < 1 || row1 < 1 || row2 < 1 || col1 < 1 || col2 < 1) return std::nullopt;

    const double logMargins =
        logFactorial(row1) + logFactorial(row2) + logFactorial(col1) + logFactorial(col2) - logFactorial(n);
    const auto logP = [&](std::int64_t k) {
        return logMargins - logFactorial(k) - logFactorial(row1 - k) - logFactorial(col1 - k) -
               logFactorial(row2 - col1 + k);
    };
    const std::int64_t lo = std::max<std::int64_t>(0, col1 - row2);
    const std::int64_t hi = std::min(row1, col1);
    const double logObserved = logP(a);
    double twoSided = 0.0, lower = 0.0, upper = 0.0;
    for (std::int64_t k = lo; k <= hi; ++k) {
        const double lp = logP(k);
        const double p = std::exp(lp);
        if (lp <= logObserved + fisherLogTolerance) twoSided += p;
        if (k <= a) lower += p;
        if (k >= a) upper += p;
    }

    FisherExactResult result;
    result.observed = {a, b, c, d};
    result.pValue = clampedProbability(twoSided);
    result.oneSidedPValue = clampedProbability(std::min(lower, upper));
    if (b >= 1 && c >= 1)
        result.oddsRatio = (static_cast<double>(a) * static_cast<double>(d)) /
                           (static_cast<double>(b) * static_cast<double>(c));
    std::vector<AnalysisReadinessIssue> issues;
    if (n <= 19) issues.push_back({AnalysisReadinessStatus::caution, fisherSmallTableIssue(n)});
    if (a == 0 || b == 0 || c == 0 || d == 0)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "At least one cell is empty, so the odds ratio is undefined or infinite. The exact p-value "
                          "is still valid; interpret the effect size with care."});
    result.readiness = AnalysisReadiness{
        issues.empty() ? AnalysisReadinessStatus::ready : AnalysisReadinessStatus::caution,
        "a 2x2 table with positive row and column margins", n, n, std::nullopt, std::move(issues)};
    return result;
}

std::optional<FisherExactResult> test(std::span<const std::string_view> exposure,
                                      std::span<const std::string_view> outcome) {
    const auto table = ContingencyTables::fromLabels(exposure, outcome);
    if (!table || table->rowLabels.size() != 2 || table->columnLabels.size() != 2) return std::nullopt;
    const auto& t = table->counts;
    return test(t[0], t[1], t[2], t[3]);
}

std::optional<FisherExactResult> test(std::span<const std::string> exposure, std::span<const std::string> outcome) {
    const std::vector<std::string_view> e(exposure.begin(), exposure.end());
    const std::vector<std::string_view> o(outcome.begin(), outcome.end());
    return test(std::span<const std::string_view>(e), std::span<const std::string_view>(o));
}

std::optional<FisherExactResult> test(std::span<const std::int64_t> counts, std::int64_t rows, std::int64_t columns,
                                      std::int64_t workBudget) {
    if (rows < 2 || columns < 2) return std::nullopt;
    if (rows > std::numeric_limits<std::int64_t>::max() / columns ||
        static_cast<std::int64_t>(counts.size()) != rows * columns)
        return std::nullopt;
    if (rows == 2 && columns == 2) return test(counts[0], counts[1], counts[2], counts[3]);

    const auto r = static_cast<std::size_t>(rows), c = static_cast<std::size_t>(columns);
    std::vector<std::int64_t> rowSums(r, 0), columnSums(c, 0);
    double observedWeight = 0.0;
    std::int64_t n = 0;
    for (std::size_t i = 0; i < r; ++i)
        for (std::size_t j = 0; j < c; ++j) {
            const std::int64_t x = counts[i * c + j];
            if (x < 0) return std::nullopt;
            rowSums[i] += x;
            columnSums[j] += x;
            n += x;
            observedWeight -= logFactorial(x);
        }
    for (std::int64_t s : rowSums)
        if (s < 1) return std::nullopt;
    for (std::int64_t s : columnSums)
        if (s < 1) return std::nullopt;

    // The shorter side is the state of the walk (fewer open sums, fewer ways to fill a line);
    // the longer side is filled line by line, largest first.
    if (rowSums.size() > columnSums.size()) std::swap(rowSums, columnSums);
    std::sort(columnSums.begin(), columnSums.end(), std::greater<>());
    const std::optional<double> p = NetworkFisher(rowSums, columnSums, observedWeight, workBudget).run();

    FisherExactResult result;
    result.observed.assign(counts.begin(), counts.end());
    result.rows = rows;
    result.columns = columns;
    result.oneSidedPValue = std::numeric_limits<double>::quiet_NaN();
    std::vector<AnalysisReadinessIssue> issues;
    AnalysisReadinessStatus status = AnalysisReadinessStatus::ready;
    if (p) {
        result.pValue = clampedProbability(*p);
    } else {
        result.pValue = std::numeric_limits<double>::quiet_NaN();
        status = AnalysisReadinessStatus::blocked;
        issues.push_back({AnalysisReadinessStatus::blocked,
                          "The table has too many possible arrangements for an exact test. Use the chi-square test, "
                          "or combine sparse categories."});
    }
    if (n <= 19) {
        issues.push_back({AnalysisReadinessStatus::caution, fisherSmallTableIssue(n)});
        if (status == AnalysisReadinessStatus::ready) status = AnalysisReadinessStatus::caution;
    }
    result.readiness = AnalysisReadiness{status, "a table of at least 2 x 2 with positive row and column margins", n,
                                         n, std::nullopt, std::move(issues)};
    return result;
}

}  // namespace zentra::FisherExactTests
