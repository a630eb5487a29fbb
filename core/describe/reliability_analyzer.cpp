/*
 * Measures how well a set of items hangs together as one scale, and words the findings for a
 * report. analyze drives the work: it fits every row to the item count, applies the missing-data
 * rule, and computes alpha, item diagnostics, correlations and scale scores from the prepared
 * rows. Missing counts come from the fitted rows, before anything is filled in. The warnings,
 * interpretation and recommended action are then derived from alpha and the counts by fixed
 * cut-offs. The JSON functions at the end store results and read them back, keeping what could not
 * be computed apart from a number.
 */
#include "core/describe/reliability_analyzer.h"

#include "core/model/engine_version.h"
#include "core/describe/correlation_analysis.h"
#include "core/describe/descriptive_statistics.h"
#include "core/model/text.h"

#include "core/model/json_fields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zentra {

namespace {

using ResponseMatrix = ReliabilityAnalyzer::ResponseMatrix;
using Row = std::vector<std::optional<double>>;

const std::string kEngineVersion{VeritraceEngine::version};
constexpr const char* kMinimumRequired = "at least two items and at least two usable cases";

// An empty row passes as complete, so callers that need items must check the row length
// themselves.
bool isComplete(const Row& row) {
    return std::all_of(row.begin(), row.end(), [](const std::optional<double>& v) { return v.has_value(); });
}

std::size_t presentCount(const Row& row) {
    return static_cast<std::size_t>(
        std::count_if(row.begin(), row.end(), [](const std::optional<double>& v) { return v.has_value(); }));
}

// Every row read as exactly `itemCount` entries: a short row's missing tail is missing, entries
// beyond the last item are not part of the scale.
ResponseMatrix fittedToItems(const ResponseMatrix& matrix, std::size_t itemCount) {
    ResponseMatrix fitted;
    fitted.reserve(matrix.size());
    for (const Row& row : matrix) {
        // The new row starts with every entry missing, so copying the shorter of the two lengths
        // is enough. For 3 items, a row of 2 gains one missing entry and a row of 5 loses its last
        // two.
        Row r(itemCount);
        std::copy_n(row.begin(), std::min(row.size(), itemCount), r.begin());
        fitted.push_back(std::move(r));
    }
    return fitted;
}

// The rows after the missing-data rule, every one complete. Under the two non-listwise rules a
// row is kept by the same completion test the scale-score builder uses, and its missing entries
// stand in at the mean of its present ones.
ResponseMatrix preparedRows(const ResponseMatrix& matrix, ReliabilityMissingDataRule rule, double minimum) {
    // Expects rows already fitted to the items, as both callers pass them. Without that a short
    // row would be judged against its own length and look more complete than it is.
    ResponseMatrix prepared;
    for (const Row& row : matrix) {
        if (rule == ReliabilityMissingDataRule::listwiseDeletion) {
            if (isComplete(row)) prepared.push_back(row);
            continue;
        }
        const std::size_t present = presentCount(row);
        if (!ScaleScoreBuilder::meetsMinimumItemCompletion(present, row.size(), minimum)) continue;
        double sum = 0.0;
        for (const auto& v : row)
            if (v) sum += *v;
        // The mean is taken over the present entries only, before any gap is filled: 4, missing, 2
        // has a person mean of 3 and becomes 4, 3, 2.
        const double personMean = sum / static_cast<double>(present);
        Row completed = row;
        for (auto& v : completed)
            if (!v) v = personMean;
        prepared.push_back(std::move(completed));
    }
    return prepared;
}

// Reads each entry without a check, so every row must be complete and longer than j. Rows that
// were fitted and then prepared are.
std::vector<double> columnOf(const ResponseMatrix& completeRows, std::size_t j) {
    std::vector<double> column;
    column.reserve(completeRows.size());
    for (const Row& row : completeRows) column.push_back(*row[j]);
    return column;
}

// Correlates one item with the sum of the others in the same row. The item is left out of that sum
// because it would otherwise correlate partly with itself.
std::optional<double> correctedItemTotalCorrelation(std::size_t itemIndex, const ResponseMatrix& matrix) {
    std::vector<double> item, rest;
    for (const Row& row : matrix) {
        // Rows from analyze always pass; the check matters for matrices handed straight to the
        // public correctedItemTotalCorrelations.
        if (row.size() <= itemIndex || !isComplete(row)) continue;
        double restSum = 0.0;
        for (std::size_t j = 0; j < row.size(); ++j)
            if (j != itemIndex) restSum += *row[j];
        item.push_back(*row[itemIndex]);
        rest.push_back(restSum);
    }
    // Two distinct points always lie on a straight line and would give a correlation of 1 or -1
    // whatever the data, so three rows are the least.
    if (item.size() < 3) return std::nullopt;
    const auto r = RelationshipTests::pearson(item, rest);
    if (!r) return std::nullopt;
    return r->r;
}

// Turns rows into columns, since the pairwise routine works by variable. The first row sets the
// number of items, and a shorter later row counts as missing in the columns it lacks.
std::vector<std::vector<std::optional<double>>> interItemCorrelationMatrix(const ResponseMatrix& matrix) {
    if (matrix.empty() || matrix.front().empty()) return {};
    const std::size_t k = matrix.front().size();
    std::vector<RelationshipTests::OptionalColumn> columns(k);
    for (std::size_t j = 0; j < k; ++j) {
        columns[j].reserve(matrix.size());
        for (const Row& row : matrix) columns[j].push_back(j < row.size() ? row[j] : std::nullopt);
    }
    const CorrelationMatrix pairwise = RelationshipTests::pearsonMatrix(columns);
    std::vector<std::vector<std::optional<double>>> result(k, std::vector<std::optional<double>>(k));
    for (std::size_t i = 0; i < k; ++i) {
        for (std::size_t j = 0; j < k; ++j) {
            // The diagonal is 1 by definition and does not consult the pairwise result, so it is
            // filled even for an item without variation. Other pairs stay empty when no
            // correlation came back.
            if (i == j) {
                result[i][j] = 1.0;
            } else if (const auto& r = pairwise.at(i, j)) {
                result[i][j] = r->r;
            }
        }
    }
    return result;
}

// Walks only the part above the diagonal: the lower part repeats the same pairs, and the 1s on the
// diagonal would raise the mean. Empty pairs leave the count as well as the sum, so 0.2, 0.4 and
// one empty pair average 0.3.
std::optional<double> averageInterItemCorrelation(const std::vector<std::vector<std::optional<double>>>& m) {
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < m.size(); ++i) {
        for (std::size_t j = i + 1; j < m[i].size(); ++j) {
            if (!m[i][j]) continue;
            sum += *m[i][j];
            ++count;
        }
    }
    if (count == 0) return std::nullopt;
    return sum / static_cast<double>(count);
}

// Each bound belongs to the band above it, so exactly 0.7 is adequate and exactly 0.9 very high; a
// negative alpha is weak. recommendedAction cuts at 0.6, 0.7 and 0.9 too, so a changed band needs
// changing there as well.
const char* bandWord(double alpha) {
    if (alpha < 0.6) return "weak";
    if (alpha < 0.7) return "cautionary";
    if (alpha < 0.8) return "adequate for early or group-level research use";
    if (alpha < 0.9) return "strong";
    return "very high";
}

}  // namespace

namespace ReliabilityAnalyzer {

// Can be called with raw rows: incomplete ones are skipped, the first complete row sets the item
// count, and complete rows of another length are left out. The row pointers refer into the
// caller's matrix and are used only during the call.
std::optional<double> cronbachAlpha(const ResponseMatrix& matrix) {
    std::optional<std::size_t> k;
    std::vector<const Row*> rows;
    for (const Row& row : matrix) {
        if (!isComplete(row)) continue;
        if (!k) k = row.size();
        if (row.size() == *k) rows.push_back(&row);
    }
    if (!k || *k < 2 || rows.size() < 2) return std::nullopt;

    double itemVarianceSum = 0.0;
    std::vector<double> column(rows.size());
    for (std::size_t j = 0; j < *k; ++j) {
        for (std::size_t i = 0; i < rows.size(); ++i) column[i] = *(*rows[i])[j];
        // Item variances and the total variance must use the same divisor. It cancels in the ratio
        // below, and mixing the two kinds would shift alpha.
        const auto v = DescriptiveStatistics::variance(column, true);
        if (!v) return std::nullopt;
        itemVarianceSum += *v;
    }
    std::vector<double> totals(rows.size(), 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (const auto& v : *rows[i]) totals[i] += *v;
    const auto totalVariance = DescriptiveStatistics::variance(totals, true);
    // When every row has the same total there is no variance to divide by, and alpha is undefined.
    if (!totalVariance || !(*totalVariance > 0.0)) return std::nullopt;

    const double kd = static_cast<double>(*k);
    // Rows (1,1), (2,3), (3,2) have item variances 1 and 1 and totals 2, 5, 5 with variance 3, so
    // alpha is 2 / 1 * (1 - 2 / 3) = 0.667. Items that run against each other make the total vary
    // less than the items do separately, and alpha turns negative.
    const double alpha = kd / (kd - 1.0) * (1.0 - itemVarianceSum / *totalVariance);
    if (!std::isfinite(alpha)) return std::nullopt;
    return alpha;
}

// The first row sets the number of items. An item without a correlation keeps an empty entry, so
// positions still match the items.
std::vector<std::optional<double>> correctedItemTotalCorrelations(const ResponseMatrix& matrix) {
    if (matrix.empty()) return {};
    std::vector<std::optional<double>> result;
    for (std::size_t i = 0; i < matrix.front().size(); ++i)
        result.push_back(correctedItemTotalCorrelation(i, matrix));
    return result;
}

// Computes alpha afresh with one item removed at a time. With two items a single one remains, so
// both entries are empty. On raw rows, removing an item can complete a row that lacked only that
// answer, so an entry may rest on more cases than the overall alpha.
std::vector<std::optional<double>> alphaIfDeleted(const ResponseMatrix& matrix) {
    if (matrix.empty()) return {};
    std::vector<std::optional<double>> result;
    for (std::size_t d = 0; d < matrix.front().size(); ++d) {
        ResponseMatrix reduced;
        reduced.reserve(matrix.size());
        for (const Row& row : matrix) {
            Row r = row;
            if (d < r.size()) r.erase(r.begin() + static_cast<std::ptrdiff_t>(d));
            reduced.push_back(std::move(r));
        }
        result.push_back(cronbachAlpha(reduced));
    }
    return result;
}

// Takes the raw matrix and does its own fitting and preparing. Rows that were already prepared
// would give the wrong total row count, since the dropped ones would no longer be in it.
AnalysisReadiness readiness(const std::vector<std::string>& itemNames, const ResponseMatrix& matrix,
                            ReliabilityMissingDataRule missingDataRule, double minimumItemCompletion) {
    const std::size_t prepared =
        preparedRows(fittedToItems(matrix, itemNames.size()), missingDataRule, minimumItemCompletion).size();

    std::vector<AnalysisReadinessIssue> issues;
    if (itemNames.size() < 2)
        issues.push_back({AnalysisReadinessStatus::blocked, "Cronbach alpha needs at least two item columns."});
    if (matrix.empty())
        issues.push_back({AnalysisReadinessStatus::blocked, "No rows are available for reliability analysis."});
    // One chain, so the two messages never appear together: 1 case blocks, 29 cases give a caution
    // and 30 give neither. An empty matrix gets this blocked issue in addition to the one above.
    if (prepared < 2)
        issues.push_back(
            {AnalysisReadinessStatus::blocked, "Fewer than two complete or prepared cases are available."});
    else if (prepared < 30)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Cases used is below 30; treat alpha as unstable descriptive evidence."});
    if (missingDataRule != ReliabilityMissingDataRule::listwiseDeletion)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Missing item responses are imputed from available item means; report this rule."});

    auto has = [&issues](AnalysisReadinessStatus s) {
        return std::any_of(issues.begin(), issues.end(), [s](const AnalysisReadinessIssue& i) { return i.status == s; });
    };
    AnalysisReadiness result;
    // The most severe issue sets the status, whatever the order in which the issues were added.
    result.status = has(AnalysisReadinessStatus::blocked)   ? AnalysisReadinessStatus::blocked
                    : has(AnalysisReadinessStatus::caution) ? AnalysisReadinessStatus::caution
                                                            : AnalysisReadinessStatus::ready;
    result.minimumRequired = kMinimumRequired;
    result.totalRows = static_cast<std::int64_t>(matrix.size());
    result.validCases = static_cast<std::int64_t>(prepared);
    result.issues = std::move(issues);
    return result;
}

// The first sentence is always present, so the list is never empty. The others are independent of
// each other and can all apply except the two on alpha, of which one needs it absent and the other
// present.
std::vector<std::string> warnings(std::optional<double> alpha, std::int64_t itemCount, std::int64_t casesUsed,
                                  ReliabilityMissingDataRule missingDataRule) {
    std::vector<std::string> result{"Reliability evidence does not prove validity."};
    if (!alpha) result.emplace_back("Cronbach alpha could not be estimated with the prepared item matrix.");
    if (missingDataRule != ReliabilityMissingDataRule::listwiseDeletion)
        result.push_back("Missing item responses were handled with " + std::string(rawValue(missingDataRule)) +
                         "; report this rule with the scale score.");
    if (casesUsed < 30) result.emplace_back("Sample size is below 30; treat reliability as unstable and descriptive.");
    if (itemCount < 3) result.emplace_back("Fewer than 3 items gives limited reliability evidence.");
    if (alpha && *alpha >= 0.9)
        result.emplace_back("Very high alpha can indicate item redundancy; inspect item content.");
    return result;
}

std::string interpretation(std::optional<double> alpha, std::int64_t casesUsed, std::int64_t itemCount) {
    if (!alpha) return "Reliability could not be estimated with the available data.";
    // The band is chosen from the unrounded alpha: 0.6999 is printed as 0.700 but still described
    // as cautionary.
    std::string text = "Cronbach's alpha is " + Text::formatFixed(*alpha, 3) + ", which is " + bandWord(*alpha) +
                       " internal consistency evidence for these " + Text::formatInteger(itemCount) + " items.";
    if (casesUsed < 30) text += " Because the sample is small, this should be reported as unstable descriptive evidence.";
    text += " This does not establish that the construct is valid.";
    return text;
}

// The order of the checks is the priority of the advice. Two items with an alpha of 0.85 are told
// to add or review items, not to report the scale.
std::string recommendedAction(std::optional<double> alpha, std::int64_t itemCount) {
    if (!alpha) return "Check missing data, item coding, and item eligibility before reporting reliability.";
    if (itemCount < 3) return "Add or review items before treating this as a stable scale.";
    if (*alpha < 0.6) return "Do not use this as a scale score without revision.";
    if (*alpha < 0.7) return "Use only for descriptive or exploratory work and document the limitation.";
    if (*alpha < 0.9) return "Report with item-total diagnostics and validity limitations.";
    return "Inspect item redundancy and consider whether items are too similar.";
}

ReliabilityResult analyze(const std::string& constructName, const std::vector<std::string>& itemNames,
                          const ResponseMatrix& matrix, ReliabilityMissingDataRule missingDataRule,
                          ScaleScoreMethod scaleScoreMethod, double minimumItemCompletion) {
    const std::size_t k = itemNames.size();
    // Kept beside the prepared rows because the missing counts need the gaps as they were before
    // filling.
    const ResponseMatrix fitted = fittedToItems(matrix, k);
    const ResponseMatrix prepared = preparedRows(fitted, missingDataRule, minimumItemCompletion);
    const auto itemCount = static_cast<std::int64_t>(k);
    const auto casesUsed = static_cast<std::int64_t>(prepared.size());

    ReliabilityResult result;
    result.constructName = constructName;
    result.itemNames = itemNames;
    result.casesUsed = casesUsed;
    result.missingDataRule = missingDataRule;
    // Receives the original matrix and prepares it again by the same rule, so its valid cases
    // equal casesUsed. A blocked status does not stop the analysis; statistics that cannot be
    // computed are simply left empty.
    result.readiness = readiness(itemNames, matrix, missingDataRule, minimumItemCompletion);
    result.alpha = cronbachAlpha(prepared);

    const std::vector<std::optional<double>> dropped = alphaIfDeleted(prepared);
    for (std::size_t i = 0; i < k; ++i) {
        ReliabilityItemStatistic item;
        item.itemName = itemNames[i];
        const std::vector<double> values = columnOf(prepared, i);
        item.mean = DescriptiveStatistics::mean(values);
        item.standardDeviation = DescriptiveStatistics::standardDeviation(values, true);
        // Counts over all rows, including those the missing-data rule drops. Indexing is within
        // bounds because every fitted row has exactly k entries.
        item.missingCount = std::count_if(fitted.begin(), fitted.end(), [i](const Row& row) { return !row[i]; });
        item.correctedItemTotalCorrelation = correctedItemTotalCorrelation(i, prepared);
        // With no prepared rows alphaIfDeleted returns an empty list, so the index has to be
        // checked.
        if (i < dropped.size()) item.alphaIfDeleted = dropped[i];
        result.itemStatistics.push_back(std::move(item));
    }

    result.interItemCorrelationMatrix = interItemCorrelationMatrix(prepared);
    result.averageInterItemCorrelation = averageInterItemCorrelation(result.interItemCorrelationMatrix);

    std::vector<double> scores;
    scores.reserve(prepared.size());
    for (const Row& row : prepared) {
        double sum = 0.0;
        for (const auto& v : row) sum += *v;
        // A prepared row of 4, 3, 2 scores 3 as a mean and 9 as a sum, with filled-in entries
        // counting like real ones. The check for an empty row avoids 0 / 0 when there are no
        // items.
        scores.push_back(scaleScoreMethod == ScaleScoreMethod::mean && !row.empty()
                             ? sum / static_cast<double>(row.size())
                             : sum);
    }
    result.scaleScoreMean = DescriptiveStatistics::mean(scores);
    result.scaleScoreStandardDeviation = DescriptiveStatistics::standardDeviation(scores, true);

    // The three texts read the alpha stored above, so they have to follow its calculation.
    result.warnings = warnings(result.alpha, itemCount, casesUsed, missingDataRule);
    result.interpretation = interpretation(result.alpha, casesUsed, itemCount);
    result.recommendedAction = recommendedAction(result.alpha, itemCount);

    // The values are matched to members by position, so their order must follow the declaration of
    // the struct.
    result.methodMetadata = ReliabilityMethodMetadata{
        "Cronbach alpha",
        "raw-score alpha from sample item variances and sample total-score variance",
        missingDataRule,
        scaleScoreMethod,
        minimumItemCompletion,
        static_cast<std::int64_t>(matrix.size()),
        casesUsed,
        itemCount,
        kEngineVersion,
        {"Cronbach alpha estimates internal consistency, not validity.",
         "Item diagnostics use corrected item-total correlations and alpha-if-deleted."}};
    return result;
}

}  // namespace ReliabilityAnalyzer

namespace {

// An absent value leaves its key out of the object instead of writing null; from_json reads these
// keys as optional.
template <class T>
void putOptional(nlohmann::json& j, const char* key, const std::optional<T>& value) {
    if (value) j[key] = *value;
}

}  // namespace

void to_json(nlohmann::json& j, const ReliabilityItemStatistic& s) {
    // This assignment replaces the whole of j, so the optional keys can only be added after it.
    j = nlohmann::json{{"itemName", s.itemName}, {"missingCount", s.missingCount}};
    putOptional(j, "mean", s.mean);
    putOptional(j, "standardDeviation", s.standardDeviation);
    putOptional(j, "correctedItemTotalCorrelation", s.correctedItemTotalCorrelation);
    putOptional(j, "alphaIfDeleted", s.alphaIfDeleted);
}

void from_json(const nlohmann::json& j, ReliabilityItemStatistic& s) {
    j.at("itemName").get_to(s.itemName);
    s.mean = JsonFields::optional<double>(j, "mean");
    s.standardDeviation = JsonFields::optional<double>(j, "standardDeviation");
    s.missingCount = JsonFields::required<std::int64_t>(j, "missingCount");
    s.correctedItemTotalCorrelation = JsonFields::optional<double>(j, "correctedItemTotalCorrelation");
    s.alphaIfDeleted = JsonFields::optional<double>(j, "alphaIfDeleted");
}

void to_json(nlohmann::json& j, const ReliabilityResult& r) {
    // An entry's position tells which two items it belongs to, so an empty one is written as null;
    // leaving it out would shift the rest of the row.
    nlohmann::json matrix = nlohmann::json::array();
    for (const auto& row : r.interItemCorrelationMatrix) {
        nlohmann::json jsonRow = nlohmann::json::array();
        for (const auto& entry : row) jsonRow.push_back(entry ? nlohmann::json(*entry) : nlohmann::json(nullptr));
        matrix.push_back(std::move(jsonRow));
    }
    j = nlohmann::json{{"constructName", r.constructName},
                       {"itemNames", r.itemNames},
                       {"casesUsed", r.casesUsed},
                       {"missingDataRule", r.missingDataRule},
                       {"itemStatistics", r.itemStatistics},
                       {"interItemCorrelationMatrix", std::move(matrix)},
                       {"warnings", r.warnings},
                       {"interpretation", r.interpretation},
                       {"recommendedAction", r.recommendedAction}};
    putOptional(j, "alpha", r.alpha);
    putOptional(j, "averageInterItemCorrelation", r.averageInterItemCorrelation);
    putOptional(j, "scaleScoreMean", r.scaleScoreMean);
    putOptional(j, "scaleScoreStandardDeviation", r.scaleScoreStandardDeviation);
    putOptional(j, "readiness", r.readiness);
    putOptional(j, "methodMetadata", r.methodMetadata);
}

// at throws when a key is missing, so the keys read that way are mandatory. Fields are filled one
// by one, and a throw part way leaves r partly overwritten.
void from_json(const nlohmann::json& j, ReliabilityResult& r) {
    j.at("constructName").get_to(r.constructName);
    j.at("itemNames").get_to(r.itemNames);
    r.casesUsed = JsonFields::required<std::int64_t>(j, "casesUsed");
    j.at("missingDataRule").get_to(r.missingDataRule);
    r.alpha = JsonFields::optional<double>(j, "alpha");
    r.averageInterItemCorrelation = JsonFields::optional<double>(j, "averageInterItemCorrelation");
    r.scaleScoreMean = JsonFields::optional<double>(j, "scaleScoreMean");
    r.scaleScoreStandardDeviation = JsonFields::optional<double>(j, "scaleScoreStandardDeviation");
    j.at("itemStatistics").get_to(r.itemStatistics);
    // Rows are appended below, so those already held by a reused result must go first.
    r.interItemCorrelationMatrix.clear();
    for (const auto& jsonRow : j.at("interItemCorrelationMatrix")) {
        std::vector<std::optional<double>> row;
        for (const auto& entry : jsonRow)
            row.push_back(entry.is_null() ? std::nullopt : std::optional<double>(entry.get<double>()));
        r.interItemCorrelationMatrix.push_back(std::move(row));
    }
    j.at("warnings").get_to(r.warnings);
    j.at("interpretation").get_to(r.interpretation);
    j.at("recommendedAction").get_to(r.recommendedAction);
    r.readiness = JsonFields::optional<AnalysisReadiness>(j, "readiness");
    r.methodMetadata = JsonFields::optional<ReliabilityMethodMetadata>(j, "methodMetadata");
}

}  // namespace zentra
