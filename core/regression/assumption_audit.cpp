/*
 * Runs assumption tests on group, paired, correlation and regression data and words each result as
 * a finding. The audits prepare the data and hand it, or a test result on it, to a builder that
 * sets severity, explanation and remedies; a test that yields no result adds no finding.
 * Regression input is first cut down to its complete rows, so the residual, variance and
 * collinearity checks see the same cases. Nothing is kept between calls except the remedy lists,
 * which are built once and copied into findings.
 */
#include "core/regression/assumption_audit.h"

#include "core/compare/homogeneity_tests.h"
#include "core/describe/normality_tests.h"
#include "core/model/imported_dataset.h"
#include "core/model/text.h"
#include "core/numerics/significance_formatting.h"
#include "core/regression/regression_diagnostics.h"
#include "core/regression/regression_tests.h"

#include <algorithm>
#include <cmath>

namespace zentra {

std::string_view rawValue(AssumptionSeverity severity) {
    switch (severity) {
        case AssumptionSeverity::pass: return "pass";
        case AssumptionSeverity::caution: return "caution";
        case AssumptionSeverity::violation: return "violation";
    }
    return "pass";
}

std::string_view displayName(AssumptionSeverity severity) {
    switch (severity) {
        case AssumptionSeverity::pass: return "Met";
        case AssumptionSeverity::caution: return "Caution";
        case AssumptionSeverity::violation: return "Violated";
    }
    return "Met";
}

// Inverse of rawValue, found by comparing with each entry of allAssumptionSeverities, so a new
// severity is readable here only once it is in that array. The match is exact: "pass" is found,
// while "Pass" or the display text "Met" gives nullopt.
std::optional<AssumptionSeverity> assumptionSeverityFromRawValue(std::string_view text) {
    for (const auto severity : allAssumptionSeverities)
        if (rawValue(severity) == text) return severity;
    return std::nullopt;
}

// Gives a key such as "Normality-Group A". It is built from the two texts alone, so two groups
// with the same name yield findings with the same id.
std::string AssumptionFinding::id() const { return check + "-" + target; }

namespace AssumptionAudit {

namespace {

using Remedies = std::vector<AssumptionRemedy>;

// The remedy lists are function-local statics: each is built on its first call, which the language
// makes thread-safe, and handed out by const reference. Findings take copies, so changing a
// finding's remedies leaves the shared list intact.
const Remedies& unequalVariancesRemedies() {
    static const Remedies remedies{
        {"Use the Welch correction",
         "Welch's t-test and Welch's ANOVA do not assume equal variances and are already available in Zentra.",
         std::string("welch")},
        {"Bootstrap the confidence intervals", "Bootstrapped intervals do not rely on the equal-variance assumption.",
         std::nullopt},
    };
    return remedies;
}

const Remedies& multicollinearityRemedies() {
    static const Remedies remedies{
        {"Interpret with caution",
         "Report the collinearity and read the individual coefficients as conditional on the other predictors.",
         std::nullopt},
        {"Drop or combine predictors",
         "Remove one of the overlapping predictors, or combine them into a single scale or composite.", std::nullopt},
        {"Center the predictors",
         "Mean-centering helps when the collinearity comes from interaction or polynomial terms.", std::nullopt},
    };
    return remedies;
}

const Remedies& changingVarianceRemedies() {
    static const Remedies remedies{
        {"Use HC3 robust standard errors",
         "Heteroscedasticity-consistent standard errors keep the coefficients and correct the inference.",
         std::nullopt},
        {"Bootstrap the confidence intervals",
         "Bootstrapped intervals do not rely on the constant-variance assumption.", std::nullopt},
    };
    return remedies;
}

const Remedies& nonNormalValuesRemedies() {
    static const Remedies remedies{
        {"Use a rank-based alternative",
         "Mann-Whitney, Kruskal-Wallis, or Spearman correlation do not assume normality.",
         std::string("nonparametric")},
        {"Bootstrap the confidence intervals", "Bootstrapped intervals do not rely on the normality assumption.",
         std::nullopt},
    };
    return remedies;
}

const Remedies& nonNormalDifferencesRemedies() {
    static const Remedies remedies{
        {"Use the Wilcoxon signed-rank test",
         "The rank-based paired test does not assume normally distributed differences.",
         std::string("wilcoxonSignedRank")},
    };
    return remedies;
}

const Remedies& nonNormalResidualsRemedies() {
    static const Remedies remedies{
        {"Bootstrap the confidence intervals", "Bootstrapped intervals do not rely on normally distributed errors.",
         std::nullopt},
        {"Consider a transformation",
         "A log or square-root transformation of the outcome can restore approximate normality when the skew is "
         "one-sided.",
         std::nullopt},
    };
    return remedies;
}

enum class NormalityContext { group, variable, differences, residuals };

// Gives nullopt when no test could be made, so a caller shows no finding rather than an unfounded
// "Met". Severity comes from the unrounded p; the context matters only once the result is not a
// pass, where it picks the wording and the remedies.
std::optional<AssumptionFinding> normalityFinding(std::span<const double> values, const std::string& target,
                                                  NormalityContext context) {
    const std::size_t n = values.size();
    // Shapiro-Wilk needs at least three values, and the usual approximation for its p value is
    // established up to 5000; outside that range the target is left out of the audit.
    if (n < 3 || n > 5000) return std::nullopt;
    const auto test = NormalityTests::shapiroWilk(values);
    if (!test) return std::nullopt;
    const double w = test->statistic, p = test->pValue;

    AssumptionFinding finding;
    finding.check = "Normality";
    finding.target = target;
    finding.statisticLabel = "Shapiro-Wilk W";
    finding.statistic = w;
    finding.pValue = p;
    finding.severity = normalitySeverity(p);
    const std::string head = "Shapiro-Wilk W = " + Text::formatFixed(w, 3) + ", " + SignificanceFormatting::pClause(pText(p)) + "; ";
    if (finding.severity == AssumptionSeverity::pass) {
        finding.explanation = head + "no evidence of non-normality.";
        return finding;
    }
    std::string phrase;
    switch (context) {
        case NormalityContext::residuals:
            phrase = "the residuals depart from normality";
            finding.remedies = nonNormalResidualsRemedies();
            break;
        case NormalityContext::differences:
            phrase = "the paired differences depart from normality";
            finding.remedies = nonNormalDifferencesRemedies();
            break;
        case NormalityContext::group:
        case NormalityContext::variable:
            phrase = "the values depart from normality";
            finding.remedies = nonNormalValuesRemedies();
            break;
    }
    finding.explanation = head + phrase + ".";
    // At n = 50 the note is added, at n = 49 it is not. It tempers the wording only: the severity
    // set above stays as it is.
    if (n >= 50) {
        finding.explanation += " With n = " + std::to_string(n) +
                               ", the test is sensitive to small departures and the analysis is fairly robust to "
                               "them; weigh this alongside the size of the departure.";
    }
    return finding;
}

}  // namespace

// The bounds are strict: p = 0.01 is a caution and p = 0.05 is a pass. The smaller bound has to be
// tested first, since p = 0.004 is below both.
AssumptionSeverity normalitySeverity(double p) {
    return p < 0.01 ? AssumptionSeverity::violation : (p < 0.05 ? AssumptionSeverity::caution : AssumptionSeverity::pass);
}

AssumptionFinding multicollinearityFinding(const VIFEntry& entry) {
    AssumptionFinding finding;
    finding.check = "Multicollinearity";
    finding.target = entry.name;
    finding.statisticLabel = "VIF";
    finding.statistic = entry.vif;
    const double vif = entry.vif;
    // This test has to come before the thresholds: NaN fails both comparisons below and would end
    // as a pass, and infinity would be reported as a violation with no usable figure in the text.
    if (!std::isfinite(vif)) {
        // A VIF that could not be computed is never "Met": the predictors overlap completely.
        finding.severity = AssumptionSeverity::caution;
        finding.explanation = "VIF could not be computed; " + entry.name +
                              " cannot be separated from the other predictors because the predictors are "
                              "perfectly collinear among themselves. Remove or combine redundant predictors.";
        finding.remedies = multicollinearityRemedies();
        return finding;
    }
    const std::string head = "VIF = " + Text::formatFixed(vif, 2) + "; " + entry.name;
    // Checked from the top down: 12.5 stops here as a violation, 5 is a caution, 4.99 a pass. A
    // VIF of 10 means that the other predictors explain 90 percent of the variance of this one,
    // since VIF = 1 / (1 - R squared).
    if (vif >= 10) {
        finding.severity = AssumptionSeverity::violation;
        finding.explanation = head + " is nearly redundant with the other predictors. Its individual coefficient is "
                                     "unreliable even when the overall model predicts well.";
    } else if (vif >= 5) {
        finding.severity = AssumptionSeverity::caution;
        finding.explanation = head + " shares substantial variance with the other predictors. Its coefficient and "
                                     "standard error are less stable than the overall model fit suggests.";
    } else {
        finding.severity = AssumptionSeverity::pass;
        finding.explanation = head + " is not strongly predicted by the other predictors.";
    }
    if (finding.severity != AssumptionSeverity::pass) finding.remedies = multicollinearityRemedies();
    return finding;
}

AssumptionFinding equalVariancesFinding(const HomogeneityTestResult& levene) {
    const auto whole = [](double df) { return std::to_string(static_cast<long long>(std::llround(df))); };
    AssumptionFinding finding;
    finding.check = "Equal variances";
    finding.target = "All groups";
    finding.statisticLabel = "Levene F(" + whole(levene.df1) + ", " + whole(levene.df2) + ")";
    finding.statistic = levene.statistic;
    finding.pValue = levene.pValue;
    const std::string head = "Levene's test (median centered) " + SignificanceFormatting::pClause(pText(levene.pValue)) + "; ";
    if (levene.pValue < 0.05) {
        finding.severity = AssumptionSeverity::violation;
        finding.explanation = head + "group variances differ. Pooled-variance results can misstate standard errors "
                                     "and p values, especially with unequal group sizes.";
        finding.remedies = unequalVariancesRemedies();
    } else {
        finding.explanation = head + "no evidence that group variances differ.";
    }
    return finding;
}

// Both the figure and the decision use the Koenker form, which does not rest on normally
// distributed errors as the original Breusch-Pagan statistic does, so this finding can stand
// beside a failed normality check.
AssumptionFinding constantVarianceFinding(const BreuschPaganResult& bp) {
    AssumptionFinding finding;
    finding.check = "Constant error variance";
    finding.target = "Model residuals";
    finding.statisticLabel = "Breusch-Pagan (Koenker) LM(" + std::to_string(bp.df) + ")";
    finding.statistic = bp.koenkerStatistic;
    finding.pValue = bp.koenkerPValue;
    const std::string head = "The Breusch-Pagan test (Koenker studentized) " +
                             SignificanceFormatting::pClause(pText(bp.koenkerPValue)) + "; ";
    if (bp.koenkerPValue < 0.05) {
        finding.severity = AssumptionSeverity::violation;
        finding.explanation = head + "the error variance changes across the fitted values. Ordinary standard "
                                     "errors can be too small or too large, which distorts the coefficient p "
                                     "values.";
        finding.remedies = changingVarianceRemedies();
    } else {
        finding.explanation = head + "no evidence of changing error variance.";
    }
    return finding;
}

namespace {

// Residuals of a least-squares fit with intercept, observed minus fitted, in row order. Predictors
// are held one vector per column, so predictors[j][i] is row i of predictor j. Gives nullopt when
// the fit yields no result.
std::optional<std::vector<double>> regressionResiduals(const std::vector<std::vector<double>>& predictors,
                                                       const std::vector<std::string>& predictorNames,
                                                       const std::vector<double>& y) {
    const auto fit = RegressionTests::ordinaryLeastSquares(predictors, predictorNames, y, 0.95);
    // The sum below reads coefficients[0] as the intercept and coefficients[j + 1] as the slope of
    // predictor j; the size check keeps that indexing within bounds.
    if (!fit || fit->coefficients.size() != predictors.size() + 1) return std::nullopt;
    std::vector<double> residuals(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        long double fitted = fit->coefficients[0].estimate;
        for (std::size_t j = 0; j < predictors.size(); ++j)
            fitted += static_cast<long double>(fit->coefficients[j + 1].estimate) * predictors[j][i];
        residuals[i] = static_cast<double>(y[i] - fitted);
    }
    return residuals;
}

}  // namespace

std::string pText(double p) {
    // The cut is made before rounding, so 0.0009 reads "< .001" and not ".001".
    if (p < 0.001) return "< .001";
    std::string text = Text::formatFixed(p, 3);
    // Drops only a leading zero: 0.0342 becomes ".034", while 1.0 stays "1.000". The rounding is
    // for display: 0.0499 prints as ".050" though the checks still count it as below 0.05.
    if (!text.empty() && text.front() == '0') text.erase(0, 1);
    return text;
}

std::vector<AssumptionFinding> ordered(std::vector<AssumptionFinding> findings) {
    // The enum runs from pass to violation, the opposite of the order wanted, so it is mapped to
    // ranks. Pass A, violation B, caution C, violation D come out as B, D, C, A: the stable sort
    // keeps B ahead of D.
    const auto rank = [](AssumptionSeverity s) {
        return s == AssumptionSeverity::violation ? 0 : (s == AssumptionSeverity::caution ? 1 : 2);
    };
    std::stable_sort(findings.begin(), findings.end(), [&](const AssumptionFinding& a, const AssumptionFinding& b) {
        return rank(a.severity) < rank(b.severity);
    });
    return findings;
}

std::vector<AssumptionFinding> groupComparisonAudit(const std::vector<NamedNumericGroup>& groups) {
    std::vector<AssumptionFinding> findings;
    // Each group is tested on its own, not pooled: differing group means could make the pooled
    // values look non-normal even when every group is normal.
    for (const auto& group : groups)
        if (auto finding = normalityFinding(group.values, "Group " + group.name, NormalityContext::group))
            findings.push_back(std::move(*finding));
    if (groups.size() >= 2) {
        if (const auto levene = GroupComparisonEngine::leveneTest(groups, LeveneCenter::median))
            findings.push_back(equalVariancesFinding(*levene));
    }
    return ordered(std::move(findings));
}

std::vector<AssumptionFinding> pairedAudit(const std::vector<double>& differences) {
    if (auto finding = normalityFinding(differences, "Paired differences", NormalityContext::differences))
        return {std::move(*finding)};
    return {};
}

std::vector<AssumptionFinding> correlationAudit(const std::vector<std::vector<double>>& variables,
                                                const std::vector<std::string>& names) {
    if (variables.size() != names.size()) return {};
    std::vector<AssumptionFinding> findings;
    for (std::size_t i = 0; i < variables.size(); ++i)
        if (auto finding = normalityFinding(variables[i], names[i], NormalityContext::variable))
            findings.push_back(std::move(*finding));
    return ordered(std::move(findings));
}

std::vector<AssumptionFinding> regressionAudit(const std::vector<std::vector<std::optional<double>>>& predictors,
                                               const std::vector<std::string>& predictorNames,
                                               const std::vector<std::optional<double>>& outcome) {
    const std::size_t k = predictors.size();
    if (k == 0 || predictorNames.size() != k) return {};
    for (const auto& column : predictors)
        if (column.size() != outcome.size()) return {};

    std::vector<std::vector<double>> x(k);
    std::vector<double> y;
    // Keeps a row only when the outcome and every predictor are present, and appends to y and all
    // x columns together so they stay aligned. Outcome {1, missing, 3} with one predictor {4, 5,
    // missing} leaves a single row, y = 1 and x = 4.
    for (std::size_t i = 0; i < outcome.size(); ++i) {
        bool present = outcome[i].has_value();
        for (std::size_t j = 0; present && j < k; ++j) present = predictors[j][i].has_value();
        if (!present) continue;
        y.push_back(*outcome[i]);
        for (std::size_t j = 0; j < k; ++j) x[j].push_back(*predictors[j][i]);
    }
    // With an intercept the model has k + 1 coefficients, so passing this test leaves at least two
    // residual degrees of freedom: for k = 2, four rows are refused and five are enough, 5 - 3 =
    // 2.
    if (y.size() <= k + 2) return {};

    std::vector<AssumptionFinding> findings;
    // The three checks are independent: a failed fit skips only residual normality, and the
    // variance and collinearity checks still run.
    if (const auto residuals = regressionResiduals(x, predictorNames, y)) {
        if (auto finding = normalityFinding(*residuals, "Model residuals", NormalityContext::residuals))
            findings.push_back(std::move(*finding));
    }
    if (const auto bp = BreuschPagan::test(x, y)) findings.push_back(constantVarianceFinding(*bp));
    // A VIF regresses one predictor on the others, so with a single predictor there is nothing to
    // compute.
    if (k >= 2) {
        if (const auto entries = VarianceInflation::factors(x, predictorNames))
            for (const auto& entry : *entries) findings.push_back(multicollinearityFinding(entry));
    }
    return ordered(std::move(findings));
}

std::vector<AssumptionFinding> regressionAudit(const ImportedDataset& dataset, std::string_view outcome,
                                               const std::vector<std::string>& predictors) {
    const auto known = [&](std::string_view name) {
        return std::find(dataset.headers.begin(), dataset.headers.end(), name) != dataset.headers.end();
    };
    // Names are checked before a column is read. An empty predictor list passes all_of and is then
    // turned away by the k == 0 test of the other overload.
    if (!known(outcome) || !std::all_of(predictors.begin(), predictors.end(), known)) return {};
    std::vector<std::vector<std::optional<double>>> columns;
    columns.reserve(predictors.size());
    for (const auto& name : predictors) columns.push_back(dataset.numericValues(name));
    return regressionAudit(columns, predictors, dataset.numericValues(outcome));
}

}  // namespace AssumptionAudit

}  // namespace zentra
