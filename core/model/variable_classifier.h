#pragma once

// Turns one column (its header and text cells) into its variable record: counts, numeric
// summary, scale range, samples, and a first guess at its research role with at most one warning
// for the user. Header words outrank value shapes, since the guess is for the user to confirm.

#include "core/model/column_profile.h"
#include "core/model/data_variable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

struct VariableClassifier {
    // One call per column; values are the column's cells in row order, missing cells included.
    // Never fails; draws a new random id for the record.
    static DataVariable classify(std::string_view name, const std::vector<std::string>& values);
    // The same from a column already profiled (every cell added once, in row order).
    static DataVariable classify(std::string_view name, const ColumnProfile& profile);

    // The rule pieces, exposed for the screens that explain a role and for tests.
    static std::vector<std::string> tokenize(std::string_view name);
    static std::optional<NumericSummary> numericSummary(const std::vector<double>& numbers);
    static std::optional<ScaleRange> inferredScaleRange(const std::vector<double>& numbers, double numericRatio);
    static bool isIgnored(const std::vector<std::string>& tokens, std::string_view lowerName);
    static bool isAdministrative(const std::vector<std::string>& tokens, std::string_view lowerName);
    static bool looksLikeLongText(const std::vector<std::string>& values);
    static bool isLikertLike(const ScaleRange& range, std::int64_t uniqueCount);
    static bool looksLikeItemName(std::string_view name, const std::vector<std::string>& tokens);
};

}  // namespace zentra
