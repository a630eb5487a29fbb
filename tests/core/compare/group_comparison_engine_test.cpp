// The one-way comparison pipeline: one fixture per row of the selection rule with the chosen
// test, post hoc and every sentence; the post-hoc fallback, the method record, the absent results;
// and InsectSprays and ToothGrowth end to end against R 4.2 (oneway.test, kruskal.test,
// car::leveneTest with center = median, effectsize 0.8.3 eta_squared, omega_squared and
// rank_eta_squared). Reference values: tests/fixtures/compare/reference_pipeline_r.txt, from
// tools/group_comparison_pipeline_reference.R.
#include "core/compare/group_comparison_engine.h"
#include "group_comparison_test_support.h"

#include <gtest/gtest.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using zentra::AnalysisReadinessStatus;
using zentra::ANOVAResult;
using zentra::ANOVAVariant;
using zentra::AssumptionWarning;
using zentra::DateTime;
using zentra::GroupComparisonAnalysisResult;
using zentra::PairwiseComparisonResult;
using zentra::PostHocMethod;
using zentra::WarningLevel;
using zentra::testing::agreesWith;
namespace GroupComparisonEngine = zentra::GroupComparisonEngine;

namespace {

using PipelineOutcomes = std::vector<std::optional<double>>;

// Entry i of both lists is one row. add keeps the two equal in length; a test that needs columns
// of different lengths pushes onto one of them directly.
struct PipelineColumns {
    std::vector<std::string> labels;
    PipelineOutcomes outcome;

    // `values` appended under `label`.
    PipelineColumns& add(const std::string& label, const std::vector<double>& values) {
        for (double value : values) {
            labels.push_back(label);
            outcome.emplace_back(value);
        }
        // Returning the object lets calls be chained on a temporary. The chain yields an lvalue,
        // so initializing another PipelineColumns from it makes a copy before the temporary is
        // destroyed.
        return *this;
    }
};

// offset + scale * i for i = 1..n.
std::vector<double> pipelineRun(int n, double offset, double scale = 1.0) {
    std::vector<double> values;
    // The index starts at 1, so the offset itself is not a value: pipelineRun(10, 100, 10) gives
    // 110, 120 and so on up to 200.
    for (int i = 1; i <= n; ++i) values.push_back(offset + scale * i);
    return values;
}

// The method record stores the time that the clock returns. A constant makes that field checkable
// and lets two results be compared whole.
const DateTime pipelineClockTime = DateTime(std::chrono::seconds(1'700'000'000));
DateTime fixedPipelineClock() { return pipelineClockTime; }

// Runs the analysis on label and outcome lists with the fixed clock. An empty optional means that
// nothing could be computed, so callers assert on it before they read the result.
std::optional<GroupComparisonAnalysisResult> runPipeline(const PipelineColumns& columns) {
    return GroupComparisonEngine::analyze("score", "arm", columns.labels, columns.outcome,
                                          "analysis-by-analysis deletion", fixedPipelineClock);
}

// These lines must match the engine's sentences word for word, since the expected lists below are
// compared as whole strings and in order.
const std::string infoLine = "A p-value is available, but assumption warnings should be reported with the result.";
const std::string varianceRatioLine = "The largest group variance is more than four times the smallest group variance.";
const std::string brownForsytheLine = "Brown-Forsythe test flags unequal variances.";
const std::string skewLine = "Skew or outlier patterns suggest reviewing Kruskal-Wallis as a sensitivity analysis.";
const std::string smallNLine = "Total valid N is below 30; treat results as exploratory.";
const std::string unevenLine = "Group sizes are uneven.";
const std::string sensitivityLine = "Kruskal-Wallis should be treated as a sensitivity check when assumptions are weak.";

// One data set with everything the pipeline must decide and write about it. recommended is the
// post hoc that suits the chosen test, and used is the one whose rows are reported; they differ
// only in the fallback row, where the recommended method yields no pair.
struct SelectionCase {
    std::string name;
    PipelineColumns columns;
    ANOVAVariant selected;
    PostHocMethod recommended;
    PostHocMethod used;
    std::string summary;
    std::string reason;
    std::string postHoc;
    std::vector<std::string> limitations;
};

// The group sizes matter as much as the values. Three groups of ten reach 30 valid cases and so
// avoid the small-sample line, while 15 against 10 is a ratio of 1.5 and just enough to be called
// uneven. In these rows the p-value line follows whenever there is another warning, and the
// sensitivity line closes the list exactly where the skew line is present.
std::vector<SelectionCase> selectionCases() {
    // Both openings stop before the name of the test, which each row appends together with the
    // full stop.
    const std::string found = "Veritrace found evidence that average score differs across arm groups using ";
    const std::string notFound = "Veritrace did not find evidence that average score differs across arm groups using ";
    // Left without a full stop because the rows end it in two ways: with a stop when the sizes are
    // even, or with the clause about uneven group sizes.
    const std::string welchReason = "Veritrace used Welch ANOVA because group variances were flagged as unequal";
    // The rows lead through the selection in turn. Classic ANOVA is taken when the variances are
    // not flagged, and Welch when they are. If Welch has no result, the classic test stays but
    // keeps Games-Howell as its post hoc. Kruskal-Wallis is taken when neither test of means
    // exists. The last row keeps Welch and replaces only the post hoc.
    return {
        // Three groups of one spread (Brown-Forsythe F = 0), B shifted by 10, C by a half.
        {"equal variances",
         PipelineColumns{}.add("A", pipelineRun(10, 0)).add("B", pipelineRun(10, 10)).add("C", pipelineRun(10, 0.5)),
         ANOVAVariant::classicOneWay, PostHocMethod::tukeyHSD, PostHocMethod::tukeyHSD,
         found + "Classic one-way ANOVA.",
         "Veritrace used classic one-way ANOVA because the default homogeneity check did not flag unequal variances.",
         "A vs B; B vs C differ after Tukey HSD adjustment.",
         {}},
        // Four groups 20 apart: six significant pairs, of which the sentence names four.
        {"six significant pairs",
         PipelineColumns{}
             .add("A", pipelineRun(10, 0))
             .add("B", pipelineRun(10, 20))
             .add("C", pipelineRun(10, 40))
             .add("D", pipelineRun(10, 60)),
         ANOVAVariant::classicOneWay, PostHocMethod::tukeyHSD, PostHocMethod::tukeyHSD,
         found + "Classic one-way ANOVA.",
         "Veritrace used classic one-way ANOVA because the default homogeneity check did not flag unequal variances.",
         "A vs B; A vs C; A vs D; B vs C differ after Tukey HSD adjustment.",
         {}},
        // Spreads 1, 10 and 0.5 per step: Brown-Forsythe flags them; even sizes.
        {"unequal variances, even sizes",
         PipelineColumns{}
             .add("A", pipelineRun(10, 0))
             .add("B", pipelineRun(10, 100, 10))
             .add("C", pipelineRun(10, 50, 0.5)),
         ANOVAVariant::welch, PostHocMethod::gamesHowell, PostHocMethod::gamesHowell, found + "Welch ANOVA.",
         welchReason + ".", "A vs B; A vs C; B vs C differ after Games-Howell adjustment.",
         {varianceRatioLine, brownForsytheLine, infoLine}},
        {"unequal variances, uneven sizes",
         PipelineColumns{}
             .add("A", pipelineRun(10, 0))
             .add("B", pipelineRun(15, 100, 10))
             .add("C", pipelineRun(10, 50, 0.5)),
         ANOVAVariant::welch, PostHocMethod::gamesHowell, PostHocMethod::gamesHowell, found + "Welch ANOVA.",
         welchReason + " and group sizes were uneven.", "A vs B; A vs C; B vs C differ after Games-Howell adjustment.",
         {unevenLine, varianceRatioLine, brownForsytheLine, infoLine}},
        // Two constant groups around one that varies: the classic ANOVA stands, Welch (which
        // leaves constant groups out) has one group left and no result. Games-Howell drops A-C,
        // whose standard error is 0.
        {"Welch absent",
         PipelineColumns{}
             .add("A", std::vector<double>(10, 5.0))
             .add("B", pipelineRun(10, 0))
             .add("C", std::vector<double>(10, 20.0)),
         ANOVAVariant::classicOneWay, PostHocMethod::gamesHowell, PostHocMethod::gamesHowell,
         found + "Classic one-way ANOVA.",
         "Veritrace used classic one-way ANOVA with Games-Howell comparisons because group variances were flagged as "
         "unequal and Welch ANOVA could not be computed.",
         "B vs C differ after Games-Howell adjustment.", {brownForsytheLine, skewLine, infoLine, sensitivityLine}},
        // Three constant groups: no ANOVA of means, no homogeneity test; H = 8 on 2 df (tie
        // corrected, by hand), p = exp(-4); Dunn: only A vs C (Holm p .014) differs.
        {"classic absent so Kruskal-Wallis",
         PipelineColumns{}.add("A", {1, 1, 1}).add("B", {2, 2, 2}).add("C", {3, 3, 3}),
         ANOVAVariant::kruskalWallis, PostHocMethod::dunn, PostHocMethod::dunn, found + "Kruskal-Wallis.",
         "Veritrace used Kruskal-Wallis because neither classic one-way ANOVA nor Welch ANOVA could be computed.",
         "A vs C differ after Dunn test adjustment.", {smallNLine, skewLine, infoLine, sensitivityLine}},
        // Games-Howell's only pair has Welch df near 1 (below 2) and is left out: Holm t-tests
        // stand in. Welch F = t^2 on about 1 df is not significant.
        {"post hoc fallback",
         PipelineColumns{}.add("A", {0, 10}).add("B", pipelineRun(20, 50, 0.1)), ANOVAVariant::welch,
         PostHocMethod::gamesHowell, PostHocMethod::holmPairwiseT, notFound + "Welch ANOVA.",
         welchReason + " and group sizes were uneven.", "No Holm pairwise t-tests comparison is below p = .05.",
         {smallNLine, unevenLine, varianceRatioLine, brownForsytheLine, infoLine}},
    };
}

}  // namespace

// Runs every fixture through the whole pipeline and checks the decision, the sentences built from
// it and the copy of it in the method record. A change to the selection rule or to a sentence
// shows up here under the name of the row.
TEST(GroupComparisonPipeline, SelectionRowsWithTheirTexts) {
    for (const SelectionCase& c : selectionCases()) {
        SCOPED_TRACE(c.name);
        const auto result = runPipeline(c.columns);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->selectedVariant, c.selected);
        // The chosen variant is stored twice, as a value of its own and inside the selected
        // result, and the two must not drift apart.
        EXPECT_EQ(result->selectedANOVA.variant, c.selected);
        EXPECT_EQ(result->recommendedPostHocMethod, c.recommended);
        EXPECT_EQ(result->postHocMethod, c.used);
        // The loop on the next line would pass on an empty list, so the rows are required to exist
        // first.
        EXPECT_FALSE(result->pairwiseComparisons.empty());
        for (const PairwiseComparisonResult& row : result->pairwiseComparisons) EXPECT_EQ(row.method, c.used);
        EXPECT_EQ(result->interpretation.summary, c.summary);
        EXPECT_EQ(result->interpretation.testChoiceReason, c.reason);
        EXPECT_EQ(result->interpretation.postHocSummary, c.postHoc);
        // Compared in order: warnings about the data come first, then the general lines.
        EXPECT_EQ(result->interpretation.limitations, c.limitations);
        const std::vector<std::string> whatNotToClaim{
            "Do not claim causation from this group comparison alone.",
            "Do not claim which groups differ from the omnibus test without post-hoc evidence.",
            "Do not ignore assumption warnings when reporting statistical significance."};
        EXPECT_EQ(result->interpretation.whatNotToClaim, whatNotToClaim);
        // The method record repeats the decision so that it can be reported on its own; each
        // repeated field has to equal its source in the result.
        EXPECT_EQ(result->methodFile.anovaVariantUsed, c.selected);
        EXPECT_EQ(result->methodFile.postHocMethodUsed, c.used);
        EXPECT_EQ(result->methodFile.recommendedPostHocMethod, c.recommended);
        EXPECT_EQ(result->methodFile.warnings, result->warnings);
        // The Bonferroni t-tests are kept in a list of their own beside the chosen post hoc, so
        // their method does not follow c.used.
        for (const PairwiseComparisonResult& row : result->bonferroniComparisons)
            EXPECT_EQ(row.method, PostHocMethod::bonferroniPairwiseT);
    }
}

TEST(GroupComparisonPipeline, KruskalWallisRowRecordsTheRankEffectSizeAndNoVarianceTest) {
    const auto result = runPipeline(PipelineColumns{}.add("A", {1, 1, 1}).add("B", {2, 2, 2}).add("C", {3, 3, 3}));
    ASSERT_TRUE(result);
    // Every group is constant, so there is no variance within groups to compare the means against
    // and none of the three tests based on means has a result.
    EXPECT_FALSE(result->classicANOVA);
    EXPECT_FALSE(result->welchANOVA);
    EXPECT_FALSE(result->brownForsytheANOVA);
    ASSERT_TRUE(result->kruskalWallis);
    // H by hand: 12/(9*10) * 3 * (9 + 0 + 9) = 7.2, over the tie correction 1 - 3*24/720 = 0.9.
    EXPECT_NEAR(result->selectedANOVA.f, 8.0, 1e-12);
    // With three groups H is referred to a chi-square distribution on 2 degrees of freedom, whose
    // upper tail is exp(-H / 2). H = 8 gives exp(-4), about 0.018.
    EXPECT_NEAR(result->selectedANOVA.pValue, std::exp(-4.0), 1e-12);
    // With no homogeneity test in the list, the method record says so in words instead of leaving
    // the name blank.
    EXPECT_TRUE(result->homogeneityTests.empty());
    EXPECT_EQ(result->methodFile.varianceTestUsed, "not available");
    // (H - k + 1) / (N - k) = 6 / 6.
    EXPECT_FALSE(result->effectSizes.etaSquared);
    // The value that the method list calls eta squared (H) is held in the field epsilonSquared.
    // Here it reaches 1, because the groups do not overlap at all in rank.
    EXPECT_NEAR(*result->effectSizes.epsilonSquared, 1.0, 1e-12);
    const std::vector<std::string> methods{"eta squared (H) from Kruskal-Wallis H",
                                           "pairwise Cohen's d and Hedges g for two-group contrasts"};
    EXPECT_EQ(result->methodFile.effectSizeMethods, methods);
    // Lists only tests that gave a result, so the three absent ones leave no entry.
    EXPECT_EQ(result->methodFile.omnibusTestsComputed, std::vector<ANOVAVariant>{ANOVAVariant::kruskalWallis});
    // Nine valid cases are fewer than 30, which is enough for a caution but does not block the
    // analysis. The summary text in the record is the wording for this status.
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::caution);
    EXPECT_EQ(result->methodFile.readinessSummary, "Ready with cautions");
}

TEST(GroupComparisonPipeline, MethodRecordWithAnInjectedClock) {
    // 10 group cells and 12 outcomes: the last two outcomes are ignored. Group "solo" has one
    // value and is left out of every test but still warned about; one row has a blank group.
    PipelineColumns columns;
    // Nine complete rows: four for A with the values 1 to 4, four for B with 11 to 14, and one for
    // solo.
    columns.add("A", pipelineRun(4, 0)).add("B", pipelineRun(4, 10)).add("solo", {3.0});
    // Only the label is pushed here. It pairs with the 99.0 that follows, which makes row ten the
    // one with a blank group; 1000 and 2000 are left with no label to pair with.
    columns.labels.push_back(" ");
    columns.outcome.emplace_back(99.0);
    columns.outcome.emplace_back(1000.0);
    columns.outcome.emplace_back(2000.0);
    ASSERT_EQ(columns.labels.size(), 10u);
    const auto result = runPipeline(columns);
    ASSERT_TRUE(result);
    // Counts the paired rows, which is the length of the shorter column. The blank-group row is
    // included here and also counted in missingGroupRows.
    EXPECT_EQ(result->readiness.totalRows, 10);
    EXPECT_EQ(result->missingGroupRows, 1);
    // Ten paired rows less the blank-group row and the solo row leave the eight values that enter
    // the tests.
    EXPECT_EQ(result->validN(), 8);
    // Only groups that can be tested are listed, so solo is absent here although it appears among
    // the warnings below.
    ASSERT_EQ(result->groupSummaries.size(), 2u);
    // B ends at 10 + 4 = 14. One of the surplus outcomes, 1000 or 2000, would show here if it had
    // slipped into the group.
    EXPECT_EQ(result->groupSummaries[1].maximum, 14.0);

    const auto& method = result->methodFile;
    EXPECT_EQ(method.analysisType, "one-way group comparison");
    EXPECT_EQ(method.outcomeVariable, "score");
    EXPECT_EQ(method.groupingVariable, "arm");
    EXPECT_EQ(method.groupsIncluded, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(method.missingDataRule, "analysis-by-analysis deletion");
    // The significance threshold and the confidence level belong together: 0.95 is 1 - 0.05.
    EXPECT_EQ(method.alphaLevel, 0.05);
    EXPECT_EQ(method.confidenceLevel, 0.95);
    EXPECT_EQ(method.varianceTestUsed, "Brown-Forsythe");
    EXPECT_EQ(method.assumptionDecisionRule,
              "Brown-Forsythe p < .05 selects Welch ANOVA as the primary omnibus test; otherwise classic one-way ANOVA "
              "is selected when available.");
    EXPECT_EQ(method.anovaVariantUsed, ANOVAVariant::classicOneWay);
    // All four omnibus tests are computed and recorded, not only the selected one. The record
    // therefore shows which alternatives were available when the classic test was chosen.
    const std::vector<ANOVAVariant> computed{ANOVAVariant::classicOneWay, ANOVAVariant::welch,
                                             ANOVAVariant::brownForsythe, ANOVAVariant::kruskalWallis};
    EXPECT_EQ(method.omnibusTestsComputed, computed);
    EXPECT_EQ(method.postHocImplementationNote,
              "Tukey HSD (Tukey-Kramer for unequal n) is used when variances are equal, Games-Howell when they are "
              "not, and Dunn's test (Holm-adjusted) for the rank-based Kruskal-Wallis path. Tukey and Games-Howell use "
              "the studentized range distribution; all three are validated against R. Holm and Bonferroni pairwise "
              "t-tests remain available.");
    // The short text names the measures in one line, while the list below says which test each of
    // them is taken from.
    EXPECT_EQ(method.effectSizeMethod,
              "eta squared; omega squared; Kruskal-Wallis eta squared (H); pairwise Cohen's d/Hedges g");
    const std::vector<std::string> methods{"eta squared from classic one-way ANOVA sums of squares",
                                           "omega squared from classic one-way ANOVA mean square error",
                                           "eta squared (H) from Kruskal-Wallis H",
                                           "pairwise Cohen's d and Hedges g for two-group contrasts"};
    EXPECT_EQ(method.effectSizeMethods, methods);
    EXPECT_EQ(method.readinessSummary, "Ready with cautions");
    EXPECT_EQ(method.timestamp, pipelineClockTime);
    EXPECT_EQ(method.engineVersion, "Veritrace native 0.1.0");
    // Solo is named although it is in no test, but it does not count towards the sizes: 4 against
    // 1 would be uneven, and no such line is expected. The skew line appears because A and B have
    // only four distinct values each, too few for the check on rating scales.
    const std::vector<AssumptionWarning> expectedWarnings{
        {WarningLevel::serious, "solo has fewer than two valid outcome values."},
        {WarningLevel::caution, smallNLine},
        {WarningLevel::caution, "1 rows were excluded because the group value was missing."},
        {WarningLevel::caution, skewLine},
        {WarningLevel::info, infoLine}};
    EXPECT_EQ(result->warnings, expectedWarnings);

    // Equal inputs differ only in the timestamp.
    const auto again = GroupComparisonEngine::analyze("score", "arm", columns.labels, columns.outcome,
                                                      "analysis-by-analysis deletion",
                                                      [] { return pipelineClockTime + std::chrono::hours(1); });
    ASSERT_TRUE(again);
    // The second clock is one hour later, so the results must differ. This also shows that the
    // comparison covers the method record and its timestamp.
    EXPECT_NE(*again, *result);
    // Works on a copy because again is const. Once the timestamp is set back, any other difference
    // between the two runs would make the last check fail.
    auto sameTime = *again;
    sameTime.methodFile.timestamp = pipelineClockTime;
    EXPECT_EQ(sameTime, *result);
}

TEST(GroupComparisonPipeline, NothingWhenNothingCanBeComputed) {
    // B has a single value, which leaves A as the only testable group, and a comparison needs two.
    const PipelineColumns oneGroup = PipelineColumns{}.add("A", pipelineRun(5, 0)).add("B", {1.0});
    // Ten rows have an outcome, but both labels are missing markers, so no group is formed at all.
    const PipelineColumns onlyMissingGroups = PipelineColumns{}.add("NA", pipelineRun(5, 0)).add("", pipelineRun(5, 0));
    EXPECT_FALSE(runPipeline(PipelineColumns{}));
    // Two labels and no outcomes pair up to no rows. The clock is left to its default here.
    EXPECT_FALSE(GroupComparisonEngine::analyze("y", "g", std::vector<std::string>{"A", "B"}, PipelineOutcomes{}, ""));
    EXPECT_FALSE(runPipeline(oneGroup));
    EXPECT_FALSE(runPipeline(onlyMissingGroups));
}

TEST(GroupComparisonPipeline, OneThresholdForEveryVerdict) {
    // p exactly .05 is not significant, in the omnibus sentence and in the post-hoc sentence.
    ANOVAResult selected = ANOVAResult::make(ANOVAVariant::welch, 4.0, 2, 20, std::nullopt, std::nullopt, 0.05,
                                             0.1, 1.0, 9.0);
    // The cases close in on the threshold from both sides and show that the comparison is a strict
    // less-than. NaN compares false with everything, so an undefined p value is reported as not
    // significant.
    const struct {
        double p;
        bool significant;
    } cases[] = {{0.05, false}, {0.049999, true}, {0.050001, false}, {std::nan(""), false}, {0.0, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(GroupComparisonEngine::isSignificant(c.p), c.significant) << c.p;
        // Only the p value changes between rounds; the effect size and the other fields stay as
        // they were built, so the verdict can depend on nothing else.
        selected.pValue = c.p;
        const std::string summary = GroupComparisonEngine::summaryText("y", "g", selected);
        EXPECT_EQ(summary, std::string(c.significant ? "Veritrace found evidence that average y differs across g "
                                                       "groups using Welch ANOVA."
                                                     : "Veritrace did not find evidence that average y differs "
                                                       "across g groups using Welch ANOVA."))
            << c.p;
        PairwiseComparisonResult row;
        row.groupA = "x";
        row.groupB = "z";
        // The post-hoc verdict is based on the adjusted p value, which is why the unadjusted one
        // is left unset.
        row.adjustedPValue = c.p;
        row.method = PostHocMethod::gamesHowell;
        // The row says Games-Howell while the argument says Tukey, and the sentence must follow
        // the row. The argument is only a stand-by for when there are no rows.
        EXPECT_EQ(GroupComparisonEngine::postHocSummaryText({row}, PostHocMethod::tukeyHSD),
                  c.significant ? "x vs z differ after Games-Howell adjustment."
                                : "No Games-Howell comparison is below p = .05.")
            << c.p;
    }
    // Without rows the recommended method names the sentence.
    EXPECT_EQ(GroupComparisonEngine::postHocSummaryText({}, PostHocMethod::dunn),
              "No Dunn test comparison is below p = .05.");
}

namespace {

// Looks up one reference number by its full key. A key that is not in the file throws, and the
// test then fails with the name of the key instead of comparing against a made-up zero.
double pipelineReference(const std::string& key) {
    // The static map is filled by the lambda on the first call only, so the file is read once
    // however many keys are looked up.
    static const std::map<std::string, double> values = [] {
        std::map<std::string, double> read;
        // If the file cannot be opened, the first getline fails and the map stays empty. The
        // trouble then appears as a missing key at the first lookup.
        std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/compare/reference_pipeline_r.txt");
        std::string line;
        while (std::getline(in, line)) {
            const auto eq = line.find(" = ");
            // Blank lines, lines that start with # and lines without the separator are passed
            // over.
            if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
            double value = 0.0;
            // Starts after the three characters of the separator, since from_chars does not skip
            // leading spaces. It ignores the locale, so the decimal point is always a dot. If no
            // number can be read, value keeps its 0.0.
            std::from_chars(line.data() + eq + 3, line.data() + line.size(), value);
            read[line.substr(0, eq)] = value;
        }
        return read;
    }();
    const auto found = values.find(key);
    if (found == values.end()) throw std::out_of_range("no reference value " + key);
    return found->second;
}

}  // namespace

TEST(GroupComparisonPipeline, AgreesWithROnInsectSpraysAndToothGrowth) {
    // key is the prefix of the reference names, and the remaining fields are the columns to
    // analyze and the decision expected from them. The three rows cover a Welch case, a
    // significant classic case and a classic case that is not significant.
    const struct {
        std::string key;
        std::string file;
        std::string outcome;
        std::string group;
        ANOVAVariant selected;
        PostHocMethod postHoc;
        bool significant;
        std::string effectBand;
    } cases[] = {
        {"insectsprays", "insectsprays.csv", "count", "spray", ANOVAVariant::welch, PostHocMethod::gamesHowell, true,
         "The estimated effect appears large by conventional rules of thumb; context still matters."},
        {"toothgrowth_dose", "toothgrowth.csv", "len", "dose", ANOVAVariant::classicOneWay, PostHocMethod::tukeyHSD,
         true, "The estimated effect appears large by conventional rules of thumb; context still matters."},
        {"toothgrowth_supp", "toothgrowth.csv", "len", "supp", ANOVAVariant::classicOneWay, PostHocMethod::tukeyHSD,
         false, "The estimated effect appears small; context matters."},
    };
    constexpr double tolerance = 1e-6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto dataset = zentra::testing::compareFixture(c.file);
        const auto result = GroupComparisonEngine::analyze(dataset, c.outcome, c.group, "analysis-by-analysis deletion",
                                                           fixedPipelineClock);
        ASSERT_TRUE(result);
        // Puts the key of the current case in front, so ref("welch.F") reads insectsprays.welch.F
        // in the first round.
        const auto ref = [&c](const std::string& rest) { return pipelineReference(c.key + "." + rest); };
        // The choice follows R's Brown-Forsythe p (0.0042 for the sprays, 0.53 and 0.28 for the teeth).
        ASSERT_EQ(result->selectedVariant, c.selected);
        EXPECT_EQ(result->postHocMethod, c.postHoc);
        EXPECT_EQ(result->methodFile.varianceTestUsed, "Brown-Forsythe");
        EXPECT_EQ(result->homogeneityTests.size(), 2u);
        for (const auto& test : result->homogeneityTests) {
            // The test is picked by name, so its position among the two homogeneity tests does not
            // matter. Only this one decides between Welch and the classic ANOVA.
            if (test.testName == "Brown-Forsythe") {
                EXPECT_TRUE(agreesWith(test.pValue, ref("brown_forsythe.p"), tolerance));
            }
        }

        // Chooses the group of reference values that belongs to the expected variant. The selected
        // result is checked against it first, and the separate results for each test are checked
        // again below.
        const std::string form = c.selected == ANOVAVariant::welch ? "welch" : "classic";
        EXPECT_TRUE(agreesWith(result->selectedANOVA.f, ref(form + ".F"), tolerance));
        EXPECT_TRUE(agreesWith(result->selectedANOVA.dfNumerator, ref(form + ".df1"), tolerance));
        EXPECT_TRUE(agreesWith(result->selectedANOVA.dfDenominator, ref(form + ".df2"), tolerance));
        EXPECT_TRUE(agreesWith(result->selectedANOVA.pValue, ref(form + ".p"), tolerance));
        ASSERT_TRUE(result->classicANOVA);
        ASSERT_TRUE(result->welchANOVA);
        ASSERT_TRUE(result->kruskalWallis);
        EXPECT_TRUE(agreesWith(result->classicANOVA->f, ref("classic.F"), tolerance));
        EXPECT_TRUE(agreesWith(result->classicANOVA->pValue, ref("classic.p"), tolerance));
        EXPECT_TRUE(agreesWith(result->welchANOVA->f, ref("welch.F"), tolerance));
        EXPECT_TRUE(agreesWith(result->welchANOVA->dfDenominator, ref("welch.df2"), tolerance));
        EXPECT_TRUE(agreesWith(result->welchANOVA->pValue, ref("welch.p"), tolerance));
        // A Kruskal-Wallis result uses the same type as the ANOVAs: H is kept in f and its degrees
        // of freedom in dfNumerator.
        EXPECT_TRUE(agreesWith(result->kruskalWallis->f, ref("kruskal.H"), tolerance));
        EXPECT_TRUE(agreesWith(result->kruskalWallis->dfNumerator, ref("kruskal.df"), tolerance));
        EXPECT_TRUE(agreesWith(result->kruskalWallis->pValue, ref("kruskal.p"), tolerance));

        // These are optionals and are dereferenced below, so their presence is asserted first; an
        // ASSERT leaves the test where an EXPECT would go on.
        ASSERT_TRUE(result->effectSizes.etaSquared);
        ASSERT_TRUE(result->effectSizes.omegaSquared);
        ASSERT_TRUE(result->effectSizes.epsilonSquared);
        EXPECT_TRUE(agreesWith(*result->effectSizes.etaSquared, ref("eta_squared"), tolerance));
        EXPECT_TRUE(agreesWith(*result->effectSizes.omegaSquared, ref("omega_squared"), tolerance));
        EXPECT_TRUE(agreesWith(*result->effectSizes.epsilonSquared, ref("rank_eta_squared"), tolerance));
        // The band describes size and does not follow the verdict: the supp comparison is called
        // small although it is not significant.
        EXPECT_EQ(result->effectSizes.interpretation, c.effectBand);
        EXPECT_EQ(result->interpretation.summary.rfind(c.significant ? "Veritrace found" : "Veritrace did not find", 0),
                  0u);
    }
}

// Groups met in the order 3, 2, 1, 5, 4 are listed as the descriptives list them, numbers by
// value: the summaries, the method record and every pair, each pair written earlier minus later
// in that order ("1" minus "2", not "3" minus "2"). Reference: TukeyHSD in R with the t and the
// standard error of each difference (tools/post_hoc_t_reference.R, which writes the fixture).
TEST(GroupComparisonPipeline, GroupsAndPairsComeInTheDescriptivesOrder) {
    const auto dataset = zentra::testing::compareFixture("group_order.csv");
    const auto result = GroupComparisonEngine::analyze(dataset, "y", "g", "listwise deletion", fixedPipelineClock);
    ASSERT_TRUE(result);
    const std::vector<std::string> order{"1", "2", "3", "4", "5"};
    std::vector<std::string> summaries;
    for (const auto& summary : result->groupSummaries) summaries.push_back(summary.groupLabel);
    EXPECT_EQ(summaries, order);
    EXPECT_EQ(result->methodFile.groupsIncluded, order);
    // The reference keys below exist for Tukey, so the test stops here if another post hoc was
    // chosen.
    ASSERT_EQ(result->postHocMethod, PostHocMethod::tukeyHSD);  // one spread in every group
    const auto r = [](const std::string& key) { return zentra::testing::ReferenceValues::fromRPostHocT()(key); };
    // Both lists must follow the same order of pairs, so the same walk is made over each of them.
    for (const auto* rows : {&result->pairwiseComparisons, &result->bonferroniComparisons}) {
        // Five groups make 5 * 4 / 2 = 10 pairs.
        ASSERT_EQ(rows->size(), 10u);
        std::size_t at = 0;
        for (std::size_t i = 0; i < order.size(); ++i) {
            for (std::size_t j = i + 1; j < order.size(); ++j) {
                // at moves through the flat list while i and j produce the pairs in order: the
                // four pairs of group 1 take indices 0 to 3, so 2 vs 4 is found at index 5.
                const PairwiseComparisonResult& row = (*rows)[at++];
                SCOPED_TRACE(row.id());
                EXPECT_EQ(row.groupA, order[i]);
                EXPECT_EQ(row.groupB, order[j]);
                // The keys count groups from 1 and the loops from 0, so i = 1 and j = 3 read
                // order5.pair.2.4.tukey. followed by the name of the value.
                const std::string key = "order5.pair." + std::to_string(i + 1) + "." + std::to_string(j + 1) + ".tukey.";
                // The difference between two means does not depend on the adjustment, so the Tukey
                // reference also holds for the Bonferroni rows. A pair written the other way round
                // would fail here by its sign.
                EXPECT_TRUE(agreesWith(row.meanDifference, r(key + "diff"), 1e-12));
                // The interval and the adjusted p value do depend on the method, so the remaining
                // checks are for Tukey rows only.
                if (row.method != PostHocMethod::tukeyHSD) continue;
                EXPECT_TRUE(agreesWith(row.standardError, r(key + "se"), 1e-12));
                EXPECT_TRUE(agreesWith(row.testStatistic, r(key + "t"), 1e-12));
                // The limits and the p value go through the studentized range distribution, which
                // is computed numerically, so they get a wider tolerance than the difference, its
                // standard error and t.
                EXPECT_TRUE(agreesWith(*row.confidenceIntervalLower, r(key + "lwr"), 1e-5));
                EXPECT_TRUE(agreesWith(*row.confidenceIntervalUpper, r(key + "upr"), 1e-5));
                EXPECT_TRUE(agreesWith(row.adjustedPValue, r(key + "p"), 1e-5, 1e-9));
            }
        }
    }
    // The sentence keeps the order of the rows and names at most four pairs. 2 vs 5 would stand
    // before 3 vs 4, so its absence means that it is not significant; a pair after 3 vs 4 would be
    // cut off by the limit.
    EXPECT_EQ(result->interpretation.postHocSummary,
              "1 vs 4; 1 vs 5; 2 vs 4; 3 vs 4 differ after Tukey HSD adjustment.");

    // The rank path too: Dunn's pairs follow the same order (mean ranks 2, 5 and 8, by hand).
    const auto ranks = runPipeline(PipelineColumns{}.add("3", {3, 3, 3}).add("1", {1, 1, 1}).add("2", {2, 2, 2}));
    ASSERT_TRUE(ranks);
    ASSERT_EQ(ranks->postHocMethod, PostHocMethod::dunn);
    ASSERT_EQ(ranks->pairwiseComparisons.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> pairs{{"1", "2"}, {"1", "3"}, {"2", "3"}};
    // For Dunn's test meanDifference holds a difference of mean ranks, again earlier minus later:
    // 2 - 5 = -3, 2 - 8 = -6 and 5 - 8 = -3.
    const std::vector<double> rankDifferences{-3.0, -6.0, -3.0};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(ranks->pairwiseComparisons[i].groupA, pairs[i].first);
        EXPECT_EQ(ranks->pairwiseComparisons[i].groupB, pairs[i].second);
        EXPECT_DOUBLE_EQ(ranks->pairwiseComparisons[i].meanDifference, rankDifferences[i]);
    }
}
