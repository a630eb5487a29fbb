/*
 * Runs a one-way group comparison from a label column and an outcome column through to a finished,
 * explained result. The overloads for text lists and data sets only prepare their columns and hand
 * them to the overload that takes label views. That one checks readiness, forms the groups,
 * computes the omnibus tests, and lets the variance check and the tests that succeeded choose the
 * main test and its post-hoc method. The texts, warnings and method record are then filled from
 * those same choices, so they must come after the selection.
 */
#include "core/compare/group_comparison_engine.h"

#include "core/compare/homogeneity_tests.h"
#include "core/compare/kruskal_wallis.h"
#include "core/compare/post_hoc_comparisons.h"
#include "core/model/engine_version.h"

#include <algorithm>
#include <chrono>

namespace zentra {

// Sums over the stored summaries, which analyze fills with the usable groups only, so cases in
// excluded groups are not counted.
std::int64_t GroupComparisonAnalysisResult::validN() const {
    std::int64_t total = 0;
    for (const GroupSummary& summary : groupSummaries) total += summary.n;
    return total;
}

namespace GroupComparisonEngine {

// The clock that analyze falls back on when it is given an empty one.
DateTime systemNow() { return std::chrono::system_clock::now(); }

namespace {

// Which row of the selection rule decided, so the reason can say why.
enum class SelectionRow { welchForUnequalVariances, classicWithoutWelch, classicEqualVariances, welchWithoutClassic,
                          kruskalWallisOnly };

// Uneven sizes alter only the wording for the first row; they play no part in the choice of test.
std::string choiceReasonText(SelectionRow row, bool hasUnevenGroups) {
    switch (row) {
        case SelectionRow::welchForUnequalVariances:
            return std::string("Veritrace used Welch ANOVA because group variances were flagged as unequal") +
                   (hasUnevenGroups ? " and group sizes were uneven" : "") + ".";
        case SelectionRow::classicWithoutWelch:
            return "Veritrace used classic one-way ANOVA with Games-Howell comparisons because group variances were "
                   "flagged as unequal and Welch ANOVA could not be computed.";
        case SelectionRow::classicEqualVariances:
            return "Veritrace used classic one-way ANOVA because the default homogeneity check did not flag unequal "
                   "variances.";
        case SelectionRow::welchWithoutClassic:
            return "Veritrace used Welch ANOVA because classic one-way ANOVA could not be computed.";
        case SelectionRow::kruskalWallisOnly:
            return "Veritrace used Kruskal-Wallis because neither classic one-way ANOVA nor Welch ANOVA could be "
                   "computed.";
    }
    return {};
}

}  // namespace

// The name comes from the rows when there are any, because the pairs may have been made by the
// fallback method and not the recommended one. At most four significant pairs are named, in row
// order: with six below the threshold, the last two are left out without a note.
std::string postHocSummaryText(const std::vector<PairwiseComparisonResult>& rows, PostHocMethod recommended) {
    const std::string methodName(displayName(rows.empty() ? recommended : rows.front().method));
    std::string pairs;
    int named = 0;
    for (const PairwiseComparisonResult& row : rows) {
        if (!isSignificant(row.adjustedPValue)) continue;
        if (named == 4) break;
        if (named > 0) pairs += "; ";
        pairs += row.groupA + " vs " + row.groupB;
        ++named;
    }
    if (named == 0) return "No " + methodName + " comparison is below p = .05.";
    return pairs + " differ after " + methodName + " adjustment.";
}

// The p value decides only the opening words; the test named is the selected one, not necessarily
// the classic ANOVA.
std::string summaryText(const std::string& outcomeName, const std::string& groupName, const ANOVAResult& selected) {
    return std::string(isSignificant(selected.pValue) ? "Veritrace found evidence that average "
                                                      : "Veritrace did not find evidence that average ") +
           outcomeName + " differs across " + groupName + " groups using " + std::string(displayName(selected.variant)) +
           ".";
}

namespace {

// A value outside the enum reads as blocked, the most cautious of the three texts.
std::string readinessSummaryText(AnalysisReadinessStatus status) {
    switch (status) {
        case AnalysisReadinessStatus::ready: return "Ready";
        case AnalysisReadinessStatus::caution: return "Ready with cautions";
        case AnalysisReadinessStatus::blocked: return "Blocked";
    }
    return "Blocked";
}

}  // namespace

// The list of views is a temporary that lives until the inner call returns; the texts themselves
// stay with the caller.
std::optional<GroupComparisonAnalysisResult> analyze(const std::string& outcomeName, const std::string& groupName,
                                                     std::span<const std::string> groupValues,
                                                     std::span<const std::optional<double>> outcomeValues,
                                                     const std::string& missingDataRule, const Clock& now) {
    return analyze(outcomeName, groupName, labelViews(groupValues), outcomeValues, missingDataRule, now);
}

// If either column comes back empty, the shared overload returns nothing.
std::optional<GroupComparisonAnalysisResult> analyze(const ImportedDataset& dataset, const std::string& outcomeName,
                                                     const std::string& groupName, const std::string& missingDataRule,
                                                     const Clock& now) {
    const std::vector<std::string_view> labels = dataset.cellViews(groupName);
    const std::vector<std::optional<double>> outcome = dataset.numericValues(outcomeName);
    return analyze(outcomeName, groupName, labels, outcome, missingDataRule, now);
}

// Returns nothing when a column is empty, the readiness is blocked, fewer than two groups are
// usable or no omnibus test could be computed. Cautions do not stop it; they travel with the
// result.
std::optional<GroupComparisonAnalysisResult> analyze(const std::string& outcomeName, const std::string& groupName,
                                                     std::span<const std::string_view> groupValues,
                                                     std::span<const std::optional<double>> outcomeValues,
                                                     const std::string& missingDataRule, const Clock& now) {
    if (groupValues.empty() || outcomeValues.empty()) return std::nullopt;
    AnalysisReadiness ready = readiness(outcomeName, groupName, groupValues, outcomeValues);
    if (!ready.canRun()) return std::nullopt;

    const FormedGroups formed = formGroups(groupValues, outcomeValues);
    if (formed.usable.size() < 2) return std::nullopt;
    // Every test and post-hoc method below takes this same list, so they all describe the same
    // cases.
    const std::vector<NamedNumericGroup> groups = formed.usableGroups();

    // All four tests are run whatever is selected later: the result stores each of them, and the
    // selection needs to know which ones exist.
    std::optional<ANOVAResult> classic = GroupComparisonTests::oneWayANOVA(groups);
    std::optional<ANOVAResult> welch = welchANOVA(groups);
    std::optional<ANOVAResult> brownForsythe = brownForsytheANOVA(groups);
    std::optional<ANOVAResult> kruskal = kruskalWallis(groups);
    std::vector<HomogeneityTestResult> homogeneity = homogeneityTests(groups);

    // Brown-Forsythe decides when it is present, else the first test in the list. With no test at
    // all the variances count as equal, and the method record says "not available".
    std::optional<HomogeneityTestResult> defaultTest;
    const auto brownForsytheTest = std::find_if(homogeneity.begin(), homogeneity.end(), [](const auto& test) {
        return test.testName == "Brown-Forsythe";
    });
    if (brownForsytheTest != homogeneity.end())
        defaultTest = *brownForsytheTest;
    else if (!homogeneity.empty())
        defaultTest = homogeneity.front();
    // The comparison is strict: p = 0.049 flags unequal variances, p = 0.05 does not.
    const bool variancesUnequal = defaultTest && defaultTest->pValue < 0.05;
    const bool hasUnevenGroups = ComparisonChecks::unevenGroupSizes(formed.usable);
    const bool ordinalOrSkew = ComparisonChecks::ordinalOrSkewFlag(formed.usable);

    // The order of the branches is the selection rule. With p = 0.03 for the variances Welch is
    // taken, or the classic ANOVA if Welch is absent, both with Games-Howell; with p = 0.20 the
    // classic ANOVA is taken with Tukey. Welch without a flag, and then Kruskal-Wallis, are
    // reached only when the classic ANOVA is absent. Each branch must set row, selected and
    // recommended together, since the texts rely on them agreeing.
    SelectionRow row{};
    ANOVAResult selected;
    PostHocMethod recommended{};
    std::vector<PairwiseComparisonResult> recommendedRows;
    if (variancesUnequal && welch) {
        row = SelectionRow::welchForUnequalVariances;
        selected = *welch;
        recommended = PostHocMethod::gamesHowell;
        recommendedRows = gamesHowell(groups);
    } else if (classic && variancesUnequal) {
        row = SelectionRow::classicWithoutWelch;
        selected = *classic;
        recommended = PostHocMethod::gamesHowell;
        recommendedRows = gamesHowell(groups);
    } else if (classic) {
        row = SelectionRow::classicEqualVariances;
        selected = *classic;
        recommended = PostHocMethod::tukeyHSD;
        // The pooled error variance is the within-group mean square: a sum of squares of 54 on 27
        // degrees of freedom passes 2.
        recommendedRows = tukeyHSD(groups, classic->ssWithin / static_cast<double>(classic->dfWithin),
                                   static_cast<double>(classic->dfWithin));
    } else if (welch) {
        // Tukey HSD needs the classic ANOVA's pooled error, so the fallback pairs below stand in.
        row = SelectionRow::welchWithoutClassic;
        selected = *welch;
        recommended = PostHocMethod::tukeyHSD;
    } else if (kruskal) {
        row = SelectionRow::kruskalWallisOnly;
        selected = *kruskal;
        recommended = PostHocMethod::dunn;
        recommendedRows = dunnTest(groups);
    } else {
        return std::nullopt;
    }

    GroupComparisonAnalysisResult result;
    result.outcomeName = outcomeName;
    result.groupName = groupName;
    // ready is empty of its issues after this move, so later steps read the readiness from the
    // result.
    result.readiness = std::move(ready);
    result.groupSummaries = formed.usable;
    result.missingGroupRows = formed.missingGroupRows;
    result.homogeneityTests = std::move(homogeneity);
    result.selectedVariant = selected.variant;
    result.selectedANOVA = selected;
    result.classicANOVA = classic;
    result.welchANOVA = welch;
    result.brownForsytheANOVA = brownForsythe;
    result.kruskalWallis = kruskal;
    result.recommendedPostHocMethod = recommended;
    // Holm t tests stand in whenever the recommended method gave no rows, not only in the Welch
    // branch above. recommendedPostHocMethod then still names the advice and postHocMethod the
    // method that was really used, so the two can differ.
    if (recommendedRows.empty()) {
        result.pairwiseComparisons = pairwiseTTests(groups, PostHocMethod::holmPairwiseT, !variancesUnequal);
        result.postHocMethod = PostHocMethod::holmPairwiseT;
    } else {
        result.pairwiseComparisons = std::move(recommendedRows);
        result.postHocMethod = recommended;
    }
    // Bonferroni rows are added in every case, beside the main comparisons and under the same
    // assumption about the variances.
    result.bonferroniComparisons = pairwiseTTests(groups, PostHocMethod::bonferroniPairwiseT, !variancesUnequal);
    // Classic and Kruskal-Wallis results feed the effect sizes even when another test was
    // selected.
    result.effectSizes = effectSizes(classic, kruskal, selected);
    // This call gets both the full list of groups and the usable ones; the other steps after the
    // selection see the usable groups only.
    result.warnings = assumptionWarnings(formed.summaries, formed.usable, formed.missingGroupRows, defaultTest,
                                         variancesUnequal, hasUnevenGroups, ordinalOrSkew);

    GroupComparisonInterpretation& text = result.interpretation;
    text.summary = summaryText(outcomeName, groupName, selected);
    text.testChoiceReason = choiceReasonText(row, hasUnevenGroups);
    // The recommended method is passed only to supply a name if there are no rows.
    text.postHocSummary = postHocSummaryText(result.pairwiseComparisons, recommended);
    // Each warning is repeated as a limitation, in the same order, so a new warning reaches the
    // interpretation without further code.
    for (const AssumptionWarning& warning : result.warnings) text.limitations.push_back(warning.message);
    if (ordinalOrSkew)
        text.limitations.emplace_back("Kruskal-Wallis should be treated as a sensitivity check when assumptions are weak.");
    text.whatNotToClaim = {"Do not claim causation from this group comparison alone.",
                           "Do not claim which groups differ from the omnibus test without post-hoc evidence.",
                           "Do not ignore assumption warnings when reporting statistical significance."};

    // The method record repeats the choices made above so that it can be read apart from the
    // result. Its alpha of 0.05 is a literal, separate from the one compared with the variance
    // test, so a change to either must be made in both places.
    GroupComparisonMethodFile& method = result.methodFile;
    method.analysisType = "one-way group comparison";
    method.outcomeVariable = outcomeName;
    method.groupingVariable = groupName;
    for (const GroupSummary& summary : formed.usable) method.groupsIncluded.push_back(summary.groupLabel);
    method.missingDataRule = missingDataRule;
    method.alphaLevel = 0.05;
    method.confidenceLevel = 0.95;
    method.varianceTestUsed = defaultTest ? defaultTest->testName : "not available";
    method.assumptionDecisionRule = assumptionDecisionRuleText;
    method.anovaVariantUsed = selected.variant;
    // Pointers avoid copying the optionals. Tests that could not be computed are left out, and the
    // others keep this fixed order.
    for (const std::optional<ANOVAResult>* omnibus : {&classic, &welch, &brownForsythe, &kruskal})
        if (*omnibus) method.omnibusTestsComputed.push_back((*omnibus)->variant);
    method.postHocMethodUsed = result.postHocMethod;
    method.recommendedPostHocMethod = recommended;
    method.postHocImplementationNote = postHocImplementationNoteText;
    method.effectSizeMethod = effectSizeMethodText;
    // The listed effect sizes follow the tests that exist: without a classic ANOVA neither eta
    // squared nor omega squared is named.
    if (classic) {
        method.effectSizeMethods.emplace_back("eta squared from classic one-way ANOVA sums of squares");
        method.effectSizeMethods.emplace_back("omega squared from classic one-way ANOVA mean square error");
    }
    if (kruskal) method.effectSizeMethods.push_back(std::string(kruskalEffectSizeLabel) + " from Kruskal-Wallis H");
    method.effectSizeMethods.emplace_back("pairwise Cohen's d and Hedges g for two-group contrasts");
    method.readinessSummary = readinessSummaryText(result.readiness.status);
    // An empty clock is never called. A caller that passes its own clock controls the only value
    // here that is read from the system time.
    method.timestamp = now ? now() : systemNow();
    method.engineVersion = VeritraceEngine::version;
    method.warnings = result.warnings;
    return result;
}

}  // namespace GroupComparisonEngine

}  // namespace zentra
