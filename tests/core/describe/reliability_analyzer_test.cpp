/*
 * Runs ReliabilityAnalyzer from raw response rows to the finished result: readiness, alpha, item
 * diagnostics, scale-score summary, wording and JSON. Small built matrices pin the limits (two
 * items, 30 cases, the alpha bands), while a survey fixture is compared with values computed in R.
 * The missing-data rule decides which rows become cases, so several tests check casesUsed next to
 * the numbers derived from those rows. Messages are compared as exact text and in order, so a
 * reworded sentence in the analyzer needs the same change here.
 */
#include "core/describe/reliability_analyzer.h"

#include "core/describe/correlation_analysis.h"
#include "likert_fixture.h"
#include "tests/core/describe/describe_shorthands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>
#include <vector>

using namespace zentra;
using Matrix = ReliabilityAnalyzer::ResponseMatrix;
using Status = AnalysisReadinessStatus;
using zentra::testing::available;
using zentra::testing::listwise;
using zentra::testing::NA;
using zentra::testing::threshold;

namespace {

// Shared by the tests that compare whole warning lists; this one heads each full list expected
// below, whatever the data.
const std::string kAlways = "Reliability evidence does not prove validity.";
const std::string kSmallSample = "Sample size is below 30; treat reliability as unstable and descriptive.";
// The limit is strict: two items get this warning, three do not.
const std::string kFewItems = "Fewer than 3 items gives limited reliability evidence.";

// Names count from 1, so names(3) gives q1, q2, q3. The length has to match the item count the
// test means, since the analyzer takes the items from the names and not from the row width.
std::vector<std::string> names(std::size_t k) {
    std::vector<std::string> n;
    for (std::size_t i = 0; i < k; ++i) n.push_back("q" + std::to_string(i + 1));
    return n;
}

// n rows of three positively related items with a little noise (deterministic).
Matrix threeItems(std::size_t n) {
    Matrix m;
    for (std::size_t i = 0; i < n; ++i) {
        // The base runs from 1 to 5 and repeats. The second item adds 1 on every third row, the
        // third takes 1 off on rows 1, 5, 9 and so on: row 0 is {1, 2, 1}, row 1 is {2, 2, 1}, row
        // 9 is {5, 6, 4}. The shared base makes the items move together, so alpha exists, and the
        // offsets keep them from being identical.
        const double base = static_cast<double>(i % 5) + 1.0;
        m.push_back({base, base + ((i % 3) == 0 ? 1.0 : 0.0), base - ((i % 4) == 1 ? 1.0 : 0.0)});
    }
    return m;
}

// Keeps the order of the issues but drops the status of each, so the tests check the overall
// status separately.
std::vector<std::string> issueMessages(const AnalysisReadiness& r) {
    std::vector<std::string> out;
    for (const auto& i : r.issues) out.push_back(i.message);
    return out;
}

}  // namespace

TEST(ReliabilityAnalyzer, OneItemIsBlocked) {
    // Three complete cases cannot make up for a single item: alpha's factor k / (k - 1) has no
    // value at k = 1.
    const auto r = ReliabilityAnalyzer::analyze("Solo", {"q1"}, {{1.0}, {2.0}, {3.0}}, listwise, ScaleScoreMethod::mean, 0.8);
    ASSERT_TRUE(r.readiness);
    EXPECT_EQ(r.readiness->status, Status::blocked);
    ASSERT_FALSE(r.readiness->issues.empty());
    // Compares the first issue with its status and leaves room for further ones.
    EXPECT_EQ(r.readiness->issues[0],
              (AnalysisReadinessIssue{Status::blocked, "Cronbach alpha needs at least two item columns."}));
    EXPECT_FALSE(r.alpha);
    EXPECT_EQ(r.interpretation, "Reliability could not be estimated with the available data.");
    EXPECT_EQ(r.recommendedAction, "Check missing data, item coding, and item eligibility before reporting reliability.");
}

TEST(ReliabilityAnalyzer, EmptyMatrixIsBlockedTwice) {
    const auto r = ReliabilityAnalyzer::analyze("Empty", names(3), {}, listwise, ScaleScoreMethod::mean, 0.8);
    ASSERT_TRUE(r.readiness);
    EXPECT_EQ(r.readiness->status, Status::blocked);
    // The same empty input fails two separate checks, no rows at all and fewer than two usable
    // cases, and both are reported in this order.
    EXPECT_EQ(issueMessages(*r.readiness),
              (std::vector<std::string>{"No rows are available for reliability analysis.",
                                        "Fewer than two complete or prepared cases are available."}));
    EXPECT_EQ(r.readiness->minimumRequired, "at least two items and at least two usable cases");
    EXPECT_EQ(r.readiness->totalRows, 0);
    EXPECT_EQ(r.readiness->validCases, 0);
    EXPECT_FALSE(r.readiness->usableGroups);
    EXPECT_EQ(r.casesUsed, 0);
    // Each named item keeps its entry without data. Its figures are absent rather than zero, while
    // the missing count is a true 0, as there is no row in which an answer could be missing.
    ASSERT_EQ(r.itemStatistics.size(), 3u);
    for (const auto& item : r.itemStatistics) {
        EXPECT_FALSE(item.mean || item.standardDeviation || item.correctedItemTotalCorrelation || item.alphaIfDeleted);
        EXPECT_EQ(item.missingCount, 0);
    }
    EXPECT_TRUE(r.interItemCorrelationMatrix.empty());
    // Three items are named, so the few-items warning stays out; 0 cases still count as a small
    // sample.
    EXPECT_EQ(r.warnings, (std::vector<std::string>{
                              kAlways, "Cronbach alpha could not be estimated with the prepared item matrix.",
                              kSmallSample}));
}

TEST(ReliabilityAnalyzer, TwoItemsTenCases) {
    Matrix m;
    for (int i = 0; i < 10; ++i) m.push_back({double(i % 4), double((i + 1) % 5)});
    const auto r = ReliabilityAnalyzer::analyze("Pair", names(2), m, listwise, ScaleScoreMethod::mean, 0.8);
    ASSERT_TRUE(r.alpha);
    ASSERT_EQ(r.itemStatistics.size(), 2u);
    // Deleting one of two items leaves a single item, for which alpha is undefined, so the field
    // is empty although the alpha of the pair exists.
    EXPECT_FALSE(r.itemStatistics[0].alphaIfDeleted);
    EXPECT_FALSE(r.itemStatistics[1].alphaIfDeleted);
    EXPECT_EQ(r.warnings, (std::vector<std::string>{kAlways, kSmallSample, kFewItems}));
    EXPECT_EQ(r.recommendedAction, "Add or review items before treating this as a stable scale.");
    EXPECT_EQ(r.readiness->status, Status::caution);
    // Having two items changes the warnings and the recommended action but adds no readiness
    // issue; the caution comes from the 10 cases alone.
    EXPECT_EQ(issueMessages(*r.readiness),
              (std::vector<std::string>{"Cases used is below 30; treat alpha as unstable descriptive evidence."}));
}

TEST(ReliabilityAnalyzer, BandEdgesActionsAndRedundancyWarning) {
    struct Case {
        double alpha;
        const char* band;
        const char* action;
        bool redundancy;
    };
    // Each band includes its lower edge: 0.6 is already cautionary and 0.9 very high. The values
    // just below an edge show that the band is chosen from the unrounded alpha: 0.5999999 rounds
    // to 0.600 at three decimals, yet must stay weak.
    const std::vector<Case> cases{
        {-0.25, "weak", "Do not use this as a scale score without revision.", false},
        {0.5999999, "weak", "Do not use this as a scale score without revision.", false},
        {0.6, "cautionary", "Use only for descriptive or exploratory work and document the limitation.", false},
        {0.7, "adequate for early or group-level research use",
         "Report with item-total diagnostics and validity limitations.", false},
        {0.8, "strong", "Report with item-total diagnostics and validity limitations.", false},
        {0.8999999, "strong", "Report with item-total diagnostics and validity limitations.", false},
        {0.9, "very high", "Inspect item redundancy and consider whether items are too similar.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        const std::string sentence = ReliabilityAnalyzer::interpretation(c.alpha, 120, 6);
        EXPECT_NE(sentence.find(std::string(", which is ") + c.band + " internal consistency"), std::string::npos);
        EXPECT_EQ(ReliabilityAnalyzer::recommendedAction(c.alpha, 6), c.action);
        // With 6 items, 120 cases and listwise deletion no other conditional warning applies. The
        // last entry is then either the redundancy text or the general validity warning, so back()
        // never meets an empty list.
        const auto w = ReliabilityAnalyzer::warnings(c.alpha, 6, 120, listwise);
        EXPECT_EQ(w.back() == "Very high alpha can indicate item redundancy; inspect item content.", c.redundancy);
    }
    // The item count is tested before the alpha bands: at 0.95 six items would be told to look for
    // redundancy, but two items are told to add more.
    EXPECT_EQ(ReliabilityAnalyzer::recommendedAction(0.95, 2), "Add or review items before treating this as a stable scale.");
}

TEST(ReliabilityAnalyzer, InterpretationSentence) {
    // Alpha is printed with three decimals, 0.8123 as 0.812 and -0.0456 as -0.046. The
    // small-sample sentence enters at 29 cases, between the band and the closing validity
    // sentence.
    EXPECT_EQ(ReliabilityAnalyzer::interpretation(0.8123, 120, 6),
              "Cronbach's alpha is 0.812, which is strong internal consistency evidence for these 6 items. "
              "This does not establish that the construct is valid.");
    EXPECT_EQ(ReliabilityAnalyzer::interpretation(-0.0456, 29, 3),
              "Cronbach's alpha is -0.046, which is weak internal consistency evidence for these 3 items. "
              "Because the sample is small, this should be reported as unstable descriptive evidence. "
              "This does not establish that the construct is valid.");
}

TEST(ReliabilityAnalyzer, WarningsKeepTheirOrder) {
    // A missing alpha and a very high one exclude each other, so no single call can give every
    // warning. This call and the next together fix the whole order: validity, no alpha,
    // missing-data rule, small sample, few items, redundancy.
    EXPECT_EQ(ReliabilityAnalyzer::warnings(std::nullopt, 2, 5, available),
              (std::vector<std::string>{
                  kAlways, "Cronbach alpha could not be estimated with the prepared item matrix.",
                  "Missing item responses were handled with available-item mean; report this rule with the scale score.",
                  kSmallSample, kFewItems}));
    EXPECT_EQ(ReliabilityAnalyzer::warnings(0.93, 2, 40, threshold),
              (std::vector<std::string>{kAlways,
                                        "Missing item responses were handled with exclude case if missing more than "
                                        "threshold; report this rule with the scale score.",
                                        kFewItems, "Very high alpha can indicate item redundancy; inspect item content."}));
}

TEST(ReliabilityAnalyzer, SmallSampleBoundaryAt30) {
    // Three places must switch at the same count: the readiness status, the warning list and the
    // interpretation. A limit changed in one of them alone fails here at 29 or 30.
    for (std::size_t n : {29u, 30u}) {
        const auto r = ReliabilityAnalyzer::analyze("S", names(3), threeItems(n), listwise, ScaleScoreMethod::mean, 0.8);
        ASSERT_TRUE(r.alpha);
        const bool small = n < 30;
        EXPECT_EQ(r.readiness->status, small ? Status::caution : Status::ready);
        EXPECT_EQ(std::count(r.warnings.begin(), r.warnings.end(), kSmallSample), small ? 1 : 0);
        EXPECT_EQ(r.interpretation.find("Because the sample is small") != std::string::npos, small);
    }
}

TEST(ReliabilityAnalyzer, ConstantTotalGivesNoAlphaButItemStatistics) {
    // The second item mirrors the first, so each row totals 5 and the total-score variance is 0.
    // Alpha divides by that variance and cannot be computed, while each item still varies and
    // keeps its own mean, (1 + 2 + 3 + 4) / 4 = 2.5, and deviation.
    const Matrix m{{1.0, 4.0}, {2.0, 3.0}, {3.0, 2.0}, {4.0, 1.0}};
    const auto r = ReliabilityAnalyzer::analyze("Flat", names(2), m, listwise, ScaleScoreMethod::sum, 0.8);
    EXPECT_FALSE(r.alpha);
    EXPECT_EQ(r.itemStatistics[0].mean, 2.5);
    EXPECT_TRUE(r.itemStatistics[0].standardDeviation);
    EXPECT_EQ(r.recommendedAction, "Check missing data, item coding, and item eligibility before reporting reliability.");
    // The scale score needs no alpha: with the sum method each case scores 5, which gives mean 5
    // and deviation 0, a real zero and not an absent value.
    EXPECT_EQ(r.scaleScoreMean, 5.0);
    EXPECT_EQ(r.scaleScoreStandardDeviation, 0.0);
}

// Decided fault: the analysis keeps exactly the cases the scale-score builder scores; at 0.8 a
// case with 4 of 5 items answered is kept by both (as 1 - 0.8 < 0.2 in floating point, the
// missing-share form used to drop it).
TEST(ReliabilityAnalyzer, PreparedRowsAgreeWithScaleScoresAtTheBoundary) {
    // The first row has 4 of 5 answers, exactly the 0.8 minimum, and the second has 3 of 5 = 0.6,
    // which is too few. The third row and the five added next are complete.
    Matrix m = {{1.0, 2.0, 3.0, 4.0, NA}, {NA, NA, 3.0, 4.0, 5.0}, {2.0, 2.0, 3.0, 3.0, 4.0}};
    for (int i = 0; i < 5; ++i) m.push_back({double(i % 5 + 1), double(i % 4 + 1), double(i % 3 + 1), 2.0, 3.0});
    for (auto rule : {available, threshold}) {
        SCOPED_TRACE(std::string(rawValue(rule)));
        const auto r = ReliabilityAnalyzer::analyze("B", names(5), m, rule, ScaleScoreMethod::mean, 0.8);
        const auto scores = ScaleScoreBuilder::scores(m, rule, ScaleScoreMethod::mean, 0.8);
        const auto scored = std::count_if(scores.begin(), scores.end(), [](auto s) { return s.has_value(); });
        // Eight rows less the one with 3 of 5 answers. The fixed number matters: comparing the two
        // counts alone would also pass if both sides dropped the boundary row.
        EXPECT_EQ(r.casesUsed, 7);
        EXPECT_EQ(r.casesUsed, scored);
        // The scale-score mean of the analysis is the mean of the builder's scores.
        double sum = 0;
        for (auto s : scores)
            if (s) sum += *s;
        EXPECT_NEAR(*r.scaleScoreMean, sum / static_cast<double>(scored), 1e-12);
    }
}

TEST(ReliabilityAnalyzer, NonListwiseRuleAddsCautionAndWarning) {
    // These 40 rows have no gaps, so the caution and the warning follow from the chosen rule, not
    // from values actually filled in. Forty cases also keep the small-sample issue out of the
    // list.
    const auto r = ReliabilityAnalyzer::analyze("S", names(3), threeItems(40), threshold, ScaleScoreMethod::mean, 0.5);
    EXPECT_EQ(r.readiness->status, Status::caution);
    EXPECT_EQ(issueMessages(*r.readiness),
              (std::vector<std::string>{"Missing item responses are imputed from available item means; report this rule."}));
    // Index 1 holds only while alpha exists; otherwise the warning about the missing alpha would
    // stand between this one and the validity warning.
    EXPECT_EQ(r.warnings[1],
              "Missing item responses were handled with exclude case if missing more than threshold; report this rule "
              "with the scale score.");
}

TEST(ReliabilityAnalyzer, ShortRowsCountAsMissingAndMethodRecord) {
    Matrix m = threeItems(35);
    m[0] = {1.0, 2.0};              // too short: item 3 missing
    m[1] = {1.0, 2.0, 3.0, 99.0};   // the extra entry is not an item
    // Listwise deletion drops the short row but keeps the long one, whose first three entries are
    // complete: 35 rows give 34 cases. The three item names set the width, so 99 never becomes a
    // fourth item in the correlation matrix.
    const auto r = ReliabilityAnalyzer::analyze("Scale A", names(3), m, listwise, ScaleScoreMethod::sum, 0.75);
    EXPECT_EQ(r.itemStatistics[2].missingCount, 1);
    EXPECT_EQ(r.casesUsed, 34);
    ASSERT_EQ(r.interItemCorrelationMatrix.size(), 3u);

    ASSERT_TRUE(r.methodMetadata);
    // The record keeps the settings as passed in, then 35 input rows, 34 cases used and 3 items.
    // Rows and cases differ here on purpose, so swapping the two fields would fail.
    const ReliabilityMethodMetadata expected{
        "Cronbach alpha",
        "raw-score alpha from sample item variances and sample total-score variance",
        listwise,
        ScaleScoreMethod::sum,
        0.75,
        35,
        34,
        3,
        "Veritrace native 0.1.0",
        {"Cronbach alpha estimates internal consistency, not validity.",
         "Item diagnostics use corrected item-total correlations and alpha-if-deleted."}};
    EXPECT_EQ(*r.methodMetadata, expected);
    EXPECT_EQ(r.constructName, "Scale A");
    EXPECT_EQ(r.itemNames, names(3));
}

TEST(ReliabilityAnalyzer, JsonRoundTripKeepsNullsInsideTheMatrix) {
    Matrix m = threeItems(12);
    for (auto& row : m) row.push_back(5.0);  // a constant item: its correlations cannot be computed
    const auto r = ReliabilityAnalyzer::analyze("Round trip", names(4), m, available, ScaleScoreMethod::mean, 0.5);
    ASSERT_FALSE(r.interItemCorrelationMatrix[0][3]);
    ASSERT_FALSE(r.itemStatistics[3].correctedItemTotalCorrelation);

    const nlohmann::json j = r;
    // Inside the matrix a missing value is written as null, because leaving it out would shift the
    // later columns. An absent field of an object, such as the correlation checked below, is left
    // out instead.
    EXPECT_TRUE(j["interItemCorrelationMatrix"][0][3].is_null());
    // The diagonal is 1 even for the constant item, although its correlations with the other items
    // are undefined.
    EXPECT_EQ(j["interItemCorrelationMatrix"][3][3], 1.0);
    EXPECT_FALSE(j["itemStatistics"][3].contains("correctedItemTotalCorrelation"));
    EXPECT_EQ(j["missingDataRule"], "available-item mean");
    // Twelve cases and a rule other than listwise deletion each give a caution.
    EXPECT_EQ(j["readiness"]["status"], "caution");
    EXPECT_EQ(j["methodMetadata"]["engineVersion"], "Veritrace native 0.1.0");

    // Going through text, not just the JSON object, also checks that the doubles survive printing
    // and parsing unchanged, as the comparison allows no tolerance.
    const auto back = nlohmann::json::parse(j.dump()).get<ReliabilityResult>();
    EXPECT_EQ(back, r);

    // A result without alpha, readiness and record leaves those keys out and still reads back.
    ReliabilityResult bare;
    bare.constructName = "bare";
    bare.interItemCorrelationMatrix = {{1.0, std::nullopt}, {std::nullopt, 1.0}};
    const nlohmann::json jb = bare;
    EXPECT_FALSE(jb.contains("alpha"));
    EXPECT_FALSE(jb.contains("readiness"));
    EXPECT_FALSE(jb.contains("methodMetadata"));
    EXPECT_EQ(nlohmann::json::parse(jb.dump()).get<ReliabilityResult>(), bare);
}

TEST(ReliabilityAnalyzer, PublicKernelsOnRaggedAndMissingInput) {
    // No rows, and below a row without items, both give an empty list. The kernels can be called
    // without analyze, so they have to handle such input themselves.
    EXPECT_TRUE(ReliabilityAnalyzer::correctedItemTotalCorrelations({}).empty());
    EXPECT_TRUE(ReliabilityAnalyzer::alphaIfDeleted({}).empty());
    EXPECT_TRUE(ReliabilityAnalyzer::alphaIfDeleted({{}}).empty());
    // Rows with a missing entry are not read by alpha; the complete ones are.
    Matrix m = threeItems(10);
    // Taken before the two unusable rows are added. Exact equality afterwards shows that neither
    // row entered the variances, not even in part.
    const auto full = ReliabilityAnalyzer::cronbachAlpha(m);
    m.push_back({1.0, NA, 5.0});
    m.push_back({1.0, 5.0});  // another length than the first complete row: not read
    EXPECT_EQ(ReliabilityAnalyzer::cronbachAlpha(m), full);
    // One case has no sample variance, as the divisor n - 1 is 0.
    EXPECT_FALSE(ReliabilityAnalyzer::cronbachAlpha({{1.0, 2.0}}));
}

// Independent references: psych::alpha (R 4.2.2, psych 2.2.9) on the fixture's item1..item6,
// from tests/fixtures/reliability/reference_r.txt.
TEST(ReliabilityAnalyzer, ListwiseMatchesPsychAlpha) {
    const auto f = test_fixtures::loadLikertFixture();
    const auto r = ReliabilityAnalyzer::analyze("Fixture", {"item1", "item2", "item3", "item4", "item5", "item6"},
                                                f.itemRows(), listwise, ScaleScoreMethod::sum, 0.8);
    EXPECT_EQ(r.casesUsed, 89);  // nrow(na.omit(items))
    ASSERT_TRUE(r.alpha);
    EXPECT_NEAR(*r.alpha, 0.775256822891407, 1e-12);                        // $total$raw_alpha
    EXPECT_NEAR(*r.averageInterItemCorrelation, 0.358715491621379, 1e-12);  // $total$average_r
    // Each item is correlated with the total of the other five. Leaving the item itself out keeps
    // it from raising its own correlation.
    const double rDrop[] = {0.598938702779056, 0.586151119686672, 0.494681427583894,
                            0.610608199110286, 0.543573738553704, 0.291433912835791};  // $item.stats$r.drop
    // Read together with the correlations: item6 has the lowest, 0.291, and is the only item whose
    // removal raises alpha, from 0.775 to 0.792. Removing any other item lowers it.
    const double alphaDrop[] = {0.72060442585049,  0.724324731831302, 0.74838321260026,
                                0.717570447034267, 0.736613857415021, 0.791569558589027};  // $alpha.drop$raw_alpha
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(*r.itemStatistics[i].correctedItemTotalCorrelation, rDrop[i], 1e-12);
        EXPECT_NEAR(*r.itemStatistics[i].alphaIfDeleted, alphaDrop[i], 1e-12);
    }
    // The sum method puts the score on the scale of six added items: 17.74 / 6 is about 2.96 per
    // item.
    EXPECT_NEAR(*r.scaleScoreMean, 17.7415730337079, 1e-12);               // mean(rowSums(complete))
    EXPECT_NEAR(*r.scaleScoreStandardDeviation, 4.16840957758919, 1e-12);  // sd(rowSums(complete))
    EXPECT_EQ(r.interpretation,
              "Cronbach's alpha is 0.775, which is adequate for early or group-level research use internal "
              "consistency evidence for these 6 items. This does not establish that the construct is valid.");
    EXPECT_EQ(r.readiness->status, Status::ready);
    // missingCount is over all 120 input rows.
    const auto& item1 = f.column("item1");
    EXPECT_EQ(r.itemStatistics[0].missingCount, std::count(item1.begin(), item1.end(), std::nullopt));
}

// Person-mean substitution for rows with at least 5 of 6 items, done in R independently, then
// psych::alpha on the filled matrix (reference_r.txt, "personmean").
TEST(ReliabilityAnalyzer, AvailableItemMeanMatchesPsychOnFilledRows) {
    const auto f = test_fixtures::loadLikertFixture();
    // Both rules must give the same numbers, since they share one completion test: 5 of 6 answers
    // is 0.833 and passes 0.8, 4 of 6 is 0.667 and fails.
    for (auto rule : {available, threshold}) {
        SCOPED_TRACE(std::string(rawValue(rule)));
        const auto r = ReliabilityAnalyzer::analyze("Fixture", {"item1", "item2", "item3", "item4", "item5", "item6"},
                                                    f.itemRows(), rule, ScaleScoreMethod::mean, 0.8);
        // The listwise test keeps 89 of the same rows, so 27 of these cases have exactly one gap,
        // filled with the mean of the row's other five answers.
        EXPECT_EQ(r.casesUsed, 116);
        EXPECT_NEAR(*r.alpha, 0.762826325894712, 1e-12);
        EXPECT_NEAR(*r.averageInterItemCorrelation, 0.342303772008686, 1e-12);
        const double rDrop[] = {0.579713688306289, 0.554979315696851, 0.506379959707857,
                                0.627723831291876, 0.500557862677893, 0.259576272158209};
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_NEAR(*r.itemStatistics[i].correctedItemTotalCorrelation, rDrop[i], 1e-12) << i;
        // Filling a gap with the row's own mean leaves that row's mean unchanged, so these figures
        // match the mean of the answered items alone.
        EXPECT_NEAR(*r.scaleScoreMean, 2.97212643678161, 1e-12);               // mean(rowMeans(filled))
        EXPECT_NEAR(*r.scaleScoreStandardDeviation, 0.672107421330174, 1e-12);  // sd(rowMeans(filled))
    }
}
