#pragma once

// Judges, for every column of a data set, whether it is a questionnaire scale item (a
// Likert-type rating), an informational field, an ID or metadata field, or unclear, with a scale
// probability, up to four plain reasons and whether to pre-select it as a scale item.
// It has its own short list of missing-cell tokens on purpose: it looks at answer shapes, not
// at the data set's missing-value rule.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

class ImportedDataset;

struct ScaleItemClassification {
    enum class Category { likelyScale, likelyInformational, likelyIDMetadata, unclear };

    std::string columnName{};
    Category category = Category::unclear;
    double scaleProbability = 0;      // in [0, 1], two decimals
    std::vector<std::string> reasons{};  // one to four, in the order found
    bool autoSelectAsScale = false;   // exactly when category is likelyScale

    static const std::array<Category, 4>& allCategories();
    static std::string_view rawValue(Category category);  // "likelyScale", ...
    static std::optional<Category> categoryFromRawValue(std::string_view raw);
    static std::string_view displayName(Category category);  // "Likely Scale Item", ...

    friend bool operator==(const ScaleItemClassification&, const ScaleItemClassification&) = default;
};

void to_json(nlohmann::json& json, ScaleItemClassification::Category category);
void from_json(const nlohmann::json& json, ScaleItemClassification::Category& category);
void to_json(nlohmann::json& json, const ScaleItemClassification& classification);
void from_json(const nlohmann::json& json, ScaleItemClassification& classification);

struct ScaleItemClassifier {
    struct LikertRange {
        std::int64_t minimum = 0;
        std::int64_t maximum = 0;
        friend bool operator==(const LikertRange&, const LikertRange&) = default;
    };

    // One classification per header, in header order. columns[i] holds the cells of header i
    // (a missing column counts as empty); questionText maps a header to its question wording.
    static std::vector<ScaleItemClassification> classify(
        const std::vector<std::string>& headers, const std::vector<std::vector<std::string>>& columns,
        const std::map<std::string, std::string>& questionText = {});
    // The same for every column of a data set, read in place rather than copied column by column.
    static std::vector<ScaleItemClassification> classify(const ImportedDataset& data,
                                                         const std::map<std::string, std::string>& questionText = {});

    // The pieces, exposed for tests and for screens that explain a verdict.
    static std::vector<std::string> cleanValues(const std::vector<std::string>& cells);
    static std::optional<LikertRange> likertRange(const std::vector<std::string>& cleaned);
    static bool neighborSharesLikert(size_t index, const std::vector<std::optional<LikertRange>>& ranges);
    static std::vector<std::string> tokenize(std::string_view text);
    static std::vector<std::string> matchedKeywords(const std::vector<std::string_view>& keywords, std::string_view text);
    static bool looksLikeDates(const std::vector<std::string>& cleaned);
    static bool looksLikeLongText(const std::vector<std::string>& cleaned);
    static ScaleItemClassification classifyColumn(std::string_view columnName, const std::vector<std::string>& values,
                                                  std::string_view questionText,
                                                  const std::optional<LikertRange>& likertRange, bool neighborHasLikert);

    static const std::vector<std::string_view>& missingTokens();
    static const std::vector<std::string_view>& idMetadataKeywords();
    static const std::vector<std::string_view>& scaleKeywords();
    static const std::vector<std::string_view>& informationalKeywords();
    static const std::vector<std::string_view>& booleanTokens();

private:
    // forEachCellOf(i, take) calls take(cell) for every cell of column i.
    template <class ForEachCellOf>
    static std::vector<ScaleItemClassification> classifyColumns(const std::vector<std::string>& headers,
                                                                ForEachCellOf&& forEachCellOf,
                                                                const std::map<std::string, std::string>& questionText);
    // classifyColumn over cells already cleaned.
    static ScaleItemClassification classifyCleaned(std::string_view columnName, const std::vector<std::string_view>& cleaned,
                                                   std::string_view questionText, const std::optional<LikertRange>& likertRange,
                                                   bool neighborHasLikert);
};

}  // namespace zentra
