/*
 * Checks the Shapiro-Wilk and Lilliefors normality tests, the report that runs both, and the
 * inverse normal function, against R, nortest and statsmodels values as well as cases worked by
 * hand. The inverse normal also builds the near-normal samples used here, so an error in it can
 * surface in the readiness tests too. Tolerances are relative where p values may be tiny, because
 * an absolute bound would accept 0 there.
 */
#include "core/describe/normality_tests.h"

#include "reference_samples.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zentra {
namespace {

using V = std::vector<double>;
using Method = NormalityTestResult::Method;
using Status = AnalysisReadinessStatus;

// Expected as the first readiness issue at each sample size checked below, even when nothing
// speaks against normality. Hence the status is caution, not ready, for a calm sample too.
const std::string kGoal =
    "Normality is an assumption check, not a goal. A non-significant result does not prove the data are normal.";
const std::string kDeparts =
    "p is below 0.05, so the data depart from normality at this sample size. Consider whether the departure is "
    "large enough to matter for your analysis.";

// The half step keeps each probability strictly between 0 and 1, where the inverse is finite: n =
// 10 gives 0.05, 0.15, ... 0.95. With i / n the first value would be minus infinity.
V spread(std::size_t n) {
    // Deterministic, roughly normal: normal scores of evenly spaced probabilities.
    V x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = NormalityTests::inverseStandardNormalCDF((double(i) + 0.5) / double(n));
    return x;
}

TEST(NormalityTests, InputsThatGiveNoResult) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(NormalityTests::shapiroWilk(V{1, 2}));
    // 5001 and 5000 bracket the upper size limit of Shapiro-Wilk, so an off-by-one in the check
    // fails one of the two lines.
    EXPECT_FALSE(NormalityTests::shapiroWilk(spread(5001)));
    EXPECT_TRUE(NormalityTests::shapiroWilk(spread(5000)));
    // Equal values have no variance, and both statistics need to divide by the spread.
    EXPECT_FALSE(NormalityTests::shapiroWilk(V{4, 4, 4, 4}));
    EXPECT_FALSE(NormalityTests::lillieforsKS(V{1, 2, 3}));
    EXPECT_FALSE(NormalityTests::lillieforsKS(V{4, 4, 4, 4, 4}));
    // Non-finite entries are dropped before counting.
    const V withInf = {1, 2, inf, 3};
    // Three finite values remain, just enough for Shapiro-Wilk and one short of the four that
    // Lilliefors needs.
    const auto sw = NormalityTests::shapiroWilk(withInf);
    ASSERT_TRUE(sw);
    EXPECT_EQ(sw->n, 3);
    EXPECT_FALSE(NormalityTests::lillieforsKS(withInf));
    EXPECT_FALSE(NormalityTests::shapiroWilk(V{std::nan(""), 1, 2}));
}

TEST(NormalityTests, ThreeEquallySpacedValuesAreExactlyNormal) {
    // The input is unsorted on purpose, as the statistic is defined on ordered values. For n = 3
    // the weights are -√½, 0 and √½, so W = (√½·(3-1))² / 2 = 1, the squared deviations from the
    // mean 2 summing to 2.
    const auto r = NormalityTests::shapiroWilk(V{3, 1, 2});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->method, Method::shapiroWilk);
    EXPECT_DOUBLE_EQ(r->statistic, 1.0);
    EXPECT_DOUBLE_EQ(r->pValue, 1.0);
}

TEST(NormalityTests, ReadinessCautionsBySampleSizeAndP) {
    // Dereferences without a check, so n must stay within 3 to 5000.
    auto issuesFor = [](std::size_t n) { return NormalityTests::shapiroWilk(spread(n))->readiness.issues; };
    EXPECT_EQ(issuesFor(10),
              (std::vector<AnalysisReadinessIssue>{
                  {Status::caution, kGoal},
                  {Status::caution,
                   "With N at 10, the test has low power to detect non-normality. Read the result as exploratory."}}));
    EXPECT_EQ(issuesFor(50), (std::vector<AnalysisReadinessIssue>{{Status::caution, kGoal}}));
    // 19 and 20 bracket the low-power caution, 299 and 300 the over-sensitivity one. Between them
    // the general caution stands alone.
    EXPECT_EQ(issuesFor(19).size(), 2u);
    EXPECT_EQ(issuesFor(20).size(), 1u);
    EXPECT_EQ(issuesFor(299).size(), 1u);
    EXPECT_EQ(issuesFor(300),
              (std::vector<AnalysisReadinessIssue>{
                  {Status::caution, kGoal},
                  {Status::caution,
                   "With N at 300, this test is over-sensitive and may flag trivial departures from normality. Pair "
                   "it with a histogram, Q-Q plot, and skewness or kurtosis."}}));

    // Clearly non-normal: the p caution comes last; the status is caution either way.
    V skewed;
    // Values run from about 1.3 to about 22026, so the skew is strong enough for both tests to
    // reject at n = 40.
    for (int i = 1; i <= 40; ++i) skewed.push_back(std::exp(i / 4.0));
    for (const auto& r : {NormalityTests::shapiroWilk(skewed), NormalityTests::lillieforsKS(skewed)}) {
        ASSERT_TRUE(r);
        EXPECT_LT(r->pValue, 0.05);
        EXPECT_EQ(r->readiness.issues.back(), (AnalysisReadinessIssue{Status::caution, kDeparts}));
        EXPECT_EQ(r->readiness.status, Status::caution);
    }
    const auto calm = NormalityTests::lillieforsKS(spread(50));
    EXPECT_EQ(calm->readiness.status, Status::caution);
    EXPECT_GT(calm->pValue, 0.05);
}

TEST(NormalityTests, ReadinessRecordFields) {
    const auto sw = NormalityTests::shapiroWilk(V{1, 2, 4, 7, 11});
    const auto ks = NormalityTests::lillieforsKS(V{1, 2, 4, 7, 11});
    EXPECT_EQ(sw->readiness.minimumRequired, "at least 3 values (Shapiro-Wilk supports n 3 to 5000)");
    EXPECT_EQ(ks->readiness.minimumRequired, "at least 4 values");
    for (const auto& r : {*sw, *ks}) {
        EXPECT_EQ(r.readiness.totalRows, 5);
        EXPECT_EQ(r.readiness.validCases, 5);
        // A single sample has no groups, so the field is left empty instead of being set to 0.
        EXPECT_FALSE(r.readiness.usableGroups);
    }
}

TEST(NormalityTests, MethodNames) {
    EXPECT_EQ(rawValue(Method::shapiroWilk), "shapiroWilk");
    EXPECT_EQ(rawValue(Method::lillieforsKS), "lillieforsKS");
    EXPECT_EQ(displayName(Method::shapiroWilk), "Shapiro-Wilk");
    EXPECT_EQ(displayName(Method::lillieforsKS), "Kolmogorov-Smirnov (Lilliefors)");
    EXPECT_EQ(normalityMethodFromRawValue("lillieforsKS"), Method::lillieforsKS);
    // Lookup by raw value is case-sensitive and gives an empty optional when nothing matches.
    EXPECT_FALSE(normalityMethodFromRawValue("ShapiroWilk"));
}

TEST(NormalityTests, ReportRunsBothOnThePresentValues) {
    const std::vector<std::optional<double>> column = {1.0, std::nullopt, 2.0, 4.0, std::nullopt};
    const auto r = NormalityTests::report(column);
    ASSERT_TRUE(r.shapiroWilk);
    // Each half of the report stands on its own: three present values satisfy Shapiro-Wilk, while
    // Lilliefors stays empty without taking the other result away.
    EXPECT_EQ(r.shapiroWilk->n, 3);
    EXPECT_FALSE(r.lillieforsKS);
    const auto both = NormalityTests::report(V{1, 2, 4, 7, 11});
    EXPECT_EQ(both.shapiroWilk, NormalityTests::shapiroWilk(V{1, 2, 4, 7, 11}));
    EXPECT_EQ(both.lillieforsKS, NormalityTests::lillieforsKS(V{1, 2, 4, 7, 11}));
}

TEST(NormalityTests, InverseNormal) {
    EXPECT_DOUBLE_EQ(NormalityTests::inverseStandardNormalCDF(0.5), 0.0);
    EXPECT_EQ(NormalityTests::inverseStandardNormalCDF(0.0), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(NormalityTests::inverseStandardNormalCDF(1.0), std::numeric_limits<double>::infinity());
    // R: qnorm(c(0.001, 0.02, 0.3, 0.975)) = -3.090232306 -2.053748911 -0.5244005127 1.959963985
    const double p[] = {0.001, 0.02, 0.3, 0.975};
    const double q[] = {-3.090232306167813, -2.053748910631823, -0.5244005127080407, 1.959963984540054};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(NormalityTests::inverseStandardNormalCDF(p[i]), q[i], 1e-12);
        // Forming 1 - p rounds by up to about 5.6e-17. At p = 0.001 the slope of the inverse,
        // about 300, makes that roughly 2e-14, well within the tolerance.
        EXPECT_NEAR(NormalityTests::inverseStandardNormalCDF(1.0 - p[i]), -q[i], 1e-12);
    }
}

// Relative error at most 1e-14 (14 correct digits) from the centre to p = 1e-300, on both sides.
TEST(NormalityTests, InverseNormalKeepsFourteenDigitsIntoTheFarTails) {
    // R 4.2: sprintf("%.17g", qnorm(p)) for the double p as written here.
    const struct {
        // The reference must belong to the very double that is stored. Just below 1 doubles lie
        // 1.1e-16 apart, which is 11% of the tail at 0.999999999999999, so a q computed from the
        // decimal text could differ visibly.
        double p, q;
    } cases[] = {
        {1.0000000000000001e-05, -4.2648907939228256}, {1e-10, -6.3613409024040557},
        {9.9999999999999995e-21, -9.2623400897984052}, {1e-50, -14.933337534788489},
        {1e-100, -21.273453560965319},                 {9.9999999999999998e-201, -30.205594179579634},
        {1e-300, -37.047096299361201},                 {0.02, -2.0537489106318225},
        {0.29999999999999999, -0.52440051270804067},   {0.999, 3.0902323061678132},
        {0.99999899999999997, 4.7534243088170891},     {0.99999999989999999, 6.3613408896974208},
        {0.999999999999999, 7.9414444874159766},
    };
    for (const auto& c : cases) {
        // The bound grows with the quantile: at q = -37.05 it is about 3.7e-13.
        EXPECT_NEAR(NormalityTests::inverseStandardNormalCDF(c.p), c.q, 1e-14 * std::fabs(c.q)) << "p = " << c.p;
    }
}

// nortest 1.0-4: lillie.test(x[!is.na(x)]) on every numeric column of mtcars, iris and
// airquality, written by tools/lilliefors_reference.R. Many of these columns lie far in the tail
// (cyl, vs, am, Petal.Length), where the p value must stay above 0.
TEST(NormalityTests, LillieforsAgreesWithNortestOnRDataSets) {
    std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/describe/lilliefors_r.json");
    const nlohmann::json doc = nlohmann::json::parse(in);
    // Without this count an empty or shortened fixture would let the loop pass while checking
    // little or nothing.
    ASSERT_EQ(doc.size(), 21u);
    for (const auto& column : doc) {
        SCOPED_TRACE(column.at("dataset").get<std::string>() + " " + column.at("column").get<std::string>());
        std::vector<std::optional<double>> values;
        for (const auto& v : column.at("values")) {
            // A JSON null is a missing cell; report drops it, as the reference run did with is.na.
            values.push_back(v.is_null() ? std::nullopt : std::optional<double>(v.get<double>()));
        }
        const auto r = NormalityTests::report(values).lillieforsKS;
        ASSERT_TRUE(r);
        EXPECT_NEAR(r->statistic, column.at("D").get<double>(), 1e-12);
        const double p = column.at("p").get<double>();
        EXPECT_NEAR(r->pValue, p, 1e-6);
        // The relative bound guards the tail: for a p of 1e-20 the absolute 1e-6 above would
        // accept 0 as well.
        EXPECT_NEAR(r->pValue, p, 1e-9 * p);
        EXPECT_GT(r->pValue, 0.0);
    }
}

TEST(NormalityTests, LillieforsPNeverReachesZero) {
    // Two clusters far apart: D is near its largest, and at n = 2000 the tail underflows.
    V split(2000);
    // Even indices fall in 0 to 2 and odd ones in 1000 to 1002, with steps of 1e-3 keeping the
    // values distinct. The clusters sit about one standard deviation either side of the mean, so D
    // is near 0.5 - Φ(-1) = 0.34.
    for (std::size_t i = 0; i < split.size(); ++i) split[i] = i % 2 ? 1000.0 + double(i) * 1e-3 : double(i) * 1e-3;
    const auto r = NormalityTests::lillieforsKS(split);
    ASSERT_TRUE(r);
    EXPECT_GT(r->pValue, 0.0);
    // Together the two bounds require a result that is tiny but still positive, so a p simply cut
    // off at some moderate floor would fail.
    EXPECT_LT(r->pValue, 1e-300);
}

TEST(NormalityTests, ShapiroWilkAgreesWithR) {
    for (const auto& s : testing::referenceSamples()) {
        SCOPED_TRACE(s.name);
        const auto r = NormalityTests::shapiroWilk(s.values);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->n, static_cast<std::int64_t>(s.values.size()));
        // R: shapiro.test(x)$statistic and $p.value
        const double w = s.r["shapiro_test_W"].get<double>();
        const double p = s.r["shapiro_test_p"].get<double>();
        EXPECT_NEAR(r->statistic, w, 1e-12);
        // Relative agreement, down to the far tail (p near 1e-17 at n = 300 and 1000).
        EXPECT_NEAR(r->pValue, p, 1e-8 * p);
    }
}

TEST(NormalityTests, LillieforsDAgreesWithStatsmodelsAndTheDefinition) {
    for (const auto& s : testing::referenceSamples()) {
        SCOPED_TRACE(s.name);
        const auto r = NormalityTests::lillieforsKS(s.values);
        ASSERT_TRUE(r);
        // statsmodels.stats.diagnostic.lilliefors(x)[0]; the definition written out in R with pnorm
        EXPECT_NEAR(r->statistic, s.statsmodels["lilliefors_D"].get<double>(), 1e-12);
        // A second reference for the same D, computed from the definition, so agreement does not
        // rest on one library's implementation.
        EXPECT_NEAR(r->statistic, s.r["lilliefors_D_formula"].get<double>(), 1e-12);
        // The p value comes from a different approximation than statsmodels' table, so only the
        // verdict at .05 and the rough size are compared.
        const double table = s.statsmodels["lilliefors_p_table"].get<double>();
        // Comparing the two verdicts with each other, not with a fixed answer, lets samples on
        // either side of .05 share one loop.
        EXPECT_EQ(r->pValue < 0.05, table < 0.05) << r->pValue << " vs " << table;
        EXPECT_NEAR(r->pValue, table, 0.05);
    }
}

}  // namespace
}  // namespace zentra
