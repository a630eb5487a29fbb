#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/multilevel/nelder_mead.h"

namespace {

using zentra::NelderMeadFit;
using zentra::NelderMeadSettings;
namespace NelderMead = zentra::NelderMead;

struct SimplexVariant {
    std::string name;
    NelderMeadSettings settings;
};

// The four settings the mixed-model fits use.
std::vector<SimplexVariant> simplexVariants() {
    return {{"general", NelderMeadSettings::general(4000)},
            {"generalized", NelderMeadSettings::generalized(2000)},
            {"nestedVariance", NelderMeadSettings::nestedVariance()},
            {"crossedVariance", NelderMeadSettings::crossedVariance()}};
}

double rosenbrockValue(const std::vector<double>& x) {
    return 100 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1 - x[0]) * (1 - x[0]);
}

TEST(NelderMeadVariants, FirstSimplexStepsPerVariant) {
    // start (0, 1e-9, 5, -2, 1e-7): the step is the fraction of the magnitude above the
    // threshold and the absolute step at or below it, always added.
    struct Row {
        std::string variant;
        std::vector<double> raised;  // coordinate i of vertex i + 1
    };
    const std::vector<Row> rows{
        {"general", {0.1, 1e-9 + 0.1, 5.5, -1.8, 1e-7 + 1e-8}},
        {"generalized", {0.1, 1e-9 + 0.1, 5.5, -1.8, 1e-7 + 1e-8}},
        {"nestedVariance", {0.05, 1e-9 + 0.05, 5.25, -1.9, 1e-7 + 0.05}},
        {"crossedVariance", {0.05, 1e-9 + 0.05, 5.25, -1.9, 1e-7 + 0.05}},
    };
    const std::vector<double> start{0, 1e-9, 5, -2, 1e-7};
    const auto variants = simplexVariants();
    for (std::size_t v = 0; v < variants.size(); ++v) {
        SCOPED_TRACE(variants[v].name);
        ASSERT_EQ(variants[v].name, rows[v].variant);
        NelderMeadSettings settings = variants[v].settings;
        settings.passCap = 0;
        std::vector<std::vector<double>> calls;
        const NelderMeadFit fit = NelderMead::minimize(start, settings, [&](const std::vector<double>& x) {
            calls.push_back(x);
            return static_cast<double>(calls.size());
        });
        ASSERT_EQ(calls.size(), 6u);
        EXPECT_EQ(calls[0], start);
        for (std::size_t i = 0; i < 5; ++i) {
            std::vector<double> expected = start;
            expected[i] = rows[v].raised[i];
            for (std::size_t j = 0; j < 5; ++j) EXPECT_DOUBLE_EQ(calls[i + 1][j], expected[j]);
        }
        // No pass ran: the best of the first simplex, not converged, no passes.
        EXPECT_EQ(fit.iterations, 0);
        EXPECT_FALSE(fit.converged);
        EXPECT_EQ(fit.point, start);
        EXPECT_EQ(fit.evaluations, 6);
    }
}

TEST(NelderMeadVariants, BehaviourTablePerVariant) {
    for (const auto& variant : simplexVariants()) {
        SCOPED_TRACE(variant.name);
        // A constant objective passes the spread test on the first pass and keeps the start.
        const NelderMeadFit flat = NelderMead::minimize({3.0, -1.0}, variant.settings,
                                                        [](const std::vector<double>&) { return 7.0; });
        EXPECT_TRUE(flat.converged);
        EXPECT_EQ(flat.iterations, 1);
        EXPECT_EQ(flat.point, (std::vector<double>{3.0, -1.0}));

        // One parameter: the second-worst is the best and the method runs unchanged. (An
        // asymmetric objective: two vertices straddling a symmetric minimum at equal height
        // would pass the spread test at once.)
        const NelderMeadFit line = NelderMead::minimize(
            {2.0}, variant.settings, [](const std::vector<double>& x) { return std::exp(x[0]) - 2 * x[0]; });
        EXPECT_NEAR(line.point[0], std::log(2.0), 1e-3);

        // Rosenbrock from (-1.2, 1) reaches (1, 1).
        const NelderMeadFit valley = NelderMead::minimize({-1.2, 1.0}, variant.settings, rosenbrockValue);
        EXPECT_TRUE(valley.converged);
        EXPECT_NEAR(valley.point[0], 1.0, 2e-2);
        EXPECT_NEAR(valley.point[1], 1.0, 4e-2);
        EXPECT_EQ(valley.value, rosenbrockValue(valley.point));

        // An objective without a minimum runs to the pass cap, not converged.
        NelderMeadSettings capped = variant.settings;
        capped.passCap = std::min<std::int64_t>(capped.passCap, 250);
        const NelderMeadFit downhill = NelderMead::minimize(
            {0.0}, capped, [](const std::vector<double>& x) { return -x[0]; });
        EXPECT_FALSE(downhill.converged);
        EXPECT_EQ(downhill.iterations, 250);
    }
}

TEST(NelderMeadVariants, SpreadTestFormAndNonFiniteValues) {
    // Values near 1e6 that differ by 1e-7: inside the relative tolerance (1e-10 * 1e6 = 1e-4)
    // but not the absolute one.
    auto nearlyFlat = [](const std::vector<double>& x) { return 1e6 + 1e-7 * x[0]; };
    const NelderMeadFit relative = NelderMead::minimize({1.0}, NelderMeadSettings::general(100), nearlyFlat);
    EXPECT_TRUE(relative.converged);
    EXPECT_EQ(relative.iterations, 1);
    const NelderMeadFit absolute = NelderMead::minimize({1.0}, NelderMeadSettings::nestedVariance(), nearlyFlat);
    EXPECT_GT(absolute.iterations, 1);

    // A failed point: the variance searches score it 1e300 and walk away from it; the general
    // minimiser takes infinity as returned.
    auto walled = [](const std::vector<double>& x) {
        return x[0] > 1.0 ? std::numeric_limits<double>::quiet_NaN() : std::exp(x[0]) - 2 * x[0];
    };
    for (const auto& variant : simplexVariants()) {
        SCOPED_TRACE(variant.name);
        const NelderMeadFit fit = NelderMead::minimize({0.0}, variant.settings, walled);
        EXPECT_NEAR(fit.point[0], std::log(2.0), 1e-3);
        EXPECT_TRUE(std::isfinite(fit.value));
    }
}

TEST(NelderMeadVariants, GeneralMinimizerReportsPassesAndKeepsTheFirstOfEqualBests) {
    const auto fit = zentra::NelderMeadOptimizer::minimize(
        {0.0, 0.0}, 0, [](const std::vector<double>&) { return 1.0; });
    EXPECT_EQ(fit.iterations, 0);
    EXPECT_FALSE(fit.converged);
    EXPECT_EQ(fit.point, (std::vector<double>{0.0, 0.0}));
    // The cap ends the search right after an expansion: the expanded point (in the last
    // position) is still returned when it holds the smallest value.
    const auto capped = zentra::NelderMeadOptimizer::minimize(
        {0.0}, 1, [](const std::vector<double>& x) { return -x[0]; });
    EXPECT_EQ(capped.iterations, 1);
    EXPECT_DOUBLE_EQ(capped.point[0], 0.3);  // c + 2 (c - x_worst) with c = 0.1, x_worst = 0
    EXPECT_DOUBLE_EQ(capped.value, -0.3);
}

}  // namespace
