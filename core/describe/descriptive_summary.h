#pragma once

#include "core/model/analysis_readiness.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zentra {

// The rules a descriptive summary was computed by, for the method appendix.
struct DescriptiveMethodMetadata {
    std::optional<std::string> variableName;
    std::string missingDataRule;
    std::string varianceMethod;
    double confidenceLevel = 0.95;
    std::string intervalMethod;
    std::string engineVersion;

    bool operator==(const DescriptiveMethodMetadata&) const = default;
};

// Everything the descriptives screen shows about one numeric column.
struct DescriptiveSummary {
    std::optional<std::string> variableName;
    std::int64_t totalN = 0;
    std::int64_t validN = 0;
    std::int64_t missingN = 0;
    std::optional<double> mean;
    std::optional<double> median;
    std::optional<double> variance;  // sample variance, n - 1 denominator
    std::optional<double> standardDeviation;
    std::optional<double> standardError;
    std::optional<double> minimum;
    std::optional<double> maximum;
    std::optional<double> firstQuartile;  // median of the lower half
    std::optional<double> thirdQuartile;  // median of the upper half
    std::optional<double> interquartileRange;
    std::optional<double> skewness;  // adjusted Fisher-Pearson
    std::optional<std::vector<double>> modes;
    std::optional<double> confidenceIntervalLower;
    std::optional<double> confidenceIntervalUpper;
    AnalysisReadiness readiness;
    DescriptiveMethodMetadata methodMetadata;

    bool operator==(const DescriptiveSummary&) const = default;
};

namespace DescriptiveStatistics {

// A column with missing entries. Entries that are present but not finite (NaN, infinities) are
// treated as missing too: one such value would otherwise turn every figure of the column into NaN
// and make the record impossible to write as JSON.
DescriptiveSummary summary(std::span<const std::optional<double>> column,
                           const std::optional<std::string>& variableName, double confidenceLevel);

// A column of plain numbers; every finite entry is a valid value.
DescriptiveSummary summary(std::span<const double> values, const std::optional<std::string>& variableName,
                           double confidenceLevel);

// One summary per column, in column order. A column without an entry in `variableNames` (no
// array, or an array shorter than the columns) gets no name.
std::vector<DescriptiveSummary> summaries(const std::vector<std::vector<std::optional<double>>>& columns,
                                          const std::optional<std::vector<std::optional<std::string>>>& variableNames,
                                          double confidenceLevel);

}  // namespace DescriptiveStatistics

// JSON form: keys are the field names, absent optionals are left out. Decoding throws the
// nlohmann::json exceptions on a missing required key or a wrongly typed value.
void to_json(nlohmann::json& j, const DescriptiveMethodMetadata& metadata);
void from_json(const nlohmann::json& j, DescriptiveMethodMetadata& metadata);
void to_json(nlohmann::json& j, const DescriptiveSummary& summary);
void from_json(const nlohmann::json& j, DescriptiveSummary& summary);

}  // namespace zentra
