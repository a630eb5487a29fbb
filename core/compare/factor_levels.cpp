#include "core/compare/factor_levels.h"

#include "core/model/missing_value.h"

#include <string_view>
#include <unordered_map>

namespace zentra::FactorLevels {

Coding code(std::span<const std::string> labels) {
    Coding coding;
    coding.codes.reserve(labels.size());
    std::unordered_map<std::string_view, std::int32_t> seen;
    for (const std::string& label : labels) {
        auto found = seen.find(label);
        if (found == seen.end()) {
            std::int32_t level = kMissingLevel;
            if (!MissingValue::isMissing(label)) {
                level = static_cast<std::int32_t>(coding.levels.size());
                coding.levels.push_back(label);
            }
            found = seen.emplace(label, level).first;
        }
        coding.codes.push_back(found->second);
    }
    return coding;
}

Coding restrictTo(const Coding& coding, std::span<const char> kept) {
    Coding restricted;
    restricted.codes.assign(coding.codes.size(), kMissingLevel);
    std::vector<std::int32_t> renumbered(coding.levels.size(), kMissingLevel);
    for (std::size_t i = 0; i < coding.codes.size() && i < kept.size(); ++i) {
        const std::int32_t old = coding.codes[i];
        if (!kept[i] || old < 0) continue;
        auto& level = renumbered[static_cast<std::size_t>(old)];
        if (level < 0) {
            level = static_cast<std::int32_t>(restricted.levels.size());
            restricted.levels.push_back(coding.levels[static_cast<std::size_t>(old)]);
        }
        restricted.codes[i] = level;
    }
    return restricted;
}

}  // namespace zentra::FactorLevels
