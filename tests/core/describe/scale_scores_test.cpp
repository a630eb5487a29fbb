/*
 * Checks how one response row becomes a scale score, or none, and how the settings behind it are
 * stored. The missing-data rule and the minimum share of answered items decide whether a row is
 * scored; the method then gives the mean of the answers or that mean times the item count. Both
 * non-listwise rules go through the same completion test, and a refused row yields an empty
 * optional, never 0. The last tests pin the raw strings and JSON keys that saved results depend
 * on.
 */
#include "core/describe/scale_scores.h"

#include "tests/core/describe/describe_shorthands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>
#include <vector>

using namespace zentra;
using Row = std::vector<std::optional<double>>;
using zentra::testing::available;
using zentra::testing::listwise;
using zentra::testing::threshold;

TEST(ScaleScoreBuilder, RulesAndMethods) {
    struct Case {
        Row row;
        ReliabilityMissingDataRule rule;
        ScaleScoreMethod method;
        double minimum;
        std::optional<double> expected;
    };
    // The gap row averages (4 + 2) / 2 = 3. Its sum is 3 * 3 = 9, not 6, so it stays comparable
    // with the complete row, which also gives 9.
    const Row gap{4.0, std::nullopt, 2.0};
    const Row full{4.0, 3.0, 2.0};
    const Row none{std::nullopt, std::nullopt};
    const double nan = std::nan("");
    // Listwise deletion refuses the gap row even at a minimum of 0, since it asks for complete
    // rows whatever the minimum. A row without any answer gets no score under any rule, as there
    // is nothing to average.
    const std::vector<Case> cases{
        {gap, available, ScaleScoreMethod::mean, 0.5, 3.0},
        {gap, available, ScaleScoreMethod::sum, 0.5, 9.0},  // prorated: 3 * 3 items
        {gap, threshold, ScaleScoreMethod::sum, 0.5, 9.0},
        {gap, available, ScaleScoreMethod::mean, 0.7, std::nullopt},  // 2/3 present
        {gap, listwise, ScaleScoreMethod::mean, 0.0, std::nullopt},
        {full, listwise, ScaleScoreMethod::mean, 0.0, 3.0},
        {full, listwise, ScaleScoreMethod::sum, 0.0, 9.0},
        {none, listwise, ScaleScoreMethod::mean, 0.0, std::nullopt},
        {none, available, ScaleScoreMethod::mean, 0.0, std::nullopt},
        {none, threshold, ScaleScoreMethod::sum, 0.0, std::nullopt},
        {{}, available, ScaleScoreMethod::mean, 0.0, std::nullopt},
        {gap, available, ScaleScoreMethod::mean, 1.0, std::nullopt},  // 1.0 scores complete rows only
        {full, threshold, ScaleScoreMethod::mean, 1.0, 3.0},
        {full, available, ScaleScoreMethod::mean, nan, std::nullopt},  // a NaN minimum fails
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(ScaleScoreBuilder::score(c.row, c.rule, c.method, c.minimum), c.expected) << "case " << i;
    }
}

// Decided fault: the completion test is exact at the boundary under both non-listwise rules,
// however the minimum was computed. A case missing exactly the allowed share is kept.
TEST(ScaleScoreBuilder, CompletionBoundaryIsExact) {
    const Row fourOfFive{1.0, 2.0, 3.0, 4.0, std::nullopt};
    for (double minimum : {0.8, 1.0 - 0.2, 4.0 / 5.0, 0.1 * 8.0}) {
        // Four of five answers meet 0.8 exactly, and the score is (1 + 2 + 3 + 4) / 4 = 2.5.
        for (auto rule : {available, threshold})
            EXPECT_EQ(ScaleScoreBuilder::score(fourOfFive, rule, ScaleScoreMethod::mean, minimum), 2.5) << minimum;
    }
    // Slightly above 4 / 5 the same row is refused, so the boundary is not blurred by a wide
    // tolerance.
    EXPECT_EQ(ScaleScoreBuilder::score(fourOfFive, threshold, ScaleScoreMethod::mean, 0.81), std::nullopt);

    EXPECT_TRUE(ScaleScoreBuilder::meetsMinimumItemCompletion(7, 10, 0.7));
    EXPECT_TRUE(ScaleScoreBuilder::meetsMinimumItemCompletion(7, 10, 1.0 - 0.3));  // 0.7000000000000001
    EXPECT_FALSE(ScaleScoreBuilder::meetsMinimumItemCompletion(6, 10, 0.7));
    EXPECT_TRUE(ScaleScoreBuilder::meetsMinimumItemCompletion(1, 3, 1.0 / 3.0));
    // A minimum of 0 still needs one answer. In the next line even a complete row fails, because
    // the minimum lies above 1.
    EXPECT_FALSE(ScaleScoreBuilder::meetsMinimumItemCompletion(0, 3, 0.0));
    EXPECT_FALSE(ScaleScoreBuilder::meetsMinimumItemCompletion(3, 3, 1.0000001));
}

TEST(ScaleScoreBuilder, ScoresFollowRowsInOrder) {
    const std::vector<Row> matrix{{1.0, 2.0}, {std::nullopt, 4.0}, {}};
    // The second row has half its answers, just enough at 0.5, and scores 4 * 2 = 8. The empty row
    // keeps its place as an empty entry, so scores can be matched to rows by index.
    EXPECT_EQ(ScaleScoreBuilder::scores(matrix, available, ScaleScoreMethod::sum, 0.5),
              (std::vector<std::optional<double>>{3.0, 8.0, std::nullopt}));
    EXPECT_TRUE(ScaleScoreBuilder::scores({}, listwise, ScaleScoreMethod::mean, 0.5).empty());
}

TEST(ReliabilitySettings, RawValuesDisplayNamesAndDecoding) {
    EXPECT_EQ(rawValue(listwise), "listwise deletion");
    EXPECT_EQ(rawValue(available), "available-item mean");
    EXPECT_EQ(rawValue(threshold), "exclude case if missing more than threshold");
    EXPECT_EQ(displayName(listwise), "Listwise deletion");
    EXPECT_EQ(displayName(available), "Available-item mean");
    EXPECT_EQ(displayName(threshold), "Missing threshold");
    EXPECT_EQ(rawValue(ScaleScoreMethod::mean), "mean");
    EXPECT_EQ(rawValue(ScaleScoreMethod::sum), "sum");
    EXPECT_EQ(displayName(ScaleScoreMethod::mean), "Mean score");
    EXPECT_EQ(displayName(ScaleScoreMethod::sum), "Sum score");
    EXPECT_EQ(allReliabilityMissingDataRules[0], listwise);
    EXPECT_EQ(allReliabilityMissingDataRules[2], threshold);

    // Decoding accepts the raw value alone and is case-sensitive; the display name differs here by
    // one capital and is refused. JSON reports this by throwing, the plain lookup by an empty
    // optional.
    EXPECT_EQ(nlohmann::json("listwise deletion").get<ReliabilityMissingDataRule>(), listwise);
    EXPECT_THROW(nlohmann::json("Listwise deletion").get<ReliabilityMissingDataRule>(), nlohmann::json::exception);
    EXPECT_EQ(reliabilityMissingDataRuleFromRawValue("Listwise deletion"), std::nullopt);
    EXPECT_EQ(scaleScoreMethodFromRawValue("sum"), ScaleScoreMethod::sum);
    EXPECT_THROW(nlohmann::json("Sum score").get<ScaleScoreMethod>(), nlohmann::json::exception);
}

TEST(ReliabilityMethodMetadata, JsonUsesFieldNamesAndRawValues) {
    const ReliabilityMethodMetadata m{"Cronbach alpha", "f", threshold, ScaleScoreMethod::sum, 0.8, 120, 116, 6,
                                      "Veritrace native 0.1.0", {"a", "b"}};
    const nlohmann::json j = m;
    EXPECT_EQ(j.at("missingDataRule"), "exclude case if missing more than threshold");
    EXPECT_EQ(j.at("scaleScoreMethod"), "sum");
    EXPECT_EQ(j.at("inputRows"), 120);
    // The count catches a field added to or lost from the JSON that the single checks above would
    // miss.
    EXPECT_EQ(j.size(), 10u);
    const auto back = nlohmann::json::parse(j.dump()).get<ReliabilityMethodMetadata>();
    EXPECT_EQ(back, m);
    // Equal records must have equal hashes, or lookups in unordered containers would fail.
    EXPECT_EQ(std::hash<ReliabilityMethodMetadata>{}(back), std::hash<ReliabilityMethodMetadata>{}(m));

    nlohmann::json fractional = j;
    // A fractional count is refused rather than cut to 116.
    fractional["casesUsed"] = 116.5;
    EXPECT_THROW(fractional.get<ReliabilityMethodMetadata>(), nlohmann::json::exception);

    nlohmann::json missingKey = j;
    // A record without this key is an error, not one filled with a default.
    missingKey.erase("engineVersion");
    EXPECT_THROW(missingKey.get<ReliabilityMethodMetadata>(), nlohmann::json::exception);
}
