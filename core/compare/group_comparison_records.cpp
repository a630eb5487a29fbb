/*
 * Gives the warning levels and post-hoc methods their stored and shown texts, reads the stored
 * texts back, and builds a group's summary from its outcome values. Reading runs the writing
 * switch over the list of enumerators, so both directions share one spelling. Text that matches
 * nothing gives an empty optional, which the JSON readers turn into an exception.
 */
#include "core/compare/group_comparison_records.h"

#include "core/describe/descriptive_statistics.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

namespace zentra {

namespace {

// Throws the same exception type and number the JSON library uses for a value of the wrong type,
// so one handler covers both a non-string and an unknown string.
[[noreturn]] void throwUnknownComparisonValue(const std::string& what, const nlohmann::json& j) {
    throw nlohmann::json::type_error::create(302, "unknown " + what + ": " + j.dump(), nullptr);
}

}  // namespace

std::string_view rawValue(WarningLevel level) {
    switch (level) {
        case WarningLevel::info: return "info";
        case WarningLevel::caution: return "caution";
        case WarningLevel::serious: return "serious";
    }
    // Reached only by a value outside the enumeration. With no default case, a compiler can warn
    // when a new enumerator has no text.
    return {};
}

std::string_view displayName(WarningLevel level) {
    switch (level) {
        case WarningLevel::info: return "Info";
        case WarningLevel::caution: return "Caution";
        case WarningLevel::serious: return "Serious";
    }
    return {};
}

// A level missing from allWarningLevels could still be written but would not be read back, so a
// new enumerator belongs in that array too.
std::optional<WarningLevel> warningLevelFromRawValue(std::string_view raw) {
    for (WarningLevel level : allWarningLevels)
        if (rawValue(level) == raw) return level;
    return std::nullopt;
}

void to_json(nlohmann::json& j, WarningLevel level) { j = std::string(rawValue(level)); }

void from_json(const nlohmann::json& j, WarningLevel& level) {
    const auto parsed = warningLevelFromRawValue(j.get<std::string>());
    if (!parsed) throwUnknownComparisonValue("warning level", j);
    // Assigned only after the check, so a failed read leaves the caller's value as it was.
    level = *parsed;
}

std::string_view rawValue(PostHocMethod method) {
    switch (method) {
        case PostHocMethod::tukeyHSD: return "tukey_hsd";
        case PostHocMethod::gamesHowell: return "games_howell";
        case PostHocMethod::holmPairwiseT: return "holm_pairwise_t";
        case PostHocMethod::bonferroniPairwiseT: return "bonferroni_pairwise_t";
        case PostHocMethod::dunn: return "dunn";
    }
    return {};
}

std::string_view displayName(PostHocMethod method) {
    switch (method) {
        case PostHocMethod::tukeyHSD: return "Tukey HSD";
        case PostHocMethod::gamesHowell: return "Games-Howell";
        case PostHocMethod::holmPairwiseT: return "Holm pairwise t-tests";
        case PostHocMethod::bonferroniPairwiseT: return "Bonferroni pairwise t-tests";
        case PostHocMethod::dunn: return "Dunn test";
    }
    return {};
}

std::optional<PostHocMethod> postHocMethodFromRawValue(std::string_view raw) {
    for (PostHocMethod method : allPostHocMethods)
        if (rawValue(method) == raw) return method;
    return std::nullopt;
}

void to_json(nlohmann::json& j, PostHocMethod method) { j = std::string(rawValue(method)); }

void from_json(const nlohmann::json& j, PostHocMethod& method) {
    const auto parsed = postHocMethodFromRawValue(j.get<std::string>());
    if (!parsed) throwUnknownComparisonValue("post-hoc method", j);
    method = *parsed;
}

// For the values 4, absent, 6: n is 2, missingN 1, the mean 5, the sample standard deviation about
// 1.414 and the standard error 1.414 / sqrt(2) = 1.
GroupSummary GroupSummary::make(std::string groupLabel, const std::vector<std::optional<double>>& values) {
    GroupSummary summary;
    summary.groupLabel = std::move(groupLabel);
    for (const std::optional<double>& value : values)
        if (value) summary.validValues.push_back(*value);
    const std::span<const double> valid(summary.validValues);
    summary.n = static_cast<std::int64_t>(valid.size());
    summary.missingN = static_cast<std::int64_t>(values.size()) - summary.n;
    summary.mean = DescriptiveStatistics::mean(valid);
    summary.median = DescriptiveStatistics::median(valid);
    summary.standardDeviation = DescriptiveStatistics::standardDeviation(valid, true);
    summary.variance = DescriptiveStatistics::variance(valid, true);
    if (!valid.empty() && summary.standardDeviation)
        summary.standardError = *summary.standardDeviation / std::sqrt(static_cast<double>(summary.n));
    // On an empty list minmax_element returns the end iterator, which must not be dereferenced;
    // both fields then stay absent.
    if (!valid.empty()) {
        const auto [lo, hi] = std::minmax_element(valid.begin(), valid.end());
        summary.minimum = *lo;
        summary.maximum = *hi;
    }
    if (const auto interval = DescriptiveStatistics::confidenceIntervalForMean(valid, 0.95)) {
        summary.confidenceIntervalLower = interval->lower;
        summary.confidenceIntervalUpper = interval->upper;
    }
    return summary;
}

std::string PairwiseComparisonResult::id() const {
    return groupA + "-" + groupB + "-" + std::string(rawValue(method));
}

std::string AssumptionWarning::id() const { return std::string(rawValue(level)) + "-" + message; }

std::string degreesOfFreedomText(double df) {
    if (!std::isfinite(df)) return "--";
    char buffer[400];
    // The test is exact equality with the rounded value, so 27 prints as "27" but 26.999 prints as
    // "27.00". The 400 characters hold even the largest double, whose fixed form has 309 digits.
    const int decimals = df == std::round(df) ? 0 : 2;
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, df, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

}  // namespace zentra
