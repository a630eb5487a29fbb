#pragma once

// The 15-point Gauss-Hermite rule for the weight exp(-t^2): ascending nodes and the natural
// logarithms of their weights (the weights sum to sqrt(pi)). Constant tables, so every fit on
// every thread reads the same values without any initialisation.

#include <array>

namespace zentra::GaussHermite15 {

inline constexpr int kPoints = 15;

inline constexpr std::array<double, kPoints> nodes{
    -4.4999907073093919, -3.6699503734044527, -2.9671669279056032, -2.325732486173858,
    -1.7199925751864888, -1.1361155852109206, -0.56506958325557577, 0.0,
    0.56506958325557577,  1.1361155852109206,  1.7199925751864888,  2.325732486173858,
    2.9671669279056032,   3.6699503734044527,  4.4999907073093919};

inline constexpr std::array<double, kPoints> logWeights{
    -20.302928008586704, -13.758076387088341, -9.2102959606373833, -5.8859992534909615,
    -3.4808890500994263, -1.8420706199969905, -0.88666230220496067, -0.5725231909461288,
    -0.88666230220496067, -1.8420706199969905, -3.4808890500994263, -5.8859992534909615,
    -9.2102959606373833, -13.758076387088341, -20.302928008586704};

// -log sqrt(2 pi): the standard normal density's constant.
inline constexpr double kLogStandardNormalConstant = -0.9189385332046727;

}  // namespace zentra::GaussHermite15
