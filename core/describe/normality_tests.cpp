/*
 * Runs two normality tests on a sample: each drops non-finite values, sorts the rest, forms a
 * statistic from the ordered values and converts it to a p value by an approximation picked by
 * sample size or by the size of the statistic. Both get their readiness notes from one helper, and
 * both return nothing when the sample is too small or has no spread. The Shapiro-Wilk path also
 * needs the normal quantile function defined here, for its expected scores. A report runs the
 * tests independently, so one can be absent while the other is present, as at n = 3 or above 5000.
 */
#include "core/describe/normality_tests.h"

#include "core/model/text.h"
#include "core/numerics/nan_safe_order.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace zentra {

// normalityMethodFromRawValue matches these strings exactly, so the two functions must change
// together.
std::string_view rawValue(NormalityTestResult::Method method) {
    return method == NormalityTestResult::Method::shapiroWilk ? "shapiroWilk" : "lillieforsKS";
}

std::string_view displayName(NormalityTestResult::Method method) {
    return method == NormalityTestResult::Method::shapiroWilk ? "Shapiro-Wilk" : "Kolmogorov-Smirnov (Lilliefors)";
}

std::optional<NormalityTestResult::Method> normalityMethodFromRawValue(std::string_view text) {
    if (text == "shapiroWilk") return NormalityTestResult::Method::shapiroWilk;
    if (text == "lillieforsKS") return NormalityTestResult::Method::lillieforsKS;
    return std::nullopt;
}

namespace NormalityTests {
namespace {

using Method = NormalityTestResult::Method;

// c0 + c1 x + ... + ck x^k by Horner's scheme; 0 for no coefficients.
double poly(std::span<const double> c, double x) {
    double result = 0.0;
    // The index is tested before it is decremented, so the unsigned loop ends cleanly after c[0].
    // For {2, 3, 4} at x = 2 the result goes 4, 11, 24.
    for (std::size_t i = c.size(); i-- > 0;) result = result * x + c[i];
    return result;
}

// Used only for the Lilliefors distance, where absolute accuracy is enough; tail probabilities go
// through the erfc form below.
double standardNormalCDF(double z) { return (1.0 + std::erf(z / 1.4142135623730951)) * 0.5; }

// 1 - Phi(z) through erfc, so that far tails keep their digits instead of cancelling to 0.
double standardNormalUpperTail(double z) { return 0.5 * std::erfc(z / 1.4142135623730951); }

// Both tests treat the position in this list as the rank, so a NaN or infinity has to go before
// sorting, and n is counted from what remains.
std::vector<double> sortedFinite(std::span<const double> values) {
    std::vector<double> kept;
    kept.reserve(values.size());
    for (double v : values)
        if (std::isfinite(v)) kept.push_back(v);
    sortNanLast(kept);
    return kept;
}

// Fitted curves can stray slightly outside [0, 1]. NaN needs its own test because it fails both
// comparisons and would otherwise be returned as it is.
double clampP(double p) {
    if (std::isnan(p) || p > 1.0) return 1.0;
    return p < 0.0 ? 0.0 : p;
}

// Royston (1995) normalising transformations of W.
double shapiroWilkPValue(double w, std::size_t n) {
    const double nd = static_cast<double>(n);
    double p;
    if (n == 3) {
        // The closed form for three values: 6/pi times (asin(sqrt(W)) - pi/3). W has its minimum
        // of 0.75 at p = 0, and W = 1 gives 1.9099 * (1.5708 - 1.0472) = 1. Rounding just under
        // 0.75 gives a tiny negative value, which clampP lifts to 0.
        p = 1.909859317102744 * (std::asin(std::sqrt(w)) - 1.0471975511965976);
    } else if (n <= 11) {
        static constexpr double gammaC[] = {-2.273, 0.459};
        static constexpr double muC[] = {0.544, -0.39978, 0.025054, -0.0006714};
        static constexpr double sigmaC[] = {1.3822, -0.77857, 0.062767, -0.0020322};
        const double gamma = poly(gammaC, nd);
        // log1p keeps the digits of log(1 - W) when W is close to 1. At W = 1 it is -inf, which
        // makes y -inf as well and the upper tail 1.
        const double y = -std::log(gamma - std::log1p(-w));
        const double mu = poly(muC, nd);
        const double sigma = std::exp(poly(sigmaC, nd));
        p = standardNormalUpperTail((y - mu) / sigma);
    } else {
        // From n = 12 the mean and the log of the standard deviation are polynomials in log n
        // instead of n. A smaller W gives a larger y, so the upper tail is again the p value.
        static constexpr double muC[] = {-1.5861, -0.31082, -0.083751, 0.0038915};
        static constexpr double sigmaC[] = {-0.4803, -0.082676, 0.0030302};
        const double y = std::log1p(-w);
        const double t = std::log(nd);
        const double mu = poly(muC, t);
        const double sigma = std::exp(poly(sigmaC, t));
        p = standardNormalUpperTail((y - mu) / sigma);
    }
    return clampP(p);
}

// Below 0.1 the Dallal-Wilkinson (1986) approximation, which keeps its digits far into the tail
// (for n above 100 with the statistic rescaled to n = 100); above it Stephens' polynomials in the
// modified statistic D (sqrt(n) - 0.01 + 0.85 / sqrt(n)). The tail never reaches exactly 0: a
// value that underflows is reported as the smallest positive double.
double lillieforsPValue(double d, std::size_t n) {
    if (!(d > 0.0)) return 1.0;
    const double nd = static_cast<double>(n);
    // n = 400 with D = 0.05 is treated as n = 100 with D of about 0.0986.
    const double kd = n <= 100 ? d : d * std::pow(nd / 100.0, 0.49);
    const double nk = n <= 100 ? nd : 100.0;
    const double dallalWilkinson =
        std::exp(-7.01256 * kd * kd * (nk + 2.78019) + 2.99587 * kd * std::sqrt(nk + 2.78019) -
                 0.122119 + 0.974598 / std::sqrt(nk) + 1.67997 / nk);
    if (dallalWilkinson <= 0.1)
        return std::max(dallalWilkinson, std::numeric_limits<double>::min());

    const double root = std::sqrt(nd);
    // For n = 25 and D = 0.1 this is 0.1 * (5 - 0.01 + 0.17) = 0.516, which picks the polynomial
    // for 0.5 to 0.9 and gives p of about 0.75.
    const double k = d * (root - 0.01 + 0.85 / root);
    double p;
    if (k <= 0.302) {
        p = 1.0;
    } else if (k <= 0.5) {
        static constexpr double c[] = {2.76773, -19.828315, 80.709644, -138.55152, 81.218052};
        p = poly(c, k);
    } else if (k <= 0.9) {
        static constexpr double c[] = {-4.901232, 40.662806, -97.490286, 94.029866, -32.355711};
        p = poly(c, k);
    } else if (k <= 1.31) {
        static constexpr double c[] = {6.198765, -19.558097, 23.186922, -12.234627, 2.423045};
        p = poly(c, k);
    } else {
        // Not reached: Dallal-Wilkinson falls below 0.1 by a modified statistic of about 0.9.
        p = dallalWilkinson;
    }
    return clampP(p);
}

// The first note is added whatever the result, which is why the overall status is fixed at
// caution. The notes on sample size exclude each other: 19 values get the low-power one, 20 to 299
// get neither, and 300 or more get the over-sensitivity one.
AnalysisReadiness makeReadiness(Method method, double pValue, std::size_t n) {
    std::vector<AnalysisReadinessIssue> issues;
    issues.push_back({AnalysisReadinessStatus::caution,
                      "Normality is an assumption check, not a goal. A non-significant result does not prove the "
                      "data are normal."});
    const std::string count = Text::formatInteger(static_cast<std::int64_t>(n));
    if (n <= 19) {
        issues.push_back({AnalysisReadinessStatus::caution,
                          "With N at " + count +
                              ", the test has low power to detect non-normality. Read the result as exploratory."});
    } else if (n >= 300) {
        issues.push_back({AnalysisReadinessStatus::caution,
                          "With N at " + count +
                              ", this test is over-sensitive and may flag trivial departures from normality. Pair it "
                              "with a histogram, Q-Q plot, and skewness or kurtosis."});
    }
    if (pValue < 0.05) {
        issues.push_back({AnalysisReadinessStatus::caution,
                          "p is below 0.05, so the data depart from normality at this sample size. Consider whether "
                          "the departure is large enough to matter for your analysis."});
    }
    const char* minimum = method == Method::shapiroWilk ? "at least 3 values (Shapiro-Wilk supports n 3 to 5000)"
                                                        : "at least 4 values";
    const auto count64 = static_cast<std::int64_t>(n);
    return AnalysisReadiness{AnalysisReadinessStatus::caution, minimum, count64, count64, std::nullopt,
                             std::move(issues)};
}

}  // namespace

double inverseStandardNormalCDF(double p) {
    if (std::isnan(p)) return p;
    // With both ends returned here, the logarithms below only see arguments above 0.
    if (p <= 0.0) return -std::numeric_limits<double>::infinity();
    if (p >= 1.0) return std::numeric_limits<double>::infinity();
    static constexpr double a[] = {-39.69683028665376, 220.9460984245205,  -275.9285104469687,
                                   138.357751867269,   -30.66479806614716, 2.506628277459239};
    static constexpr double b[] = {-54.47609879822406, 161.5858368580409, -155.6989798598866, 66.80131188771972,
                                   -13.28068155288572};
    static constexpr double c[] = {-0.007784894002430293, -0.3223964580411365, -2.400758277161838,
                                   -2.549732539343734,    4.374664141464968,   2.938163982698783};
    static constexpr double d[] = {0.007784695709041462, 0.3224671290700398, 2.445134137142996, 3.754408661907416};
    // Below this probability, and above its mirror image, the approximation works in sqrt(-2 log
    // p). Between them it works in (p - 0.5) squared, with a factor p - 0.5 that makes the result
    // exactly 0 at the median.
    constexpr double pLow = 0.02425;
    constexpr double pHigh = 1.0 - pLow;
    double x;
    if (p < pLow) {
        const double q = std::sqrt(-2.0 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    } else if (p <= pHigh) {
        const double q = p - 0.5;
        const double r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1.0);
    } else {
        // The lower-tail formula applied to 1 - p, with the sign turned round.
        const double q = std::sqrt(-2.0 * std::log(1.0 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1.0);
    }
    // One Halley step on Phi(x) - p. Phi is taken from erfc on the side of the tail that p lies
    // in: (1 + erf) / 2 cancels below about -5 and left q(1e-20) wrong in the fourth digit, and
    // above 0.5 the error is formed as (1 - p) - (1 - Phi(x)), where 1 - p is exact.
    const double e = p <= 0.5 ? 0.5 * std::erfc(-x / 1.4142135623730951) - p
                              : (1.0 - p) - standardNormalUpperTail(x);
    // 2.5066 is sqrt(2 pi), so u is the error divided by the normal density at x, which is
    // Newton's step. The denominator in the return below adds the second-order correction.
    const double u = e * 2.506628274631 * std::exp(x * x / 2.0);
    if (!std::isfinite(u)) return x;  // p within a few hundred ulps of the smallest double
    return x - u / (1.0 + x * u / 2.0);
}

std::optional<NormalityTestResult> shapiroWilk(std::span<const double> values) {
    const std::vector<double> x = sortedFinite(values);
    const std::size_t n = x.size();
    if (n < 3 || n > 5000) return std::nullopt;
    // The values are sorted, so equal ends mean that all of them are equal.
    if (x.front() == x.back()) return std::nullopt;
    const double nd = static_cast<double>(n);

    std::vector<double> m(n);
    double mSquares = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        // Approximate expected normal scores, from (rank - 0.375) / (n + 0.25) with ranks starting
        // at 1. For n = 3 the middle value gets 1.625 / 3.25 = 0.5, a score of 0.
        m[i] = inverseStandardNormalCDF((static_cast<double>(i) + 1.0 - 0.375) / (nd + 0.25));
        mSquares += m[i] * m[i];
    }

    std::vector<double> a(n, 0.0);
    if (n == 3) {
        // The weights for three values are fixed at -sqrt(1/2), 0 and sqrt(1/2); the first comes
        // from the mirroring step below.
        a[2] = 0.7071067811865476;
    } else {
        static constexpr double c1[] = {0.0, 0.221157, -0.147981, -2.07119, 4.434685, -2.706056};
        static constexpr double c2[] = {0.0, 0.042981, -0.293762, -1.752461, 5.682633, -3.582633};
        const double u = 1.0 / std::sqrt(nd);
        const double rootM = std::sqrt(mSquares);
        // The outermost weight is the normalised score plus a correction in 1 / sqrt(n). The
        // constant term of c1 is 0, so the correction fades as n grows.
        a[n - 1] = m[n - 1] / rootM + poly(c1, u);
        double phi;
        std::size_t next;  // highest index still to fill
        if (n <= 5) {
            // The two end weights already use up 2 a[n-1]^2 of a total of 1. Dividing the other
            // scores by sqrt(phi) makes their squares fill exactly the remainder; the branch for n
            // above 5 does the same with two weights fixed at each end.
            phi = (mSquares - 2.0 * m[n - 1] * m[n - 1]) / (1.0 - 2.0 * a[n - 1] * a[n - 1]);
            next = n - 2;
        } else {
            a[n - 2] = m[n - 2] / rootM + poly(c2, u);
            phi = (mSquares - 2.0 * m[n - 1] * m[n - 1] - 2.0 * m[n - 2] * m[n - 2]) /
                  (1.0 - 2.0 * a[n - 1] * a[n - 1] - 2.0 * a[n - 2] * a[n - 2]);
            next = n - 3;
        }
        const double rootPhi = std::sqrt(phi);
        // Fills downwards from next to n / 2 inclusive: indices 3 and 2 for n = 5, and 7 to 5 for
        // n = 10.
        for (std::size_t i = next + 1; i-- > n / 2;) a[i] = m[i] / rootPhi;
    }
    // The lower half mirrors the upper with opposite sign, so it must be filled after it. Weights
    // that cancel this way make the weighted sum independent of the sample's mean. For odd n the
    // middle weight is left alone.
    for (std::size_t i = 0; i < n / 2; ++i) a[i] = -a[n - 1 - i];

    double sum = 0.0;
    for (double v : x) sum += v;
    const double mean = sum / nd;
    double ss = 0.0;
    for (double v : x) ss += (v - mean) * (v - mean);
    // Values that differ very little can have squared deviations that underflow to 0, which the
    // check of the ends does not catch and W would divide by.
    if (!(ss > 0.0)) return std::nullopt;
    double ax = 0.0;
    for (std::size_t i = 0; i < n; ++i) ax += a[i] * x[i];
    // Rounding can push the ratio just above 1, where asin and log1p(-w) in the p value would give
    // NaN.
    const double w = std::min(ax * ax / ss, 1.0);

    const double p = shapiroWilkPValue(w, n);
    return NormalityTestResult{Method::shapiroWilk, w, p, static_cast<std::int64_t>(n),
                               makeReadiness(Method::shapiroWilk, p, n)};
}

std::optional<NormalityTestResult> lillieforsKS(std::span<const double> values) {
    const std::vector<double> x = sortedFinite(values);
    const std::size_t n = x.size();
    if (n < 4) return std::nullopt;
    const double nd = static_cast<double>(n);
    double sum = 0.0;
    for (double v : x) sum += v;
    const double mean = sum / nd;
    double ss = 0.0;
    for (double v : x) ss += (v - mean) * (v - mean);
    const double s = std::sqrt(ss / (nd - 1.0));
    // Covers equal values as well as deviations too small to square; standardising would divide by
    // 0.
    if (!(s > 0.0)) return std::nullopt;

    double d = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double f = standardNormalCDF((x[i] - mean) / s);
        // The empirical distribution jumps from i / n to (i + 1) / n at x[i], so the gap is
        // measured on both sides of the step. With n = 4, i = 0 and f = 0.2 the gaps are 0.05 and
        // 0.2. Tied values need no special care: their inner steps lie between the outer two and
        // cannot exceed both gaps.
        const double above = std::fabs((static_cast<double>(i) + 1.0) / nd - f);
        const double below = std::fabs(f - static_cast<double>(i) / nd);
        d = std::max({d, above, below});
    }
    const double p = lillieforsPValue(d, n);
    return NormalityTestResult{Method::lillieforsKS, d, p, static_cast<std::int64_t>(n),
                               makeReadiness(Method::lillieforsKS, p, n)};
}

NormalityReport report(std::span<const double> values) {
    return NormalityReport{shapiroWilk(values), lillieforsKS(values)};
}

// Only absent entries are removed here; a NaN or infinity that is present goes on and is dropped
// inside each test.
NormalityReport report(std::span<const std::optional<double>> column) {
    std::vector<double> present;
    present.reserve(column.size());
    for (const auto& v : column)
        if (v) present.push_back(*v);
    return report(std::span<const double>(present));
}

}  // namespace NormalityTests

}  // namespace zentra
