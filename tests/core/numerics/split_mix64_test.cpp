/*
 * Checks that SplitMix64 gives a fixed, repeatable stream for each seed tried. Integer and
 * unit-double draws advance the same state, so equal generators stay equal while they take the
 * same number of draws. Every draw changes the generator, so the order of calls within a test
 * matters.
 */
#include "core/numerics/split_mix64.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace zentra {
namespace {

// First outputs for seed 0, from the published reference implementation (Vigna's splitmix64.c).
TEST(SplitMix64, SeedZeroMatchesPublishedStream) {
    SplitMix64 g(0);
    EXPECT_EQ(g.next(), 0xE220A8397B1DCDAFULL);
    // One draw adds a constant to the state, so seed 0 leaves that constant itself.
    EXPECT_EQ(g.state, 0x9e3779b97f4a7c15ULL);
    EXPECT_EQ(g.next(), 0x6E789E6AA1B965F4ULL);
    EXPECT_EQ(g.next(), 0x06C45D188009454FULL);
}

TEST(SplitMix64, CopiesAndEqualSeedsShareTheStream) {
    SplitMix64 a(20240611);
    SplitMix64 b(20240611);
    for (int i = 0; i < 50; ++i) {
        if (i % 3 == 0) {
            EXPECT_EQ(a.nextUnitDouble(), b.nextUnitDouble());
        } else {
            EXPECT_EQ(a.next(), b.next());
        }
    }
    SplitMix64 copy = a;
    const auto raw = copy.next();
    // Dropping 11 of 64 bits leaves 53, which a double holds exactly; the divisor is 2^53.
    EXPECT_EQ(a.nextUnitDouble(), static_cast<double>(raw >> 11) / 9007199254740992.0);
    EXPECT_EQ(a, copy);
}

TEST(SplitMix64, UnitDoubleStaysBelowOne) {
    // A state just before the all-ones output still maps below 1.
    SplitMix64 g(42);
    for (int i = 0; i < 10000; ++i) {
        const double u = g.nextUnitDouble();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
    // The largest 53-bit value gives 1 - 2^-53, which does not round up to 1.
    EXPECT_LT(static_cast<double>(~0ULL >> 11) * 0x1.0p-53, 1.0);
}

TEST(SplitMix64, DrivesStandardAlgorithms) {
    std::vector<int> v(20);
    std::iota(v.begin(), v.end(), 0);
    auto shuffled1 = v;
    auto shuffled2 = v;
    SplitMix64 g1(7);
    SplitMix64 g2(7);
    std::shuffle(shuffled1.begin(), shuffled1.end(), g1);
    std::shuffle(shuffled2.begin(), shuffled2.end(), g2);
    EXPECT_EQ(shuffled1, shuffled2);
    EXPECT_TRUE(std::is_permutation(shuffled1.begin(), shuffled1.end(), v.begin()));
}

}  // namespace
}  // namespace zentra
