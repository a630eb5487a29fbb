/*
 * Holds the stored text, the display name and the analysis rules of each variable kind in one
 * constant table. Questions about a kind index the table by the enumerator's number, while reading
 * a kind from text searches it by raw value. The JSON functions use the same raw values in both
 * directions, so what is written can be read back.
 */
#include "core/model/variable_kind.h"

#include <nlohmann/json.hpp>

#include <string>

namespace zentra {

namespace {

// The table rows fill these fields by position, so a field added or moved here needs the same
// change in each row, and swapped flags would still compile.
struct KindInfo {
    VariableKind kind;
    std::string_view raw;
    std::string_view display;
    bool reliability;
    bool descriptives;
    bool dependent;
    bool grouping;
    bool ignored;
};

// Rows must stand in the order of the enum's declaration, because info uses the enumerator's
// number as the index. A row out of place would give one kind the names and rules of another.
constexpr std::array<KindInfo, 10> kinds{{
    {VariableKind::demographicBackground, "demographic_background", "Demographic/background", false, true, false, true, false},
    {VariableKind::status, "status", "Status", false, true, true, true, false},
    {VariableKind::psychometricItem, "psychometric_item", "Psychometric item", true, true, true, true, false},
    {VariableKind::testItem, "test_item", "Test item", true, true, true, true, false},
    {VariableKind::rubricItem, "rubric_item", "Rubric item", true, true, true, true, false},
    {VariableKind::outcome, "outcome", "Outcome", false, true, true, false, false},
    {VariableKind::grouping, "grouping", "Grouping", false, true, false, true, false},
    {VariableKind::textResponse, "text_response", "Text response", false, true, false, false, false},
    {VariableKind::administrative, "administrative", "Administrative", false, false, false, false, true},
    {VariableKind::exclude, "exclude", "Ignore", false, false, false, false, true},
}};

// The kind must be one of the declared enumerators, as the index is not checked.
const KindInfo& info(VariableKind kind) { return kinds[static_cast<size_t>(kind)]; }

}  // namespace

const std::array<VariableKind, 10>& allVariableKinds() {
    static constexpr std::array<VariableKind, 10> all{
        VariableKind::demographicBackground, VariableKind::status,  VariableKind::psychometricItem,
        VariableKind::testItem,              VariableKind::rubricItem, VariableKind::outcome,
        VariableKind::grouping,              VariableKind::textResponse, VariableKind::administrative,
        VariableKind::exclude,
    };
    return all;
}

std::string_view rawValue(VariableKind kind) { return info(kind).raw; }

std::optional<VariableKind> variableKindFromRawValue(std::string_view raw) {
    // The raw values are all different, so at most one row can match.
    for (const auto& entry : kinds) {
        if (entry.raw == raw) return entry.kind;
    }
    return std::nullopt;
}

std::string_view displayName(VariableKind kind) { return info(kind).display; }
bool isReliabilityEligible(VariableKind kind) { return info(kind).reliability; }
bool includedInDescriptivesByDefault(VariableKind kind) { return info(kind).descriptives; }
bool canServeAsDependentVariable(VariableKind kind) { return info(kind).dependent; }
bool canServeAsIndependentGroupingVariable(VariableKind kind) { return info(kind).grouping; }
bool isIgnoredForAnalysis(VariableKind kind) { return info(kind).ignored; }

void to_json(nlohmann::json& json, VariableKind kind) { json = std::string(rawValue(kind)); }

void from_json(const nlohmann::json& json, VariableKind& kind) {
    // A JSON value that is not a string throws here. On either failure kind is left as it was.
    const auto& text = json.get_ref<const std::string&>();
    const auto parsed = variableKindFromRawValue(text);
    if (!parsed) {
        throw nlohmann::json::other_error::create(501, "unknown variable kind \"" + text + "\"", &json);
    }
    kind = *parsed;
}

}  // namespace zentra
