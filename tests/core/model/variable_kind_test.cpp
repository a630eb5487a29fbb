/*
 * Fixes the texts, order and role flags of the variable kinds, and their conversion to and from
 * plain text and JSON. One table drives the checks on every kind; the other tests cover input that
 * must be refused. Plain text that does not match gives an empty optional, whereas JSON that does
 * not match throws.
 */
#include "core/model/variable_kind.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zentra;

// Rows stand in the order allVariableKinds() returns, so a new or moved kind needs the same change
// here. Raw and display texts can differ in more than case: exclude is shown as Ignore.
TEST(VariableKind, RawValuesNamesAndFlags) {
    struct Row {
        VariableKind kind;
        const char* raw;
        const char* display;
        bool reliability, descriptives, dependent, grouping, ignored;
    } table[] = {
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
    };
    // Must stop the test on failure, because the loop below indexes the list up to 9.
    ASSERT_EQ(allVariableKinds().size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        const auto& row = table[i];
        EXPECT_EQ(allVariableKinds()[i], row.kind);
        EXPECT_EQ(rawValue(row.kind), row.raw);
        EXPECT_EQ(id(row.kind), row.raw);
        EXPECT_EQ(displayName(row.kind), row.display);
        EXPECT_EQ(variableKindFromRawValue(row.raw), row.kind);
        EXPECT_EQ(isReliabilityEligible(row.kind), row.reliability) << row.raw;
        EXPECT_EQ(includedInDescriptivesByDefault(row.kind), row.descriptives) << row.raw;
        EXPECT_EQ(canServeAsDependentVariable(row.kind), row.dependent) << row.raw;
        EXPECT_EQ(canServeAsIndependentGroupingVariable(row.kind), row.grouping) << row.raw;
        EXPECT_EQ(isIgnoredForAnalysis(row.kind), row.ignored) << row.raw;
    }
}

// Lookup does not fold case, trim padding, or accept display names or enumerator spellings.
TEST(VariableKind, ConstructionFromTextIsExact) {
    EXPECT_EQ(variableKindFromRawValue("Outcome"), std::nullopt);
    EXPECT_EQ(variableKindFromRawValue("exclude "), std::nullopt);
    EXPECT_EQ(variableKindFromRawValue("Ignore"), std::nullopt);
    EXPECT_EQ(variableKindFromRawValue("textResponse"), std::nullopt);
    EXPECT_EQ(variableKindFromRawValue("text_response"), VariableKind::textResponse);
}

TEST(VariableKind, JsonIsTheRawValue) {
    EXPECT_EQ(nlohmann::json(VariableKind::psychometricItem), "psychometric_item");
    EXPECT_EQ(nlohmann::json("exclude").get<VariableKind>(), VariableKind::exclude);
    // Neither a wrongly cased string nor a number may fall back to some default kind.
    EXPECT_THROW(nlohmann::json("Exclude").get<VariableKind>(), nlohmann::json::exception);
    EXPECT_THROW(nlohmann::json(3).get<VariableKind>(), nlohmann::json::exception);
}
