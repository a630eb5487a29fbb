/*
 * Pins the audit's thresholds, exact wording, remedies and ordering, first for single findings and
 * then for whole audits. Findings built from hand-written p or VIF values fix the boundaries
 * between severities. The paired, correlation, group and regression audits then run on generated
 * or mtcars data and return lists sorted from violation to pass. The sort keeps input order among
 * equals, so the tests can read findings by index. Expected mtcars statistics come from a file of
 * R results and are compared within small tolerances. Input an audit can't use, such as too few
 * rows or an unknown column, gives an empty list.
 */
#include "core/regression/assumption_audit.h"

#include "core/model/imported_dataset.h"
#include "core/model/text.h"
#include "regression_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zentra {
namespace {

using regression_test::fixturePath;
using Severity = AssumptionSeverity;

// Keeps the order of the remedies, so comparing the result checks their order as well as their
// titles.
std::vector<std::string> remedyTitles(const AssumptionFinding& f) {
    std::vector<std::string> out;
    for (const auto& r : f.remedies) out.push_back(r.title);
    return out;
}

TEST(AssumptionAudit, SeverityNamesAndRawValues) {
    EXPECT_EQ(displayName(Severity::pass), "Met");
    EXPECT_EQ(displayName(Severity::caution), "Caution");
    EXPECT_EQ(displayName(Severity::violation), "Violated");
    // Raw values must survive a round trip. They are separate from the display names: "Met" is
    // shown for a pass but does not parse back.
    for (const auto s : allAssumptionSeverities) EXPECT_EQ(assumptionSeverityFromRawValue(rawValue(s)), s);
    EXPECT_FALSE(assumptionSeverityFromRawValue("Met"));
}

TEST(AssumptionAudit, ThresholdsAndPText) {
    // Both limits belong to the milder side: p = .05 still passes and p = .01 is still a caution.
    // Only a p below .01 is a violation.
    const struct {
        double p;
        Severity normality;
    } normality[] = {{0.05, Severity::pass}, {0.0499, Severity::caution}, {0.01, Severity::caution},
                     {0.0099, Severity::violation}, {0.5, Severity::pass}};
    for (const auto& c : normality) EXPECT_EQ(AssumptionAudit::normalitySeverity(c.p), c.normality) << c.p;

    // Three decimals with the leading zero dropped, so 0.0451 becomes ".045". Below .001 the text
    // switches to "< .001", while .001 itself is printed as a number. A p of 1 keeps its leading
    // digit.
    const struct {
        double p;
        const char* text;
    } texts[] = {{0.0004, "< .001"}, {0.0451, ".045"}, {0.001, ".001"}, {1.0, "1.000"}, {0.05, ".050"}};
    for (const auto& c : texts) EXPECT_EQ(AssumptionAudit::pText(c.p), c.text) << c.p;

    // Unlike normality, this check has no caution band here: 0.0499 goes straight from pass to
    // violation.
    const struct {
        double p;
        Severity severity;
    } variance[] = {{0.05, Severity::pass}, {0.0499, Severity::violation}};
    for (const auto& c : variance) {
        const auto f = AssumptionAudit::constantVarianceFinding({3.1, c.p, 2.0, 0.3, 2, 40});
        EXPECT_EQ(f.severity, c.severity);
        EXPECT_EQ(f.statisticLabel, "Breusch-Pagan (Koenker) LM(2)");
        // The id joins the check and its target with a hyphen, which lets later tests identify a
        // finding with one string.
        EXPECT_EQ(f.id(), "Constant error variance-Model residuals");
    }
    const auto violated = AssumptionAudit::constantVarianceFinding({9.0, 0.0004, 2.0, 0.3, 3, 40});
    // The text reads "p < .001", without an equals sign, because pText already supplies the
    // comparison for very small values. The p = .600 case below needs the sign added.
    EXPECT_EQ(violated.explanation,
              "The Breusch-Pagan test (Koenker studentized) p < .001; the error variance changes across the "
              "fitted values. Ordinary standard errors can be too small or too large, which distorts the "
              "coefficient p values.");
    EXPECT_EQ(remedyTitles(violated),
              (std::vector<std::string>{"Use HC3 robust standard errors", "Bootstrap the confidence intervals"}));
    EXPECT_EQ(AssumptionAudit::constantVarianceFinding({1.0, 0.6, 2.0, 0.3, 2, 40}).explanation,
              "The Breusch-Pagan test (Koenker studentized) p = .600; no evidence of changing error variance.");
}

TEST(AssumptionAudit, MulticollinearityLevelsAndTexts) {
    // Caution and violation share the same remedies in the same order; a pass offers none.
    const std::vector<std::string> setB{"Interpret with caution", "Drop or combine predictors", "Center the predictors"};
    // Here each limit belongs to the worse side, the reverse of the p value limits: 5.0 is already
    // a caution and 10.0 already a violation, while 4.99 passes.
    const struct {
        double vif;
        Severity severity;
        const char* explanation;
    } cases[] = {
        {4.99, Severity::pass, "VIF = 4.99; age is not strongly predicted by the other predictors."},
        {5.0, Severity::caution,
         "VIF = 5.00; age shares substantial variance with the other predictors. Its coefficient and standard error "
         "are less stable than the overall model fit suggests."},
        {10.0, Severity::violation,
         "VIF = 10.00; age is nearly redundant with the other predictors. Its individual coefficient is unreliable "
         "even when the overall model predicts well."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vif);
        // The third value is the tolerance, the reciprocal of the VIF: a VIF of 5 goes with 0.2.
        const auto f = AssumptionAudit::multicollinearityFinding({"age", c.vif, 1 / c.vif});
        EXPECT_EQ(f.severity, c.severity);
        EXPECT_EQ(f.explanation, c.explanation);
        EXPECT_EQ(f.statisticLabel, "VIF");
        // A VIF is judged by its size alone, so there is no p value to report and the optional
        // stays empty.
        EXPECT_FALSE(f.pValue);
        EXPECT_EQ(remedyTitles(f), c.severity == Severity::pass ? std::vector<std::string>{} : setB);
    }
    // A VIF that could not be computed is never "Met".
    for (const double vif : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // Comparing with 5 and 10 can't give this result: infinity is above both limits and would
        // be a violation, and NaN makes each comparison false. Both need to be caught before the
        // thresholds apply.
        const auto f = AssumptionAudit::multicollinearityFinding({"age", vif, 0.0});
        EXPECT_EQ(f.severity, Severity::caution);
        EXPECT_EQ(f.explanation,
                  "VIF could not be computed; age cannot be separated from the other predictors because the "
                  "predictors are perfectly collinear among themselves. Remove or combine redundant predictors.");
        EXPECT_EQ(remedyTitles(f), setB);
    }
}

TEST(AssumptionAudit, OrderingIsStableBySeverity) {
    std::vector<AssumptionFinding> findings;
    // Each target is its input position. The violations sit at 1 and 3, the caution at 2 and the
    // passes at 0 and 4, so a stable sort gives 1, 3, 2, 0, 4. An unstable one could swap 1 with 3
    // or 0 with 4.
    const Severity order[] = {Severity::pass, Severity::violation, Severity::caution, Severity::violation, Severity::pass};
    for (std::size_t i = 0; i < 5; ++i) {
        AssumptionFinding f;
        f.target = std::to_string(i);
        f.severity = order[i];
        findings.push_back(f);
    }
    std::string targets;
    for (const auto& f : AssumptionAudit::ordered(findings)) targets += f.target;
    EXPECT_EQ(targets, "13204");
}

TEST(AssumptionAudit, PairedNormalitySentenceDependsOnN) {
    // Exponential growth gives a strong right skew at either length, so normality is rejected both
    // times and only n decides which wording appears.
    const auto skewed = [](std::size_t n) {
        std::vector<double> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = std::exp(static_cast<double>(i) / 6.0);
        return v;
    };
    // Shapiro-Wilk needs at least three values, so two differences give no finding at all.
    EXPECT_TRUE(AssumptionAudit::pairedAudit({1.0, 2.0}).empty());
    const auto f49 = AssumptionAudit::pairedAudit(skewed(49));
    ASSERT_EQ(f49.size(), 1u);
    EXPECT_EQ(f49[0].severity, Severity::violation);
    EXPECT_EQ(f49[0].target, "Paired differences");
    const std::string end49 = "; the paired differences depart from normality.";
    // Compares the end of the text, so nothing may follow this sentence at n = 49. The note on
    // robustness starts at n = 50.
    EXPECT_EQ(f49[0].explanation.substr(f49[0].explanation.size() - end49.size()), end49);
    EXPECT_EQ(remedyTitles(f49[0]), std::vector<std::string>{"Use the Wilcoxon signed-rank test"});
    // The hint is an identifier rather than display text, so it is pinned separately from the
    // remedy's title.
    EXPECT_EQ(f49[0].remedies[0].procedureHint, "wilcoxonSignedRank");
    const auto f50 = AssumptionAudit::pairedAudit(skewed(50));
    ASSERT_EQ(f50.size(), 1u);
    EXPECT_NE(f50[0].explanation.find("the paired differences depart from normality. With n = 50, the test is "
                                      "sensitive to small departures and the analysis is fairly robust to them; weigh "
                                      "this alongside the size of the departure."),
              std::string::npos);
    // Searching backwards from position 0 can only match at the very start, which makes this a
    // starts-with check.
    EXPECT_EQ(f50[0].explanation.rfind("Shapiro-Wilk W = 0.", 0), 0u);
    // R 4.2.2: shapiro.test(exp((0:48)/6)) gives W = 0.62764252, p = 6.6e-10: "p < .001", never
    // "p = < .001".
    EXPECT_EQ(f49[0].explanation.rfind("Shapiro-Wilk W = 0.628, p < .001; ", 0), 0u) << f49[0].explanation;
}

TEST(AssumptionAudit, CorrelationAuditChecksEachVariable) {
    std::vector<double> even(30), skew(30);
    for (std::size_t i = 0; i < 30; ++i) {
        // The remainder spreads the values evenly over 0 to 9 and the small added term keeps them
        // distinct: i = 3 gives 3.03 and i = 13 gives 3.13. The other column grows exponentially
        // and is clearly skewed.
        even[i] = static_cast<double>(i % 10) + static_cast<double>(i) / 100.0;
        skew[i] = std::exp(static_cast<double>(i) / 4.0);
    }
    // Two columns with one name can't be matched up, so the audit returns nothing rather than
    // guess a label.
    EXPECT_TRUE(AssumptionAudit::correlationAudit({even, skew}, {"a"}).empty());
    const auto findings = AssumptionAudit::correlationAudit({even, skew}, {"even", "skew"});
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].target, "skew");  // the violation comes first
    EXPECT_EQ(findings[0].severity, Severity::violation);
    EXPECT_EQ(remedyTitles(findings[0]),
              (std::vector<std::string>{"Use a rank-based alternative", "Bootstrap the confidence intervals"}));
}

// mpg by cylinder count; R 4.2.2: car::leveneTest(mpg ~ factor(cyl), center = median) and
// shapiro.test per group (tools/regression_reference.R).
TEST(AssumptionAudit, GroupComparisonAuditOnMtcarsByCylinders) {
    const auto table = regression_test::readNumericCsv(fixturePath("mtcars.csv"));
    const auto reference = regression_test::readReference(fixturePath("r_reference.txt"));
    std::vector<NamedNumericGroup> groups{{"4", {}}, {"6", {}}, {"8", {}}};
    for (std::size_t i = 0; i < table.column("mpg").size(); ++i) {
        const double cyl = table.column("cyl")[i];
        // Sorts each car into the group for 4, 6 or 8 cylinders. Any count other than 4 or 6 lands
        // in the last group.
        groups[cyl == 4 ? 0 : (cyl == 6 ? 1 : 2)].values.push_back(table.column("mpg")[i]);
    }
    EXPECT_TRUE(AssumptionAudit::groupComparisonAudit({}).empty());
    const auto findings = AssumptionAudit::groupComparisonAudit(groups);
    ASSERT_EQ(findings.size(), 4u);
    // The unequal variances (p = .009) come first, then the three groups in input order.
    const auto& levene = reference.at("mtcars_by_cyl.levene");
    EXPECT_EQ(findings[0].id(), "Equal variances-All groups");
    // Three groups give 3 - 1 = 2 degrees of freedom, and the 32 cars less the 3 groups give 29.
    EXPECT_EQ(findings[0].statisticLabel, "Levene F(2, 29)");
    // The reference entry holds the statistic first and the p value second. Multiplying by the
    // expected value makes the tolerance relative, so a small p is checked as strictly as a large
    // F.
    EXPECT_NEAR(findings[0].statistic, levene[0], 1e-8 * levene[0]);
    EXPECT_NEAR(*findings[0].pValue, levene[1], 1e-8 * levene[1]);
    EXPECT_EQ(findings[0].severity, Severity::violation);
    EXPECT_EQ(findings[0].explanation,
              "Levene's test (median centered) p = .009; group variances differ. Pooled-variance results can "
              "misstate standard errors and p values, especially with unequal group sizes.");
    EXPECT_EQ(remedyTitles(findings[0]),
              (std::vector<std::string>{"Use the Welch correction", "Bootstrap the confidence intervals"}));
    EXPECT_EQ(findings[0].remedies[0].procedureHint, "welch");
    const char* names[] = {"4", "6", "8"};
    for (std::size_t g = 0; g < 3; ++g) {
        const auto& sw = reference.at(std::string("mtcars_by_cyl.shapiro.") + names[g]);
        // Index 0 is the variance finding, so group g sits at g + 1. This holds only while all
        // three groups pass and the stable sort leaves them in input order.
        const auto& f = findings[g + 1];
        EXPECT_EQ(f.target, std::string("Group ") + names[g]);
        EXPECT_NEAR(f.statistic, sw[0], 1e-6);
        EXPECT_EQ(f.severity, Severity::pass);
        // The expected sentence is built from R's figures, so the audit's own W and p must round
        // to the same three decimals.
        EXPECT_EQ(f.explanation, "Shapiro-Wilk W = " + Text::formatFixed(sw[0], 3) + ", p = " +
                                     AssumptionAudit::pText(sw[1]) + "; no evidence of non-normality.");
    }
    // One group: its normality finding only.
    EXPECT_EQ(AssumptionAudit::groupComparisonAudit({groups[0]}).size(), 1u);
    // The sentence speaks of Levene's test with median centering even though the result is labeled
    // Brown-Forsythe, which is another name for that same test. The p of exactly .05 passes, as in
    // the other checks.
    const auto pass = AssumptionAudit::equalVariancesFinding({"Brown-Forsythe", 1.2, 1, 40, 0.05, "", {}});
    EXPECT_EQ(pass.severity, Severity::pass);
    EXPECT_EQ(pass.explanation, "Levene's test (median centered) p = .050; no evidence that group variances differ.");
    const auto tiny = AssumptionAudit::equalVariancesFinding({"Brown-Forsythe", 30.0, 1, 40, 0.0002, "", {}});
    EXPECT_EQ(tiny.explanation.rfind("Levene's test (median centered) p < .001; group variances differ.", 0), 0u)
        << tiny.explanation;
}

// The braces pick the iterator-range constructor, since an iterator can't become an optional
// double. Every value is therefore present in the result, with no missing entries.
std::vector<std::optional<double>> auditColumn(const std::vector<double>& v) { return {v.begin(), v.end()}; }

// The residual normality and Breusch-Pagan figures quoted come from R (shapiro.test and
// lmtest::bptest on lm(mpg ~ wt + hp + qsec + drat), tools/regression_reference.R).
TEST(AssumptionAudit, RegressionAuditOnMtcars) {
    const auto table = regression_test::readNumericCsv(fixturePath("mtcars.csv"));
    const auto reference = regression_test::readReference(fixturePath("r_reference.txt"));
    const std::vector<std::string> names{"wt", "hp", "qsec", "drat"};
    // One inner vector per predictor, in the order of the names, not one per row.
    std::vector<std::vector<std::optional<double>>> x;
    for (const auto& n : names) x.push_back(auditColumn(table.column(n)));
    const auto findings = AssumptionAudit::regressionAudit(x, names, auditColumn(table.column("mpg")));
    // One normality finding, one for error variance and one for each of the four predictors.
    ASSERT_EQ(findings.size(), 6u);
    const auto& shapiro = reference.at("mtcars.shapiro");
    const auto& bp = reference.at("mtcars.bp.koenker");
    // All pass here, so the input order stands: residuals, error variance, then each predictor.
    EXPECT_EQ(findings[0].id(), "Normality-Model residuals");
    EXPECT_NEAR(findings[0].statistic, shapiro[0], 1e-8);
    // R's p value goes through the same threshold function, so the expected severity follows the
    // reference instead of being typed in.
    EXPECT_EQ(findings[0].severity, AssumptionAudit::normalitySeverity(shapiro[1]));
    EXPECT_EQ(findings[1].id(), "Constant error variance-Model residuals");
    EXPECT_EQ(findings[1].statisticLabel, "Breusch-Pagan (Koenker) LM(4)");
    EXPECT_NEAR(findings[1].statistic, bp[0], 1e-8);
    EXPECT_EQ(findings[1].explanation,
              "The Breusch-Pagan test (Koenker studentized) p = .605; no evidence of changing error variance.");
    const auto& vif = reference.at("mtcars.vif");
    // The offset of 2 skips the two residual findings. A predictor whose VIF reached 5 would be
    // sorted ahead of them and shift these positions.
    for (std::size_t j = 0; j < 4; ++j) {
        EXPECT_EQ(findings[2 + j].id(), "Multicollinearity-" + names[j]);
        EXPECT_NEAR(findings[2 + j].statistic, vif[j], 1e-8 * vif[j]);
        EXPECT_EQ(findings[2 + j].severity, Severity::pass);
    }
    // Index 3 is the second predictor, hp. Its VIF of 4.92 is just under the limit of 5, so it
    // still passes.
    EXPECT_EQ(findings[3].explanation, "VIF = 4.92; hp is not strongly predicted by the other predictors.");
}

TEST(AssumptionAudit, RegressionAuditReadsTheDatasetsColumns) {
    const auto table = regression_test::readNumericCsv(fixturePath("mtcars.csv"));
    ImportedDataset dataset;
    dataset.headers = table.headers;
    std::vector<std::vector<std::string>> cells;
    // The table is stored by column but the dataset takes rows of text, so this turns it around
    // and writes each number as a cell.
    for (std::size_t i = 0; i < table.columns.front().size(); ++i) {
        std::vector<std::string> row;
        for (const auto& column : table.columns) row.push_back(regression_test::cellText(column[i]));
        cells.push_back(row);
    }
    dataset.setRows(cells);
    const std::vector<std::string> names{"wt", "hp"};
    std::vector<std::vector<std::optional<double>>> x{auditColumn(table.column("wt")), auditColumn(table.column("hp"))};
    const auto direct = AssumptionAudit::regressionAudit(x, names, auditColumn(table.column("mpg")));
    const auto fromDataset = AssumptionAudit::regressionAudit(dataset, "mpg", names);
    ASSERT_EQ(fromDataset.size(), direct.size());
    for (std::size_t i = 0; i < direct.size(); ++i) {
        EXPECT_EQ(fromDataset[i].id(), direct[i].id());
        // The dataset's values have been through text and back, so the statistics are compared
        // within a relative tolerance rather than for exact equality.
        EXPECT_NEAR(fromDataset[i].statistic, direct[i].statistic, 1e-9 * std::abs(direct[i].statistic));
    }
    // One unknown header empties the whole audit. It does not fall back to a model with wt alone,
    // which would answer a different question.
    EXPECT_TRUE(AssumptionAudit::regressionAudit(dataset, "mpg", {"wt", "weight"}).empty());
}

TEST(AssumptionAudit, RegressionAuditRowLimitsAndCollinearPredictors) {
    EXPECT_TRUE(AssumptionAudit::regressionAudit(std::vector<std::vector<std::optional<double>>>{}, {}, {}).empty());
    // k = 2 with k + 2 = 4 complete rows (a fifth row lacks the outcome): nothing.
    const std::vector<std::optional<double>> a{1, 2, 3, 4, 5}, b{2, 1, 4, 3, 6};
    EXPECT_TRUE(AssumptionAudit::regressionAudit({a, b}, {"a", "b"}, {1.0, 3.0, 2.0, 5.0, std::nullopt}).empty());
    // Supplying the fifth outcome raises the complete rows to k + 3 = 5, the smallest count that
    // yields findings for two predictors.
    EXPECT_FALSE(AssumptionAudit::regressionAudit({a, b}, {"a", "b"}, {1.0, 3.0, 2.0, 5.0, 4.0}).empty());

    // Two copies of one predictor: no fit, so no residual checks, and multicollinearity is a
    // caution that says the VIF could not be computed, never "Met".
    const std::vector<std::optional<double>> x{1, 4, 2, 8, 5, 7, 3, 6}, y{2, 3, 1, 7, 5, 8, 2, 4};
    const auto findings = AssumptionAudit::regressionAudit({x, x}, {"x1", "x2"}, y);
    // A count of two, with both findings on multicollinearity, shows that the normality and error
    // variance checks were left out along with the fit.
    ASSERT_EQ(findings.size(), 2u);
    for (const auto& f : findings) {
        EXPECT_EQ(f.check, "Multicollinearity");
        EXPECT_EQ(f.severity, Severity::caution);
        EXPECT_EQ(f.explanation.rfind("VIF could not be computed; ", 0), 0u);
    }
}

}  // namespace
}  // namespace zentra
