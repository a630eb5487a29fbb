#pragma once

// Plain-language checks of the assumptions behind a planned analysis: each finding names the
// assumption, what was checked, the statistic, a severity and, when something is wrong, the
// remedies to consider. Findings come violations first, then cautions, then passes.

#include "core/compare/group_comparison_records.h"
#include "core/compare/group_comparison_tests.h"
#include "core/regression/regression_diagnostics.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

class ImportedDataset;

enum class AssumptionSeverity { pass, caution, violation };

inline constexpr std::array<AssumptionSeverity, 3> allAssumptionSeverities{
    AssumptionSeverity::pass, AssumptionSeverity::caution, AssumptionSeverity::violation};

// "pass", "caution", "violation"
std::string_view rawValue(AssumptionSeverity severity);
// "Met", "Caution", "Violated"
std::string_view displayName(AssumptionSeverity severity);
std::optional<AssumptionSeverity> assumptionSeverityFromRawValue(std::string_view text);

struct AssumptionRemedy {
    std::string title;
    std::string detail;
    std::optional<std::string> procedureHint;  // "welch", "nonparametric", "wilcoxonSignedRank"

    bool operator==(const AssumptionRemedy&) const = default;
};

struct AssumptionFinding {
    std::string check;
    std::string target;
    std::string statisticLabel;
    double statistic = 0.0;
    std::optional<double> pValue;
    AssumptionSeverity severity = AssumptionSeverity::pass;
    std::string explanation;
    std::vector<AssumptionRemedy> remedies;

    // check, a hyphen, target
    std::string id() const;

    bool operator==(const AssumptionFinding&) const = default;
};

namespace AssumptionAudit {

// Normality per group and (two or more groups) equality of variances by the median-centred
// Levene test; empty for no groups.
std::vector<AssumptionFinding> groupComparisonAudit(const std::vector<NamedNumericGroup>& groups);

// Normality of the paired differences: zero or one finding.
std::vector<AssumptionFinding> pairedAudit(const std::vector<double>& differences);

// Normality of each variable; empty when the name list is of another length.
std::vector<AssumptionFinding> correlationAudit(const std::vector<std::vector<double>>& variables,
                                                const std::vector<std::string>& names);

// Residual normality, constant error variance and (two or more predictors) multicollinearity
// over the complete cases; empty when the columns do not fit together or there are no more than
// k + 2 complete rows.
std::vector<AssumptionFinding> regressionAudit(const std::vector<std::vector<std::optional<double>>>& predictors,
                                               const std::vector<std::string>& predictorNames,
                                               const std::vector<std::optional<double>>& outcome);

// The pieces the audits are made of, each a pure function of its input.
// Shapiro-Wilk p below 0.01: violation; below 0.05: caution; otherwise pass.
AssumptionSeverity normalitySeverity(double p);
// VIF 10 or more: violation; 5 or more: caution; a VIF that is not finite: caution, saying it
// could not be computed.
AssumptionFinding multicollinearityFinding(const VIFEntry& entry);
// Levene p below 0.05: violation; otherwise pass (this check has no caution level).
AssumptionFinding equalVariancesFinding(const HomogeneityTestResult& levene);
// Koenker p below 0.05: violation; otherwise pass.
AssumptionFinding constantVarianceFinding(const BreuschPaganResult& result);

// The same on the data set's columns by header, read as numbers (a cell that is no number is
// missing); an unknown name gives no findings.
std::vector<AssumptionFinding> regressionAudit(const ImportedDataset& dataset, std::string_view outcome,
                                               const std::vector<std::string>& predictors);

// "< .001" below 0.001, otherwise three decimals without the leading zero.
std::string pText(double p);

// Stable sort: violations, then cautions, then passes, each in input order.
std::vector<AssumptionFinding> ordered(std::vector<AssumptionFinding> findings);

}  // namespace AssumptionAudit

}  // namespace zentra
