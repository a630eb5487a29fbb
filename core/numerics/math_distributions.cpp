#include "core/numerics/math_distributions.h"

#include <algorithm>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <limits>
#include <numbers>

namespace zentra::MathDistributions {

namespace {

namespace bmp = boost::math::policies;

// Boost reports invalid arguments and failed iterations by returning NaN (or the limit) rather
// than by throwing or touching errno: the kernels never throw and keep no state.
using Policy = bmp::policy<bmp::domain_error<bmp::ignore_error>, bmp::pole_error<bmp::ignore_error>,
                           bmp::overflow_error<bmp::ignore_error>,
                           bmp::underflow_error<bmp::ignore_error>,
                           bmp::denorm_error<bmp::ignore_error>,
                           bmp::evaluation_error<bmp::ignore_error>,
                           bmp::rounding_error<bmp::ignore_error>,
                           bmp::indeterminate_result_error<bmp::ignore_error>>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRelativeAccuracy = 3e-14;
constexpr double kTiny = 1e-300;

double clampUnit(double p) { return std::clamp(p, 0.0, 1.0); }

// Upper normal tail 1 - Phi(z), without the cancellation of 1 - Phi for large z.
double normalUpperTail(double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); }

// P(T <= -|t|) where |t| / sqrt(df) is so large that forming t * t, or x = df / (df + t^2),
// would overflow or leave nothing of x: I_x(df/2, 1/2) / 2 is then its leading term
// x^(df/2) / (df/2 * B(df/2, 1/2)) / 2 (Abramowitz and Stegun 26.5.4), evaluated through logs
// with ln x = ln df - 2 ln|t|. The next term is smaller by a factor of order df * x. Returns NaN
// where the ordinary evaluation is still exact.
double farStudentTLowerTail(double t, double df) {
    const double logRatio = std::log(std::abs(t)) - 0.5 * std::log(df);  // ln(|t| / sqrt(df))
    if (!(logRatio > 70.0)) return kNaN;  // x above about 1e-61: the ordinary path is exact
    const double a = df / 2.0;
    const double logBeta = logGamma(a) + logGamma(0.5) - logGamma(a + 0.5);
    return 0.5 * std::exp(-df * logRatio - std::log(a) - logBeta);
}

}  // namespace

double logGamma(double x) {
    if (std::isnan(x) || x == -std::numeric_limits<double>::infinity()) return kNaN;
    if (x <= 0 && std::floor(x) == x) return std::numeric_limits<double>::infinity();
    int sign = 1;
    // lgamma_r: glibc's lgamma writes the global signgam, which would race between fits.
    const double value = ::lgamma_r(x, &sign);
    return sign < 0 ? kNaN : value;
}

namespace {

// ln Gamma(n + 1) - (n + 1/2) ln n + n - ln sqrt(2 pi) at n = 0.5, 1, ..., 15 (written by
// tools/stirling_error_table.py). Below 15 the asymptotic series is not yet accurate, and the
// direct formula loses the digits of its small result to the cancellation of large terms.
constexpr double kStirlingErrorHalves[30] = {
    0.1534264097200273452913839,   0.08106146679532725821967026,  0.0548141210519176538961387,
    0.04134069595540929409382208,  0.03316287351993628748511051,  0.02767792568499833914878929,
    0.02374616365629749597133028,  0.02079067210376509311152277,  0.01848845053267318523077936,
    0.01664469118982119216319487,  0.01513497322191737887351384,  0.01387612882307074799874573,
    0.01281046524292022692425066,  0.01189670994589177009505572,  0.01110455975820691732663076,
    0.01041126526197209649747857,  0.009799416126158803298390373, 0.009255462182712732917728637,
    0.008768700134139385462955047, 0.008330563433362871256469319, 0.007934114564314020547249562,
    0.007573675487951840794972024, 0.007244554301320383179546197, 0.006942840107209529865664153,
    0.006665247032707682442356181, 0.006408994188004207068439631, 0.006171712263039457647534605,
    0.005951370112758847735624416, 0.005746216513010115682026102, 0.00555473355196280137103869,
};

constexpr double kLogSqrtTwoPi = 0.918938533204672741780329736406;

// The error of Stirling's formula for ln n!, the tail of 1/(12n) - 1/(360n^3) + 1/(1260n^5) -
// 1/(1680n^7) + 1/(1188n^9) - ...: beyond 15 the first few terms reach double precision, fewer
// the larger n is.
double stirlingError(double n) {
    if (n <= 15.0) {
        const double twice = n + n;
        if (twice == std::floor(twice) && twice >= 1.0) return kStirlingErrorHalves[static_cast<int>(twice) - 1];
        return logGamma(n + 1.0) - (n + 0.5) * std::log(n) + n - kLogSqrtTwoPi;
    }
    const double inverseSquare = 1.0 / (n * n);
    constexpr double c1 = 1.0 / 12.0, c3 = 1.0 / 360.0, c5 = 1.0 / 1260.0, c7 = 1.0 / 1680.0, c9 = 1.0 / 1188.0;
    double series;
    if (n > 500.0)
        series = c1 - c3 * inverseSquare;
    else if (n > 80.0)
        series = c1 - inverseSquare * (c3 - c5 * inverseSquare);
    else if (n > 35.0)
        series = c1 - inverseSquare * (c3 - inverseSquare * (c5 - c7 * inverseSquare));
    else
        series = c1 - inverseSquare * (c3 - inverseSquare * (c5 - inverseSquare * (c7 - c9 * inverseSquare)));
    return series / n;
}

}  // namespace

double poissonDevianceTerm(double y, double mu) {
    if (std::isnan(y) || std::isnan(mu) || y < 0.0 || mu < 0.0) return kNaN;
    if (y == 0.0) return mu;
    if (!(mu > 0.0)) return kNaN;
    const double difference = y - mu;
    if (std::abs(difference) < 0.1 * (y + mu)) {
        // With v = (y - mu)/(y + mu): y ln(y/mu) - (y - mu) = (y - mu) v + 2y (v^3/3 + v^5/5 + ...).
        // Here |v| < 0.1, so each term is below a hundredth of the one before; they are added
        // until the sum stops changing.
        const double v = difference / (y + mu);
        const double vSquare = v * v;
        double sum = difference * v;
        double power = 2.0 * y * v;
        for (int j = 1; j < 1000; ++j) {
            power *= vSquare;
            const double next = sum + power / static_cast<double>(2 * j + 1);
            if (next == sum) break;
            sum = next;
        }
        return sum;
    }
    return y * std::log(y / mu) - difference;
}

double poissonLogProbability(double y, double mu) {
    if (std::isnan(y) || std::isnan(mu) || y < 0.0 || mu < 0.0) return kNaN;
    if (y == 0.0) return -mu;
    if (mu == 0.0) return -std::numeric_limits<double>::infinity();
    if (std::isinf(y) || std::isinf(mu)) return -std::numeric_limits<double>::infinity();
    return -stirlingError(y) - poissonDevianceTerm(y, mu) - 0.5 * std::log(2.0 * std::numbers::pi * y);
}

double gammaSeriesP(double a, double x) { return boost::math::gamma_p(a, x, Policy()); }

double gammaContinuedFractionQ(double a, double x) { return boost::math::gamma_q(a, x, Policy()); }

double regularizedIncompleteBeta(double a, double b, double x) {
    if (!(x > 0)) return 0.0;
    if (x >= 1) return 1.0;
    return boost::math::ibeta(a, b, x, Policy());
}

double betaContinuedFraction(double a, double b, double x) {
    // The fraction needs on the order of sqrt(max(a, b)) terms; a fixed small cap would stop
    // short for large degrees of freedom.
    const double scale = std::sqrt(std::max(a, b));
    const int maxIterations =
        std::isfinite(scale) ? static_cast<int>(std::min(1e7, 200.0 + 20.0 * scale)) : 200;
    const auto guard = [](double v) { return std::abs(v) < kTiny ? kTiny : v; };
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 / guard(1.0 - qab * x / qap);
    double h = d;
    for (int m = 1; m <= maxIterations; ++m) {
        const double md = m;
        const double m2 = 2.0 * md;
        double aa = md * (b - md) * x / ((qam + m2) * (a + m2));
        d = 1.0 / guard(1.0 + aa * d);
        c = guard(1.0 + aa / c);
        h *= d * c;
        aa = -(a + md) * (qab + md) * x / ((a + m2) * (qap + m2));
        d = 1.0 / guard(1.0 + aa * d);
        c = guard(1.0 + aa / c);
        const double del = d * c;
        h *= del;
        if (std::abs(del - 1.0) < kRelativeAccuracy) break;
    }
    return h;
}

double chiSquareRightTailPValue(double x, double df) {
    if (!(x >= 0) || !(df > 0)) return kNaN;
    if (x == 0) return 1.0;
    if (std::isinf(x)) return 0.0;
    if (std::isinf(df)) return 1.0;  // all mass beyond every finite x
    return clampUnit(boost::math::gamma_q(df / 2.0, x / 2.0, Policy()));
}

double fRightTailPValue(double f, double df1, double df2) {
    if (!(df1 > 0) || !(df2 > 0) || !(f >= 0)) return kNaN;
    if (std::isinf(f)) return 0.0;
    if (f == 0) return 1.0;
    if (std::isinf(df1) && std::isinf(df2)) return f < 1 ? 1.0 : (f > 1 ? 0.0 : 0.5);
    if (std::isinf(df2)) return chiSquareRightTailPValue(f * df1, df1);
    // F = df2 / chi2(df2) when df1 is infinite.
    if (std::isinf(df1)) return clampUnit(boost::math::gamma_p(df2 / 2.0, df2 / (2.0 * f), Policy()));
    // P(F >= f) = 1 - I_x(df1/2, df2/2) = I_y(df2/2, df1/2) with x = u / (u + df2) and
    // y = df2 / (u + df2). Whichever of x and y is the smaller is formed without cancellation
    // and handed to the matching form, so neither the body nor the far tail loses digits.
    const double u = f * df1;
    if (std::isinf(u)) return 0.0;
    const double x = u / (u + df2);
    if (x < 0.5) return clampUnit(boost::math::ibetac(df1 / 2.0, df2 / 2.0, x, Policy()));
    const double y = df2 / (u + df2);
    return clampUnit(boost::math::ibeta(df2 / 2.0, df1 / 2.0, y, Policy()));
}

double studentTCDF(double t, double df) {
    if (std::isnan(t) || !(df > 0)) return kNaN;
    if (t == 0) return 0.5;
    if (std::isinf(t)) return t > 0 ? 1.0 : 0.0;
    if (std::isinf(df)) return t > 0 ? 1.0 - normalUpperTail(t) : normalUpperTail(-t);
    if (const double far = farStudentTLowerTail(t, df); !std::isnan(far))
        return t > 0 ? 1.0 - far : far;
    const boost::math::students_t_distribution<double, Policy> dist(df);
    return boost::math::cdf(dist, t);
}

double studentTPValue(double t, double df) {
    if (!(df > 0) || std::isnan(t)) return kNaN;
    if (std::isinf(t)) return 0.0;
    const double a = std::abs(t);
    if (a == 0) return 1.0;
    if (std::isinf(df)) return clampUnit(2.0 * normalUpperTail(a));
    if (const double far = farStudentTLowerTail(a, df); !std::isnan(far))
        return clampUnit(2.0 * far);
    const boost::math::students_t_distribution<double, Policy> dist(df);
    return clampUnit(2.0 * boost::math::cdf(boost::math::complement(dist, a)));
}

double studentTCritical(double twoTailedAlpha, double df) {
    if (!(twoTailedAlpha > 0) || !(twoTailedAlpha < 1) || !(df > 0)) return kNaN;
    const double tail = twoTailedAlpha / 2.0;
    if (std::isinf(df)) {
        const boost::math::normal_distribution<double, Policy> normal;
        return boost::math::quantile(boost::math::complement(normal, tail));
    }
    const boost::math::students_t_distribution<double, Policy> dist(df);
    return boost::math::quantile(boost::math::complement(dist, tail));
}

}  // namespace zentra::MathDistributions
