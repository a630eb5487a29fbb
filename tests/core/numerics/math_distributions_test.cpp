#include "core/numerics/math_distributions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace zentra {
namespace {

namespace MD = MathDistributions;
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = std::nan("");

void expectRelative(double actual, double expected, double tol) {
    EXPECT_NEAR(actual, expected, tol * std::abs(expected)) << "expected " << expected;
}

TEST(MathDistributions, ChiSquareAndFBoundaries) {
    for (const double df : {0.5, 1.0, 2.0, 17.0, 20000.0}) {
        EXPECT_EQ(MD::chiSquareRightTailPValue(0, df), 1.0);
        EXPECT_EQ(MD::chiSquareRightTailPValue(inf, df), 0.0);
    }
    for (const double x : {0.3, 4.0, 31.5}) {
        expectRelative(MD::chiSquareRightTailPValue(x, 2), std::exp(-x / 2), 1e-14);
    }
    EXPECT_TRUE(std::isnan(MD::chiSquareRightTailPValue(-1, 3)));
    EXPECT_TRUE(std::isnan(MD::chiSquareRightTailPValue(1, 0)));
    EXPECT_TRUE(std::isnan(MD::chiSquareRightTailPValue(nan, 3)));
    EXPECT_TRUE(std::isnan(MD::chiSquareRightTailPValue(1, nan)));

    EXPECT_EQ(MD::fRightTailPValue(0, 3, 12), 1.0);
    EXPECT_EQ(MD::fRightTailPValue(inf, 3, 12), 0.0);
    for (const double f : {0.2, 1.7, 9.0}) {
        EXPECT_EQ(MD::fRightTailPValue(f, 4, inf), MD::chiSquareRightTailPValue(f * 4, 4));
    }
    EXPECT_TRUE(std::isnan(MD::fRightTailPValue(-0.1, 3, 12)));
    EXPECT_TRUE(std::isnan(MD::fRightTailPValue(1, 0, 12)));
    EXPECT_TRUE(std::isnan(MD::fRightTailPValue(1, 3, -2)));
    EXPECT_TRUE(std::isnan(MD::fRightTailPValue(nan, 3, 12)));
}

TEST(MathDistributions, LargeDegreesOfFreedomAndFarTails) {
    // R 4.2: pchisq(20000, 20000, lower.tail = FALSE); a 200-term series stops at 0.521.
    expectRelative(MD::chiSquareRightTailPValue(20000, 20000), 0.49867019166004478, 1e-12);
    // R 4.2: tails far below 1e-16 stay representable instead of collapsing to 0.
    expectRelative(MD::chiSquareRightTailPValue(500, 3), 4.7716720319127583e-108, 1e-11);
    expectRelative(MD::studentTPValue(1e3, 30), 2.0720034831117716e-69, 1e-11);   // 2*pt(-1e3, 30)
    expectRelative(MD::fRightTailPValue(1e4, 5, 100), 2.803685902731223e-133, 1e-11);
    expectRelative(MD::studentTPValue(30, inf), 9.8134278542963744e-198, 1e-11);  // 2*pnorm(-30)
    expectRelative(MD::regularizedIncompleteBeta(50, 2, 1e-3), 5.0949999999999558e-149, 1e-11);
}

TEST(MathDistributions, StudentT) {
    for (const double df : {0.7, 1.0, 5.0, 300.0, inf}) {
        EXPECT_EQ(MD::studentTPValue(0, df), 1.0);
        EXPECT_EQ(MD::studentTPValue(inf, df), 0.0);
        EXPECT_EQ(MD::studentTPValue(-inf, df), 0.0);
        EXPECT_EQ(MD::studentTCDF(0, df), 0.5);
        for (const double t : {0.3, 1.96, 7.5}) {
            EXPECT_NEAR(MD::studentTCDF(-t, df) + MD::studentTCDF(t, df), 1.0, 1e-15);
            EXPECT_NEAR(MD::studentTPValue(-t, df), 2 * MD::studentTCDF(-t, df), 1e-15);
        }
    }
    EXPECT_TRUE(std::isnan(MD::studentTPValue(1, 0)));
    EXPECT_TRUE(std::isnan(MD::studentTPValue(nan, 4)));
    EXPECT_TRUE(std::isnan(MD::studentTCDF(1, -1)));

    // R 4.2: qt(0.975, 10), qt(0.975, 1), qt(1 - 0.0005, 1) (beyond any fixed search bound).
    EXPECT_NEAR(MD::studentTCritical(0.05, 10), 2.2281, 5e-5);
    EXPECT_NEAR(MD::studentTCritical(0.05, 1), 12.7062, 5e-5);
    expectRelative(MD::studentTCritical(0.001, 1), 636.6192487687897, 1e-12);
    for (const double alpha : {0.0, 1.0, -0.1, 1.5, nan}) {
        EXPECT_TRUE(std::isnan(MD::studentTCritical(alpha, 10))) << alpha;
    }
    EXPECT_TRUE(std::isnan(MD::studentTCritical(0.05, 0)));
}

TEST(MathDistributions, SpecialFunctions) {
    EXPECT_NEAR(MD::logGamma(1), 0, 1e-14);
    EXPECT_NEAR(MD::logGamma(2), 0, 1e-14);
    EXPECT_NEAR(MD::logGamma(0.5), std::log(std::sqrt(std::acos(-1.0))), 1e-15);
    EXPECT_EQ(MD::logGamma(0), inf);
    EXPECT_EQ(MD::logGamma(-3), inf);
    EXPECT_TRUE(std::isnan(MD::logGamma(-0.5)));  // Gamma(-0.5) < 0
    // R 4.2: lgamma(-1.5); Gamma is positive on (-2, -1).
    EXPECT_NEAR(MD::logGamma(-1.5), 0.86004701537648109, 1e-14);

    for (const double a : {0.5, 3.0, 1e4}) {
        for (const double b : {0.5, 3.0, 1e4}) {
            EXPECT_EQ(MD::regularizedIncompleteBeta(a, b, 0), 0.0);
            EXPECT_EQ(MD::regularizedIncompleteBeta(a, b, -1), 0.0);
            EXPECT_EQ(MD::regularizedIncompleteBeta(a, b, nan), 0.0);
            EXPECT_EQ(MD::regularizedIncompleteBeta(a, b, 1), 1.0);
            EXPECT_EQ(MD::regularizedIncompleteBeta(a, b, 2), 1.0);
        }
    }

    // The continued fraction reproduces I_x(a, b) on its side of the mean, also for large a, b.
    // R 4.2: pbeta(0.3, 2.5, 10); pbeta(0.49, 1e4, 1e4); pbeta(0.2, 3, 0.5).
    struct Case {
        double a, b, x, expected;
    };
    for (const auto& c : {Case{2.5, 10, 0.3, 0.8226601191925299},
                          Case{1e4, 1e4, 0.49, 0.0023370593301101643},
                          Case{3, 0.5, 0.2, 0.0027136820350937962}}) {
        const double front = std::exp(MD::logGamma(c.a + c.b) - MD::logGamma(c.a) -
                                      MD::logGamma(c.b) + c.a * std::log(c.x) +
                                      c.b * std::log1p(-c.x));
        expectRelative(front * MD::betaContinuedFraction(c.a, c.b, c.x) / c.a, c.expected, 1e-9);
    }

    EXPECT_NEAR(MD::gammaSeriesP(3, 2) + MD::gammaContinuedFractionQ(3, 2), 1.0, 1e-15);
    EXPECT_EQ(MD::gammaSeriesP(3, 0), 0.0);
    EXPECT_TRUE(std::isnan(MD::gammaSeriesP(-1, 2)));
    EXPECT_TRUE(std::isnan(MD::gammaContinuedFractionQ(nan, 2)));
}

// R 4.2 (tools/poisson_density_reference.R): dpois(y, mu, log = TRUE). The counts near 1e15 are
// where y log(mu) - mu - lgamma(y + 1) keeps no digit; 20, 50, 150 and 600 reach the three
// lengths of the Stirling series, the smaller counts its table.
TEST(MathDistributions, PoissonLogProbabilityAgreesWithDpois) {
    const struct {
        double y, mu, expected;
    } cases[] = {
        {0, 3.5, -3.5},
        {1, 3.5, -2.2472370315046319},
        {2, 3.5, -1.6876212435692093},
        {3, 3.5, -1.5334705637419512},
        {7, 3.5, -3.2558205815978383},
        {20, 3.5, -20.780357090846127},
        {150, 3.5, -420.60566057511852},
        {50, 48.2, -2.9098158989452996},
        {600, 611.5, -4.2263623030403688},
        {4, 1e-10, -95.281457550209765},
        {1e15, 1e15, -18.188326730660016},
        {1e15 + 3e7, 1e15, -18.638326741160014},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        expectRelative(MD::poissonLogProbability(c.y, c.mu), c.expected, 1e-13);
    }
    EXPECT_EQ(MD::poissonLogProbability(0, 0), 0.0);
    EXPECT_EQ(MD::poissonLogProbability(3, 0), -inf);
    EXPECT_TRUE(std::isnan(MD::poissonLogProbability(-1, 2)));
    EXPECT_TRUE(std::isnan(MD::poissonLogProbability(2, nan)));

    // The half unit deviance: mu at y = 0; where y is near mu its series agrees with the direct
    // form at ordinary sizes (by hand: 12 ln(12/10) - 2) and stays exact, not 0, near 1e15, where
    // (y - mu)^2 / (2 mu) = 0.45 leads it (the next term, -(y - mu)^3 / (6 mu^2), is below 1e-8).
    EXPECT_EQ(MD::poissonDevianceTerm(0, 2.5), 2.5);
    EXPECT_NEAR(MD::poissonDevianceTerm(12, 10), 12 * std::log(1.2) - 2, 1e-15);
    EXPECT_NEAR(MD::poissonDevianceTerm(40, 2), 40 * std::log(20.0) - 38, 1e-13);
    EXPECT_NEAR(MD::poissonDevianceTerm(1e15 + 3e7, 1e15), 0.45 - 4.5e-9, 1e-12);
    EXPECT_EQ(MD::poissonDevianceTerm(7, 7), 0.0);
    EXPECT_TRUE(std::isnan(MD::poissonDevianceTerm(1, 0)));
}

TEST(MathDistributions, StudentizedRange) {
    // The range of two normals is sqrt(2) |Z|: 2 Phi(w / sqrt 2) - 1 (scipy: 0.5204998778130465).
    for (const double w : {0.2, 1.0, 3.0, 6.5}) {
        EXPECT_NEAR(MD::standardRangeCDF(w, 2), std::erf(w / 2), 1e-9) << w;
    }
    EXPECT_NEAR(MD::standardRangeCDF(1, 2), 0.5204998778130465, 1e-9);
    EXPECT_EQ(MD::standardRangeCDF(0.5, 1), 1.0);
    EXPECT_EQ(MD::standardRangeCDF(0, 1), 0.0);
    EXPECT_EQ(MD::standardRangeCDF(-1, 4), 0.0);
    EXPECT_EQ(MD::standardRangeCDF(nan, 4), 0.0);

    // scipy 1.10 studentized_range.ppf.
    EXPECT_NEAR(MD::studentizedRangeQuantile(0.95, 3, 10), 3.876776750013158, 1e-8);
    EXPECT_NEAR(MD::studentizedRangeQuantile(0.95, 2, 20), 2.9499977977379763, 1e-8);
    EXPECT_NEAR(MD::studentizedRangeQuantile(0.95, 4, 30000), 3.63336318665915, 1e-7);
    // Quantiles outside the usual tables: above 15 at small df, below 0.5 at small p.
    EXPECT_NEAR(MD::studentizedRangeQuantile(0.99, 3, 2), 19.018935987312496, 1e-6);
    EXPECT_NEAR(MD::studentizedRangeQuantile(0.999, 3, 2), 60.41777661374321, 1e-5);
    EXPECT_NEAR(MD::studentizedRangeQuantile(0.01, 2, 10), 0.018173039108758345, 1e-9);

    EXPECT_EQ(MD::studentizedRangeCDF(0, 3, 10), 0.0);
    EXPECT_EQ(MD::studentizedRangeCDF(-2, 3, 10), 0.0);
    EXPECT_EQ(MD::studentizedRangeCDF(inf, 3, 10), 1.0);
    for (const auto& [k, df] : {std::pair<std::int64_t, double>{1, 10}, {3, 1.5}, {3, nan}, {0, 10}}) {
        EXPECT_TRUE(std::isnan(MD::studentizedRangeCDF(2, k, df))) << k << ", " << df;
        EXPECT_TRUE(std::isnan(MD::studentizedRangeQuantile(0.5, k, df))) << k << ", " << df;
    }
    for (const double p : {0.0, 1.0, -0.5, nan}) {
        EXPECT_TRUE(std::isnan(MD::studentizedRangeQuantile(p, 3, 10))) << p;
    }
    EXPECT_TRUE(std::isnan(MD::studentizedRangeCDF(nan, 3, 10)));
}

TEST(MathDistributions, SafeToCallFromSeveralThreads) {
    // Fits run on worker threads; the kernels must give the same answers there.
    const auto work = [] {
        double sum = 0;
        for (int i = 1; i <= 200; ++i) {
            const double x = -0.5 - i * 0.37;
            sum += std::isnan(MD::logGamma(x)) ? 1 : MD::logGamma(x);
            sum += MD::chiSquareRightTailPValue(i * 0.9, 7) + MD::studentTPValue(i * 0.01, 12);
        }
        return sum;
    };
    const double serial = work();
    std::vector<double> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back([&r, &work] { r = work(); });
    for (auto& t : threads) t.join();
    for (const double r : results) EXPECT_EQ(r, serial);
}

}  // namespace
}  // namespace zentra
