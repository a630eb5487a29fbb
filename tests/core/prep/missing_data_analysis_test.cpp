#include "core/prep/missing_data_analysis.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/numerics/math_distributions.h"
#include "prep_test_support.h"

namespace zentra {
namespace {

using prep_test::NA;

std::vector<bool> presence(const nlohmann::json& flags) {
    std::vector<bool> out;
    for (const auto& f : flags) out.push_back(f.get<int>() == 1);
    return out;
}

TEST(MissingDataSummary, CountsNamesAndRaggedColumns) {
    const std::vector<NumericColumn> columns{{1, 2, NA, 4, 5}, {1, NA, 3}, {1, 1, 1, 1, 1}};
    const std::vector<std::string> names{"age"};
    const auto s = MissingDataAnalysis::summary(columns, names);
    EXPECT_EQ(s.nRows, 5);
    EXPECT_EQ(s.nVariables, 3);
    EXPECT_EQ(s.totalCells, 15);
    EXPECT_EQ(s.missingCells, 4);
    EXPECT_DOUBLE_EQ(s.missingCellPercent, 4.0 / 15.0 * 100);
    EXPECT_EQ(s.completeCases, 1);
    EXPECT_DOUBLE_EQ(s.completeCasePercent, 20);
    ASSERT_EQ(s.perVariable.size(), 3u);
    EXPECT_EQ(s.perVariable[0], (VariableMissingness{"age", 1, 20}));
    EXPECT_EQ(s.perVariable[1], (VariableMissingness{"V2", 3, 60}));
    EXPECT_EQ(s.perVariable[2].name, "V3");
    EXPECT_EQ(s.distinctPatternCount, 3);

    const auto empty = MissingDataAnalysis::summary({}, {});
    EXPECT_EQ(empty, MissingDataSummary{});
}

TEST(MissingDataSummary, PatternOrder) {
    // Two patterns of 4 rows: more present variables first; at equal presence the one missing
    // earlier comes first ([false, true] before [true, false]); the all-missing rows are a
    // pattern of their own.
    std::vector<NumericColumn> columns(3);
    const auto addRows = [&](std::vector<bool> present, int count) {
        for (int i = 0; i < count; ++i) {
            for (std::size_t j = 0; j < 3; ++j) columns[j].push_back(present[j] ? std::optional<double>(1) : NA);
        }
    };
    addRows({true, false, true}, 4);
    addRows({false, true, false}, 4);
    addRows({true, true, true}, 4);
    addRows({false, false, false}, 2);
    addRows({false, true, true}, 4);
    const auto s = MissingDataAnalysis::summary(columns, {});
    std::vector<std::vector<bool>> order;
    for (const auto& p : s.patterns) order.push_back(p.present);
    EXPECT_EQ(order, (std::vector<std::vector<bool>>{{true, true, true},
                                                     {false, true, true},
                                                     {true, false, true},
                                                     {false, true, false},
                                                     {false, false, false}}));
    EXPECT_EQ(s.patterns.back().count, 2);
}

TEST(MissingDataSummary, PatternListIsCappedAtFifty) {
    // 60 distinct patterns over 6 variables (binary codes 1..60).
    std::vector<NumericColumn> columns(6);
    for (int code = 1; code <= 60; ++code) {
        for (int j = 0; j < 6; ++j) columns[static_cast<std::size_t>(j)].push_back((code >> j) & 1 ? std::optional<double>(code) : NA);
    }
    const auto s = MissingDataAnalysis::summary(columns, {});
    EXPECT_EQ(s.distinctPatternCount, 60);
    EXPECT_EQ(s.patterns.size(), 50u);
}

// mice::md.pattern on R's airquality and on the 100 x 4 MAR fixture (tools/prep_reference.R):
// the same patterns with the same row counts. md.pattern orders its rows differently, so the
// comparison is by pattern.
TEST(MissingDataSummary, PatternCountsMatchMdPattern) {
    for (const char* dataName : {"airquality", "mar"}) {
        const auto& data = prep_test::prepReference().at(dataName);
        const auto s = MissingDataAnalysis::summary(prep_test::columnsFromJson(data), prep_test::namesFromJson(data));
        const auto& expected = data.at("patterns");
        ASSERT_EQ(s.distinctPatternCount, static_cast<std::int64_t>(expected.size())) << dataName;
        for (const auto& e : expected) {
            const auto present = presence(e.at("present"));
            const auto found = std::find_if(s.patterns.begin(), s.patterns.end(),
                                            [&](const MissingPattern& p) { return p.present == present; });
            ASSERT_NE(found, s.patterns.end()) << dataName;
            EXPECT_EQ(found->count, e.at("count").get<std::int64_t>()) << dataName;
        }
        for (std::size_t i = 1; i < s.patterns.size(); ++i) {
            EXPECT_GE(s.patterns[i - 1].count, s.patterns[i].count);
        }
    }
}

// Little's statistic as its definition reads, computed by an independent R script
// (littleStatistic in tools/prep_reference.R, plain solve() per pattern), with its p value from
// pchisq(lower.tail = FALSE).
TEST(LittleMCAR, MatchesIndependentScriptOfTheDefinition) {
    for (const char* dataName : {"airquality", "mar"}) {
        const auto& data = prep_test::prepReference().at(dataName);
        const auto result = MissingDataAnalysis::littleMCAR(prep_test::columnsFromJson(data),
                                                            prep_test::namesFromJson(data));
        ASSERT_TRUE(result) << dataName;
        const auto& little = data.at("little");
        EXPECT_NEAR(result->statistic, little.at("statistic").get<double>(), 1e-9 * little.at("statistic").get<double>()) << dataName;
        EXPECT_EQ(result->degreesOfFreedom, little.at("df").get<std::int64_t>());
        EXPECT_NEAR(result->pValue, little.at("p").get<double>(), 1e-10);
        EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::ready);
        EXPECT_TRUE(result->readiness.issues.empty());
    }
}

TEST(LittleMCAR, TwoVariablesTwoPatterns) {
    const std::vector<NumericColumn> columns{{1, 2, 3, 4, 5, 6}, {2, 1, 4, 3, NA, NA}};
    const auto result = MissingDataAnalysis::littleMCAR(columns, {});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->patternCount, 2);
    EXPECT_EQ(result->degreesOfFreedom, 1);
    // Only the first variable's block matters for the second pattern; in the first pattern both.
    // Grand means 3.5 and 2.5; S11 = 17.5/6; S22 = 5/4 = 1.25; S12 over rows 1-4 about the grand
    // means = (-2.5*-0.5 + -1.5*-1.5 + -0.5*1.5 + 0.5*0.5)/4 = 3/4.
    const double s11 = 17.5 / 6;
    const double s12 = 0.75;
    const double s22 = 1.25;
    const double det = s11 * s22 - s12 * s12;
    const double d1 = 2.5 - 3.5;
    const double d2 = 2.5 - 2.5;
    const double full = 4 * (d1 * d1 * s22 - 2 * d1 * d2 * s12 + d2 * d2 * s11) / det;
    const double single = 2 * (5.5 - 3.5) * (5.5 - 3.5) / s11;
    EXPECT_NEAR(result->statistic, full + single, 1e-12);
    EXPECT_DOUBLE_EQ(result->pValue, MathDistributions::chiSquareRightTailPValue(result->statistic, 1));
    EXPECT_EQ(result->readiness.usableGroups, 2);
}

TEST(LittleMCAR, BlockedResultsSayWhy) {
    using MissingDataAnalysis::littleMCAR;
    EXPECT_FALSE(littleMCAR({}, {}));
    EXPECT_FALSE(littleMCAR(std::vector<NumericColumn>{{}}, {}));

    struct Case {
        const char* what;
        std::vector<NumericColumn> columns;
        std::vector<std::string> messages;
    };
    const std::string singular = MissingDataAnalysis::kSingularPatternMessage;
    const std::string noDf = MissingDataAnalysis::kNoDegreesOfFreedomMessage;
    const double huge = 1e300;
    const std::vector<Case> cases{
        {"complete data", {{1, 2, 3, 4}, {2, 1, 4, 3}}, {noDf}},
        {"constant column", {{1, 2, 3, 4, 5}, {7, 7, 7, NA, 7}}, {singular}},
        // x2 = 2 x1 wherever either is seen: every pattern holding both has a singular block.
        {"collinear columns", {{1, 2, 3, 4, 5, 6}, {2, 4, 6, 8, 10, 12}, {5, 1, 4, NA, 2, NA}}, {singular}},
        // Overflowing values: the covariances are infinite, so no block is positive definite.
        {"overflow", {{huge, -huge, huge, 1, 2}, {1, 2, NA, 4, 3}}, {singular}},
        {"infinite value", {{1, 2, 3, 4, 5, std::numeric_limits<double>::infinity()}, {1, 3, 2, 5, NA, NA}},
         {singular}},
    };
    for (const auto& c : cases) {
        const auto result = littleMCAR(c.columns, {});
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::blocked) << c.what;
        std::vector<std::string> messages;
        for (const auto& issue : result->readiness.issues) {
            EXPECT_EQ(issue.status, AnalysisReadinessStatus::blocked);
            messages.push_back(issue.message);
        }
        EXPECT_EQ(messages, c.messages) << c.what;
        EXPECT_TRUE(std::isnan(result->pValue)) << c.what;
        EXPECT_EQ(result->readiness.minimumRequired, "At least two missing-data patterns and df > 0");
    }
    // Rows missing everywhere count as rows but form no pattern.
    const auto withEmptyRows = littleMCAR(std::vector<NumericColumn>{{1, 2, 3, NA}, {2, 1, 3, NA}}, {});
    ASSERT_TRUE(withEmptyRows);
    EXPECT_EQ(withEmptyRows->readiness.totalRows, 4);
    EXPECT_EQ(withEmptyRows->patternCount, 1);
    EXPECT_EQ(withEmptyRows->degreesOfFreedom, 0);
}

}  // namespace
}  // namespace zentra
