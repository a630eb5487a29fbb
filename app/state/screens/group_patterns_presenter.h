#pragma once

// The Group Patterns screen (one-way comparison of a numeric outcome across the levels of a
// grouping field) worked out from the window's state: setup pills, tiles, the plain-language and
// decision cards, the result tables and the finding. QtCore only.

#include "app/state/screens/evidence_screen_model.h"
#include "core/compare/bayes_factors.h"
#include "core/compare/group_comparison_engine.h"

#include <optional>
#include <vector>

namespace zentra {

class StudioState;
struct DataVariable;

namespace GroupPatternsPresenter {

struct Inputs {
    std::vector<DataVariable> outcomes;
    std::vector<DataVariable> groupings;
    std::optional<DataVariable> outcome;
    std::optional<DataVariable> grouping;
    std::optional<GroupComparisonAnalysisResult> result;
};

Inputs inputs(const StudioState& state);
EvidenceScreenModel present(const StudioState& state);
EvidenceScreenModel present(const Inputs& inputs);

QString variantLabel(ANOVAVariant variant);
QString postHocLabel(PostHocMethod method);
// Whole numbers without a point, other finite values with two decimals, "--" when not finite.
QString dfValueText(double df);
// "H(2)" for Kruskal-Wallis, "F(2, 17.84)" for the others.
QString dfText(const ANOVAResult& anova);
// The statistic with its degrees of freedom: "H(2) = 5.12" or "F(2, 27) = 5.12".
QString statisticClause(const ANOVAResult& anova);
QString pClause(double p);
QString setupDetail(size_t outcomeCount, size_t groupingCount);
QString reportSentence(const GroupComparisonAnalysisResult& result);
ReportItem reportItem(const GroupComparisonAnalysisResult& result);
// The per-group size of the balanced design a one-way Bayes factor assumes: the N of the classic
// ANOVA (dfBetween + dfWithin + 1) over its k groups (dfBetween + 1), rounded half up.
std::int64_t balancedGroupSize(std::int64_t dfBetween, std::int64_t dfWithin);
// The Bayes factor of the classic one-way F at prior scale 0.5; none without a classic ANOVA or
// when the engine gives none.
std::optional<BayesFactors::Result> oneWayBayesFactor(const GroupComparisonAnalysisResult& result);

}  // namespace GroupPatternsPresenter
}  // namespace zentra
