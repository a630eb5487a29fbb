#pragma once

// Level coding shared by the ANCOVA, factorial ANOVA and MANOVA: a column of text labels becomes
// level indices in order of first appearance among the rows an analysis keeps. Labels are
// matched exactly (not trimmed, case kept); only a missing-value marker is no level.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zentra::FactorLevels {

inline constexpr std::int32_t kMissingLevel = -1;

struct Coding {
    std::vector<std::int32_t> codes;  // one per row; kMissingLevel for a missing label
    std::vector<std::string> levels;  // distinct labels in order of first appearance
};

// Codes over every row. Each distinct label is tested against the missing markers once.
Coding code(std::span<const std::string> labels);

// The same coding renumbered over the kept rows only (kept[i] != 0): levels in order of first
// appearance among them, levels that no kept row holds removed; rows not kept get kMissingLevel.
Coding restrictTo(const Coding& coding, std::span<const char> kept);

}  // namespace zentra::FactorLevels
