#pragma once

// Internal consistency of one scale by Cronbach's alpha, with the diagnostics that go with it:
// item statistics, corrected item-total correlations, alpha if an item is deleted, the inter-item
// correlations, scale-score summary, a readiness verdict, warnings, an interpretation sentence,
// one recommended action and the method record.

#include "core/describe/scale_scores.h"
#include "core/model/analysis_readiness.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zentra {

struct ReliabilityItemStatistic {
    std::string itemName;
    std::optional<double> mean;               // over the prepared rows
    std::optional<double> standardDeviation;  // sample, over the prepared rows
    std::int64_t missingCount = 0;            // missing responses in the input matrix
    std::optional<double> correctedItemTotalCorrelation;
    std::optional<double> alphaIfDeleted;

    const std::string& id() const { return itemName; }
    bool operator==(const ReliabilityItemStatistic&) const = default;
};

struct ReliabilityResult {
    std::string constructName;
    std::vector<std::string> itemNames;
    std::int64_t casesUsed = 0;
    ReliabilityMissingDataRule missingDataRule = ReliabilityMissingDataRule::listwiseDeletion;
    std::optional<double> alpha;
    std::optional<double> averageInterItemCorrelation;
    std::optional<double> scaleScoreMean;
    std::optional<double> scaleScoreStandardDeviation;
    std::vector<ReliabilityItemStatistic> itemStatistics;
    // k x k by item, diagonal 1; an entry that cannot be computed is absent.
    std::vector<std::vector<std::optional<double>>> interItemCorrelationMatrix;
    std::vector<std::string> warnings;
    std::string interpretation;
    std::string recommendedAction;
    std::optional<AnalysisReadiness> readiness;
    std::optional<ReliabilityMethodMetadata> methodMetadata;

    bool operator==(const ReliabilityResult&) const = default;
};

// Keyed by field names; absent optionals are left out, absent matrix entries are null.
void to_json(nlohmann::json& j, const ReliabilityItemStatistic& s);
void from_json(const nlohmann::json& j, ReliabilityItemStatistic& s);
void to_json(nlohmann::json& j, const ReliabilityResult& r);
void from_json(const nlohmann::json& j, ReliabilityResult& r);

namespace ReliabilityAnalyzer {

// Cases (rows) of optional item responses, one entry per item in item order.
using ResponseMatrix = std::vector<std::vector<std::optional<double>>>;

// Always returns a result; what cannot be computed is absent inside it and the readiness says
// why. Rows are read as one entry per item name: a short row's missing tail counts as missing
// responses, entries beyond the last item are ignored.
ReliabilityResult analyze(const std::string& constructName, const std::vector<std::string>& itemNames,
                          const ResponseMatrix& matrix, ReliabilityMissingDataRule missingDataRule,
                          ScaleScoreMethod scaleScoreMethod, double minimumItemCompletion);

AnalysisReadiness readiness(const std::vector<std::string>& itemNames, const ResponseMatrix& matrix,
                            ReliabilityMissingDataRule missingDataRule, double minimumItemCompletion);

// Raw-score alpha over the rows in which every entry is present; k is the length of the first
// such row and rows of another length are not read. Nothing for fewer than 2 items or rows, or
// a total score without variance.
std::optional<double> cronbachAlpha(const ResponseMatrix& matrix);

// Per item (k from the first row): Pearson's r of the item with the sum of the other items, over
// the complete rows that reach it.
std::vector<std::optional<double>> correctedItemTotalCorrelations(const ResponseMatrix& matrix);

// Per item (k from the first row): alpha of the matrix with that item removed from every row.
std::vector<std::optional<double>> alphaIfDeleted(const ResponseMatrix& matrix);

// The texts of a result, exposed so a screen can rebuild them for a stored alpha.
std::vector<std::string> warnings(std::optional<double> alpha, std::int64_t itemCount, std::int64_t casesUsed,
                                  ReliabilityMissingDataRule missingDataRule);
std::string interpretation(std::optional<double> alpha, std::int64_t casesUsed, std::int64_t itemCount);
std::string recommendedAction(std::optional<double> alpha, std::int64_t itemCount);

}  // namespace ReliabilityAnalyzer
}  // namespace zentra
