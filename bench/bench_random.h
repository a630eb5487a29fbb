#pragma once

// The benchmarks' generated data: SplitMix64 uniforms, Box-Muller normals and logistic draws,
// so every run (and every machine) builds the same rows from the same seed.

#include <cmath>
#include <cstdint>

namespace zentra::bench {

class SplitMixRandom {
public:
    explicit SplitMixRandom(std::uint64_t seed) : state_(seed) {}
    double uniform() {
        state_ += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
    }
    double normal() { return std::sqrt(-2 * std::log(uniform())) * std::cos(6.283185307179586 * uniform()); }
    double logistic() {
        const double u = uniform();
        return std::log(u / (1 - u));
    }

private:
    std::uint64_t state_;
};

}  // namespace zentra::bench
