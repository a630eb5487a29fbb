#pragma once

// The research role of a column. Raw values are stored in project files, so they are a format.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>

namespace zentra {

enum class VariableKind {
    demographicBackground,
    status,
    psychometricItem,
    testItem,
    rubricItem,
    outcome,
    grouping,
    textResponse,
    administrative,
    exclude,  // shown to the user as "Ignore"
};

// The ten kinds in declaration order.
const std::array<VariableKind, 10>& allVariableKinds();

std::string_view rawValue(VariableKind kind);
// Exact, case-sensitive match against the raw values; anything else gives no kind.
std::optional<VariableKind> variableKindFromRawValue(std::string_view raw);
// The kind's identity in lists: its raw value.
inline std::string_view id(VariableKind kind) { return rawValue(kind); }
std::string_view displayName(VariableKind kind);

bool isReliabilityEligible(VariableKind kind);
bool includedInDescriptivesByDefault(VariableKind kind);
bool canServeAsDependentVariable(VariableKind kind);
bool canServeAsIndependentGroupingVariable(VariableKind kind);
bool isIgnoredForAnalysis(VariableKind kind);

// JSON: the raw value as a string; reading an unknown string throws the decoder's error.
void to_json(nlohmann::json& json, VariableKind kind);
void from_json(const nlohmann::json& json, VariableKind& kind);

}  // namespace zentra
