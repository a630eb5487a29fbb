/*
 * Turns loosely specified facts about a column into a complete record, then labels, reads, writes
 * and hashes that record. Building and later retyping both derive the inclusion flags from the
 * assigned kind, and the selection checks read that kind together with the stored counts. The JSON
 * readers fill a local value and assign it last, so input that throws leaves the caller's object
 * as it was. The hash covers the same fields that equality compares, so the two must change
 * together.
 */
#include "core/model/data_variable.h"

#include "core/model/text.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace zentra {

std::string cleanText(double value) {
    if (!Text::isWhole(value)) return Text::formatFixed(value, 2);
    // 2^63 is the first double past the signed 64-bit range; -2^63 itself still fits.
    constexpr double limit = 9223372036854775808.0;
    // The range test must precede the cast, because converting a double outside the 64-bit range
    // to an integer is undefined behaviour.
    if (value >= -limit && value < limit) return Text::formatInteger(static_cast<std::int64_t>(value));
    return Text::formatNumber(value);
}

std::string ScaleRange::displayText() const {
    if (!minimum && !maximum) return "Not set";
    if (!minimum) return "up to " + cleanText(*maximum);
    if (!maximum) return cleanText(*minimum) + "+";
    return cleanText(*minimum) + "-" + cleanText(*maximum);
}

DataVariable DataVariable::make(DataVariableInit init) {
    DataVariable variable;
    variable.id = init.id ? *init.id : Uuid::random();
    variable.name = std::move(init.name);
    variable.label = std::move(init.label);
    variable.valueLabels = std::move(init.valueLabels);
    variable.inferredType = init.inferredType;
    variable.assignedType = init.assignedType.value_or(init.inferredType);
    variable.assignedConstruct = std::move(init.assignedConstruct);
    variable.scaleRange = init.scaleRange;
    // Reads the resolved assignedType, so the kind must be settled before either flag is derived.
    variable.includeInReliability =
        init.includeInReliability.value_or(isReliabilityEligible(variable.assignedType));
    variable.includeInDescriptives =
        init.includeInDescriptives.value_or(includedInDescriptivesByDefault(variable.assignedType));
    // An explicit true passes through value_or unchanged, so it is cleared here for an ineligible
    // kind. The descriptives flag has no such override: a given value stands.
    if (!isReliabilityEligible(variable.assignedType)) variable.includeInReliability = false;
    variable.missingCount = init.missingCount;
    variable.nonMissingCount = init.nonMissingCount;
    variable.uniqueCount = init.uniqueCount;
    variable.numericSummary = init.numericSummary;
    variable.sampleValues = std::move(init.sampleValues);
    variable.warnings = std::move(init.warnings);
    return variable;
}

// Flags chosen earlier by hand are overwritten, while inferredType keeps its value.
void DataVariable::assignType(VariableKind kind) {
    assignedType = kind;
    includeInReliability = isReliabilityEligible(kind);
    includeInDescriptives = includedInDescriptivesByDefault(kind);
}

bool DataVariable::isOutcomeSelectionCandidate() const {
    return numericSummary.has_value() && nonMissingCount >= 1 && canServeAsDependentVariable(assignedType);
}

// With 40 rows the limit is 20, so a grouping kind with 2 to 20 distinct values qualifies; a
// constant column never does.
bool DataVariable::isGroupingSelectionCandidate(std::int64_t rowCount) const {
    return canServeAsIndependentGroupingVariable(assignedType) && nonMissingCount >= 1 && uniqueCount >= 2 &&
           uniqueCount <= maximumGroupingLevelCount(rowCount);
}

std::int64_t DataVariable::maximumGroupingLevelCount(std::int64_t rowCount) {
    if (rowCount >= 60) return 30;
    // Integer division joins the neighbouring tiers without a drop: 24 rows give 12 and 59 give
    // 29, just below the fixed 30.
    if (rowCount >= 24) return rowCount / 2;
    return 12;
}

void to_json(nlohmann::json& json, const ScaleRange& range) {
    json = nlohmann::json::object();
    if (range.minimum) json["minimum"] = *range.minimum;
    if (range.maximum) json["maximum"] = *range.maximum;
}

// A missing key and an explicit null both leave that end unset, whereas an end of a non-numeric
// type such as a string makes get throw.
void from_json(const nlohmann::json& json, ScaleRange& range) {
    if (!json.is_object()) throw nlohmann::json::type_error::create(302, "scale range must be an object", &json);
    ScaleRange result;
    if (auto it = json.find("minimum"); it != json.end() && !it->is_null()) result.minimum = it->get<double>();
    if (auto it = json.find("maximum"); it != json.end() && !it->is_null()) result.maximum = it->get<double>();
    range = result;
}

void to_json(nlohmann::json& json, const NumericSummary& summary) {
    json = nlohmann::json{{"minimum", summary.minimum}, {"maximum", summary.maximum}, {"mean", summary.mean}};
}

// All three figures are required: at() throws when a key is absent, unlike the optional ends of a
// range.
void from_json(const nlohmann::json& json, NumericSummary& summary) {
    NumericSummary result;
    result.minimum = json.at("minimum").get<double>();
    result.maximum = json.at("maximum").get<double>();
    result.mean = json.at("mean").get<double>();
    summary = result;
}

}  // namespace zentra

namespace {

// The result depends on the order of the calls, since each step mixes in the seed left by the
// last.
void combine(size_t& seed, size_t value) { seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2); }

size_t hashDouble(double value) {
    // -0.0 equals 0.0, so it must hash alike.
    return std::hash<double>{}(value == 0.0 ? 0.0 : value);
}

// Hashing presence first keeps the ends apart: a lone minimum of 1 feeds 1, hash, 0, and a lone
// maximum of 1 feeds 0, 1, hash.
void combine(size_t& seed, const std::optional<double>& value) {
    combine(seed, value.has_value());
    if (value) combine(seed, hashDouble(*value));
}

}  // namespace

size_t std::hash<zentra::DataVariable>::operator()(const zentra::DataVariable& v) const noexcept {
    std::hash<std::string> text;
    size_t seed = std::hash<zentra::Uuid>{}(v.id);
    combine(seed, text(v.name));
    combine(seed, v.label.has_value());
    if (v.label) combine(seed, text(*v.label));
    combine(seed, v.valueLabels.has_value());
    if (v.valueLabels) {
        for (const auto& [code, label] : *v.valueLabels) {
            combine(seed, text(code));
            combine(seed, text(label));
        }
    }
    combine(seed, static_cast<size_t>(v.inferredType));
    combine(seed, static_cast<size_t>(v.assignedType));
    combine(seed, v.assignedConstruct.has_value());
    if (v.assignedConstruct) combine(seed, text(*v.assignedConstruct));
    combine(seed, v.scaleRange.has_value());
    if (v.scaleRange) {
        combine(seed, v.scaleRange->minimum);
        combine(seed, v.scaleRange->maximum);
    }
    combine(seed, v.includeInReliability);
    combine(seed, v.includeInDescriptives);
    combine(seed, static_cast<size_t>(v.missingCount));
    combine(seed, static_cast<size_t>(v.nonMissingCount));
    combine(seed, static_cast<size_t>(v.uniqueCount));
    combine(seed, v.numericSummary.has_value());
    if (v.numericSummary) {
        combine(seed, hashDouble(v.numericSummary->minimum));
        combine(seed, hashDouble(v.numericSummary->maximum));
        combine(seed, hashDouble(v.numericSummary->mean));
    }
    for (const auto& sample : v.sampleValues) combine(seed, text(sample));
    // The size marks where the list ends: one sample "a" without warnings feeds "a", 1, 0, while
    // the same text as a warning feeds 0, "a", 1.
    combine(seed, v.sampleValues.size());
    for (const auto& warning : v.warnings) combine(seed, text(warning));
    combine(seed, v.warnings.size());
    return seed;
}
