#include "core/latent/omega_reliability.h"

#include "tests/core/latent/data_reduction_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zentra {
namespace {

using reduction_test::readReductionCsv;
using reduction_test::reductionReference;

const std::vector<std::string> kOmegaFixedNotes{
    "Omega is internal-consistency evidence, not validity.",
    "This estimate assumes a single common factor (one-factor congeneric model).",
    "Omega does not assume equal item loadings; Cronbach alpha does (tau-equivalence)."};

// One-factor PA loadings from psych::fa(hs, 1, fm = "pa", SMC = TRUE, max.iter = 100,
// min.err = 1e-14), omega = (sum l)^2 / ((sum l)^2 + sum(1 - l^2)) computed in R, and
// psych::alpha()$total$raw_alpha (tools/data_reduction_reference.R): 0.76436 against 0.76049.
TEST(OmegaReliabilityAnalyzer, MatchesOneFactorPrincipalAxisAndAlphaFromR) {
    const auto& ref = reductionReference()["omega"];
    const auto items = readReductionCsv("sem/holzinger_swineford.csv")
                           .columns({"x1", "x2", "x3", "x4", "x5", "x6", "x7", "x8", "x9"});
    const auto result = OmegaReliabilityAnalyzer::analyze(items);
    ASSERT_TRUE(result);
    const auto loadings = ref["loadings"].get<std::vector<double>>();
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(result->loadings[i], loadings[i], 1e-6);
    EXPECT_NEAR(result->omegaTotal, ref["omega"].get<double>(), 1e-7);
    ASSERT_TRUE(result->cronbachAlpha);
    EXPECT_NEAR(*result->cronbachAlpha, ref["alpha"].get<double>(), 1e-12);
    auto notes = kOmegaFixedNotes;
    notes.push_back("Omega exceeds alpha, consistent with unequal loadings where alpha underestimates reliability.");
    EXPECT_EQ(result->reportingNotes, notes);
    EXPECT_EQ(result->readiness->status, AnalysisReadinessStatus::ready);
    EXPECT_EQ(result->casesUsed, 301);
}

// Generated sets whose R values are in the reference: four parallel items, where omega 0.796470
// and alpha 0.796428 agree within 0.0001; four with one reverse-keyed item, which keeps its
// negative loading and gives alpha -0.0086 beside omega 0.9171; six items on two unrelated
// factors, alpha 0.7557 above the one-factor omega 0.6830.
TEST(OmegaReliabilityAnalyzer, ComparisonNoteFollowsTheDifference) {
    std::vector<std::vector<std::optional<double>>> parallel(4);
    std::vector<std::vector<std::optional<double>>> reversed(4);
    std::vector<std::vector<std::optional<double>>> twoFactor(6);
    for (int r = 0; r < 120; ++r) {
        const double f = std::sin(0.37 * r);
        for (int i = 0; i < 6; ++i) {
            const double e = std::sin(2.9 * r * (i + 1) + 0.7 * i);
            if (i < 4) {
                parallel[i].push_back(f + e);
                reversed[i].push_back(i == 3 ? -(f + 0.3 * e) : f + 0.3 * e);
            }
            twoFactor[i].push_back((i < 3 ? f : std::cos(0.53 * r + 0.2)) + 0.4 * e);
        }
    }
    struct Case {
        const std::vector<std::vector<std::optional<double>>>& items;
        const char* reference;
        std::string note;
    };
    const std::vector<Case> cases{
        {parallel, "omega_parallel", "Omega and alpha agree here, consistent with near-equal loadings."},
        {reversed, "omega_reversed",
         "Omega exceeds alpha, consistent with unequal loadings where alpha underestimates reliability."},
        {twoFactor, "omega_two_factor", "Alpha exceeds omega here; inspect dimensionality and item loadings."}};
    for (const auto& c : cases) {
        const auto& ref = reductionReference()[c.reference];
        const auto result = OmegaReliabilityAnalyzer::analyze(c.items);
        ASSERT_TRUE(result && result->cronbachAlpha);
        const auto loadings = ref["loadings"].get<std::vector<double>>();
        ASSERT_EQ(result->loadings.size(), loadings.size());
        for (std::size_t i = 0; i < loadings.size(); ++i) EXPECT_NEAR(result->loadings[i], loadings[i], 1e-6) << c.reference;
        EXPECT_NEAR(result->omegaTotal, ref["omega"].get<double>(), 1e-7);
        EXPECT_NEAR(*result->cronbachAlpha, ref["alpha"].get<double>(), 1e-12);
        ASSERT_EQ(result->reportingNotes.size(), 4u);
        EXPECT_EQ(std::vector(result->reportingNotes.begin(), result->reportingNotes.begin() + 3), kOmegaFixedNotes);
        EXPECT_EQ(result->reportingNotes[3], c.note);
    }
}

// The sign rule: fewer than half positive flips all; exactly half keeps them.
TEST(OmegaReliabilityAnalyzer, SingleFactorLoadingsSignRule) {
    // Items 1 and 2 load positively, items 3 and 4 negatively: half positive, signs kept.
    const std::vector<double> half{1, 0.5, -0.5, -0.5, 0.5, 1, -0.5, -0.5, -0.5, -0.5, 1, 0.5, -0.5, -0.5, 0.5, 1};
    const auto kept = OmegaReliabilityAnalyzer::singleFactorLoadings(half, 4);
    ASSERT_TRUE(kept);
    int positive = 0;
    for (const double l : *kept) positive += l > 0;
    EXPECT_EQ(positive, 2);
    // One reverse-keyed item among three: two of three positive after the rule.
    const std::vector<double> three{1, 0.6, -0.6, 0.6, 1, -0.6, -0.6, -0.6, 1};
    const auto loadings = OmegaReliabilityAnalyzer::singleFactorLoadings(three, 3);
    ASSERT_TRUE(loadings);
    EXPECT_GT((*loadings)[0], 0.0);
    EXPECT_GT((*loadings)[1], 0.0);
    EXPECT_LT((*loadings)[2], 0.0);
}

TEST(OmegaReliabilityAnalyzer, AlphaAndOmegaShareTheCompleteRows) {
    auto items = readReductionCsv("sem/holzinger_swineford.csv").columns({"x4", "x5", "x6"});
    auto trimmed = items;
    for (auto& column : trimmed) column.erase(column.begin(), column.begin() + 2);
    items[0][0].reset();
    items[2][1] = std::numeric_limits<double>::quiet_NaN();
    const auto result = OmegaReliabilityAnalyzer::analyze(items);
    const auto expected = OmegaReliabilityAnalyzer::analyze(trimmed);
    ASSERT_TRUE(result && expected);
    EXPECT_EQ(result->casesUsed, 299);
    EXPECT_EQ(result->omegaTotal, expected->omegaTotal);
    EXPECT_EQ(result->cronbachAlpha, expected->cronbachAlpha);
    EXPECT_EQ(result->readiness->totalRows, 301);
    EXPECT_FALSE(OmegaReliabilityAnalyzer::analyze({items[0]}));
}

}  // namespace
}  // namespace zentra
