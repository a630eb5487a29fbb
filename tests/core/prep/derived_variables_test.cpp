#include "core/prep/derived_variables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "prep_test_support.h"

namespace zentra {
namespace {

using prep_test::NA;

TEST(DerivedValueFormatter, LabelTextsTable) {
    struct Case {
        double value;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases{
        {3, "3"},           {-12, "-12"},     {-0.0, "0"},          {2.5, "2.5"},
        {1.0 / 3.0, "0.3333"}, {2.00004, "2"}, {0.00004, "0"},      {-0.00004, "-0"},
        {7.25, "7.25"},     {std::nan(""), ""}, {inf, ""},          {-inf, ""},
        // Whole values past the 64-bit range keep every digit of the double.
        {9223372036854775808.0, "9223372036854775808"}, {-1e19, "-10000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(DerivedValueFormatter::text(c.value), c.text) << c.value;
}

TEST(DerivedValueFormatter, CellTextsRoundTrip) {
    struct Case {
        double value;
        const char* text;
    };
    const std::vector<Case> cases{
        {3, "3"}, {-0.0, "0"}, {2.5, "2.5"}, {1.0 / 3.0, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"}, {123456.789, "123456.789"}, {1e-7, "1e-07"},
        {std::nan(""), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DerivedValueFormatter::cellText(c.value), c.text) << c.value;
    EXPECT_EQ(DerivedValueFormatter::cellTexts(NumericColumn{1, NA, 0.5}),
              (std::vector<std::string>{"1", "", "0.5"}));
}

TEST(ComputedVariableBuilder, CompletionRuleWithFiveItems) {
    // Rows as in the worked example, passed as five item columns; c = 0.8 needs 4 answers.
    const std::vector<NumericColumn> items{{4, 4, NA}, {5, NA, NA}, {NA, NA, NA}, {3, 3, NA}, {2, 2, NA}};
    using M = ComputedVariableMethod;
    EXPECT_EQ(ComputedVariableBuilder::numericValues(items, M::sum, 0.8), (NumericColumn{14, NA, NA}));
    EXPECT_EQ(ComputedVariableBuilder::numericValues(items, M::mean, 0.8), (NumericColumn{3.5, NA, NA}));
    EXPECT_EQ(ComputedVariableBuilder::numericValues(items, M::validCount, 0.8), (NumericColumn{4, 3, 0}));
    // c = 0: any answer suffices, none gives missing (count still 0).
    EXPECT_EQ(ComputedVariableBuilder::numericValues(items, M::sum, 0.0), (NumericColumn{14, 9, NA}));
    // With four items 0.8 still needs 4 (ceil 3.2).
    const std::vector<NumericColumn> four{{1}, {1}, {1}, {NA}};
    EXPECT_EQ(ComputedVariableBuilder::numericValues(four, M::sum, 0.8), (NumericColumn{NA}));
    EXPECT_EQ(ComputedVariableBuilder::numericValues(four, M::sum, 0.75), (NumericColumn{3}));
    // Shares whose product with the item count is a whole number in decimals but a hair above it
    // in binary (0.7 * 10, 0.55 * 20) ask for exactly that many answers, not one more.
    const std::vector<NumericColumn> ten(10, NumericColumn{1});
    std::vector<NumericColumn> sevenOfTen = ten;
    for (int k = 7; k < 10; ++k) sevenOfTen[k] = {NA};
    EXPECT_EQ(ComputedVariableBuilder::numericValues(sevenOfTen, M::sum, 0.7), (NumericColumn{7}));
    std::vector<NumericColumn> elevenOfTwenty(20, NumericColumn{NA});
    for (int k = 0; k < 11; ++k) elevenOfTwenty[k] = {1};
    EXPECT_EQ(ComputedVariableBuilder::numericValues(elevenOfTwenty, M::sum, 0.55), (NumericColumn{11}));
    EXPECT_EQ(ComputedVariableBuilder::numericValues(sevenOfTen, M::sum, 0.71), (NumericColumn{NA}));
    // No items: no rows.
    EXPECT_TRUE(ComputedVariableBuilder::numericValues({}, M::validCount, 0.8).empty());
    const std::vector<NumericColumn> scores{{7, 3.25, NA, 1}, {NA, NA, NA, 0}, {NA, NA, NA, 1}};
    EXPECT_EQ(ComputedVariableBuilder::textValues(scores, M::mean, 0.0),
              (std::vector<std::string>{"7", "3.25", "", "0.6666666666666666"}));
}

TEST(ComputedVariableBuilder, MethodsAndRoles) {
    EXPECT_EQ(rawValue(ComputedVariableMethod::validCount), "valid_count");
    EXPECT_EQ(displayName(ComputedVariableMethod::mean), "Mean score");
    EXPECT_EQ(resultRole(ComputedVariableMethod::sum), VariableKind::outcome);
    EXPECT_EQ(resultRole(ComputedVariableMethod::validCount), VariableKind::status);
    EXPECT_EQ(nlohmann::json(BinningMethod::equalWidth), "equal_width");
    EXPECT_EQ(nlohmann::json("valid_count").get<ComputedVariableMethod>(), ComputedVariableMethod::validCount);
    EXPECT_THROW((void)nlohmann::json("validCount").get<ComputedVariableMethod>(), nlohmann::json::exception);
    EXPECT_EQ(binningMethodFromRawValue("quantile"), BinningMethod::quantile);
    EXPECT_EQ(binningMethodFromRawValue("equalWidth"), std::nullopt);
}

TEST(BinnedVariableBuilder, BinsAndLabelsTable) {
    using S = std::vector<std::string>;
    const double nan = std::nan("");
    struct Case {
        NumericColumn values;
        BinningMethod method;
        std::int64_t bins;
        S expected;
    };
    const std::vector<Case> cases{
        // 5 sits on the inner edge and goes up; the maximum belongs to the last bin.
        {{0, 5, 10}, BinningMethod::equalWidth, 2, {"0 to 5", "5 to 10", "5 to 10"}},
        {{4, 4, NA}, BinningMethod::equalWidth, 3, {"4", "4", ""}},
        // Count 1 acts as 2; edges are written by the label rule (1 to 2.5 and 2.5 to 4).
        {{1, 4, 2.4, NA, nan}, BinningMethod::equalWidth, 1, {"1 to 2.5", "2.5 to 4", "1 to 2.5", "", ""}},
        {{NA, nan}, BinningMethod::equalWidth, 4, {"", ""}},
        {{1, 2, 3, 4, 5, 6, 7, 8}, BinningMethod::quantile, 4,
         {"Q1: 1 to 2", "Q1: 1 to 2", "Q2: 3 to 4", "Q2: 3 to 4", "Q3: 5 to 6", "Q3: 5 to 6",
          "Q4: 7 to 8", "Q4: 7 to 8"}},
        {{30, 10, 20}, BinningMethod::quantile, 4, {"Q3: 30 to 30", "Q1: 10 to 10", "Q2: 20 to 20"}},
        // Ties split by position: the first two 1s form Q1, the third joins the 2.
        {{1, 1, 1, 2}, BinningMethod::quantile, 2, {"Q1: 1 to 1", "Q1: 1 to 1", "Q2: 1 to 2", "Q2: 1 to 2"}},
        {{2, 1, NA, 1, 1}, BinningMethod::quantile, 2, {"Q2: 1 to 2", "Q1: 1 to 1", "", "Q1: 1 to 1", "Q2: 1 to 2"}},
        {{NA}, BinningMethod::quantile, 4, {""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BinnedVariableBuilder::textValues(c.values, c.method, c.bins), c.expected)
            << rawValue(c.method) << " " << c.values.size();
    }
    // 25 bins act as 10: twenty values make ten groups of two.
    NumericColumn twenty;
    for (int i = 1; i <= 20; ++i) twenty.push_back(i);
    const auto labels = BinnedVariableBuilder::textValues(twenty, BinningMethod::quantile, 25);
    EXPECT_EQ(labels.back(), "Q10: 19 to 20");
    EXPECT_EQ(BinnedVariableBuilder::textValues(twenty, BinningMethod::equalWidth, 25).front(), "1 to 2.9");
}

}  // namespace
}  // namespace zentra
