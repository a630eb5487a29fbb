/*
 * Computes the descriptive summary of one numeric column and converts it to and from JSON. The
 * summary() overloads drop empty and non-finite entries and pass the remaining values, with the
 * original length, to summarize(). That function takes the order-dependent sums first, then the
 * modes, and lastly the median and quartiles, because finding these reorders the values.
 * Statistics the data cannot support stay empty optionals, which the JSON leaves out and reading
 * restores as empty. A readiness verdict and the method descriptions go with every summary.
 */
#include "core/describe/descriptive_summary.h"

#include "core/model/engine_version.h"
#include "core/describe/descriptive_statistics.h"
#include "core/model/text.h"
#include "core/numerics/math_distributions.h"
#include "core/numerics/nan_safe_order.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <span>

#include <nlohmann/json.hpp>

namespace zentra {
namespace {

// These texts are copied into each summary and its JSON, so an edit here changes stored output.
// They describe the calculations in summarize() and must be kept in step with them.
constexpr const char* kMissingDataRule = "available-case deletion";
constexpr const char* kVarianceMethod = "sample variance with n - 1 denominator";
constexpr const char* kIntervalMethod = "Student t confidence interval for the mean";
const std::string kEngineVersion{VeritraceEngine::version};
constexpr const char* kMinimumRequired = "at least one numeric value; at least two for spread estimates";

// Most distinct values the modes are counted for in a table; a column of more is sorted for them.
constexpr std::size_t kCountedDistinctValues = std::size_t{1} << 16;

// Every value occurring most often (at least twice), ascending, counted in a table of the distinct
// values (-0.0 and 0.0 as one, shown as first met); nothing in `modes` when no value repeats.
// False when there are more than kCountedDistinctValues distinct values.
bool countModes(std::span<const double> values, std::optional<std::vector<double>>& modes) {
    // An open-addressing hash table in two parallel vectors, where a count of 0 marks a free slot.
    // The capacity must stay a power of two, since capacity - 1 serves as the bit mask.
    std::size_t capacity = 64;
    std::vector<double> slotValues(capacity);
    std::vector<std::size_t> counts(capacity, 0);
    // Equal values must start at the same slot, but -0.0 and 0.0 compare equal with different
    // bits, so both are hashed as 0.0. The shifts bring high bits down to where the mask keeps
    // them: doubles such as 1.0 and 2.0 differ just in their upper bits and would otherwise all
    // collide.
    const auto slotOf = [](double value, std::size_t mask) {
        std::uint64_t bits = std::bit_cast<std::uint64_t>(value == 0.0 ? 0.0 : value);
        bits ^= bits >> 33;
        bits *= 0xFF51AFD7ED558CCDULL;
        bits ^= bits >> 33;
        return static_cast<std::size_t>(bits) & mask;
    };
    // Gives the slot that holds the value, or else the free slot where it belongs, by stepping on
    // from its hash position with wrap-around. The search ends because at least half the slots are
    // free when it starts. A NaN would never match its own entry; the callers in this file pass
    // finite values. Capturing by reference lets it follow the table as it grows.
    const auto place = [&](double value) {
        std::size_t slot = slotOf(value, capacity - 1);
        while (counts[slot] != 0 && slotValues[slot] != value) slot = (slot + 1) & (capacity - 1);
        return slot;
    };
    std::size_t distinct = 0;
    for (const double value : values) {
        const std::size_t slot = place(value);
        if (counts[slot] != 0) {
            ++counts[slot];
            continue;
        }
        // The 65536th distinct value is still accepted and the next one ends the count, with
        // `modes` untouched. The table therefore grows to 131072 slots at most.
        if (++distinct > kCountedDistinctValues) return false;
        slotValues[slot] = value;
        counts[slot] = 1;
        // With 64 slots, the 33rd distinct value makes 66 > 64 and the table grows to 128.
        if (distinct * 2 > capacity) {
            // Half full: twice the slots, every value placed again.
            std::vector<double> oldValues = std::move(slotValues);
            std::vector<std::size_t> oldCounts = std::move(counts);
            // The capacity has to change before place() is called again, because the slot of a
            // value depends on the mask.
            capacity *= 2;
            slotValues.assign(capacity, 0.0);
            counts.assign(capacity, 0);
            for (std::size_t s = 0; s < oldCounts.size(); ++s) {
                if (oldCounts[s] == 0) continue;
                // The old values are distinct, so each one lands in a free slot and takes its
                // whole count along.
                const std::size_t moved = place(oldValues[s]);
                slotValues[moved] = oldValues[s];
                counts[moved] = oldCounts[s];
            }
        }
    }
    const std::size_t best = values.empty() ? 0 : *std::max_element(counts.begin(), counts.end());
    // True means that the count was completed, not that a mode was found.
    if (best < 2) return true;
    std::vector<double> winners;
    for (std::size_t s = 0; s < capacity; ++s) {
        if (counts[s] == best) winners.push_back(slotValues[s]);
    }
    // The slots are in hash order, so tied values need sorting. For 3, 1, 3, 1, 2 the winners are
    // 1 and 3, with two occurrences each.
    std::sort(winners.begin(), winners.end());
    modes = std::move(winners);
    return true;
}

// The modes from a sorted copy: runs of equal values, the longest runs win.
std::optional<std::vector<double>> modesOfSorted(std::span<const double> sorted) {
    const std::size_t n = sorted.size();
    // Starting at 1 lets single values gather in runValues until a longer run replaces them. For
    // 1, 2, 2, 5, 5 the list goes from {1} to {2} to {2, 5}; if no value repeats, it is discarded
    // at the end.
    std::size_t best = 1;
    std::vector<double> runValues;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && sorted[j] == sorted[i]) ++j;
        const std::size_t run = j - i;
        if (run > best) {
            best = run;
            runValues.assign(1, sorted[i]);
        } else if (run == best) {
            runValues.push_back(sorted[i]);
        }
        i = j;
    }
    if (best < 2) return std::nullopt;
    return runValues;
}

// The sums run over the values in their order; the median and quartiles come from selection,
// and only a column of very many distinct values is sorted, for its modes.
DescriptiveSummary summarize(std::vector<double> valid, const std::optional<std::string>& name,
                             std::int64_t totalN, double level) {
    // `valid` is taken by value because it is reordered below. It must hold finite numbers: NaN
    // would break the ordering that the selection and the sort rely on.
    DescriptiveSummary s;
    s.variableName = name;
    const std::size_t n = valid.size();
    s.totalN = totalN;
    s.validN = static_cast<std::int64_t>(n);
    s.missingN = std::max<std::int64_t>(totalN - s.validN, 0);

    if (n >= 1) {
        const double nd = static_cast<double>(n);
        // mean() returns a value for any non-empty input, so it can be dereferenced here.
        const double m = *DescriptiveStatistics::mean(valid);
        s.mean = m;
        const auto [lowest, highest] = std::minmax_element(valid.begin(), valid.end());
        s.minimum = *lowest;
        s.maximum = *highest;

        if (n >= 2) {
            // One pass gathers the squared and cubed deviations for all spread measures. For 2, 4,
            // 9 the mean is 5, the deviations are -3, -1 and 4, s2 is 26 and s3 is 36; the
            // variance is 26 / 2 = 13.
            double s2 = 0.0;
            double s3 = 0.0;
            for (double v : valid) {
                const double d = v - m;
                s2 += d * d;
                s3 += d * d * d;
            }
            const double var = s2 / (nd - 1.0);
            const double sd = std::sqrt(var);
            const double se = sd / std::sqrt(nd);
            s.variance = var;
            s.standardDeviation = sd;
            s.standardError = se;
            // The factor divides by n - 2, hence at least three values, and a constant column
            // would divide by zero. For 2, 4, 9 this gives 1.5 * 36 / 46.87, about 1.15.
            if (n >= 3 && sd > 0.0) s.skewness = nd / ((nd - 1.0) * (nd - 2.0)) * s3 / (sd * sd * sd);

            // A level outside the open range from 0 to 1, or NaN, leaves the interval empty while
            // the other statistics are still given.
            if (level > 0.0 && level < 1.0) {
                // The function takes the error probability, so a level of 0.95 is passed as 0.05.
                const double t = MathDistributions::studentTCritical(1.0 - level, nd - 1.0);
                if (std::isfinite(t)) {
                    s.confidenceIntervalLower = m - t * se;
                    s.confidenceIntervalUpper = m + t * se;
                }
            }
        }

        DescriptiveStatistics::MedianAndQuartiles middle;
        // Counting leaves the values in place; the selection then reorders them, which no longer
        // matters because the sums are done. If counting gives up, a single sort serves modes,
        // median and quartiles alike.
        if (countModes(valid, s.modes)) {
            middle = DescriptiveStatistics::medianAndQuartilesBySelection(valid);
        } else {
            std::sort(valid.begin(), valid.end());
            s.modes = modesOfSorted(valid);
            const std::span<const double> all(valid);
            middle.median = DescriptiveStatistics::medianOfSorted(all);
            // For odd n the middle value is in neither half: 1, 2, 3, 4, 5 splits into {1, 2} and
            // {4, 5}, giving quartiles 1.5 and 4.5.
            if (n >= 2) middle.quartiles = {DescriptiveStatistics::medianOfSorted(all.first(n / 2)),
                                            DescriptiveStatistics::medianOfSorted(all.last(n / 2))};
        }
        s.median = middle.median;
        // A single value has a median but no quartiles, so these three fields stay empty.
        if (middle.quartiles) {
            s.firstQuartile = middle.quartiles->q1;
            s.thirdQuartile = middle.quartiles->q3;
            s.interquartileRange = middle.quartiles->q3 - middle.quartiles->q1;
        }
    }

    std::vector<AnalysisReadinessIssue> issues;
    if (n == 0) {
        issues.push_back({AnalysisReadinessStatus::blocked, "No non-missing numeric values are available."});
    } else if (n == 1) {
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Only one valid value is available; spread and confidence intervals cannot be estimated."});
    } else if (n <= 29) {
        // Reached for 2 to 29 values, as 0 and 1 are handled above.
        issues.push_back(
            {AnalysisReadinessStatus::caution, "Valid N is below 30; treat descriptive shape checks as exploratory."});
    }
    // Adds to the issue above instead of replacing it, so a column can carry two. The number
    // includes non-finite entries, which summary() drops like empty ones.
    if (totalN - s.validN >= 1) {
        issues.push_back({AnalysisReadinessStatus::caution,
                          Text::formatInteger(totalN - s.validN) + " values were excluded as missing."});
    }
    // The most severe issue decides. A column of five empty cells has a blocked issue followed by
    // a caution and stays blocked, because a caution raises the status just from ready.
    AnalysisReadinessStatus status = AnalysisReadinessStatus::ready;
    for (const auto& issue : issues) {
        if (issue.status == AnalysisReadinessStatus::blocked) status = AnalysisReadinessStatus::blocked;
        else if (issue.status == AnalysisReadinessStatus::caution && status == AnalysisReadinessStatus::ready)
            status = AnalysisReadinessStatus::caution;
    }
    // The issues are moved away here, after the loop that reads them.
    s.readiness = AnalysisReadiness{status, kMinimumRequired, totalN, s.validN, std::nullopt, std::move(issues)};
    s.methodMetadata = DescriptiveMethodMetadata{name, kMissingDataRule, kVarianceMethod, level, kIntervalMethod,
                                                 kEngineVersion};
    return s;
}

}  // namespace

namespace DescriptiveStatistics {

// The full column length becomes totalN, so whatever is filtered out shows up as missing: 1,
// empty, infinity, 4 gives a total of 4, with 2 valid and 2 missing.
DescriptiveSummary summary(std::span<const std::optional<double>> column,
                           const std::optional<std::string>& variableName, double confidenceLevel) {
    std::vector<double> valid;
    valid.reserve(column.size());
    for (const auto& v : column)
        if (v && std::isfinite(*v)) valid.push_back(*v);
    return summarize(std::move(valid), variableName, static_cast<std::int64_t>(column.size()), confidenceLevel);
}

// Plain doubles have no empty state, so NaN and infinities are what counts as missing here.
DescriptiveSummary summary(std::span<const double> values, const std::optional<std::string>& variableName,
                           double confidenceLevel) {
    std::vector<double> valid;
    valid.reserve(values.size());
    for (double v : values)
        if (std::isfinite(v)) valid.push_back(v);
    return summarize(std::move(valid), variableName, static_cast<std::int64_t>(values.size()), confidenceLevel);
}

std::vector<DescriptiveSummary> summaries(const std::vector<std::vector<std::optional<double>>>& columns,
                                          const std::optional<std::vector<std::optional<std::string>>>& variableNames,
                                          double confidenceLevel) {
    std::vector<DescriptiveSummary> out;
    out.reserve(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::optional<std::string> name;
        // Names are matched by position. Columns beyond the end of a shorter list stay unnamed,
        // and surplus names are ignored.
        if (variableNames && i < variableNames->size()) name = (*variableNames)[i];
        out.push_back(summary(std::span<const std::optional<double>>(columns[i]), name, confidenceLevel));
    }
    return out;
}

}  // namespace DescriptiveStatistics

namespace {

// An empty optional writes no key at all, rather than a null.
template <class T>
void putOptional(nlohmann::json& j, const char* key, const std::optional<T>& value) {
    if (value) j[key] = *value;
}

template <class T>
void getOptional(const nlohmann::json& j, const char* key, std::optional<T>& value) {
    const auto it = j.find(key);
    // An absent key and a null both clear the target, so no earlier value survives in an object
    // that is reused.
    if (it == j.end() || it->is_null()) value.reset();
    else value = it->template get<T>();
}

}  // namespace

// nlohmann::json finds these conversions by argument-dependent lookup, so they must stay in the
// namespace of the types they convert. The key strings have to match those in the corresponding
// from_json().
void to_json(nlohmann::json& j, const DescriptiveMethodMetadata& m) {
    j = nlohmann::json::object();
    putOptional(j, "variableName", m.variableName);
    j["missingDataRule"] = m.missingDataRule;
    j["varianceMethod"] = m.varianceMethod;
    j["confidenceLevel"] = m.confidenceLevel;
    j["intervalMethod"] = m.intervalMethod;
    j["engineVersion"] = m.engineVersion;
}

// at() throws when a key is absent, so everything but the variable name is required. Fields are
// assigned one by one, and an exception leaves those already read in place.
void from_json(const nlohmann::json& j, DescriptiveMethodMetadata& m) {
    getOptional(j, "variableName", m.variableName);
    m.missingDataRule = j.at("missingDataRule").get<std::string>();
    m.varianceMethod = j.at("varianceMethod").get<std::string>();
    m.confidenceLevel = j.at("confidenceLevel").get<double>();
    m.intervalMethod = j.at("intervalMethod").get<std::string>();
    m.engineVersion = j.at("engineVersion").get<std::string>();
}

// The counts, readiness and metadata are written every time; a statistic appears just when it was
// computed, so a reader can tell "not available" from 0.
void to_json(nlohmann::json& j, const DescriptiveSummary& s) {
    j = nlohmann::json::object();
    putOptional(j, "variableName", s.variableName);
    j["totalN"] = s.totalN;
    j["validN"] = s.validN;
    j["missingN"] = s.missingN;
    putOptional(j, "mean", s.mean);
    putOptional(j, "median", s.median);
    putOptional(j, "variance", s.variance);
    putOptional(j, "standardDeviation", s.standardDeviation);
    putOptional(j, "standardError", s.standardError);
    putOptional(j, "minimum", s.minimum);
    putOptional(j, "maximum", s.maximum);
    putOptional(j, "firstQuartile", s.firstQuartile);
    putOptional(j, "thirdQuartile", s.thirdQuartile);
    putOptional(j, "interquartileRange", s.interquartileRange);
    putOptional(j, "skewness", s.skewness);
    putOptional(j, "modes", s.modes);
    putOptional(j, "confidenceIntervalLower", s.confidenceIntervalLower);
    putOptional(j, "confidenceIntervalUpper", s.confidenceIntervalUpper);
    j["readiness"] = s.readiness;
    j["methodMetadata"] = s.methodMetadata;
}

// Values are taken as stored, with no recalculation and no check that they agree with one another.
// A statistic without a key comes back empty, which mirrors to_json().
void from_json(const nlohmann::json& j, DescriptiveSummary& s) {
    getOptional(j, "variableName", s.variableName);
    s.totalN = j.at("totalN").get<std::int64_t>();
    s.validN = j.at("validN").get<std::int64_t>();
    s.missingN = j.at("missingN").get<std::int64_t>();
    getOptional(j, "mean", s.mean);
    getOptional(j, "median", s.median);
    getOptional(j, "variance", s.variance);
    getOptional(j, "standardDeviation", s.standardDeviation);
    getOptional(j, "standardError", s.standardError);
    getOptional(j, "minimum", s.minimum);
    getOptional(j, "maximum", s.maximum);
    getOptional(j, "firstQuartile", s.firstQuartile);
    getOptional(j, "thirdQuartile", s.thirdQuartile);
    getOptional(j, "interquartileRange", s.interquartileRange);
    getOptional(j, "skewness", s.skewness);
    getOptional(j, "modes", s.modes);
    getOptional(j, "confidenceIntervalLower", s.confidenceIntervalLower);
    getOptional(j, "confidenceIntervalUpper", s.confidenceIntervalUpper);
    s.readiness = j.at("readiness").get<AnalysisReadiness>();
    s.methodMetadata = j.at("methodMetadata").get<DescriptiveMethodMetadata>();
}

}  // namespace zentra
