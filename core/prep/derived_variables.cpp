/*
 * Computes row scores over several items, sorts one column into labelled groups, and formats the
 * numbers of both as text. Scores pass through numericValues and then cellTexts, which keeps full
 * precision, while group labels use the shorter text form with at most four decimals. Binning
 * first limits the number of groups and then hands over to the equal-width or the quantile
 * routine. In all text results an empty string stands for a cell without a result. The method
 * enums are written to JSON as their raw names and read back through the same lookups.
 */
#include "core/prep/derived_variables.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

namespace zentra {

std::string_view rawValue(ComputedVariableMethod method) {
    switch (method) {
        case ComputedVariableMethod::sum: return "sum";
        case ComputedVariableMethod::mean: return "mean";
        case ComputedVariableMethod::validCount: return "valid_count";
    }
    return {};
}

std::string_view displayName(ComputedVariableMethod method) {
    switch (method) {
        case ComputedVariableMethod::sum: return "Sum score";
        case ComputedVariableMethod::mean: return "Mean score";
        case ComputedVariableMethod::validCount: return "Valid response count";
    }
    return {};
}

// A count of answers is classed as status, while sums and means are classed as outcome.
VariableKind resultRole(ComputedVariableMethod method) {
    return method == ComputedVariableMethod::validCount ? VariableKind::status
                                                        : VariableKind::outcome;
}

// Accepts only the exact raw spelling: "valid_count" is found, "validCount" is not.
std::optional<ComputedVariableMethod> computedVariableMethodFromRawValue(std::string_view text) {
    for (const auto method : allComputedVariableMethods) {
        if (rawValue(method) == text) return method;
    }
    return std::nullopt;
}

std::string_view rawValue(BinningMethod method) {
    return method == BinningMethod::equalWidth ? "equal_width" : "quantile";
}

std::string_view displayName(BinningMethod method) {
    return method == BinningMethod::equalWidth ? "Equal-width groups" : "Quantile groups";
}

std::optional<BinningMethod> binningMethodFromRawValue(std::string_view text) {
    for (const auto method : allBinningMethods) {
        if (rawValue(method) == text) return method;
    }
    return std::nullopt;
}

namespace {

// Shared by both from_json functions; fromRaw supplies the lookup and what names the kind in the
// message. A JSON value that is not a string makes get throw, and an unknown name throws here, so
// bad input never turns into a default method.
template <class Method>
Method methodFromJson(const nlohmann::json& j,
                      std::optional<Method> (*fromRaw)(std::string_view), const char* what) {
    const auto text = j.get<std::string>();
    if (const auto method = fromRaw(text)) return *method;
    throw nlohmann::json::other_error::create(
        501, std::string("unknown ") + what + " \"" + text + "\"", &j);
}

// A whole value as decimal digits without a point; beyond the 64-bit range the exact digits of
// the double (to_chars prints every digit in fixed form), so no cast overflows.
std::string wholeNumberText(double v) {
    // The comparison is strict because 2^63 itself no longer fits in a long long, while every
    // double below it does.
    constexpr double kTwoTo63 = 9223372036854775808.0;
    // Room for the longest case: the largest double has 309 digits before the point, plus a sign.
    char buffer[400];
    const auto result =
        std::abs(v) < kTwoTo63
            ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(v))
            : std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 0);
    // to_chars writes no terminating null, so the end comes from the returned pointer.
    return std::string(buffer, result.ptr);
}

}  // namespace

// Overloads found by the JSON library through the enum's namespace; without them it would store
// the enums as integers.
void to_json(nlohmann::json& j, ComputedVariableMethod method) { j = std::string(rawValue(method)); }
void from_json(const nlohmann::json& j, ComputedVariableMethod& method) {
    method = methodFromJson(j, &computedVariableMethodFromRawValue, "computed variable method");
}
void to_json(nlohmann::json& j, BinningMethod method) { j = std::string(rawValue(method)); }
void from_json(const nlohmann::json& j, BinningMethod& method) {
    method = methodFromJson(j, &binningMethodFromRawValue, "binning method");
}

namespace DerivedValueFormatter {

// Gives at most four decimals with trailing zeros removed: 2.5 is printed as 2.5000 and cut to
// 2.5, and one third becomes 0.3333. NaN and infinities give an empty text.
std::string text(double v) {
    if (!std::isfinite(v)) return {};
    if (v == std::trunc(v)) return wholeNumberText(v);
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 4);
    std::string out(buffer, result.ptr);
    while (!out.empty() && out.back() == '0') out.pop_back();
    // A value that rounds to a whole number loses all its decimals, as 1.99996 goes from 2.0000 to
    // "2.", and the bare point must go too.
    if (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

// Uses the shortest digits that read back as the same double, so unlike text it loses no
// precision.
std::string cellText(double v) {
    if (!std::isfinite(v)) return {};
    // Whole values take their own path because the shortest form may pick an exponent: 100000
    // would come out as 1e+05.
    if (v == std::trunc(v)) return wholeNumberText(v);
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// Keeps one entry per input row; missing and non-finite values both become empty texts.
std::vector<std::string> cellTexts(std::span<const std::optional<double>> values) {
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const auto& v : values) out.push_back(v ? cellText(*v) : std::string());
    return out;
}

}  // namespace DerivedValueFormatter

namespace ComputedVariableBuilder {

// Scores each row over all items, where the minimum share is first turned into a number of
// answers. Five items at 0.5 give 2.5, rounded up to 3, so a row with two answers stays missing.
// Items shorter than the longest count as unanswered past their end.
NumericColumn numericValues(std::span<const NumericColumn> items, ComputedVariableMethod method,
                            double minimumCompletion) {
    std::size_t rowCount = 0;
    for (const auto& item : items) rowCount = std::max(rowCount, item.size());
    NumericColumn out(rowCount);
    const double itemCount = static_cast<double>(items.size());
    // A NaN completion counts as 0 (no caller passes one): any answer is then enough.
    const double c = std::isnan(minimumCompletion) ? 0.0 : std::clamp(minimumCompletion, 0.0, 1.0);
    // c * items lands a hair above a whole count for many shares (0.7 * 10 = 7.000000000000001):
    // the tolerance keeps such a product from asking one answer more.
    const double required = std::ceil(c * itemCount - 1e-9 * std::max(1.0, itemCount));
    for (std::size_t r = 0; r < rowCount; ++r) {
        std::size_t answered = 0;
        double sum = 0;
        for (const auto& item : items) {
            if (r < item.size() && item[r]) {
                sum += *item[r];
                ++answered;
            }
        }
        const double k = static_cast<double>(answered);
        // The count ignores the required number of answers, so a row without answers gets 0.
        if (method == ComputedVariableMethod::validCount) {
            out[r] = k;
            continue;
        }
        // A completion of 0 makes required a negative zero, which still equals 0. The second test
        // then keeps rows without answers missing; otherwise their sum would be 0 and their mean 0
        // / 0.
        if ((required > 0 && k < required) || (required == 0 && answered == 0)) continue;
        out[r] = method == ComputedVariableMethod::sum ? sum : sum / k;
    }
    return out;
}

std::vector<std::string> textValues(std::span<const NumericColumn> items,
                                    ComputedVariableMethod method, double minimumCompletion) {
    return DerivedValueFormatter::cellTexts(numericValues(items, method, minimumCompletion));
}

}  // namespace ComputedVariableBuilder

namespace BinnedVariableBuilder {

std::vector<std::string> textValues(std::span<const std::optional<double>> values,
                                    BinningMethod method, std::int64_t binCount) {
    // Limits the request to 2 through 10 groups: 1 becomes 2 and 50 becomes 10.
    const std::int64_t k = std::clamp<std::int64_t>(binCount, 2, 10);
    return method == BinningMethod::equalWidth ? equalWidth(values, k) : quantile(values, k);
}

// Needs k of at least 1, since it divides the range by k and indexes k labels. For values from 0
// to 10 and k = 5 the width is 2, so 4 falls into "4 to 6": a value on a shared edge belongs to
// the upper group.
std::vector<std::string> equalWidth(std::span<const std::optional<double>> values, std::int64_t k) {
    std::vector<std::string> out(values.size());
    std::optional<double> lo;
    std::optional<double> hi;
    for (const auto& v : values) {
        if (!v || !std::isfinite(*v)) continue;
        if (!lo || *v < *lo) lo = *v;
        if (!hi || *v > *hi) hi = *v;
    }
    // Without a finite value there is no range to divide, and all texts stay empty.
    if (!lo) return out;
    using DerivedValueFormatter::text;
    // A constant column would have width 0 and divide by it below, so it gets a single label with
    // just the value.
    if (*lo == *hi) {
        const std::string label = text(*lo);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (values[i]) out[i] = label;
        }
        return out;
    }
    const double width = (*hi - *lo) / static_cast<double>(k);
    std::vector<std::string> labels;
    for (std::int64_t b = 0; b < k; ++b) {
        const double lower = *lo + width * static_cast<double>(b);
        // The last group ends at the maximum itself, so rounding in the width cannot shift the
        // printed top.
        const double upper = b == k - 1 ? *hi : *lo + width * static_cast<double>(b + 1);
        labels.push_back(text(lower) + " to " + text(upper));
    }
    const double last = static_cast<double>(k - 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i] || !std::isfinite(*values[i])) continue;
        double bin = std::floor((*values[i] - *lo) / width);
        // An overflowing range makes the quotient NaN; such a value goes to the first bin.
        if (!(bin >= 0)) bin = 0;
        // The maximum gives a quotient of about k, one past the last group, and is moved back into
        // it.
        if (bin > last) bin = last;
        out[i] = labels[static_cast<std::size_t>(bin)];
    }
    return out;
}

// Splits by place in sorted order, not by value. Five values 10 to 50 in steps of ten with k = 2
// give places 0 to 2 to "Q1: 10 to 30" and places 3 and 4 to "Q2: 40 to 50".
std::vector<std::string> quantile(std::span<const std::optional<double>> values, std::int64_t k) {
    std::vector<std::string> out(values.size());
    std::vector<std::pair<double, std::size_t>> sorted;
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Each value keeps its row for writing the label back. Leaving NaN out also matters for
        // the sort, which needs a consistent ordering.
        if (values[i] && std::isfinite(*values[i])) sorted.emplace_back(*values[i], i);
    }
    if (sorted.empty()) return out;
    // Equal values are ordered by row, so when a group boundary falls among them the earlier rows
    // go to the lower group.
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    // No more groups than values, so each group holds at least one and sorted[end - 1] below lies
    // inside it.
    const std::size_t groups = std::min(n, static_cast<std::size_t>(k));
    std::size_t start = 0;
    for (std::size_t b = 0; b < groups; ++b) {
        // Group of place r is min(floor(r * g / n), g - 1): find where group b ends.
        std::size_t end = start;
        while (end < n && std::min(end * groups / n, groups - 1) == b) ++end;
        std::string label(1, 'Q');
        label += wholeNumberText(static_cast<double>(b + 1));
        label += ": ";
        label += DerivedValueFormatter::text(sorted[start].first);
        label += " to ";
        label += DerivedValueFormatter::text(sorted[end - 1].first);
        for (std::size_t r = start; r < end; ++r) out[sorted[r].second] = label;
        // The groups are contiguous, so the next one starts where this one stopped and the scan
        // passes over the places only once.
        start = end;
    }
    return out;
}

}  // namespace BinnedVariableBuilder
}  // namespace zentra
