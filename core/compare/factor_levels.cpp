/*
 * Turns a text column into integer level codes, and recodes it once some rows have been dropped.
 * Both functions gather levels first, then fill a table from old to new numbers and map every row
 * through it, so codes always index the level list returned beside them. Only the first coding
 * sorts; the restriction walks levels in their existing order.
 */
#include "core/compare/factor_levels.h"

#include "core/describe/group_label_order.h"
#include "core/model/missing_value.h"

#include <string_view>
#include <unordered_map>

namespace zentra::FactorLevels {

Coding code(std::span<const std::string> labels) {
    // Levels are first numbered as they are met, then renumbered into the group order.
    std::vector<std::string> met;
    std::vector<std::int32_t> metCodes;
    metCodes.reserve(labels.size());
    // The keys are views into the caller's strings, not into met, so they stay valid while met
    // grows.
    std::unordered_map<std::string_view, std::int32_t> seen;
    for (const std::string& label : labels) {
        auto found = seen.find(label);
        if (found == seen.end()) {
            std::int32_t level = kMissingLevel;
            if (!MissingValue::isMissing(label)) {
                level = static_cast<std::int32_t>(met.size());
                met.push_back(label);
            }
            found = seen.emplace(label, level).first;
        }
        metCodes.push_back(found->second);
    }
    Coding coding;
    // For "10", "9", "10" the met codes are 0, 1, 0; the group order puts "9" first, renumbered
    // becomes 1, 0 and the final codes are 1, 0, 1.
    std::vector<std::int32_t> renumbered(met.size(), kMissingLevel);
    for (const std::size_t position : GroupLabelOrder::order(met)) {
        renumbered[position] = static_cast<std::int32_t>(coding.levels.size());
        coding.levels.push_back(std::move(met[position]));
    }
    coding.codes.reserve(metCodes.size());
    for (const std::int32_t metCode : metCodes)
        coding.codes.push_back(metCode < 0 ? kMissingLevel : renumbered[static_cast<std::size_t>(metCode)]);
    return coding;
}

Coding restrictTo(const Coding& coding, std::span<const char> kept) {
    std::vector<char> held(coding.levels.size(), 0);
    for (std::size_t i = 0; i < coding.codes.size() && i < kept.size(); ++i)
        if (kept[i] && coding.codes[i] >= 0) held[static_cast<std::size_t>(coding.codes[i])] = 1;
    Coding restricted;
    // With levels a, b, c and b unheld the table reads 0, -1, 2 minus one, so c becomes 1.
    std::vector<std::int32_t> renumbered(coding.levels.size(), kMissingLevel);
    for (std::size_t level = 0; level < coding.levels.size(); ++level) {
        if (!held[level]) continue;
        renumbered[level] = static_cast<std::int32_t>(restricted.levels.size());
        restricted.levels.push_back(coding.levels[level]);
    }
    restricted.codes.assign(coding.codes.size(), kMissingLevel);
    for (std::size_t i = 0; i < coding.codes.size() && i < kept.size(); ++i)
        if (kept[i] && coding.codes[i] >= 0)
            restricted.codes[i] = renumbered[static_cast<std::size_t>(coding.codes[i])];
    return restricted;
}

}  // namespace zentra::FactorLevels
