// The studentized range distribution, by fixed Gauss-Legendre quadrature (no adaptive step, no
// allocation), and its quantile by a bracketing root search.

#include <algorithm>
#include <array>
#include <boost/math/tools/roots.hpp>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/numerics/math_distributions.h"

namespace zentra::MathDistributions {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

namespace bmp = boost::math::policies;
using Policy = bmp::policy<bmp::domain_error<bmp::ignore_error>,
                           bmp::evaluation_error<bmp::ignore_error>>;

// 8-point Gauss-Legendre rule on [-1, 1]: nodes +-x with weights w.
constexpr std::array<double, 4> kNodes{0.1834346424956498, 0.525532409916329, 0.7966664774136267,
                                       0.9602898564975363};
constexpr std::array<double, 4> kWeights{0.362683783378362, 0.3137066458778873,
                                         0.2223810344533745, 0.1012285362903763};

// Applies the composite rule: `panels` panels of equal width over [lo, hi].
template <class F>
double compositeGaussLegendre(double lo, double hi, int panels, F&& f) {
    const double width = (hi - lo) / panels;
    const double half = width / 2;
    double sum = 0;
    for (int i = 0; i < panels; ++i) {
        const double centre = lo + width * (i + 0.5);
        for (std::size_t j = 0; j < kNodes.size(); ++j) {
            sum += half * kWeights[j] * (f(centre - half * kNodes[j]) + f(centre + half * kNodes[j]));
        }
    }
    return sum;
}

double normalCdf(double z) { return 0.5 * std::erfc(-z / std::sqrt(2.0)); }

double normalDensity(double z) { return std::exp(-z * z / 2) / 2.5066282746310002; }


// The inner rule for P(range <= w) = k * integral of phi(z) (Phi(z) - Phi(z - w))^(k-1) dz over
// [-8.5, 8.5]: 24 panels of 8 points (16 panels resolve the narrow peak of many means only to
// about 1e-8). Everything but Phi(z - w) is fixed per k, so it is worked out once per call, and
// nodes whose largest possible share is below 1e-20 are dropped.
class RangeRule {
public:
    explicit RangeRule(std::int64_t k) : power_(static_cast<double>(k - 1)) {
        constexpr int kPanels = 24;
        constexpr double lo = -8.5;
        constexpr double width = 17.0 / kPanels;
        constexpr double half = width / 2;
        for (int i = 0; i < kPanels; ++i) {
            const double centre = lo + width * (i + 0.5);
            for (std::size_t j = 0; j < kNodes.size(); ++j) {
                for (const double side : {-1.0, 1.0}) {
                    const double z = centre + side * half * kNodes[j];
                    const double weight =
                        static_cast<double>(k) * half * kWeights[j] * normalDensity(z);
                    const double cdf = normalCdf(z);
                    if (weight * std::pow(cdf, power_) < 1e-20) continue;
                    z_[count_] = z;
                    weight_[count_] = weight;
                    cdf_[count_] = cdf;
                    ++count_;
                }
            }
        }
    }

    // Unclamped.
    double operator()(double w) const {
        double sum = 0;
        for (int i = 0; i < count_; ++i) {
            const double d = std::max(0.0, cdf_[i] - normalCdf(z_[i] - w));
            sum += weight_[i] * std::pow(d, power_);
        }
        return sum;
    }

private:
    static constexpr int kMaxPoints = 24 * 8;
    double power_;
    int count_ = 0;
    std::array<double, kMaxPoints> z_{};
    std::array<double, kMaxPoints> weight_{};
    std::array<double, kMaxPoints> cdf_{};
};

// log of the density of u = ln s, s^2 = chi-square(df) / df, relative to its maximum at u = 0:
// df (u - (e^(2u) - 1) / 2). Log-concave, so the bounds below bracket all the mass.
double logScaleDensity(double u, double df) { return df * (u - std::expm1(2 * u) / 2); }

// Where the relative log-density falls to -limit, on the side of u = 0 given by direction.
double scaleBound(double df, double direction, double limit) {
    double inner = 0;
    double outer = direction;
    while (logScaleDensity(outer, df) > -limit) {
        inner = outer;
        outer *= 2;
    }
    for (int i = 0; i < 80; ++i) {
        const double mid = (inner + outer) / 2;
        if (logScaleDensity(mid, df) > -limit) {
            inner = mid;
        } else {
            outer = mid;
        }
    }
    return outer;
}

}  // namespace

double standardRangeCDF(double w, std::int64_t k) {
    if (k < 2) return w > 0 ? 1.0 : 0.0;
    if (!(w > 0)) return 0.0;
    if (std::isinf(w)) return 1.0;
    return std::clamp(RangeRule(k)(w), 0.0, 1.0);
}

double studentizedRangeCDF(double q, std::int64_t k, double df) {
    if (k < 2 || !(df >= 2)) return kNaN;
    if (std::isnan(q)) return kNaN;
    if (q <= 0) return 0.0;
    if (std::isinf(q)) return 1.0;
    // Infinite df is the normal range. Every finite df is integrated: the quadrature below
    // stays accurate for very large df, where the normal range is only an approximation.
    if (std::isinf(df)) return standardRangeCDF(q, k);

    // Integrate over u = ln s rather than s: the density of u is smooth and log-concave for
    // every df, its mass is bracketed tightly for large df, and the left tail that decides the
    // upper tail of Q at large q (small s) is resolved for small df. Dividing by the integral
    // of the density itself cancels the normalising constant and most quadrature error.
    constexpr double kLogLimit = 30;  // mass beyond the bounds is below 1e-13
    const double lo = scaleBound(df, -1.0, kLogLimit);
    const double hi = scaleBound(df, 1.0, kLogLimit);
    // Panels of at most 0.3 in u (small df spans a long, smooth range; large df a short one).
    const int kPanels = std::clamp(static_cast<int>(std::ceil((hi - lo) / 0.3)), 8, 64);
    const RangeRule range(k);
    const double weighted = compositeGaussLegendre(lo, hi, kPanels, [&](double u) {
        const double density = std::exp(logScaleDensity(u, df));
        double r = range(q * std::exp(u));
        if (std::isnan(r)) r = 0;
        return density * std::clamp(r, 0.0, 1.0);
    });
    const double mass = compositeGaussLegendre(lo, hi, kPanels,
                                  [&](double u) { return std::exp(logScaleDensity(u, df)); });
    if (!(mass > 0)) return kNaN;
    return std::clamp(weighted / mass, 0.0, 1.0);
}

double studentizedRangeQuantile(double p, std::int64_t k, double df) {
    if (!(p > 0) || !(p < 1) || k < 2 || !(df >= 2)) return kNaN;
    const auto excess = [&](double q) { return studentizedRangeCDF(q, k, df) - p; };
    // The distribution function is 0 at q = 0; widen the top until it reaches p. Small df
    // with p close to 1 puts the quantile far beyond the usual tables.
    double lo = 0;
    double excessLo = -p;
    double hi = 16;
    double excessHi = excess(hi);
    while (excessHi < 0) {
        lo = hi;
        excessLo = excessHi;
        hi *= 2;
        if (hi > 1e12) return kNaN;  // p is 1 to within the accuracy of the distribution function
        excessHi = excess(hi);
    }
    if (excessHi == 0) return hi;
    std::uintmax_t iterations = 100;
    const auto root = boost::math::tools::toms748_solve(
        excess, lo, hi, excessLo, excessHi, boost::math::tools::eps_tolerance<double>(45),
        iterations, Policy());
    return (root.first + root.second) / 2;
}

}  // namespace zentra::MathDistributions
