/*
 * Checks a one-factor measurement invariance analysis that fits three nested levels, configural,
 * metric and scalar, to grouped columns. The end-to-end tests pass columns, names and one label
 * per row to run, then compare fit statistics, differences between levels, readiness messages and
 * verdicts with lavaan references or simulated data. The verdict tests skip fitting and feed
 * hand-made levels to verdict and ladderVerdicts, which turn the differences into sentences. One
 * index convention runs through the checks: levels[0] is configural and has no verdict, so
 * verdicts[k] belongs to levels[k + 1].
 */
#include "core/latent/measurement_invariance.h"

#include "core/numerics/split_mix64.h"
#include "mixture_test_support.h"
#include "sem_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zentra {
namespace {

using mixture_test::mixtureReference;
using mixture_test::readMixtureCsv;
using InvarianceColumns = std::vector<std::vector<std::optional<double>>>;

// Reference: tools/mixture_reference.R, lavaan::cfa("f =~ a + b + c", sample.cov = per-school
// unbiased covariances, sample.mean = per-school means, sample.nobs = n_g, sample.cov.rescale =
// FALSE, meanstructure = TRUE, group.equal = none / "loadings" / c("loadings", "intercepts")) on
// HolzingerSwineford1939. Both minimise the same discrepancy to a gradient near 1e-7, so
// chi-squares agree to about 1e-5 absolute and estimates to about 1e-4 relative. The scaled
// copies multiply every item by 100 or 1000 (raw units): chi-square, CFI and the verdicts are
// the same; loadings are ratios of item scales and stay; the latent mean scales with the marker.
TEST(MeasurementInvarianceLavaan, HolzingerSwinefordBySchoolInAnyUnits) {
    const auto data = readMixtureCsv("holzinger_swineford_school.csv");
    for (const std::string set : {"visual", "textual"}) {
        const auto& reference = mixtureReference()["invariance"][set];
        for (const double scale : {1.0, 100.0, 1000.0}) {
            SCOPED_TRACE(set + " x" + std::to_string(scale));
            InvarianceColumns columns;
            std::vector<std::string> names;
            for (const auto& item : reference["items"]) {
                names.push_back(item.get<std::string>());
                columns.push_back(data.numbers(names.back(), scale));
            }
            const auto result = MeasurementInvariance::run(columns, names, data.column("school"));
            ASSERT_TRUE(result.has_value());
            EXPECT_TRUE(result->converged);
            EXPECT_EQ(result->groups, reference["groups"].get<std::vector<std::string>>());
            EXPECT_EQ(result->groupSizes, reference["group_sizes"].get<std::vector<std::int64_t>>());
            EXPECT_EQ(result->n, 301);
            ASSERT_EQ(result->levels.size(), 3u);
            for (size_t k = 0; k < 3; ++k) {
                const auto& level = reference["levels"][k];
                EXPECT_NEAR(result->levels[k].chiSquare, level["chisq"].get<double>(), 2e-5) << k;
                // Two groups of three items have 2 x 9 = 18 moments. The levels free 18, 16 and 14
                // parameters, so the degrees of freedom are 0, 2 and 4.
                EXPECT_EQ(result->levels[k].degreesOfFreedom, level["df"].get<std::int64_t>()) << k;
                EXPECT_NEAR(result->levels[k].cfi, level["cfi"].get<double>(), 1e-6) << k;
            }
            for (const auto& [index, key] : {std::pair{1, "metric"}, std::pair{2, "scalar"}}) {
                const auto& delta = reference[key];
                const auto& level = result->levels[static_cast<size_t>(index)];
                EXPECT_NEAR(*level.deltaChiSquare, delta["delta_chisq"].get<double>(), 2e-5) << key;
                EXPECT_EQ(*level.deltaDF, delta["delta_df"].get<std::int64_t>()) << key;
                EXPECT_NEAR(*level.deltaP, delta["delta_p"].get<double>(), 1e-6) << key;
                EXPECT_NEAR(*level.deltaCFI, delta["delta_cfi"].get<double>(), 1e-6) << key;
                EXPECT_EQ(result->verdicts[static_cast<size_t>(index - 1)], delta["verdict"].get<std::string>());
            }
            const auto loadings = reference["metric_loadings"].get<std::vector<double>>();
            ASSERT_EQ(result->metricLoadings.size(), 3u);
            // A relative bound that relies on positive reference loadings, since a negative one
            // would make the tolerance negative. The latent mean below may have either sign, so
            // its bound takes the absolute value.
            for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(result->metricLoadings[i], loadings[i], 1e-4 * loadings[i]);
            const auto means = reference["latent_means"].get<std::vector<double>>();
            ASSERT_EQ(result->latentMeanDifferences.size(), 2u);
            // The first group is the reference: its latent mean is fixed at 0 exactly, and the
            // other group is measured from it.
            EXPECT_EQ(result->latentMeanDifferences[0], 0.0);
            EXPECT_NEAR(result->latentMeanDifferences[1], means[1] * scale, 1e-4 * std::abs(means[1] * scale));
            EXPECT_EQ(result->levels[0].label, "Configural");
            // With zero degrees of freedom the configural model reproduces the moments exactly, so
            // there is no misfit to test: p is 1 and RMSEA 0.
            EXPECT_EQ(result->levels[0].pValue, 1.0);
            EXPECT_EQ(result->levels[0].rmsea, 0.0);
            EXPECT_FALSE(result->levels[0].deltaP.has_value());
        }
    }
}

// Hand-made levels; the sentences follow the verdict rule (p >= .05 and ΔCFI >= -0.01 hold,
// both inclusive; p < .001 prints "< .001"; "%.3f" with "0." written ".").
TEST(MeasurementInvarianceVerdict, SentencesFollowTheThresholds) {
    struct VerdictCase {
        double p;
        double cfi;
        const char* expected;
    };
    // The rule uses the unrounded numbers and the text rounded ones: 0.0499 prints as .050 yet
    // fails, and -0.0101 prints as -0.010 yet fails. A p that is not a number fails because
    // comparing NaN with .05 is false. The p drops its leading zero, ΔCFI keeps it, and -0.0004
    // keeps its sign as -0.000.
    const std::vector<VerdictCase> cases{
        {0.412, -0.002, "Metric invariance holds (Δχ² p = .412, ΔCFI -0.002). H"},
        {0.05, -0.01, "Metric invariance holds (Δχ² p = .050, ΔCFI -0.010). H"},
        {0.0499, 0.0, "Metric invariance fails (Δχ² p = .050, ΔCFI 0.000). F"},
        {0.3, -0.0101, "Metric invariance fails (Δχ² p = .300, ΔCFI -0.010). F"},
        {0.0004, 0.002, "Metric invariance fails (Δχ² p < .001, ΔCFI 0.002). F"},
        {1.0, -0.0004, "Metric invariance holds (Δχ² p = 1.000, ΔCFI -0.000). H"},
        {std::nan(""), 0.0, "Metric invariance fails (Δχ² p = nan, ΔCFI 0.000). F"},
    };
    for (const auto& c : cases) {
        InvarianceLevelFit level;
        level.deltaP = c.p;
        level.deltaCFI = c.cfi;
        EXPECT_EQ(MeasurementInvariance::verdict(level, "Metric", "H", "F"), c.expected) << c.p << " " << c.cfi;
    }
    // A level without differences, such as the configural one, has nothing to judge and yields an
    // empty string.
    EXPECT_EQ(MeasurementInvariance::verdict(InvarianceLevelFit{}, "Metric", "H", "F"), "");
}

// The ladder: a step is supported only when every level below it is. Hand-made levels with the
// configural CFI and each step's (Δχ² p, ΔCFI).
TEST(MeasurementInvarianceVerdict, AStepAboveAFailedLevelIsNotSupported) {
    struct LadderCase {
        const char* name;
        double configuralCfi;
        double metricP, metricCfi, scalarP, scalarCfi;
        std::vector<std::string> starts;
    };
    // The lowest failed level is the one named. With metric p .029 and ΔCFI -0.011 the metric step
    // fails, so scalar is unsupported although its own .322 and -0.001 pass; with configural CFI
    // .739 both steps are blamed on the configural level, although p .183 and .335 pass. A
    // configural CFI that is not a number counts as failed, while .90 itself is enough.
    const std::vector<LadderCase> cases{
        {"all hold", 0.95, 0.4, 0.0, 0.3, -0.001, {"Metric invariance holds (", "Scalar invariance holds ("}},
        {"scalar fails alone", 0.95, 0.4, 0.0, 0.01, -0.02, {"Metric invariance holds (", "Scalar invariance fails ("}},
        // HolzingerSwineford1939 x4-x6 by school: metric fails, the scalar step's own test passes.
        {"metric fails", 1.0, 0.029, -0.011, 0.322, -0.001,
         {"Metric invariance fails (", "Scalar invariance not supported: metric invariance failed (Δχ² p = .322, ΔCFI -0.001)."}},
        {"configural CFI exactly .90 holds", 0.90, 0.4, 0.0, 0.3, 0.0, {"Metric invariance holds (", "Scalar invariance holds ("}},
        {"configural fails", 0.739, 0.183, -0.0003, 0.335, 0.0007,
         {"Metric invariance not supported: configural invariance failed (Δχ² p = .183, ΔCFI -0.000). The one-factor "
          "model does not fit every group (configural CFI .739, below .90); comparisons of relationships between groups "
          "are not supported.",
          "Scalar invariance not supported: configural invariance failed (Δχ² p = .335, ΔCFI 0.001)."}},
        {"configural CFI not a number", std::nan(""), 0.4, 0.0, 0.3, 0.0,
         {"Metric invariance not supported: configural", "Scalar invariance not supported: configural"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<InvarianceLevelFit> levels(3);
        levels[0].cfi = c.configuralCfi;
        levels[1].deltaP = c.metricP;
        levels[1].deltaCFI = c.metricCfi;
        levels[2].deltaP = c.scalarP;
        levels[2].deltaCFI = c.scalarCfi;
        const auto verdicts = MeasurementInvariance::ladderVerdicts(levels);
        ASSERT_EQ(verdicts.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            // rfind with start position 0 can match only at the beginning, so a result of 0 means
            // that the verdict starts with this text.
            EXPECT_EQ(verdicts[k].rfind(c.starts[k], 0), 0u) << verdicts[k];
            // Only a supported step may say "holds", and no unsupported one calls mean comparisons defensible.
            const bool supported = c.starts[k].find(" holds") != std::string::npos;
            EXPECT_EQ(verdicts[k].find("holds") != std::string::npos, supported) << verdicts[k];
            if (!supported) {
                EXPECT_EQ(verdicts[k].find("defensible"), std::string::npos) << verdicts[k];
            }
        }
    }
    EXPECT_TRUE(MeasurementInvariance::ladderVerdicts({}).empty());
}

// iris by Species: lavaan's scalar level has negative Petal.Length variances (versicolor
// -0.001, virginica -0.190); configural and metric are proper. Our variances stop at their lower
// bound, which is where the Heywood caution comes from. bfi A2, A3, C2, C3 by gender: one factor
// does not fit either group (lavaan configural CFI .739), so neither step is supported.
// Reference: tools/sem_questionnaire_reference.R ("invariance").
TEST(MeasurementInvarianceLavaan, ImproperSolutionsAndAFailedConfiguralLevel) {
    const auto& reference = sem_test::semQuestionnaireReference()["invariance"];
    {
        const auto& iris = reference["iris_species"];
        const auto data = readMixtureCsv("iris.csv");
        InvarianceColumns columns;
        const auto names = iris["items"].get<std::vector<std::string>>();
        for (const auto& name : names) columns.push_back(data.numbers(name));
        const auto result = MeasurementInvariance::run(columns, names, data.column("Species"));
        ASSERT_TRUE(result.has_value());
        // Stops before the scalar level: with variances held at a bound our solution there differs
        // from lavaan's, which goes below zero, so its chi-square cannot be matched.
        for (size_t k = 0; k < 2; ++k) {
            EXPECT_NEAR(result->levels[k].chiSquare, iris["levels"][k]["chisq"].get<double>(), 1e-4) << k;
            EXPECT_NEAR(result->levels[k].cfi, iris["levels"][k]["cfi"].get<double>(), 1e-6) << k;
        }
        std::vector<std::string> heywood;
        for (const auto& issue : result->readiness.issues) {
            if (issue.message.find("Heywood") != std::string::npos) heywood.push_back(issue.message);
        }
        // One message is expected although lavaan has negative variances in two groups. The checks
        // leave the group name open and fix the text on both sides of it.
        ASSERT_EQ(heywood.size(), 1u);
        EXPECT_EQ(heywood[0].rfind("A negative estimated variance (Heywood case) was found for Petal.Length in group ", 0), 0u);
        EXPECT_NE(heywood[0].find(" at the scalar level; inspect the solution."), std::string::npos) << heywood[0];
        EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::caution);
        EXPECT_EQ(result->readiness.issues.back().message,
                  "One-factor model; each step constrains all indicators at once (full, not partial, invariance).");
    }
    {
        const auto& bfi = reference["bfi_gender"];
        const auto data = readMixtureCsv("../screens/bfi.csv");
        InvarianceColumns columns;
        const auto names = bfi["items"].get<std::vector<std::string>>();
        for (const auto& name : names) columns.push_back(data.numbers(name));
        const auto result = MeasurementInvariance::run(columns, names, data.column("gender"));
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->groupSizes, bfi["group_sizes"].get<std::vector<std::int64_t>>());
        EXPECT_NEAR(result->levels[0].cfi, bfi["levels"][0]["cfi"].get<double>(), 1e-6);
        EXPECT_EQ(result->verdicts[0].rfind("Metric invariance not supported: configural invariance failed (", 0), 0u);
        EXPECT_EQ(result->verdicts[1].rfind("Scalar invariance not supported: configural invariance failed (", 0), 0u);
    }
}

// One-factor data: item j = tau_j + lambda_j f + e, the same model in every group.
struct InvarianceRows {
    // Three empty columns: a number does not convert implicitly to a column, so the braces pick
    // the constructor that takes a size.
    InvarianceColumns columns{3};
    std::vector<std::string> labels;

    // Appends the rows to the three columns and the labels together, so their lengths stay equal.
    // The generator is taken by reference and moves on, so changing one count or the order of
    // calls changes the data of the groups added later.
    void add(const std::string& label, int count, SplitMix64& generator) {
        // Box-Muller: two uniform draws give one standard normal value. 1 - u turns a draw of 0
        // into 1, which keeps the logarithm finite. u1 is drawn in its own statement, which fixes
        // the order of the two draws and so the data for a seed.
        const auto normal = [&] {
            const double u1 = 1.0 - generator.nextUnitDouble();
            return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * generator.nextUnitDouble());
        };
        for (int r = 0; r < count; ++r) {
            // Drawn once per row and shared by its three items, which is what makes them
            // correlate; the noise is drawn anew per item.
            const double f = normal();
            const double loadings[] = {1.0, 0.8, 1.2};
            for (size_t j = 0; j < 3; ++j) columns[j].push_back(2.0 + loadings[j] * f + 0.6 * normal());
            labels.push_back(label);
        }
    }
};

const std::vector<std::string> kInvarianceNames{"a", "b", "c"};

TEST(MeasurementInvariance, GroupsAreTrimmedSortedAndSmallOnesExcluded) {
    SplitMix64 generator(7);
    InvarianceRows rows;
    rows.add(" B", 60, generator);
    rows.add("a\n", 50, generator);
    rows.add("B ", 40, generator);   // the same group as " B"
    rows.add("10", 8, generator);    // p + 5 = 8 rows: analysed
    rows.add("9", 7, generator);     // excluded
    rows.add("   ", 30, generator);  // no label: dropped
    rows.add("\xc3\xa9", 4, generator);   // é precomposed ...
    rows.add("e\xcc\x81", 4, generator);  // ... and decomposed: one group of 8
    rows.columns[1][0] = std::nullopt;  // a missing value drops its row
    rows.columns[2][1] = std::numeric_limits<double>::infinity();
    const auto result = MeasurementInvariance::run(rows.columns, kInvarianceNames, rows.labels);
    ASSERT_TRUE(result.has_value());
    // Sorted by bytes, not as numbers or by alphabet: the digit comes first, then capital B, small
    // a and the accented letter. B joins two spellings, and the last group is reported in its
    // precomposed form.
    EXPECT_EQ(result->groups, (std::vector<std::string>{"10", "B", "a", "\xc3\xa9"}));
    EXPECT_EQ(result->groupSizes, (std::vector<std::int64_t>{8, 98, 50, 8}));
    // 203 rows are read. The 2 incomplete rows, 30 blank labels and 7 cases of group 9 leave 164,
    // which n and validCases both report.
    EXPECT_EQ(result->n, 164);
    EXPECT_EQ(result->readiness.totalRows, 203);
    EXPECT_EQ(result->readiness.validCases, 164);
    EXPECT_EQ(result->readiness.usableGroups, 4);
    EXPECT_EQ(result->readiness.status, AnalysisReadinessStatus::caution);
    ASSERT_GE(result->readiness.issues.size(), 3u);
    EXPECT_EQ(result->readiness.issues.front().message, "Excluded group with fewer than 8 complete cases: 9.");
    const auto& issues = result->readiness.issues;
    EXPECT_EQ(issues[issues.size() - 2].message,
              "At least one group has fewer than 100 cases; invariance tests have limited power in small groups.");
    EXPECT_EQ(issues.back().message,
              "One-factor model; each step constrains all indicators at once (full, not partial, invariance).");
    // df: M = 4 * 9 = 36; free 36, 2 + 4 * 7 = 30, 2 + 3 + 4 * 4 + 3 = 24.
    EXPECT_EQ(result->levels[0].degreesOfFreedom, 0);
    // Metric frees 2 shared loadings plus, per group, 3 intercepts, 3 residual variances and a
    // factor variance: 36 - 30 = 6. Scalar also shares the 3 intercepts and frees 3 latent means
    // instead: 36 - 24 = 12.
    EXPECT_EQ(result->levels[1].degreesOfFreedom, 6);
    EXPECT_EQ(result->levels[2].degreesOfFreedom, 12);
    EXPECT_EQ(result->metricLoadings.size(), 3u);
    EXPECT_EQ(result->latentMeanDifferences.size(), 4u);
    EXPECT_EQ(result->latentMeanDifferences[0], 0.0);
}

TEST(MeasurementInvariance, IdenticalGroupsHoldAtEveryLevel) {
    SplitMix64 generator(11);
    InvarianceRows rows;
    rows.add("x", 150, generator);
    InvarianceRows twice = rows;
    // Reads from rows, not from twice itself: inserting a vector's own range may invalidate the
    // iterators while it grows.
    for (size_t j = 0; j < 3; ++j) twice.columns[j].insert(twice.columns[j].end(), rows.columns[j].begin(), rows.columns[j].end());
    twice.labels.assign(150, "x");
    twice.labels.insert(twice.labels.end(), 150, "y");
    const auto result = MeasurementInvariance::run(twice.columns, kInvarianceNames, twice.labels);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->converged);
    for (size_t k = 1; k < 3; ++k) {
        EXPECT_NEAR(*result->levels[k].deltaChiSquare, 0.0, 1e-6);
        EXPECT_GT(*result->levels[k].deltaP, 0.999);
    }
    EXPECT_EQ(result->verdicts[0].rfind("Metric invariance holds", 0), 0u);
    EXPECT_EQ(result->verdicts[1].rfind("Scalar invariance holds", 0), 0u);
    EXPECT_NEAR(result->latentMeanDifferences[1], 0.0, 1e-4);
    // No excluded group, every group >= 100: the model note alone.
    ASSERT_EQ(result->readiness.issues.size(), 1u);
}

TEST(MeasurementInvariance, UnusableInputsGiveNothing) {
    SplitMix64 generator(3);
    InvarianceRows rows;
    rows.add("a", 30, generator);
    rows.add("b", 30, generator);
    const auto names = kInvarianceNames;
    // Two items leave a one-factor model underidentified within a group, with 3 variances and
    // covariances for 4 parameters, so this call is refused.
    EXPECT_FALSE(MeasurementInvariance::run({rows.columns[0], rows.columns[1]}, {"a", "b"}, rows.labels));
    EXPECT_FALSE(MeasurementInvariance::run(rows.columns, {"a", "b"}, rows.labels));
    auto shortLabels = rows.labels;
    shortLabels.pop_back();
    EXPECT_FALSE(MeasurementInvariance::run(rows.columns, names, shortLabels));
    auto oneGroup = rows.labels;
    for (size_t r = 30; r < 53; ++r) oneGroup[r] = "c";  // b keeps 7 rows, c 23
    // Moves group a into c as well, giving c 30 + 23 = 53 rows. b has 7, below the 8 required, so
    // one usable group remains and there is nothing to compare.
    for (auto& label : oneGroup) label = label == "a" ? "c" : label;
    EXPECT_FALSE(MeasurementInvariance::run(rows.columns, names, oneGroup));
    auto constant = rows.columns;
    // A constant item has zero variance, so the covariance matrix of group a is singular; one such
    // group refuses the whole run although b is usable.
    for (size_t r = 0; r < 30; ++r) constant[2][r] = 4.0;  // not positive definite in group a
    EXPECT_FALSE(MeasurementInvariance::run(constant, names, rows.labels));
    const auto cancel = std::make_shared<std::atomic<bool>>(true);
    EXPECT_FALSE(MeasurementInvariance::run(rows.columns, names, rows.labels, cancel));
    // The unchanged inputs succeed, which shows that the refusals above come from the altered
    // argument and not from the simulated data.
    EXPECT_TRUE(MeasurementInvariance::run(rows.columns, names, rows.labels));
}

}  // namespace
}  // namespace zentra
