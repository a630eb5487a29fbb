#pragma once

// The engine's one source of probabilities for test statistics, and the special functions
// beneath them. Pure functions of doubles: no state, no allocation, nothing thrown. Invalid
// arguments (listed with each function) give NaN.

#include <cstdint>

namespace zentra::MathDistributions {

// P(X >= x) for chi-square X with df degrees of freedom. NaN unless x >= 0 and df > 0.
double chiSquareRightTailPValue(double x, double df);

// P(F >= f) with (df1, df2) degrees of freedom; df2 may be infinite (the chi-square limit).
// NaN unless df1 > 0, df2 > 0 and f >= 0.
double fRightTailPValue(double f, double df1, double df2);

// Two-sided P(|T| >= |t|); df may be infinite (the normal limit). NaN unless df > 0.
double studentTPValue(double t, double df);

// P(T <= t). df > 0 is the caller's duty (otherwise NaN).
double studentTCDF(double t, double df);

// The c >= 0 with P(|T| >= c) = twoTailedAlpha. NaN unless 0 < alpha < 1 and df > 0.
double studentTCritical(double twoTailedAlpha, double df);

// ln Gamma(x) where Gamma(x) > 0; NaN where Gamma is negative, +infinity at the poles.
double logGamma(double x);

// ln P(Y = y) for Y Poisson with mean mu, in Loader's saddle-point form
//   -s(y) - poissonDevianceTerm(y, mu) - ln(2 pi y) / 2,
// s(y) = ln y! - (y + 1/2) ln y + y - ln sqrt(2 pi) being the error of Stirling's formula, which
// keeps its digits where y ln mu - mu - ln y! cancels (counts near 1e15 lose every digit
// there). 0 for y = 0 and mu = 0, -mu for y = 0. NaN unless y >= 0 and mu >= 0; y is taken as
// given (a non-integer y gives the continuous extension).
double poissonLogProbability(double y, double mu);

// y ln(y / mu) - (y - mu), the unit deviance of a count y against the mean mu divided by 2,
// summed as a series where y is near mu (where the two terms cancel). mu for y = 0. NaN unless
// y >= 0 and mu > 0 (or y = mu = 0, which gives 0).
double poissonDevianceTerm(double y, double mu);

// Regularised lower and upper incomplete gamma P(a, x) and Q(a, x) (a > 0, x >= 0).
double gammaSeriesP(double a, double x);
double gammaContinuedFractionQ(double a, double x);

// Regularised incomplete beta I_x(a, b): 0 for x <= 0 (or NaN), 1 for x >= 1.
double regularizedIncompleteBeta(double a, double b, double x);

// The continued fraction of I_x(a, b) (modified Lentz), as used where x < (a+1)/(a+b+2):
// I_x(a, b) = x^a (1-x)^b / (a B(a, b)) * betaContinuedFraction(a, b, x).
double betaContinuedFraction(double a, double b, double x);

// P(range of k independent standard normal values <= w).
double standardRangeCDF(double w, std::int64_t k);

// P(Q <= q) for the studentized range of k means with df error degrees of freedom.
// NaN unless k >= 2 and df >= 2; df may be infinite.
double studentizedRangeCDF(double q, std::int64_t k, double df);

// The q with P(Q <= q) = p. NaN unless 0 < p < 1, k >= 2 and df >= 2.
double studentizedRangeQuantile(double p, std::int64_t k, double df);

}  // namespace zentra::MathDistributions
