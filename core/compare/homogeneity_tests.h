#pragma once

// Unequal variances in a one-way design: Levene's test (absolute deviations from the group
// means) and its median-centred Brown-Forsythe form, and the Welch and Brown-Forsythe ANOVAs of
// means, which do not assume equal variances. Groups with fewer than 2 values are left out;
// too little or degenerate input gives nothing; nothing throws.

#include "core/compare/group_comparison_records.h"
#include "core/compare/group_comparison_tests.h"

#include <optional>
#include <vector>

namespace zentra::GroupComparisonEngine {

// A classic one-way ANOVA on the absolute deviations of each group's values from its centre.
// Named "Levene" (mean) or "Brown-Forsythe" (median). Nothing with fewer than 2 groups of 2 or
// more values, or when the deviations have no within-group spread.
std::optional<HomogeneityTestResult> leveneTest(const std::vector<NamedNumericGroup>& groups, LeveneCenter center);

// The mean- and median-centred tests, in that order, leaving out the one that cannot be computed.
std::vector<HomogeneityTestResult> homogeneityTests(const std::vector<NamedNumericGroup>& groups);

// Welch's (1951) F with its fractional denominator degrees of freedom. Constant groups have no
// variance to weight by and are left out, each named in the result's issues.
std::optional<ANOVAResult> welchANOVA(const std::vector<NamedNumericGroup>& groups);

// The Brown-Forsythe (1974) F* for means with Satterthwaite's denominator degrees of freedom;
// constant groups are left out as in the Welch ANOVA.
std::optional<ANOVAResult> brownForsytheANOVA(const std::vector<NamedNumericGroup>& groups);

}  // namespace zentra::GroupComparisonEngine
