/*
 * Gives each fixed-effect coefficient of a fitted mixed model its small-sample degrees of freedom,
 * and for the nested model a variance too. The Satterthwaite path packs the variance parameters
 * and sigma into one point, then differences the deviance and the coefficient covariance around
 * it, refitting the profile at each shifted point. The Kenward-Roger path takes no numerical
 * differences: it sums exact derivative matrices over clusters, inverts the resulting information
 * and turns it into a df for each coefficient. Nothing is kept between calls, and a failed
 * profile, inversion or factorisation comes back as an empty result, not as a df.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Dense>

#include "core/multilevel/linear_mixed_model_internals.h"
#include "core/numerics/linear_algebra.h"

namespace zentra::MultilevelModel::detail {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Deviance (-2 log-likelihood, not profiled over sigma) from a profile at a given sigma. A point
// whose profile fails is infinite, so a Hessian that touches it is not finite and the method
// fails (a large finite score would only flatten the Hessian into a df of 1e6).
double devianceFromProfile(const std::optional<Profile>& prof, double s, std::int64_t n,
                           std::int64_t p, MultilevelEstimator estimator) {
    if (!prof) return std::numeric_limits<double>::infinity();
    const double nd = static_cast<double>(n), pd = static_cast<double>(p);
    // Multiplying by the divisor behind sigma2 gives back the weighted residual sum of squares, so
    // sigma can then vary on its own. With n = 20, p = 2 and sigma2 = 1.5, REML gives 18 * 1.5 =
    // 27. The divisor here has to match the profiler's.
    const double m = estimator == MultilevelEstimator::reml ? nd - pd : nd;
    const double rss = prof->sigma2 * m;
    const double s2 = s * s;
    if (estimator == MultilevelEstimator::ml)
        return nd * std::log(kTwoPi * s2) + prof->sumLogDetV + rss / s2;
    // REML counts n - p cases in the log term and adds the log determinant of X'V^-1 X, which pays
    // for estimating the coefficients.
    return (nd - pd) * std::log(kTwoPi * s2) + prof->sumLogDetV + prof->logDetXtWX + rss / s2;
}

// Coefficient covariance s^2 (X'V^-1 X)^-1. V is relative to sigma^2, hence the s^2 factor; it
// uses the s passed in rather than the profile's own sigma2, so the result can be differentiated
// with respect to sigma.
std::optional<std::vector<double>> fixedCovariance(const std::optional<Profile>& prof, double s,
                                                   std::int64_t p) {
    if (!prof) return std::nullopt;
    auto inverse = LinearAlgebra::invert(prof->xtwx, p);
    if (!inverse) return std::nullopt;
    for (double& v : *inverse) v *= s * s;
    return inverse;
}

bool allFinite(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

// Central differences, costing 1 + 2k^2 evaluations of f: 19 for k = 3. Only the value at the
// centre is checked, so a shifted point that is infinite ends up in the matrix and the caller has
// to test the entries.
std::optional<std::vector<double>> numericalHessian(
    const std::vector<double>& at, const std::function<double(const std::vector<double>&)>& f) {
    const std::size_t k = at.size();
    const double f0 = f(at);
    if (!std::isfinite(f0)) return std::nullopt;
    std::vector<double> h(k);
    // The step is relative, with a floor that takes over once a coordinate is below 0.1 in
    // magnitude: 2e-4 at 2, but 1e-5 at 0, where a purely relative step would divide by zero.
    for (std::size_t i = 0; i < k; ++i) h[i] = std::max(1e-4 * std::fabs(at[i]), 1e-5);
    std::vector<double> hessian(k * k, 0.0);
    auto shifted = [&](std::size_t i, double si, std::size_t j, double sj) {
        std::vector<double> x = at;
        x[i] += si * h[i];
        x[j] += sj * h[j];
        return f(x);
    };
    for (std::size_t i = 0; i < k; ++i) {
        for (std::size_t j = i; j < k; ++j) {
            if (i == j) {
                std::vector<double> plus = at, minus = at;
                plus[i] += h[i];
                minus[i] -= h[i];
                hessian[i * k + i] = (f(plus) - 2 * f0 + f(minus)) / (h[i] * h[i]);
            } else {
                // Four-point mixed difference, computed once per pair and mirrored, so the matrix
                // handed to the symmetric eigen solver is exactly symmetric.
                const double v = (shifted(i, 1, j, 1) - shifted(i, 1, j, -1) - shifted(i, -1, j, 1) +
                                  shifted(i, -1, j, -1)) /
                                 (4 * h[i] * h[j]);
                hessian[i * k + j] = hessian[j * k + i] = v;
            }
        }
    }
    return hessian;
}

// The deviance is -2 log-likelihood, so its Hessian is twice the information and 2 H^-1 is the
// large-sample covariance of the parameters. It is built from eigenpairs so that a singular H
// still gives an answer: diag(4, 0) becomes diag(0.5, 0).
std::optional<std::vector<double>> twoTimesPseudoInverse(const std::vector<double>& h, std::int64_t n) {
    auto eigen = LinearAlgebra::symmetricEigen(h, n);
    if (!eigen) return std::nullopt;
    std::vector<double> a(n * n, 0.0);
    for (std::int64_t e = 0; e < n; ++e) {
        const double lambda = eigen->values[e];
        // This test must come before the threshold: a NaN eigenvalue would fail the comparison
        // below and be dropped as if it were a flat direction.
        if (!std::isfinite(lambda)) return std::nullopt;
        // Flat or downward-curving directions add nothing, where 2 / lambda would be huge or
        // negative. The result therefore stays positive semidefinite.
        if (!(lambda > 1e-8)) continue;
        const auto& v = eigen->vectors[e];
        for (std::int64_t r = 0; r < n; ++r)
            for (std::int64_t c = 0; c < n; ++c) a[r * n + c] += (2.0 / lambda) * v[r] * v[c];
    }
    return a;
}

// The df of coefficient j is 2 v^2 / (g'Ag), where v is its variance, g the gradient of v in the
// parameters and A their covariance. Both callbacks must read x in the same coordinate order, and
// `floored` needs one entry per coordinate.
std::optional<DFAnswer> satterthwaiteFromDeviance(const std::vector<double>& x, std::int64_t p,
                                                  const std::vector<bool>& floored,
                                                  const DevianceFunction& deviance,
                                                  const CovarianceFunction& covarianceAt,
                                                  bool perCoefficient) {
    const std::int64_t k = static_cast<std::int64_t>(x.size());
    auto hessian = numericalHessian(x, deviance);
    if (!hessian || !allFinite(*hessian)) return std::nullopt;
    auto a = twoTimesPseudoInverse(*hessian, k);
    if (!a) return std::nullopt;
    auto base = covarianceAt(x);
    if (!base) return std::nullopt;
    DFAnswer answer;
    answer.variances.resize(p);
    for (std::int64_t j = 0; j < p; ++j) answer.variances[j] = std::max((*base)[j * p + j], 0.0);

    std::vector<double> h(k);
    // Same step rule as the Hessian, but the points here are also floored, which the Hessian's are
    // not.
    for (std::int64_t i = 0; i < k; ++i) h[i] = std::max(1e-4 * std::fabs(x[i]), 1e-5);
    auto perturbed = [&](std::int64_t i, double sign) {
        std::vector<double> point = x;
        point[i] += sign * h[i];
        if (floored[i]) point[i] = std::max(point[i], 1e-8);
        return point;
    };
    // gradients[i * p + j] = dC_jj / dx_i
    std::vector<double> gradients(k * p, 0.0);
    // This form needs two covariances per coordinate whatever p is, and differences the raw
    // diagonal entries.
    if (!perCoefficient) {
        for (std::int64_t i = 0; i < k; ++i) {
            const auto plus = perturbed(i, 1), minus = perturbed(i, -1);
            auto cPlus = covarianceAt(plus);
            auto cMinus = covarianceAt(minus);
            if (!cPlus || !cMinus) return std::nullopt;
            // Flooring can make the two steps unequal, so the real distance is used and not 2h. At
            // x = 0 the points are 1e-5 and 1e-8, a spread of 9.99e-6.
            const double spread = plus[i] - minus[i];
            for (std::int64_t j = 0; j < p; ++j)
                gradients[i * p + j] = ((*cPlus)[j * p + j] - (*cMinus)[j * p + j]) / spread;
        }
    } else {
        for (std::int64_t j = 0; j < p; ++j) {
            for (std::int64_t i = 0; i < k; ++i) {
                const auto plus = perturbed(i, 1), minus = perturbed(i, -1);
                auto cPlus = covarianceAt(plus);
                auto cMinus = covarianceAt(minus);
                if (!cPlus || !cMinus) return std::nullopt;
                gradients[i * p + j] = (std::max((*cPlus)[j * p + j], 0.0) -
                                        std::max((*cMinus)[j * p + j], 0.0)) /
                                       (plus[i] - minus[i]);
            }
        }
    }
    answer.dfs.resize(p);
    for (std::int64_t j = 0; j < p; ++j) {
        // Delta-method variance of the estimated coefficient variance, g'Ag.
        double denominator = 0;
        for (std::int64_t r = 0; r < k; ++r)
            for (std::int64_t c = 0; c < k; ++c)
                denominator += gradients[r * p + j] * (*a)[r * k + c] * gradients[c * p + j];
        if (!std::isfinite(denominator)) return std::nullopt;
        const double v = answer.variances[j];
        // A variance that barely reacts to the parameters gets 1e6, in effect a normal reference,
        // and no df falls below 1. For v = 0.5 and a denominator of 0.05 the df is 2 * 0.25 / 0.05
        // = 10.
        answer.dfs[j] = denominator <= 1e-18 ? 1e6 : std::max(2 * v * v / denominator, 1.0);
    }
    return answer;
}

std::optional<DFAnswer> satterthwaiteOnlyNested(const RelativeG& gRel, double sigma,
                                                const NestedProfiler& profiler, bool correlate,
                                                MultilevelEstimator estimator) {
    const std::int64_t q = profiler.q(), p = profiler.p(), n = profiler.n();
    std::vector<double> x = thetaFromRelativeG(gRel, q, correlate);
    // Sigma has to be the last coordinate: profileAt strips the final entry to recover theta, and
    // both callbacks read sigma from index k - 1.
    x.push_back(sigma);
    const std::int64_t k = static_cast<std::int64_t>(x.size());
    auto profileAt = [&](const std::vector<double>& point) {
        const std::vector<double> theta(point.begin(), point.end() - 1);
        return profiler.profile(relativeGFromTheta(theta, q, correlate), estimator);
    };
    std::vector<bool> floored(k, true);
    // This element may be negative, so raising it to 1e-8 would move the difference away from the
    // fitted point. Without correlation there is no such element and index 1 stays floored.
    if (q == 2 && correlate) floored[1] = false;  // the off-diagonal Cholesky element
    return satterthwaiteFromDeviance(
        x, p, floored,
        [&](const std::vector<double>& point) {
            // The Hessian steps are not floored and can take a small sigma to zero or below; the
            // clamp keeps the logarithm and the division by sigma^2 defined.
            return devianceFromProfile(profileAt(point), std::max(point[k - 1], 1e-10), n, p, estimator);
        },
        [&](const std::vector<double>& point) {
            return fixedCovariance(profileAt(point), std::max(point[k - 1], 1e-10), p);
        },
        false);
}

std::optional<std::vector<double>> satterthwaiteDFsCrossed(double lambdaA, double lambdaB,
                                                           double sigma,
                                                           const CrossedProfiler& profiler,
                                                           std::int64_t p,
                                                           MultilevelEstimator estimator) {
    // The search coordinates are the square roots of the lambdas, followed by sigma, so all three
    // are on a standard-deviation scale.
    const std::vector<double> x{std::sqrt(std::max(lambdaA, 0.0)), std::sqrt(std::max(lambdaB, 0.0)), sigma};
    auto profileAt = [&](const std::vector<double>& point) {
        // The profile uses the inverse of the lambdas, so neither may reach zero. When a lambda is
        // 0, the centre and the downward step both clamp to 1e-10 and give the same deviance.
        const double a = std::max(point[0], 1e-10), b = std::max(point[1], 1e-10);
        return profiler.profile(a * a, b * b, estimator);
    };
    auto answer = satterthwaiteFromDeviance(
        x, p, std::vector<bool>(3, true),
        [&](const std::vector<double>& point) {
            return devianceFromProfile(profileAt(point), std::max(point[2], 1e-10), profiler.n(), p,
                                       estimator);
        },
        [&](const std::vector<double>& point) {
            return fixedCovariance(profileAt(point), std::max(point[2], 1e-10), p);
        },
        true);
    if (!answer) return std::nullopt;
    // The adjusted variances are dropped because Satterthwaite leaves the coefficient variances as
    // they were.
    return answer->dfs;
}

// Works with V = residual * I + Z G Z' on the absolute scale, unlike the relative V of the
// profiler. V is linear in its parameters, so second derivatives vanish. Each cluster needs only
// matrices of its rank, at most 2 x 2, plus p x p sums; the part outside the Z columns is added in
// closed form after the loop.
std::optional<DFAnswer> kenwardRogerNested(const RelativeG& gRel, double sigma,
                                           const NestedProfiler& profiler, bool correlate) {
    const std::int64_t n = profiler.n(), p = profiler.p(), q = profiler.q();
    if (n < 1 || n > 2500 || p < 1) return std::nullopt;
    const std::int64_t clusters = profiler.clusterCount();
    if (clusters < 1) return std::nullopt;
    const double sigma2 = sigma * sigma;
    // Parameters: g00, (g01), (g11), sigma^2; their derivative matrices in each cluster's
    // Q-space are R E R' (E the pattern of the parameter) and the identity for sigma^2.
    enum class Kind { g00, g01, g11, residual };
    std::vector<Kind> kinds{Kind::g00};
    if (q == 2 && correlate) kinds.push_back(Kind::g01);
    if (q == 2) kinds.push_back(Kind::g11);
    // The residual parameter must stay last, since the complement terms after the loop are added
    // at index nG - 1. There are 2 parameters for an intercept only, 3 with an uncorrelated slope
    // and 4 with a correlated one.
    kinds.push_back(Kind::residual);
    const std::int64_t nG = static_cast<std::int64_t>(kinds.size());
    auto value = [&](Kind kind) {
        switch (kind) {
            // Variances are floored at 0, while the covariance g01 keeps its sign.
            case Kind::g00: return std::max(gRel[0] * sigma2, 0.0);
            case Kind::g01: return gRel[1] * sigma2;
            case Kind::g11: return std::max(gRel[3] * sigma2, 0.0);
            case Kind::residual: return sigma2;
        }
        return 0.0;
    };
    // A parameter below 1e-18 in magnitude leaves V but keeps its derivative.
    auto used = [&](Kind kind) { return std::fabs(value(kind)) >= 1e-18 ? value(kind) : 0.0; };
    const double residual = used(Kind::residual);
    // Outside every cluster's Z columns V is residual * I: it must be invertible there.
    if (!(residual > 1e-12)) return std::nullopt;
    Eigen::Matrix2d g;
    g << used(Kind::g00), (q == 2 && correlate) ? used(Kind::g01) : 0.0,
        (q == 2 && correlate) ? used(Kind::g01) : 0.0, q == 2 ? used(Kind::g11) : 0.0;
    auto pattern = [&](Kind kind) {
        Eigen::Matrix2d e = Eigen::Matrix2d::Zero();
        if (kind == Kind::g00) e(0, 0) = 1;
        if (kind == Kind::g01) e(0, 1) = e(1, 0) = 1;
        if (kind == Kind::g11) e(1, 1) = 1;
        return e;
    };

    using Mat = Eigen::MatrixXd;
    Eigen::Map<const Mat> exxRowMajor(profiler.exx().data(), p, p);  // symmetric
    const Mat exx = exxRowMajor;
    // Starts X'V^-1 X with the share outside the clusters' Z columns, where V^-1 is 1 / residual;
    // the loop adds the share inside them.
    Mat information = exx / residual;
    std::vector<Mat> pMats(nG, Mat::Zero(p, p));
    std::vector<std::vector<Mat>> qGrid(nG, std::vector<Mat>(nG, Mat::Zero(p, p)));
    Mat s = Mat::Zero(nG, nG);
    std::int64_t rankSum = 0;
    for (std::int64_t c = 0; c < clusters; ++c) {
        const std::int64_t rk = profiler.rank(c);
        if (rk == 0) continue;
        rankSum += rk;
        const double* rc = profiler.r(c);
        Mat r(rk, 2);
        r(0, 0) = rc[0];
        r(0, 1) = q == 2 ? rc[1] : 0.0;
        if (rk == 2) {
            r(1, 0) = 0;
            r(1, 1) = rc[3];
        }
        Mat qtx(rk, p);
        for (std::int64_t t = 0; t < rk; ++t)
            for (std::int64_t a = 0; a < p; ++a) qtx(t, a) = profiler.qtx(c)[t * p + a];
        // T is V_c seen in the basis Q_c, so inverting it replaces inverting a matrix of the
        // cluster's size.
        Mat t = residual * Mat::Identity(rk, rk) + r * g * r.transpose();
        Eigen::LLT<Mat> llt(t);
        if (llt.info() != Eigen::Success) return std::nullopt;
        const Mat ti = llt.solve(Mat::Identity(rk, rk));
        const Mat tiX = ti * qtx;  // T^-1 Q'X
        information += qtx.transpose() * tiX;
        std::vector<Mat> d(nG);
        for (std::int64_t i = 0; i < nG; ++i)
            d[i] = kinds[i] == Kind::residual ? Mat(Mat::Identity(rk, rk))
                                              : Mat(r * pattern(kinds[i]) * r.transpose());
        for (std::int64_t i = 0; i < nG; ++i) {
            const Mat left = tiX.transpose() * d[i];  // X'Q T^-1 D_i
            // The minus sign comes from the derivative of an inverse: dV^-1 = -V^-1 D_i V^-1.
            // pMats[i] is thus the derivative of X'V^-1 X in parameter i.
            pMats[i] -= left * tiX;
            // Only pairs with j >= i are filled, and everything below reads just those. For i < j,
            // qGrid[j][i] stays zero and would be the transpose of qGrid[i][j].
            for (std::int64_t j = i; j < nG; ++j) {
                qGrid[i][j] += left * ti * d[j] * tiX;
                s(i, j) += (ti * d[i] * ti * d[j]).trace();
            }
        }
    }
    // The complement of the Z columns: V^-1 = I / residual, only the residual derivative.
    const std::int64_t last = nG - 1;
    pMats[last] -= exx / (residual * residual);
    qGrid[last][last] += exx / (residual * residual * residual);
    // Each of the n - rankSum remaining dimensions adds 1 / residual^2 to the trace. With n = 100,
    // ten clusters of rank 2 and residual = 2 that is 80 / 4 = 20.
    s(last, last) += static_cast<double>(n - rankSum) / (residual * residual);

    std::vector<double> informationFlat(p * p);
    for (std::int64_t a = 0; a < p; ++a)
        for (std::int64_t b = 0; b < p; ++b) informationFlat[a * p + b] = information(a, b);
    auto phiFlat = LinearAlgebra::invert(informationFlat, p);
    if (!phiFlat) return std::nullopt;
    Mat phi(p, p);
    for (std::int64_t a = 0; a < p; ++a)
        for (std::int64_t b = 0; b < p; ++b) phi(a, b) = (*phiFlat)[a * p + b];

    std::vector<double> infoG(nG * nG);
    for (std::int64_t i = 0; i < nG; ++i)
        for (std::int64_t j = i; j < nG; ++j) {
            // Twice the expected REML information. The elementwise products summed are traces,
            // tr(phi Q_ij) and tr(phi P_i phi P_j), obtained without forming the full products.
            const double v = s(i, j) - 2 * (phi.cwiseProduct(qGrid[i][j])).sum() +
                             ((phi * pMats[i]).cwiseProduct(pMats[j] * phi)).sum();
            infoG[i * nG + j] = infoG[j * nG + i] = v;
        }
    auto inverse = LinearAlgebra::invert(infoG, nG);
    if (!inverse) {
        std::vector<double> ridge = infoG;
        // A singular information matrix gets one retry with a tiny ridge on its diagonal before
        // the method gives up.
        for (std::int64_t i = 0; i < nG; ++i) ridge[i * nG + i] += 1e-10;
        inverse = LinearAlgebra::invert(ridge, nG);
    }
    if (!inverse) return std::nullopt;
    std::vector<double> w(nG * nG);
    // infoG is twice the information, so the parameter covariance is twice its inverse.
    for (std::int64_t i = 0; i < nG * nG; ++i) w[i] = 2 * (*inverse)[i];

    Mat lambda = Mat::Zero(p, p);
    for (std::int64_t i = 0; i < nG; ++i)
        for (std::int64_t j = i + 1; j < nG; ++j)
            lambda += w[i * nG + j] * (qGrid[i][j] - pMats[i] * phi * pMats[j]);
    // Adding the transpose supplies the (j, i) pairs. It has to happen before the diagonal terms
    // go in, or those would count twice; the explicit Mat evaluates the sum first, so lambda is
    // not overwritten while its transpose is read.
    lambda = Mat(lambda + lambda.transpose());
    for (std::int64_t i = 0; i < nG; ++i)
        lambda += w[i * nG + i] * (qGrid[i][i] - pMats[i] * phi * pMats[i]);
    // Widens the plain covariance phi for the uncertainty in the variance parameters. The df below
    // still use the unadjusted phi.
    const Mat adjusted = phi + 2 * phi * lambda * phi;

    std::vector<std::vector<double>> pp(nG, std::vector<double>(p * p));
    for (std::int64_t i = 0; i < nG; ++i)
        for (std::int64_t a = 0; a < p; ++a)
            for (std::int64_t b = 0; b < p; ++b) pp[i][a * p + b] = pMats[i](a, b);
    DFAnswer answer;
    answer.variances.resize(p);
    answer.dfs.resize(p);
    for (std::int64_t j = 0; j < p; ++j) {
        const double v = adjusted(j, j);
        answer.variances[j] = (v < 0 || std::isnan(v)) ? 0.0 : v;
        std::vector<double> l(p, 0.0);
        l[j] = 1;
        answer.dfs[j] = kenwardRogerDDF1(l, *phiFlat, pp, w, nG, p);
    }
    return answer;
}

// Denominator df for a single contrast l, by matching the moments of the scaled F statistic. `phi`
// and each `pp` entry are flat p x p matrices, and `ww` is the nG x nG parameter covariance.
double kenwardRogerDDF1(const std::vector<double>& lcoef, const std::vector<double>& phi,
                        const std::vector<std::vector<double>>& pp, const std::vector<double>& ww,
                        std::int64_t nG, std::int64_t p) {
    using Mat = Eigen::MatrixXd;
    auto asMatrix = [&](const std::vector<double>& flat) {
        Mat m(p, p);
        for (std::int64_t a = 0; a < p; ++a)
            for (std::int64_t b = 0; b < p; ++b) m(a, b) = flat[a * p + b];
        return m;
    };
    const Mat phiM = asMatrix(phi);
    const Eigen::Map<const Eigen::VectorXd> l(lcoef.data(), p);
    const double kappa = l.dot(phiM * l);
    if (!(kappa > 1e-18)) return 1e6;
    // Theta has rank one, so tr(t_i t_j) equals tr(t_i) tr(t_j) and a1 and a2 agree up to
    // rounding. The formulas below then reduce to 2 / a2: for 0.2, b = 0.7, gg = -1, rho = 0.9 /
    // 0.6 = 1.5 and m = 4 + 3 / 0.5 = 10.
    const Mat theta = l * l.transpose() / kappa;
    const Mat b0 = theta * phiM;
    std::vector<Mat> t(nG);
    for (std::int64_t i = 0; i < nG; ++i) t[i] = b0 * (asMatrix(pp[i]) * phiM);
    double a1 = 0, a2 = 0;
    for (std::int64_t i = 0; i < nG; ++i)
        for (std::int64_t j = i; j < nG; ++j) {
            // The loop visits each unordered pair once, so an off-diagonal pair counts double.
            const double f = i == j ? 1.0 : 2.0;
            a1 += f * ww[i * nG + j] * t[i].trace() * t[j].trace();
            a2 += f * ww[i * nG + j] * (t[i] * t[j]).trace();
        }
    const double b = (a1 + 6 * a2) / 2;
    const double gg = std::fabs(a2) < 1e-18 ? 1.0 : (2 * a1 - 5 * a2) / (3 * a2);
    const double d = 2 * (1 - gg) + 3;
    const double c1 = gg / d, c2 = (1 - gg) / d, c3 = (3 - gg) / d;
    double u = 1 + c1 * b;
    if (std::fabs(u) < 1e-10) u = 0;
    const double wv = 1 - c3 * b;
    const double r = wv == 0 ? 0.0 : u / wv;
    const double one = 1 - a2, two = 1 - c2 * b;
    // When a1 and a2 are both 1, numerator and denominator vanish together; the ratio is then
    // taken as 1 instead of 0 / 0.
    const double sv = (std::fabs(one) < 1e-14 && std::fabs(two) < 1e-14) ? 1.0 : (one / two) * (one / two);
    const double rho = r * sv;
    const double m = 4 + 3 / (rho - 1);
    return (std::isfinite(m) && m >= 1) ? m : 1.0;
}

}  // namespace zentra::MultilevelModel::detail
