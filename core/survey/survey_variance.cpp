/*
 * Flattens per-case score rows into one row-major block for the shared survey layout code, and
 * supplies the small square products that wrap the resulting covariance into a sandwich. The
 * functions keep no state and check no lengths, so the sizes passed in must match the data.
 */
#include "core/survey/survey_variance.h"

#include "core/survey/survey_layout.h"

#include <algorithm>

namespace zentra::SurveyVariance {

std::vector<double> scoreCovariance(const std::vector<std::vector<double>>& u, const SurveyDesign& design,
                                    std::int64_t p) {
    const auto q = static_cast<std::size_t>(std::max<std::int64_t>(p, 0));
    if (q == 0) return {};
    const auto rows = static_cast<std::int64_t>(u.size());
    std::vector<double> flat(u.size() * q);
    // Copies the first q values of a row, so each row must hold at least q.
    for (std::size_t i = 0; i < u.size(); ++i) std::copy_n(u[i].begin(), q, flat.begin() + static_cast<std::ptrdiff_t>(i * q));
    return SurveyLayout::scoreCovariance(flat, p, SurveyLayout::layoutOf(design, rows));
}

std::vector<double> multiply(const std::vector<double>& a, const std::vector<double>& b, std::int64_t n) {
    const auto m = static_cast<std::size_t>(std::max<std::int64_t>(n, 0));
    std::vector<double> c(m * m, 0.0);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t k = 0; k < m; ++k) {
            const double aik = a[i * m + k];
            if (aik == 0.0) continue;
            for (std::size_t j = 0; j < m; ++j) c[i * m + j] += aik * b[k * m + j];
        }
    return c;
}

std::vector<double> sandwich(const std::vector<double>& bread, const std::vector<double>& meat, std::int64_t p) {
    // The product is a covariance only for a symmetric bread, because the right-hand factor is not
    // transposed.
    return multiply(multiply(bread, meat, p), bread, p);
}

}  // namespace zentra::SurveyVariance
