#pragma once

// What the system knows and decides about one column: its research role (inferred and in
// force), scale range, inclusion flags, counts, numeric summary, samples and warnings.

#include "core/model/uuid.h"
#include "core/model/value_labels.h"
#include "core/model/variable_kind.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zentra {

// The shared number-to-text operation of ranges and labels: a whole value is written as an
// integer without a decimal point (5.0 -> "5", -0.0 -> "0"), any other value with two decimals
// ("3.14"). Whole values beyond the 64-bit integer range are written in shortest round-trip
// form ("1e+300", "inf", "-inf").
std::string cleanText(double value);

struct ScaleRange {
    std::optional<double> minimum{};
    std::optional<double> maximum{};

    // "Not set", "up to 7", "1.50+" or "1-5".
    std::string displayText() const;

    friend bool operator==(const ScaleRange&, const ScaleRange&) = default;
};

struct NumericSummary {
    double minimum = 0;
    double maximum = 0;
    double mean = 0;

    friend bool operator==(const NumericSummary&, const NumericSummary&) = default;
};

// The arguments of DataVariable::make. Leaving assignedType, includeInReliability or
// includeInDescriptives out lets make() derive them from the kinds; leaving id out draws a new one.
struct DataVariableInit {
    std::optional<Uuid> id{};
    std::string name{};
    std::optional<std::string> label{};
    std::optional<ValueLabels> valueLabels{};
    VariableKind inferredType = VariableKind::status;
    std::optional<VariableKind> assignedType{};
    std::optional<std::string> assignedConstruct{};
    std::optional<ScaleRange> scaleRange{};
    std::optional<bool> includeInReliability{};
    std::optional<bool> includeInDescriptives{};
    std::int64_t missingCount = 0;
    std::int64_t nonMissingCount = 0;
    std::int64_t uniqueCount = 0;
    std::optional<NumericSummary> numericSummary{};
    std::vector<std::string> sampleValues{};
    std::vector<std::string> warnings{};
};

struct DataVariable {
    Uuid id{};
    std::string name{};
    std::optional<std::string> label{};
    std::optional<ValueLabels> valueLabels{};
    VariableKind inferredType = VariableKind::status;
    VariableKind assignedType = VariableKind::status;
    std::optional<std::string> assignedConstruct{};
    std::optional<ScaleRange> scaleRange{};
    bool includeInReliability = false;
    bool includeInDescriptives = true;
    std::int64_t missingCount = 0;
    std::int64_t nonMissingCount = 0;
    std::int64_t uniqueCount = 0;
    std::optional<NumericSummary> numericSummary{};
    std::vector<std::string> sampleValues{};
    std::vector<std::string> warnings{};

    // Builds a record, resolving the optional arguments: the assigned kind falls back to the
    // inferred one; absent flags come from the assigned kind; a kind that is not
    // reliability-eligible never keeps includeInReliability, whatever was given.
    static DataVariable make(DataVariableInit init);

    // Sets the role in force and resets both inclusion flags from it.
    void assignType(VariableKind kind);

    bool isOutcomeSelectionCandidate() const;
    bool isGroupingSelectionCandidate(std::int64_t rowCount) const;
    // 30 levels from 60 rows on, half the rows from 24 to 59, 12 below that.
    static std::int64_t maximumGroupingLevelCount(std::int64_t rowCount);

    friend bool operator==(const DataVariable&, const DataVariable&) = default;
};

// JSON forms: objects keyed by the field names; absent optional ends are left out.
void to_json(nlohmann::json& json, const ScaleRange& range);
void from_json(const nlohmann::json& json, ScaleRange& range);
void to_json(nlohmann::json& json, const NumericSummary& summary);
void from_json(const nlohmann::json& json, NumericSummary& summary);

}  // namespace zentra

template <>
struct std::hash<zentra::DataVariable> {
    size_t operator()(const zentra::DataVariable& variable) const noexcept;
};
