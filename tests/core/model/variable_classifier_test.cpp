/*
 * Pins down how a column's header and cells together decide its kind, warnings, counts and numeric
 * range. Most cases go through VariableClassifier::classify and compare the returned variable
 * field by field, while the item-name, long-text and Likert checks are also called directly so
 * that their bounds can be hit exactly. Small builders make the columns, and the tests share only
 * constants, so they can run in any order. Thresholds are probed from both sides, one case on the
 * bound and one just past it, so moving a limit in the classifier makes a test here fail.
 */
#include "core/model/variable_classifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zentra;

namespace {

using Strings = std::vector<std::string>;

// The warning sentences the user reads, word for word.
const std::string ignoredWarning = "Ignored fields are excluded until manually assigned another role.";
const std::string adminWarning = "Administrative fields are excluded from reliability evidence.";
const std::string textWarning = "Text response fields are excluded from reliability unless recoded as items.";
const std::string backgroundWarning = "Background variables are not psychometric items by default.";
// Among the RoleTable rows that end as grouping, only Group expects this sentence. Valid, Paid and
// Score reach the same kind with no warning, so the kind alone does not settle the text.
const std::string groupingWarning = "Grouping/status variables are excluded from reliability unless reclassified.";
// Expected for the Choice column with eleven distinct answers, which becomes text through its
// count of answers. The text rows of RoleTable expect textWarning instead.
const std::string freeFormWarning = "Free-form fields are excluded from reliability unless recoded as items.";
const std::string likertWarning = "Likert-like numeric range detected; confirm the item belongs to a construct.";
const std::string unnamedNumericWarning =
    "Numeric field was not named as an outcome or item; assign a research role before analysis.";
// Goes with numbers that repeat: Mood has five values over thirty cells. Open_Q5 with five cells,
// all different, gets unnamedNumericWarning although both columns become status.
const std::string categoryCodeWarning =
    "Numeric category codes detected; assign Grouping, Outcome, or Item before analysis.";

// Thirty cells using every whole value from 1 to 5.
Strings likertCells() {
    // Each value occurs six times, so the mean is 90 / 30 = 3, which LikertItemRecord relies on
    // along with the count of 30.
    Strings cells;
    for (int i = 0; i < 30; ++i) cells.push_back(std::to_string(1 + i % 5));
    return cells;
}

// Starts the pattern over at its end, so a count that is not a multiple of its length gives the
// last entries one cell fewer. The pattern must not be empty, because the index is taken modulo
// its size.
Strings repeatCycle(const Strings& pattern, size_t count) {
    Strings cells;
    for (size_t i = 0; i < count; ++i) cells.push_back(pattern[i % pattern.size()]);
    return cells;
}

// Both ends are included, so sequence(1, 5) gives five cells. A start above the end gives an empty
// column.
Strings sequence(int from, int to) {
    Strings cells;
    for (int v = from; v <= to; ++v) cells.push_back(std::to_string(v));
    return cells;
}

// At 85 characters this is over the mean of 45 that makes a column long text, yet under the 90
// that a single long answer needs among short ones.
const std::string longSentence =
    "I found the workshop useful because the examples matched what I do every day at work.";

}  // namespace

// Rows that share cells but not a header, or a header but not cells, show which of the two
// decides. The Likert cells are an item under Q1, administrative under Participant ID and excluded
// under ignore_q1, while Open_Q5 is status with numbers and a text response with words.
TEST(VariableClassifier, RoleTable) {
    struct Case {
        const char* header;
        Strings values;
        VariableKind kind;
        std::string warning;  // empty: no warning
    } cases[] = {
        // Administrative whatever the values; "id" inside a word is not.
        {"Participant ID", likertCells(), VariableKind::administrative, adminWarning},
        {"studentID", likertCells(), VariableKind::administrative, adminWarning},
        {"record_id", {"a", "b"}, VariableKind::administrative, adminWarning},
        {"id", {"1", "2"}, VariableKind::administrative, adminWarning},
        {"Email", {"a@x.org"}, VariableKind::administrative, adminWarning},
        {"Start Date", {"2024-01-01"}, VariableKind::administrative, adminWarning},
        {"Valid", {"yes", "no"}, VariableKind::grouping, ""},
        {"Paid", {"yes", "no"}, VariableKind::grouping, ""},
        // Ignore words come first, even over administrative ones.
        {"ignore_q1", likertCells(), VariableKind::exclude, ignoredWarning},
        {"Skip Logic", likertCells(), VariableKind::exclude, ignoredWarning},
        {"id_ignore", likertCells(), VariableKind::exclude, ignoredWarning},
        {"exclude_this", {"1"}, VariableKind::exclude, ignoredWarning},
        // Item names with a Likert range, and the same cells under a neutral name.
        {"Q1", likertCells(), VariableKind::psychometricItem, likertWarning},
        {"item_12b", likertCells(), VariableKind::psychometricItem, likertWarning},
        {"anx3", likertCells(), VariableKind::psychometricItem, likertWarning},
        {"Mood", likertCells(), VariableKind::status, categoryCodeWarning},
        {"Age", {"23", "35", "41"}, VariableKind::demographicBackground, backgroundWarning},
        {"total_score", {"12", "15", "9"}, VariableKind::outcome, ""},
        {"Score", {"high", "low", "high"}, VariableKind::grouping, ""},
        {"Group", {"A", "B", "A", "B"}, VariableKind::grouping, groupingWarning},
        {"Comments", {longSentence, longSentence + " Again.", "Short"}, VariableKind::textResponse, textWarning},
        {"Open_Q5", sequence(1, 5), VariableKind::status, unnamedNumericWarning},
        {"Open_Q5", {"good", "bad"}, VariableKind::textResponse, textWarning},
        {"weight", {"61.5", "72.25", "80.1"}, VariableKind::status, unnamedNumericWarning},
        {"Notes2", {longSentence}, VariableKind::textResponse, textWarning},
        {"Reflection", {longSentence, longSentence}, VariableKind::textResponse, textWarning},
    };
    for (const auto& c : cases) {
        const auto variable = VariableClassifier::classify(c.header, c.values);
        EXPECT_EQ(variable.inferredType, c.kind) << c.header;
        // Classification fills both fields: the assigned role starts out equal to the inferred
        // one.
        EXPECT_EQ(variable.assignedType, c.kind) << c.header;
        // The whole list is compared, so a surplus warning fails the row just as a lost one does.
        EXPECT_EQ(variable.warnings, c.warning.empty() ? Strings{} : Strings{c.warning}) << c.header;
        EXPECT_EQ(variable.includeInReliability, c.kind == VariableKind::psychometricItem) << c.header;
        EXPECT_EQ(variable.includeInDescriptives,
                  c.kind != VariableKind::administrative && c.kind != VariableKind::exclude)
            << c.header;
    }
}

TEST(VariableClassifier, LikertItemRecord) {
    auto cells = likertCells();
    // These two cells must count as missing and leave the figures alone: 32 cells in, 30 counted,
    // mean still 3.
    cells.push_back("N/A");
    cells.push_back("");
    const auto variable = VariableClassifier::classify("Q1", cells);
    EXPECT_EQ(variable.name, "Q1");
    EXPECT_EQ(variable.scaleRange, (ScaleRange{1.0, 5.0}));
    EXPECT_TRUE(variable.includeInReliability);
    EXPECT_EQ(variable.missingCount, 2);
    EXPECT_EQ(variable.nonMissingCount, 30);
    EXPECT_EQ(variable.uniqueCount, 5);
    EXPECT_EQ(variable.numericSummary, (NumericSummary{1, 5, 3}));
    // Samples stop at four, although a fifth distinct value follows directly in the column.
    EXPECT_EQ(variable.sampleValues, (Strings{"1", "2", "3", "4"}));
    EXPECT_FALSE(variable.label || variable.valueLabels || variable.assignedConstruct);
    // Classifying the same name and cells twice must give two ids, so an id cannot be derived from
    // the content alone.
    EXPECT_NE(variable.id, VariableClassifier::classify("Q1", cells).id);
}

// Blank, padded blank, N/A and null all count as missing, which leaves no value to judge. The
// summary and range must then be absent rather than filled with zeros.
TEST(VariableClassifier, AllMissingColumnIsGroupingWithoutWarningOrFigures) {
    const auto variable = VariableClassifier::classify("Var1", {"", " ", "N/A", "null"});
    EXPECT_EQ(variable.inferredType, VariableKind::grouping);
    EXPECT_TRUE(variable.warnings.empty());
    EXPECT_FALSE(variable.numericSummary);
    EXPECT_FALSE(variable.scaleRange);
    EXPECT_EQ(variable.nonMissingCount, 0);
    EXPECT_EQ(variable.missingCount, 4);
}

TEST(VariableClassifier, NumericRatioThresholdIsExactlyEightyFivePercent) {
    // The numbers count up from 10 and the remaining cells alternate between two words. With 17
    // numbers the ratio is 17 / 20 = 0.85 and the range 10 to 26; with 16 it is 0.80, and the
    // column is no longer numeric.
    auto cells = [](int numbers) {
        Strings values;
        for (int i = 0; i < numbers; ++i) values.push_back(std::to_string(10 + i));
        for (int i = numbers; i < 20; ++i) values.push_back(i % 2 == 0 ? "t0" : "t1");
        return values;
    };
    const auto numeric = VariableClassifier::classify("reading", cells(17));
    ASSERT_TRUE(numeric.scaleRange);
    EXPECT_EQ(numeric.scaleRange->minimum, 10);
    EXPECT_EQ(numeric.scaleRange->maximum, 26);
    EXPECT_EQ(numeric.inferredType, VariableKind::status);

    const auto text = VariableClassifier::classify("reading", cells(16));
    EXPECT_FALSE(text.scaleRange);
    EXPECT_TRUE(text.numericSummary);  // a summary is kept whatever the ratio
    EXPECT_EQ(text.inferredType, VariableKind::textResponse);  // 18 distinct > limit 6
}

TEST(VariableClassifier, CategoryCodeLimitForTextColumns) {
    // Thirty cells hold each of ten answers three times; with eleven, the first eight come three
    // times and the last three twice. The column length stays fixed, so only the distinct count
    // crosses the limit.
    auto column = [](int distinct) {
        Strings pool;
        for (int i = 0; i < distinct; ++i) pool.push_back("answer " + std::string(1, static_cast<char>('a' + i)));
        return repeatCycle(pool, 30);
    };
    const auto ten = VariableClassifier::classify("Choice", column(10));
    EXPECT_EQ(ten.inferredType, VariableKind::grouping);
    EXPECT_TRUE(ten.warnings.empty());
    const auto eleven = VariableClassifier::classify("Choice", column(11));
    EXPECT_EQ(eleven.inferredType, VariableKind::textResponse);
    EXPECT_EQ(eleven.warnings, Strings{freeFormWarning});
}

TEST(VariableClassifier, DistinctCountIgnoresCaseAndPaddingButSamplesKeepCells) {
    const auto variable = VariableClassifier::classify("Answer", {"Yes", "yes ", "YES", "\u00A0yes"});
    EXPECT_EQ(variable.uniqueCount, 1);
    EXPECT_EQ(variable.sampleValues, (Strings{"Yes", "yes ", "YES", "\u00A0yes"}));
}

// Thousands of different answers, each also written in other letter cases and with padding:
// the distinct count stays exact while the set of seen answers grows many times over.
TEST(VariableClassifier, DistinctCountStaysExactForManyAnswers) {
    // Each answer is written three ways that must fold into one: 3 * 5000 + 2 = 15002 cells with a
    // value, and 5000 + 1 = 5001 distinct answers, the last being the two spellings of the
    // non-ASCII word.
    std::vector<std::string> cells;
    for (int i = 0; i < 5000; ++i) {
        const std::string answer = "Answer " + std::to_string(i);
        cells.push_back(answer);
        cells.push_back("  ANSWER " + std::to_string(i));
        cells.push_back("answer " + std::to_string(i) + "\u00A0");
    }
    cells.push_back("N/A");
    cells.push_back("\u00C4rger");  // upper-case non-ASCII letter: lower-cased through ICU
    cells.push_back("\u00E4RGER");
    const auto variable = VariableClassifier::classify("Answer", cells);
    EXPECT_EQ(variable.uniqueCount, 5001);
    EXPECT_EQ(variable.nonMissingCount, 15002);
    EXPECT_EQ(variable.missingCount, 1);
}

// Either bound is enough: a mean of 45 or one answer of 90. The three-cell columns have a mean of
// only about 31, so there the single long answer decides. An empty list is not long text.
TEST(VariableClassifier, LongTextThresholdsCountUserPerceivedCharacters) {
    EXPECT_FALSE(VariableClassifier::looksLikeLongText({}));
    EXPECT_TRUE(VariableClassifier::looksLikeLongText({std::string(45, 'x')}));
    EXPECT_TRUE(VariableClassifier::looksLikeLongText({std::string(40, 'x'), std::string(50, 'y')}));  // mean 45
    EXPECT_FALSE(VariableClassifier::looksLikeLongText({std::string(44, 'x')}));
    EXPECT_TRUE(VariableClassifier::looksLikeLongText({"a", "b", std::string(90, 'x')}));
    EXPECT_FALSE(VariableClassifier::looksLikeLongText({"a", "b", std::string(89, 'x')}));
    // 45 accented letters written as base + combining mark: 90 code points, 45 characters.
    std::string decomposed;
    for (int i = 0; i < 45; ++i) decomposed += "e\u0301";
    EXPECT_TRUE(VariableClassifier::looksLikeLongText({decomposed}));
    std::string emoji;
    // Counting code points would give 88 and pass the bound of 45, so the false result shows that
    // whole clusters are counted.
    for (int i = 0; i < 44; ++i) emoji += "\U0001F44D\U0001F3FD";  // 88 code points, 44 characters
    EXPECT_FALSE(VariableClassifier::looksLikeLongText({emoji}));
}

// Both ends must be present and whole. The range 2 to 6 passes with a count of 11 but not 12,
// while 1 to 5 passes even with 40 and 1 to 7 with 15.
TEST(VariableClassifier, LikertLikeRanges) {
    EXPECT_TRUE(VariableClassifier::isLikertLike({1.0, 7.0}, 15));
    EXPECT_TRUE(VariableClassifier::isLikertLike({0.0, 10.0}, 11));
    EXPECT_TRUE(VariableClassifier::isLikertLike({1.0, 5.0}, 40));
    EXPECT_FALSE(VariableClassifier::isLikertLike({2.0, 6.0}, 12));
    EXPECT_TRUE(VariableClassifier::isLikertLike({2.0, 6.0}, 11));
    EXPECT_FALSE(VariableClassifier::isLikertLike({1.0, 5.5}, 3));
    EXPECT_FALSE(VariableClassifier::isLikertLike({0.0, 11.0}, 3));
    EXPECT_FALSE(VariableClassifier::isLikertLike({std::nullopt, 5.0}, 3));

    // Ends 1 and 7 with fifteen distinct non-whole values between them.
    Strings cells{"1", "7"};
    // The steps run from 1.375 to 6.625, inside the ends 1 and 7. Each has at most three decimals,
    // so cutting the text to five characters drops only zeros and keeps the values distinct.
    for (int i = 1; i <= 15; ++i) cells.push_back(std::to_string(1 + i * 0.375).substr(0, 5));
    const auto variable = VariableClassifier::classify("q7", cells);
    EXPECT_EQ(variable.inferredType, VariableKind::psychometricItem);
}

TEST(VariableClassifier, ItemNames) {
    const auto yes = [](const char* header) {
        // The check takes the raw header as well as its tokens, so both must come from the same
        // text.
        return VariableClassifier::looksLikeItemName(header, VariableClassifier::tokenize(header));
    };
    EXPECT_TRUE(yes("Q1"));
    EXPECT_TRUE(yes(" item-3a "));
    EXPECT_TRUE(yes("i10"));
    EXPECT_TRUE(yes("stress_4"));
    EXPECT_TRUE(yes("Survey rating"));  // an item word
    EXPECT_FALSE(yes("open_q5"));
    EXPECT_FALSE(yes("longname_1"));     // seven letters before the digits
    EXPECT_FALSE(yes("q1 extra"));
    EXPECT_TRUE(yes("q"));  // the item word itself
}

TEST(VariableClassifier, NonFiniteCellsAreTextForSummaryAndRange) {
    // One "Inf" among twenty numbers: the column stays numeric with a finite range.
    auto cells = sequence(1, 20);
    // Twenty of 21 cells are finite numbers, about 95 percent and above the 85 percent limit. The
    // mean of 10.5 is 210 / 20, so this cell is left out of the divisor too.
    cells.push_back("Inf");
    const auto variable = VariableClassifier::classify("reading", cells);
    ASSERT_TRUE(variable.scaleRange);
    EXPECT_EQ(variable.scaleRange->maximum, 20);
    EXPECT_EQ(variable.numericSummary, (NumericSummary{1, 20, 10.5}));

    // Mostly non-finite: not numeric, and no range at all.
    const auto mostlyInfinite = VariableClassifier::classify("reading", {"1", "inf", "-infinity", "1e400"});
    // Only one cell in four is a finite number, since 1e400 overflows to infinity. The ratio of
    // 0.25 rules out a range, but the summary still describes that one value.
    EXPECT_FALSE(mostlyInfinite.scaleRange);
    EXPECT_EQ(mostlyInfinite.numericSummary, (NumericSummary{1, 1, 1}));
}
