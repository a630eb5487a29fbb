/*
 * Turns the eigen-decomposition of the items' correlation matrix into variance shares, loadings
 * and, on request, scores. Both public overloads hand their columns to one template, which returns
 * nothing as soon as the preparation or the decomposition fails. The flag that asks for scores
 * also tells the preparation to keep the standardized rows, so the two uses of computeScores must
 * stay in step.
 */
#include "core/latent/principal_components.h"

#include "core/latent/finite_items.h"
#include "core/numerics/latent_variable_support.h"
#include "core/numerics/linear_algebra.h"

#include <cmath>
#include <cstddef>

#include <Eigen/Dense>

namespace zentra::PrincipalComponentsAnalyzer {

namespace {

template <typename Column>
std::optional<PrincipalComponentsResult> analyzeColumns(const std::vector<Column>& items, bool computeScores) {
    const auto prepared = LatentVariableSupport::prepare(
        items, {.keepStandardizedRows = computeScores, .nonFiniteAsMissing = true});
    if (!prepared) return std::nullopt;
    const std::int64_t p = prepared->itemCount;
    const auto eigen = LinearAlgebra::symmetricEigen(prepared->correlationMatrix, p);
    if (!eigen) return std::nullopt;

    PrincipalComponentsResult result;
    result.itemCount = p;
    result.casesUsed = prepared->casesUsed;
    double cumulative = 0.0;
    // The eigenvalues of a p by p correlation matrix sum to its trace, p, so dividing by p gives a
    // share: with four items, an eigenvalue of 2 explains 0.5 of the variance.
    for (std::int64_t j = 0; j < p; ++j) {
        // Rounding can leave an eigenvalue of a singular matrix slightly below zero. Unclamped,
        // its square root in the loadings would be NaN and the cumulative share would dip.
        const double value = eigen->values[j] < 0 ? 0.0 : eigen->values[j];
        result.eigenvalues.push_back(value);
        result.proportionExplained.push_back(value / static_cast<double>(p));
        cumulative += value / static_cast<double>(p);
        result.cumulativeProportion.push_back(cumulative);
        if (value > 1.0) ++result.kaiserComponentCount;
    }
    result.screeValues = result.eigenvalues;
    result.loadings.assign(static_cast<std::size_t>(p), std::vector<double>(static_cast<std::size_t>(p)));
    for (std::int64_t i = 0; i < p; ++i) {
        // The eigenvectors are indexed component first and item second, the reverse of the
        // loadings.
        for (std::int64_t j = 0; j < p; ++j) result.loadings[i][j] = std::sqrt(result.eigenvalues[j]) * eigen->vectors[j][i];
    }
    if (computeScores) {
        // Z V with the unit eigenvectors as the columns of V, as one matrix product.
        using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
        const auto& z = prepared->standardizedRows;
        const auto n = static_cast<Eigen::Index>(z.size());
        Eigen::MatrixXd vectors(p, p);
        for (std::int64_t j = 0; j < p; ++j)
            for (std::int64_t i = 0; i < p; ++i) vectors(i, j) = eigen->vectors[j][i];
        const RowMatrix product = Eigen::Map<const RowMatrix>(z.data(), n, p) * vectors;
        std::vector<std::vector<double>> scores(static_cast<std::size_t>(n));
        // Row-major storage keeps the p values of one product row adjacent, so a pointer range can
        // copy them; a column-major product would break this.
        for (Eigen::Index r = 0; r < n; ++r) scores[r].assign(product.row(r).data(), product.row(r).data() + p);
        result.componentScores = std::move(scores);
    }
    result.readiness = LatentVariableSupport::readiness("Principal component analysis", p,
                                                        LatentItems::firstColumnLength(items), prepared->casesUsed);
    return result;
}

}  // namespace

std::optional<PrincipalComponentsResult> analyze(const std::vector<std::vector<std::optional<double>>>& items,
                                                 bool computeScores) {
    return analyzeColumns(items, computeScores);
}

std::optional<PrincipalComponentsResult> analyze(const std::vector<ItemColumnView>& items, bool computeScores) {
    return analyzeColumns(items, computeScores);
}

}  // namespace zentra::PrincipalComponentsAnalyzer
