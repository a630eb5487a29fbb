#pragma once

// Level coding shared by the ANCOVA, factorial ANOVA and MANOVA: a column of text labels becomes
// level indices, the levels in the one group order of the descriptives (GroupLabelOrder: numbers
// by value, then text; labels equal under it in order of first appearance). Labels are matched
// exactly (not trimmed, case kept); only a missing-value marker is no level.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zentra::FactorLevels {

inline constexpr std::int32_t kMissingLevel = -1;

struct Coding {
    std::vector<std::int32_t> codes;  // one per row; kMissingLevel for a missing label
    std::vector<std::string> levels;  // distinct labels in group order
};

// Codes over every row. Each distinct label is tested against the missing markers once.
Coding code(std::span<const std::string> labels);

// The same coding renumbered over the kept rows only (kept[i] != 0): the levels keep their order,
// levels that no kept row holds are removed; rows not kept get kMissingLevel.
Coding restrictTo(const Coding& coding, std::span<const char> kept);

}  // namespace zentra::FactorLevels
