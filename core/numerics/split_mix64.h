#pragma once

// The engine's one seeded generator. Every analysis that draws at random takes a caller-given
// seed, so a run with the same seed repeats exactly, on any platform.

#include <cstdint>
#include <limits>

namespace zentra {

struct SplitMix64 {
    using result_type = std::uint64_t;

    std::uint64_t state = 0;

    // The seed is the state as given: no warm-up draws.
    constexpr explicit SplitMix64(std::uint64_t seed) noexcept : state(seed) {}

    constexpr std::uint64_t next() noexcept {
        state += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }

    // One step; the top 53 bits scaled into [0, 1). Never 1.
    constexpr double nextUnitDouble() noexcept {
        return static_cast<double>(next() >> 11) * 0x1.0p-53;
    }

    // Lets the generator drive standard-library algorithms one 64-bit output at a time.
    static constexpr result_type min() noexcept { return 0; }
    static constexpr result_type max() noexcept {
        return std::numeric_limits<result_type>::max();
    }
    constexpr result_type operator()() noexcept { return next(); }

    friend constexpr bool operator==(const SplitMix64&, const SplitMix64&) = default;
};

}  // namespace zentra
