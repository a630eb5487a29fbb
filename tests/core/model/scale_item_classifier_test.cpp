/*
 * Checks the scoring that sorts survey columns into scale items, informational items, identifiers
 * and unclear ones. Name words, the number range, the neighbouring columns and the look of the
 * values can each move the score and add a reason, and the tests fix score, reasons and category
 * together. Several expected scores are spelled out as sums, so a changed weight breaks more than
 * one test. Helper verdicts are also tested alone at their limits, and the data-set overload must
 * agree with the one that takes columns.
 */
#include "core/model/scale_item_classifier.h"

#include "core/model/imported_dataset.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zentra;
using Category = ScaleItemClassification::Category;

namespace {

using Strings = std::vector<std::string>;

// Repeats the pattern until count cells are filled; ten cells from five values hold each value
// twice, which keeps the column from looking mostly unique.
Strings cycle(const Strings& pattern, size_t count) {
    Strings cells;
    for (size_t i = 0; i < count; ++i) cells.push_back(pattern[i % pattern.size()]);
    return cells;
}

// Classifies one column by itself, so no neighbour can share its range and the 0.12 for that is
// absent from these scores. An empty question means none is passed.
ScaleItemClassification single(const std::string& header, const Strings& cells, const std::string& question = "") {
    std::map<std::string, std::string> questions;
    if (!question.empty()) questions[header] = question;
    return ScaleItemClassifier::classify({header}, {cells}, questions).front();
}

const Strings oneToFive = cycle({"1", "2", "3", "4", "5"}, 10);

}  // namespace

TEST(ScaleItemClassifier, LikertItemNextToASiblingIsAutoSelected) {
    const auto results = ScaleItemClassifier::classify({"Q1", "Q2"}, {oneToFive, oneToFive}, {});
    const auto& q1 = results[0];
    EXPECT_EQ(q1.columnName, "Q1");
    EXPECT_EQ(q1.category, Category::likelyScale);
    // The last 0.05 raises the score without adding a reason of its own.
    EXPECT_DOUBLE_EQ(q1.scaleProbability, 0.99);  // 0.5 + 0.32 + 0.12 + 0.05
    EXPECT_TRUE(q1.autoSelectAsScale);
    EXPECT_EQ(q1.reasons, (Strings{"Bounded 1-5 Likert range", "Shares Likert range with neighbor"}));
}

TEST(ScaleItemClassifier, AgeIsInformational) {
    Strings ages;
    // Integer division spreads the ages from 18 (i = 0) to 18 + 19 * 52 / 19 = 70. The 40 cells
    // hold 20 different ages, each twice, so the column does not pass for an ID.
    for (int i = 0; i < 40; ++i) ages.push_back(std::to_string(18 + (i % 20) * 52 / 19));
    const auto age = single("age", ages);
    EXPECT_EQ(age.reasons,
              (Strings{"Name contains 'age' (demographic)", "Numeric range looks demographic / count, not a scale"}));
    EXPECT_EQ(age.scaleProbability, 0);
    EXPECT_EQ(age.category, Category::likelyInformational);
    EXPECT_FALSE(age.autoSelectAsScale);
}

TEST(ScaleItemClassifier, EmailsAreIdMetadata) {
    const auto email = single("email", {"ann@uni.edu", "bo@uni.edu", "cy@uni.edu", "di@uni.edu"});
    EXPECT_EQ(email.category, Category::likelyIDMetadata);
    EXPECT_EQ(email.scaleProbability, 0);
    EXPECT_EQ(email.reasons, (Strings{"Name contains 'email' (ID / metadata)", "Mostly unique values (looks like an ID)",
                                      "Values look like emails"}));
}

TEST(ScaleItemClassifier, AllMissingColumnHasOnlyTheSingleValueReason) {
    // Every cell is a missing marker, so no value is left after cleaning; zero distinct values are
    // reported like one.
    const auto empty = single("Var7", {"", "NA", " n/a ", "NULL", ".", "-", "Missing"});
    EXPECT_EQ(empty.reasons, Strings{"Single distinct value"});
    EXPECT_DOUBLE_EQ(empty.scaleProbability, 0.3);
    EXPECT_EQ(empty.category, Category::likelyInformational);
}

TEST(ScaleItemClassifier, ThresholdsAtPointFiveFiveAndPointEight) {
    const Strings colours = cycle({"red", "green", "blue"}, 10);
    // With no signal the score is 0.55, still unclear; a name keyword adds 0.25, and 0.8 is
    // already enough for a scale item. The text about missing signals fills an otherwise empty
    // list of reasons.
    const auto neutral = single("Pick", colours);
    EXPECT_EQ(neutral.category, Category::unclear);
    EXPECT_DOUBLE_EQ(neutral.scaleProbability, 0.55);
    EXPECT_EQ(neutral.reasons, Strings{"No strong scale or informational signals"});

    const auto keyword = single("Trust", colours);
    EXPECT_EQ(keyword.category, Category::likelyScale);
    EXPECT_DOUBLE_EQ(keyword.scaleProbability, 0.8);
    EXPECT_EQ(keyword.reasons, Strings{"Name contains 'trust'"});

    // The question wording counts as part of the name.
    EXPECT_EQ(single("V12", colours, "How often do you feel supported?").reasons, Strings{"Name contains 'feel'"});
}

TEST(ScaleItemClassifier, BooleanColumnLosesWhatItsRangeGains) {
    const auto flag = single("Consented", cycle({"0", "1"}, 10));
    // The net gain is 0.32 - 0.18 = 0.14 over the 0.55 of a column without signals.
    EXPECT_EQ(flag.reasons, (Strings{"Bounded 0-1 Likert range", "Boolean / yes-no values"}));
    EXPECT_DOUBLE_EQ(flag.scaleProbability, 0.69);  // 0.5 + 0.32 + 0.05 - 0.18
}

TEST(ScaleItemClassifier, InformationalHitsOutrankScaleHits) {
    // 'experience' takes 0.3 off the starting 0.5, and 'satisfaction' adds nothing once an
    // informational word has matched.
    const auto both = single("experience_satisfaction", oneToFive);
    EXPECT_EQ(both.reasons.front(), "Name contains 'experience' (demographic)");
    EXPECT_DOUBLE_EQ(both.scaleProbability, 0.57);  // 0.2 + 0.32 + 0.05
}

TEST(ScaleItemClassifier, DistinctDecimalsCollectFourReasons) {
    // None of the numbers is whole, so there is no Likert range, and decimals like 3.51 also fit
    // the date pattern. The scale word in the header is outweighed.
    const auto rating = single("rating", {"3.51", "2.75", "4.12", "1.98", "3.33", "2.05", "4.87", "3.9", "1.4", "2.66"});
    EXPECT_EQ(rating.reasons, (Strings{"Name contains 'rating'", "Mostly unique values (looks like an ID)",
                                       "Values look like dates / timestamps",
                                       "Numeric range looks demographic / count, not a scale"}));
    EXPECT_EQ(rating.category, Category::likelyIDMetadata);
    EXPECT_EQ(rating.scaleProbability, 0);
}

TEST(ScaleItemClassifier, CamelCaseHeaderDoesNotMatchTwoWordKeywords) {
    const auto camel = single("firstName", {"Ann", "Bo", "Ann"});
    EXPECT_EQ(camel.reasons.front().find("first name"), std::string::npos);
    EXPECT_EQ(single("first name", {"Ann", "Bo", "Ann"}).reasons.front(), "Name contains 'name' (ID / metadata)");
}

TEST(ScaleItemClassifier, ReasonsAreCappedAtFour) {
    // Whole numbers written as "0.0" ... "9.0" have a Likert range and also match the date
    // pattern: five reasons are found, the fifth (dates) is dropped.
    Strings cells;
    for (int i = 0; i < 10; ++i) cells.push_back(std::to_string(i) + ".0");
    const auto result = ScaleItemClassifier::classify({"email", "other"}, {cells, cells}, {}).front();
    EXPECT_EQ(result.reasons, (Strings{"Name contains 'email' (ID / metadata)", "Bounded 0-9 Likert range",
                                       "Shares Likert range with neighbor", "Mostly unique values (looks like an ID)"}));
}

TEST(ScaleItemClassifier, LikertRangeRules) {
    using Range = ScaleItemClassifier::LikertRange;
    // A range needs at least two different whole numbers, all from 0 to 10 inclusive; one cell
    // that is no such number spoils the column.
    EXPECT_EQ(ScaleItemClassifier::likertRange({"1", "5", "3"}), (Range{1, 5}));
    EXPECT_EQ(ScaleItemClassifier::likertRange({"0", "10"}), (Range{0, 10}));
    EXPECT_FALSE(ScaleItemClassifier::likertRange({}));
    EXPECT_FALSE(ScaleItemClassifier::likertRange({"3", "3"}));     // one single number
    EXPECT_FALSE(ScaleItemClassifier::likertRange({"1", "2.5"}));   // not whole
    EXPECT_FALSE(ScaleItemClassifier::likertRange({"-1", "3"}));
    EXPECT_FALSE(ScaleItemClassifier::likertRange({"0", "11"}));
    EXPECT_FALSE(ScaleItemClassifier::likertRange({"1", "x"}));
    // Infinity and 1e300 must be refused while still floating point: converting either to an
    // integer type before the bounds check is undefined behaviour.
    EXPECT_FALSE(ScaleItemClassifier::likertRange({"1", "inf"}));
    EXPECT_FALSE(ScaleItemClassifier::likertRange({"1", "1e300"}));

    // Only directly adjacent columns count. Columns 0 and 4 have the same range but do not touch,
    // so the ends are not joined; column 3 has no range and can share none.
    const std::vector<std::optional<Range>> ranges{Range{1, 5}, Range{1, 7}, Range{1, 7}, std::nullopt, Range{1, 5}};
    EXPECT_FALSE(ScaleItemClassifier::neighborSharesLikert(0, ranges));
    EXPECT_TRUE(ScaleItemClassifier::neighborSharesLikert(1, ranges));
    EXPECT_TRUE(ScaleItemClassifier::neighborSharesLikert(2, ranges));
    EXPECT_FALSE(ScaleItemClassifier::neighborSharesLikert(3, ranges));
    EXPECT_FALSE(ScaleItemClassifier::neighborSharesLikert(4, ranges));

    // "nan" stays a value here although MissingValue counts it as missing, so one list cannot
    // simply replace the other.
    EXPECT_EQ(ScaleItemClassifier::cleanValues({" 4 ", "NA", "nan", "", "Missing", "x"}), (Strings{"4", "nan", "x"}));
}

TEST(ScaleItemClassifier, DateAndLongTextVerdictsAtTheirThresholds) {
    // Dates need 80% of the cells, however early the other cells come.
    EXPECT_TRUE(ScaleItemClassifier::looksLikeDates({"2024-01-05", "x", "2024-02-11", "2024-03-17", "2024-04-23"}));
    // Four dates in six cells are 67% and fall short; the four in five above are exactly 80%.
    EXPECT_FALSE(ScaleItemClassifier::looksLikeDates({"x", "y", "2024-01-05", "2024-02-11", "2024-03-17", "2024-04-23"}));
    EXPECT_FALSE(ScaleItemClassifier::looksLikeDates({"1", "2", "3"}));
    // Over 40 characters on average; "é" is two bytes, so 30 of them are 60 bytes but 30 characters.
    std::string accents;
    for (int i = 0; i < 30; ++i) accents += "\xC3\xA9";
    EXPECT_FALSE(ScaleItemClassifier::looksLikeLongText({accents, accents}));
    EXPECT_TRUE(ScaleItemClassifier::looksLikeLongText({accents + accents}));  // 60 characters
    EXPECT_FALSE(ScaleItemClassifier::looksLikeLongText({std::string(40, 'x')}));
    EXPECT_TRUE(ScaleItemClassifier::looksLikeLongText({std::string(41, 'x')}));
    // Spaces are a second way to qualify: one of the two cells has four, and half is enough,
    // though the average length is only 5.
    EXPECT_TRUE(ScaleItemClassifier::looksLikeLongText({"a b c d e", "x"}));  // half the cells have over three spaces
}

TEST(ScaleItemClassifier, DataSetIsClassifiedAsItsColumnsAre) {
    // Short rows, a repeated header (both read the first column of the name), missing markers in
    // any case and values differing only in case.
    ImportedDataset data;
    // The third column holds only "9", which shows if a lookup by the repeated name went to the
    // wrong column.
    data.headers = {"Q1", "Q2", "Q1", "gender", "id"};
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < 30; ++r) {
        std::vector<std::string> row{std::to_string(r % 5 + 1), std::to_string((r + 2) % 5 + 1), "9",
                                     r % 3 ? "Female" : "FEMALE", "P" + std::to_string(r)};
        // Rows 7 and 21 get "N/A", rows 0, 14 and 28 get " na "; every fourth row then loses its
        // gender and id cells.
        if (r % 7 == 0) row[1] = r % 2 ? "N/A" : " na ";
        if (r % 4 == 0) row.resize(3);
        rows.push_back(row);
    }
    data.setRows(rows);
    std::vector<std::vector<std::string>> columns;
    for (const auto& header : data.headers) columns.push_back(data.values(header));
    const std::map<std::string, std::string> questions{{"Q2", "I feel supported"}};
    const auto inPlace = ScaleItemClassifier::classify(data, questions);
    EXPECT_EQ(inPlace, ScaleItemClassifier::classify(data.headers, columns, questions));
    ASSERT_EQ(inPlace.size(), 5u);
    EXPECT_EQ(inPlace[2], inPlace[0]);  // the repeated header reads the first Q1 and shares its neighbour
    EXPECT_EQ(inPlace[0].category, Category::likelyScale);
}

TEST(ScaleItemClassifier, MoreHeadersThanColumns) {
    // A header without a column is treated like an empty column, so Q1 has no neighbour range.
    const auto results = ScaleItemClassifier::classify({"Q1", "Q2"}, {oneToFive}, {});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].reasons, Strings{"Single distinct value"});
    EXPECT_FALSE(results[0].reasons.size() > 1);  // no neighbour range to share
}

TEST(ScaleItemClassification, CategoriesAndJson) {
    EXPECT_EQ(ScaleItemClassification::displayName(Category::likelyScale), "Likely Scale Item");
    EXPECT_EQ(ScaleItemClassification::displayName(Category::likelyInformational), "Likely Informational Item");
    EXPECT_EQ(ScaleItemClassification::displayName(Category::likelyIDMetadata), "Likely ID / Metadata");
    EXPECT_EQ(ScaleItemClassification::displayName(Category::unclear), "Unclear / Needs Review");
    EXPECT_EQ(ScaleItemClassification::categoryFromRawValue("likelyIDMetadata"), Category::likelyIDMetadata);
    EXPECT_FALSE(ScaleItemClassification::categoryFromRawValue("likely_scale"));
    EXPECT_EQ(ScaleItemClassification::allCategories().back(), Category::unclear);

    const ScaleItemClassification item{"Q1", Category::likelyScale, 0.99, {"Bounded 1-5 Likert range"}, true};
    // Parentheses matter: with braces nlohmann would build an array holding the item.
    const auto json = nlohmann::json(item);
    EXPECT_EQ(json.at("category"), "likelyScale");
    EXPECT_EQ(json.get<ScaleItemClassification>(), item);
    auto missing = json;
    missing.erase("autoSelectAsScale");
    EXPECT_THROW(missing.get<ScaleItemClassification>(), nlohmann::json::exception);
}
