/*
 * Finds pairs of weighted sums, one from each variable set, that correlate as strongly as
 * possible. Control runs straight through analyze: complete rows are gathered and centred,
 * covariances are built and whitened, a small symmetric matrix is eigen-decomposed, and its
 * vectors are mapped back to raw coefficients before the tests are computed. Matrices are flat
 * row-major vectors, with X indices running to p and Y indices to q. A numerical failure on the
 * way ends in a blocked result carrying a message, while malformed input gives nothing at all.
 */
#include "core/latent/canonical_correlation.h"

#include "core/model/text.h"
#include "core/numerics/math_distributions.h"
#include "core/numerics/linear_algebra.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace zentra::CanonicalCorrelation {

namespace {

using Flat = std::vector<double>;

// Builds the lower factor l with l*l' = a row by row, reading just the lower triangle of a. For
// example {4, 2, 2, 5} gives {2, 0, 1, 2}: 2 / 2 = 1, then sqrt(5 - 1) = 2.
std::optional<Flat> canonicalCholesky(const Flat& a, std::int64_t n) {
    if (n < 1 || static_cast<std::int64_t>(a.size()) != n * n) return std::nullopt;
    Flat l(a.size(), 0.0);
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = 0; j < i; ++j) {
            double sum = a[i * n + j];
            for (std::int64_t m = 0; m < j; ++m) sum -= l[i * n + m] * l[j * n + m];
            if (l[j * n + j] == 0) return std::nullopt;
            l[i * n + j] = sum / l[j * n + j];
        }
        double d = a[i * n + i];
        for (std::int64_t m = 0; m < i; ++m) d -= l[i * n + m] * l[i * n + m];
        // What is left of the diagonal is the part of this variable not explained by the earlier
        // ones, so a collinear variable leaves about zero. The negated comparison rejects NaN as
        // well.
        if (!(d > 1e-14)) return std::nullopt;
        l[i * n + i] = std::sqrt(d);
    }
    return l;
}

// M'v for an n x n matrix M.
Flat applyTransposeInverse(const Flat& m, std::int64_t n, const Flat& v) {
    Flat out(static_cast<std::size_t>(n), 0.0);
    for (std::int64_t j = 0; j < n; ++j) {
        for (std::int64_t i = 0; i < n; ++i) out[j] += v[i] * m[i * n + j];
    }
    return out;
}

}  // namespace

std::optional<CanonicalCorrelationResult> analyze(const std::vector<std::vector<std::optional<double>>>& setX,
                                                  const std::vector<std::string>& namesX,
                                                  const std::vector<std::vector<std::optional<double>>>& setY,
                                                  const std::vector<std::string>& namesY) {
    const auto p = static_cast<std::int64_t>(setX.size());
    const auto q = static_cast<std::int64_t>(setY.size());
    if (p == 0 || q == 0 || namesX.size() != setX.size() || namesY.size() != setY.size()) return std::nullopt;
    if (setX.front().empty()) return std::nullopt;
    const std::size_t length = setX.front().size();
    // Later loops index each column by the same row number, so unequal lengths must be refused
    // first.
    for (const auto* set : {&setX, &setY}) {
        for (const auto& column : *set) {
            if (column.size() != length) return std::nullopt;
        }
    }
    // Complete rows, X values then Y values.
    std::vector<Flat> rows;
    for (std::size_t r = 0; r < length; ++r) {
        Flat row;
        row.reserve(static_cast<std::size_t>(p + q));
        bool complete = true;
        for (const auto* set : {&setX, &setY}) {
            for (const auto& column : *set) {
                if (!column[r] || !std::isfinite(*column[r])) {
                    complete = false;
                    break;
                }
                row.push_back(*column[r]);
            }
            if (!complete) break;
        }
        if (complete) rows.push_back(std::move(row));
    }
    const auto n = static_cast<std::int64_t>(rows.size());
    if (n == 0) return std::nullopt;

    CanonicalCorrelationResult result;
    result.namesX = namesX;
    result.namesY = namesY;
    result.pCount = p;
    result.qCount = q;
    result.casesUsed = n;
    const std::int64_t k = std::min(p, q);
    result.functionCount = k;
    const std::string bound = Text::formatInteger(p + q + 1);
    // Returns a copy of the result as filled so far. The calls below come before coefficients,
    // correlations or functions are stored, so a blocked result has names and counts but leaves
    // those lists empty.
    const auto blocked = [&](std::string message) {
        AnalysisReadiness readiness;
        readiness.status = AnalysisReadinessStatus::blocked;
        readiness.minimumRequired = "More than p + q + 1 = " + bound +
                                    " complete cases and invertible within-set covariance matrices";
        readiness.totalRows = static_cast<std::int64_t>(length);
        readiness.validCases = n;
        readiness.issues = {{AnalysisReadinessStatus::blocked, std::move(message)}};
        result.readiness = std::move(readiness);
        return result;
    };
    // With p = 2 and q = 3 at least 7 cases are needed. This also keeps the covariance divisor n -
    // 1 and the Bartlett factor further down positive.
    if (n <= p + q + 1) {
        return blocked("Canonical correlation needs more than p + q + 1 = " + bound + " complete cases; only " +
                       Text::formatInteger(n) + " are available.");
    }

    const std::int64_t v = p + q;
    Flat means(static_cast<std::size_t>(v), 0.0);
    for (const auto& row : rows) {
        for (std::int64_t c = 0; c < v; ++c) means[c] += row[c];
    }
    for (double& mean : means) mean /= static_cast<double>(n);
    // Centring in place lets the products below be summed directly as covariances; the raw values
    // are not needed again.
    for (auto& row : rows) {
        for (std::int64_t c = 0; c < v; ++c) row[c] -= means[c];
    }
    Flat sxx(static_cast<std::size_t>(p * p), 0.0), syy(static_cast<std::size_t>(q * q), 0.0),
        sxy(static_cast<std::size_t>(p * q), 0.0);
    const double divisor = static_cast<double>(n - 1);
    for (const auto& row : rows) {
        for (std::int64_t i = 0; i < p; ++i) {
            for (std::int64_t j = 0; j < p; ++j) sxx[i * p + j] += row[i] * row[j];
            // Row entries from p onward are the Y values, hence the offset.
            for (std::int64_t j = 0; j < q; ++j) sxy[i * q + j] += row[i] * row[p + j];
        }
        for (std::int64_t i = 0; i < q; ++i) {
            for (std::int64_t j = 0; j < q; ++j) syy[i * q + j] += row[p + i] * row[p + j];
        }
    }
    for (double& s : sxx) s /= divisor;
    for (double& s : syy) s /= divisor;
    for (double& s : sxy) s /= divisor;

    // X is factored before Y, so when both sets are collinear the message names X.
    const auto lx = canonicalCholesky(sxx, p);
    if (!lx) return blocked("Set X covariance matrix is not positive definite (likely collinear X variables); cannot run CCA.");
    const auto ly = canonicalCholesky(syy, q);
    if (!ly) return blocked("Set Y covariance matrix is not positive definite (likely collinear Y variables); cannot run CCA.");
    // With ax the inverse of the lower factor, ax * sxx * ax' is the identity; ay does the same
    // for syy.
    const auto ax = LinearAlgebra::invert(*lx, p);
    if (!ax) return blocked("Set X covariance matrix is singular; cannot run CCA.");
    const auto ay = LinearAlgebra::invert(*ly, q);
    if (!ay) return blocked("Set Y covariance matrix is singular; cannot run CCA.");

    // M = Ax (Sxy Ay'), p x q.
    Flat sxyAy(static_cast<std::size_t>(p * q), 0.0);
    for (std::int64_t i = 0; i < p; ++i) {
        for (std::int64_t j = 0; j < q; ++j) {
            // Walking along row j of ay, not down a column, is what applies its transpose.
            for (std::int64_t m = 0; m < q; ++m) sxyAy[i * q + j] += sxy[i * q + m] * (*ay)[j * q + m];
        }
    }
    Flat mm(static_cast<std::size_t>(p * q), 0.0);
    for (std::int64_t i = 0; i < p; ++i) {
        for (std::int64_t j = 0; j < q; ++j) {
            for (std::int64_t m = 0; m < p; ++m) mm[i * q + j] += (*ax)[i * p + m] * sxyAy[m * q + j];
        }
    }
    // M*M' and M'*M share their nonzero eigenvalues, so the smaller product is enough: p = 2 and q
    // = 5 needs a 2 x 2 matrix, not a 5 x 5 one. The choice also decides whether the eigenvectors
    // belong to the X or the Y side.
    const bool wideY = q >= p;
    Flat kMatrix(static_cast<std::size_t>(k * k), 0.0);
    for (std::int64_t a = 0; a < k; ++a) {
        for (std::int64_t b = 0; b < k; ++b) {
            double sum = 0.0;
            if (wideY) {
                for (std::int64_t j = 0; j < q; ++j) sum += mm[a * q + j] * mm[b * q + j];
            } else {
                for (std::int64_t i = 0; i < p; ++i) sum += mm[i * q + a] * mm[i * q + b];
            }
            kMatrix[a * k + b] = sum;
        }
    }
    // Position j in this decomposition becomes canonical function j, and the tests below need the
    // eigenvalues largest first.
    const auto eigen = LinearAlgebra::symmetricEigen(kMatrix, k);
    if (!eigen) return blocked("Eigendecomposition of the canonical correlation matrix did not converge.");

    std::vector<double> eigenvalues(static_cast<std::size_t>(k));
    result.coefficientsX.assign(static_cast<std::size_t>(p), std::vector<double>(static_cast<std::size_t>(k)));
    result.coefficientsY.assign(static_cast<std::size_t>(q), std::vector<double>(static_cast<std::size_t>(k)));
    for (std::int64_t j = 0; j < k; ++j) {
        // These are squared correlations. Rounding can push one slightly below 0 or above 1, which
        // would break the square root here or the factors 1 - eigenvalue later.
        eigenvalues[j] = std::clamp(eigen->values[j], 0.0, 1.0);
        const double r = std::sqrt(eigenvalues[j]);
        const Flat& u = eigen->vectors[j];
        Flat coefX, coefY;
        if (wideY) {
            // u is a unit vector in whitened space; multiplying by ax' brings it back to the
            // original units and gives the X variate variance u'u = 1.
            coefX = applyTransposeInverse(*ax, p, u);
            Flat w(static_cast<std::size_t>(q), 0.0);
            for (std::int64_t c = 0; c < q; ++c) {
                for (std::int64_t i = 0; i < p; ++i) w[c] += mm[i * q + c] * u[i];
                // M'u has length r, so dividing makes w a unit vector. When r is about zero that
                // division would only magnify rounding noise, so w is left as it is.
                if (r > 1e-12) w[c] /= r;
            }
            coefY = applyTransposeInverse(*ay, q, w);
        } else {
            // Here the eigenvectors belong to Y, so the roles swap and the X direction is derived
            // as M*u / r.
            coefY = applyTransposeInverse(*ay, q, u);
            Flat w(static_cast<std::size_t>(p), 0.0);
            for (std::int64_t i = 0; i < p; ++i) {
                for (std::int64_t c = 0; c < q; ++c) w[i] += mm[i * q + c] * u[c];
                if (r > 1e-12) w[i] /= r;
            }
            coefX = applyTransposeInverse(*ax, p, w);
        }
        // An eigenvector's sign is arbitrary, so the first X coefficient that is not about zero is
        // made positive. Both sides flip together, which keeps the correlation's sign: X (-0.4,
        // 0.9) with Y (0.7) becomes (0.4, -0.9) with (-0.7).
        const auto first = std::find_if(coefX.begin(), coefX.end(), [](double c) { return std::abs(c) > 1e-12; });
        const bool flip = first != coefX.end() && *first < 0;
        for (std::int64_t i = 0; i < p; ++i) result.coefficientsX[i][j] = flip ? -coefX[i] : coefX[i];
        for (std::int64_t i = 0; i < q; ++i) result.coefficientsY[i][j] = flip ? -coefY[i] : coefY[i];
        result.canonicalCorrelations.push_back(r);
    }
    result.eigenvalues = eigenvalues;
    const double bartlett = static_cast<double>(n) - 1.0 - static_cast<double>(p + q + 1) / 2.0;
    for (std::int64_t j = 0; j < k; ++j) {
        double lambda = 1.0;
        // Eigenvalues 0.64 and 0.25 give 0.36 * 0.75 = 0.27 for the first test and 0.75 for the
        // second. With p = q = 2 and n = 50 the factor is 49 - 2.5 = 46.5, and the degrees of
        // freedom are 4 and 1.
        for (std::int64_t i = j; i < k; ++i) lambda *= 1.0 - eigenvalues[i];
        // A perfect correlation makes the product 0, whose logarithm is infinite; the floor keeps
        // the statistic finite.
        lambda = std::max(lambda, 1e-300);
        const double df = static_cast<double>((p - j) * (q - j));
        const double chiSquare = std::max(-bartlett * std::log(lambda), 0.0);
        const double pValue = df >= 1 ? MathDistributions::chiSquareRightTailPValue(chiSquare, df)
                                      : std::numeric_limits<double>::quiet_NaN();
        result.functions.push_back({result.canonicalCorrelations[j], eigenvalues[j], lambda, chiSquare, df, pValue});
    }
    AnalysisReadiness readiness;
    readiness.status = AnalysisReadinessStatus::ready;
    readiness.minimumRequired = "More than p + q + 1 = " + bound + " complete cases";
    readiness.totalRows = static_cast<std::int64_t>(length);
    readiness.validCases = n;
    result.readiness = std::move(readiness);
    return result;
}

}  // namespace zentra::CanonicalCorrelation
