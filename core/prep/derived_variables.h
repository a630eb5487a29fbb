#pragma once

// New variables as text columns ready for the data set: a score over several items, a grouping
// of one numeric variable into labelled bins, and the number-to-text rules they use. A missing
// result is the empty text.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/model/variable_kind.h"
#include "core/prep/numeric_column.h"

namespace zentra {

enum class ComputedVariableMethod { sum, mean, validCount };
inline constexpr std::array<ComputedVariableMethod, 3> allComputedVariableMethods{
    ComputedVariableMethod::sum, ComputedVariableMethod::mean, ComputedVariableMethod::validCount};
std::string_view rawValue(ComputedVariableMethod method);
std::string_view displayName(ComputedVariableMethod method);
VariableKind resultRole(ComputedVariableMethod method);
std::optional<ComputedVariableMethod> computedVariableMethodFromRawValue(std::string_view text);

enum class BinningMethod { equalWidth, quantile };
inline constexpr std::array<BinningMethod, 2> allBinningMethods{BinningMethod::equalWidth,
                                                                BinningMethod::quantile};
std::string_view rawValue(BinningMethod method);
std::string_view displayName(BinningMethod method);
std::optional<BinningMethod> binningMethodFromRawValue(std::string_view text);

// JSON: the raw value text; decoding any other text throws the decoder's error.
void to_json(nlohmann::json& j, ComputedVariableMethod method);
void from_json(const nlohmann::json& j, ComputedVariableMethod& method);
void to_json(nlohmann::json& j, BinningMethod method);
void from_json(const nlohmann::json& j, BinningMethod& method);

namespace DerivedValueFormatter {

// The display rule of labels: whole values as integers, others with four decimals and no
// trailing zeros (1/3 gives 0.3333, -0.00004 gives -0); not finite gives the empty text.
std::string text(double v);

// The rule for every number written into a derived column: whole values as integers, others
// as the shortest text that reads back as the same double (1/3 gives 0.3333333333333333), so
// a derived cell never loses precision. Not finite gives the empty text.
std::string cellText(double v);
// cellText per entry, the empty text for a missing one.
std::vector<std::string> cellTexts(std::span<const std::optional<double>> values);

}  // namespace DerivedValueFormatter

namespace ComputedVariableBuilder {

// The items are passed as columns, one per source item, rows aligned; the row count is the
// longest item's length and a cell past a shorter item's end is a missing answer. With no
// items every method gives nothing per row (there are no rows).
// sum and mean need ceil(c * items) answers with c = minimumCompletion clamped to [0, 1] (at
// least one answer when that is 0); mean divides by the answers given.
NumericColumn numericValues(std::span<const NumericColumn> items, ComputedVariableMethod method,
                            double minimumCompletion);
// numericValues written with DerivedValueFormatter::cellText.
std::vector<std::string> textValues(std::span<const NumericColumn> items,
                                    ComputedVariableMethod method, double minimumCompletion);

}  // namespace ComputedVariableBuilder

namespace BinnedVariableBuilder {

// binCount is clamped to [2, 10]. Equal-width labels read "lo to hi"; quantile labels read
// "Qb: lo to hi". Quantile groups are cut by rank, so tied values may land in two groups.
std::vector<std::string> textValues(std::span<const std::optional<double>> values,
                                    BinningMethod method, std::int64_t binCount);
std::vector<std::string> equalWidth(std::span<const std::optional<double>> values, std::int64_t k);
std::vector<std::string> quantile(std::span<const std::optional<double>> values, std::int64_t k);

}  // namespace BinnedVariableBuilder
}  // namespace zentra
