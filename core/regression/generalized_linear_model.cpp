/*
 * Fits logit and log-link models by Newton's method with step halving and turns estimates into
 * Wald figures. The listwise builders lay the complete rows out as a row-major design with a
 * leading column of ones. From such a design the fit computes the linear predictor, then score and
 * information, then a step that is shortened until the objective does not rise. The linear
 * predictor must always belong to the current coefficients, since objective, score and information
 * are all computed from it.
 */
#include "core/regression/generalized_linear_model.h"

#include "core/model/large_pages.h"
#include "core/numerics/linear_algebra.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace zentra {

namespace {

using GlmRowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using GlmConstMap = Eigen::Map<const GlmRowMatrix>;

// Rows per pass block: the block, its weighted copy and the p x p accumulator stay in cache.
constexpr std::int64_t kGlmBlockRows = 2048;
// Trials run from the full step down to 2^-30 of it, about 1e-9, which makes at most 31 trials in
// one iteration.
constexpr int kGlmHalvings = 30;
// A step counts as no worse when it raises the objective by no more than the rounding of a long
// sum; without this, steps at the optimum would be halved for noise.
constexpr double kGlmObjectiveSlack = 1e-10;

// Computes log(1 + e^x) without overflow: at x = 800 a plain exp would be infinite, while the
// first branch gives 800 + log1p(e^-800) = 800.
double glmSoftplus(double x) { return x > 0 ? x + std::log1p(std::exp(-x)) : std::log1p(std::exp(x)); }

// Half the deviance up to a constant: the negative log-likelihood without the terms that do not
// depend on the coefficients. Written in the linear predictor, so it neither clips nor loses
// digits where the mean is near 0 or 1.
double glmObjective(const GLMLink& link, std::span<const double> eta, std::span<const double> y) {
    double sum = 0.0;
    if (link.kind == GLMLinkKind::logit) {
        for (std::size_t i = 0; i < eta.size(); ++i) sum += glmSoftplus(eta[i]) - y[i] * eta[i];
    } else {
        // The log link. exp becomes infinite for eta above about 709; fit then turns that trial
        // step down and halves it.
        for (std::size_t i = 0; i < eta.size(); ++i) sum += std::exp(eta[i]) - y[i] * eta[i];
    }
    return sum;
}

void glmLinearPredictor(std::span<const double> x, std::int64_t rows, std::int64_t cols,
                        std::span<const double> b, std::vector<double>& eta) {
    eta.resize(static_cast<std::size_t>(rows));
    if (rows == 0) return;
    Eigen::Map<Eigen::VectorXd>(eta.data(), rows).noalias() =
        GlmConstMap(x.data(), rows, cols) * Eigen::Map<const Eigen::VectorXd>(b.data(), cols);
}

// Score X'(y - mu) (when asked for) and information X'WX at the linear predictor, block by block.
void glmScoreAndInformation(std::span<const double> x, std::int64_t rows, std::int64_t cols,
                            std::span<const double> eta, std::span<const double> y, const GLMLink& link,
                            Eigen::VectorXd* score, Eigen::MatrixXd& info) {
    const GlmConstMap design(x.data(), rows, cols);
    info = Eigen::MatrixXd::Zero(cols, cols);
    if (score) *score = Eigen::VectorXd::Zero(cols);
    Eigen::VectorXd residual(kGlmBlockRows), rootWeight(kGlmBlockRows);
    GlmRowMatrix scaled(kGlmBlockRows, cols);
    for (std::int64_t start = 0; start < rows; start += kGlmBlockRows) {
        const std::int64_t len = std::min(kGlmBlockRows, rows - start);
        for (std::int64_t i = 0; i < len; ++i) {
            const auto row = static_cast<std::size_t>(start + i);
            const double mu = link.mean(eta[row]);
            // information passes no responses and a null score, so y may be read only under this
            // test.
            if (score) residual[i] = y[row] - mu;
            rootWeight[i] = std::sqrt(link.weight(mu));
        }
        const auto block = design.middleRows(start, len);
        if (score) score->noalias() += block.transpose() * residual.head(len);
        // Scaling each row by the square root of its weight makes scaled' scaled equal X'WX, so
        // one symmetric rank update does the work. The last block can be short, 904 rows out of
        // 5000, hence topRows(len).
        scaled.topRows(len) = rootWeight.head(len).asDiagonal() * block;
        info.selfadjointView<Eigen::Lower>().rankUpdate(scaled.topRows(len).transpose());
    }
    info.triangularView<Eigen::StrictlyUpper>() = info.transpose();
}

bool glmAllFinite(const double* values, std::size_t count) {
    return std::all_of(values, values + count, [](double v) { return std::isfinite(v); });
}

// Both callbacks take a column index where -1 stands for the outcome. value is called only for
// rows that present has accepted in every column, which is what allows the optional version to
// dereference without a check.
template <typename Column, typename Present, typename Value>
std::optional<IRLS::ListwiseDesign> glmBuildDesign(const std::vector<Column>& predictors, std::size_t total,
                                                   Present present, Value value) {
    if (predictors.empty()) return std::nullopt;
    for (const auto& column : predictors)
        if (column.size() != total) return std::nullopt;
    IRLS::ListwiseDesign out;
    const std::size_t cols = predictors.size() + 1;
    out.cols = static_cast<std::int64_t>(cols);
    out.totalRows = static_cast<std::int64_t>(total);
    std::vector<std::size_t> complete;
    complete.reserve(total);
    for (std::size_t i = 0; i < total; ++i) {
        bool ok = present(-1, i);
        for (std::size_t j = 0; ok && j < predictors.size(); ++j) ok = present(static_cast<std::ptrdiff_t>(j), i);
        if (ok) complete.push_back(i);
    }
    out.rows = static_cast<std::int64_t>(complete.size());
    // A million rows make a design of tens of megabytes, written once in full: with 4 KB pages
    // the first touch of each page costs more on a virtual machine than the whole Newton fit.
    out.design.reserve(complete.size() * cols);
    // This has to sit between reserve and resize: resize writes zeros to the whole buffer and so
    // touches its pages, and the reserved capacity keeps it from moving to other memory.
    adviseLargePages(out.design.data(), out.design.capacity() * sizeof(double));
    out.design.resize(complete.size() * cols);
    out.response.resize(complete.size());
    for (std::size_t r = 0; r < complete.size(); ++r) {
        double* row = &out.design[r * cols];
        row[0] = 1.0;
        for (std::size_t j = 0; j < predictors.size(); ++j)
            row[j + 1] = value(static_cast<std::ptrdiff_t>(j), complete[r]);
        out.response[r] = value(-1, complete[r]);
    }
    return out;
}

}  // namespace

double GLMLink::mean(double eta) const {
    return kind == GLMLinkKind::logit ? 1.0 / (1.0 + std::exp(-eta)) : std::exp(eta);
}

// The derivative of the mean with respect to eta, 0.25 for a logit mean of 0.5. A logit mean that
// rounds to 0 or 1 gives 0, and NaN is turned to 0 too, so the square root taken of it is defined.
double GLMLink::weight(double mu) const {
    const double w = kind == GLMLinkKind::logit ? mu * (1.0 - mu) : mu;
    return w > 0 ? w : 0.0;
}

double GLMLink::linkOf(double mu) const {
    return kind == GLMLinkKind::logit ? std::log(mu / (1.0 - mu)) : std::log(mu);
}

// Two-sided normal p value: z = 1.96 gives about 0.05. erfc keeps digits for large z, where 1
// minus the distribution function would round to 0.
double waldTwoSidedP(double z) {
    if (!std::isfinite(z)) return std::numeric_limits<double>::quiet_NaN();
    return std::clamp(std::erfc(std::abs(z) / std::sqrt(2.0)), 0.0, 1.0);
}

WaldFigures waldFigures(double estimate, double variance, double zCritical) {
    WaldFigures w;
    // Written as a negation so that NaN takes this exit as well as zero and negative variances;
    // the figures then keep their defaults.
    if (!(variance > 0)) return w;
    w.standardError = std::sqrt(variance);
    w.z = estimate / w.standardError;
    w.pValue = waldTwoSidedP(w.z);
    // Estimate 0.5, variance 0.04 and zCritical 1.96 give a standard error of 0.2, z = 2.5 and
    // bounds 0.108 and 0.892. A zCritical that is not finite spoils only the bounds.
    const double half = std::isfinite(zCritical) ? zCritical * w.standardError : std::numeric_limits<double>::quiet_NaN();
    w.lowerBound = estimate - half;
    w.upperBound = estimate + half;
    return w;
}

namespace IRLS {

OptimizerResult fit(std::span<const double> designMatrix, std::int64_t rows, std::int64_t cols,
                    std::span<const double> response, const GLMLink& link, std::int64_t maxIterations,
                    double tolerance) {
    OptimizerResult result;
    const auto p = static_cast<std::size_t>(std::max<std::int64_t>(cols, 0));
    result.coefficients.assign(p, 0.0);
    if (rows < 1 || cols < 1 || designMatrix.size() != static_cast<std::size_t>(rows) * p ||
        response.size() != static_cast<std::size_t>(rows)) {
        return result;  // non-finite ending: nothing to iterate on
    }
    auto& b = result.coefficients;

    // With a column of ones in front the fit starts at the intercept-only solution: a logit mean
    // response of 0.2 starts b[0] at log(0.25) = -1.386. A mean with no finite link value leaves
    // the start at 0.
    bool leadingOnes = true;
    double meanY = 0.0;
    for (std::int64_t i = 0; i < rows; ++i) {
        leadingOnes = leadingOnes && designMatrix[static_cast<std::size_t>(i) * p] == 1.0;
        meanY += response[static_cast<std::size_t>(i)];
    }
    meanY /= static_cast<double>(rows);
    if (leadingOnes) {
        const double start = link.linkOf(meanY);
        if (std::isfinite(start)) b[0] = start;
    }

    std::vector<double> eta, trialEta;
    glmLinearPredictor(designMatrix, rows, cols, b, eta);
    double objective = glmObjective(link, eta, response);
    Eigen::VectorXd score;
    Eigen::MatrixXd info;
    std::vector<double> trial(p);

    for (std::int64_t counter = 1;; ++counter) {
        result.iterations = counter;
        glmScoreAndInformation(designMatrix, rows, cols, eta, response, link, &score, info);
        if (!glmAllFinite(score.data(), p) || !glmAllFinite(info.data(), p * p)) {
            result.ending = OptimizerEnding::nonFiniteValue;
            return result;
        }
        std::vector<double> h(info.data(), info.data() + p * p);  // symmetric: layout-free
        const auto inverse = LinearAlgebra::invert(h, cols);
        if (!inverse) {
            result.ending = OptimizerEnding::singularInformation;
            return result;
        }
        // The Newton step, inverse information times score. Both links are the canonical ones of
        // their models, so expected and observed information are the same.
        const Eigen::VectorXd delta = Eigen::Map<const GlmRowMatrix>(inverse->data(), cols, cols) * score;
        if (!glmAllFinite(delta.data(), p)) {
            result.ending = OptimizerEnding::nonFiniteValue;
            return result;
        }
        // Convergence is judged on the full Newton step, not the halved one, so a heavily
        // shortened step cannot pass for convergence.
        const double largest = delta.cwiseAbs().maxCoeff();

        // Step halving: the first of the full step and its halves that does not raise the
        // objective; the full step when none does.
        double factor = 1.0;
        bool accepted = largest < tolerance;
        for (int halving = 0; !accepted && halving <= kGlmHalvings; ++halving, factor /= 2.0) {
            for (std::size_t j = 0; j < p; ++j) trial[j] = b[j] + factor * delta[static_cast<Eigen::Index>(j)];
            glmLinearPredictor(designMatrix, rows, cols, trial, trialEta);
            const double trialObjective = glmObjective(link, trialEta, response);
            const double slack = kGlmObjectiveSlack * std::max(1.0, std::abs(objective));
            if (std::isfinite(trialObjective) && trialObjective <= objective + slack) {
                accepted = true;
                objective = trialObjective;
                b = trial;
                eta.swap(trialEta);
            }
        }
        // Two cases take the full step untested: a step already below tolerance, which is added as
        // the last refinement, and one for which no halving was accepted.
        if (largest < tolerance || !accepted) {
            for (std::size_t j = 0; j < p; ++j) b[j] += delta[static_cast<Eigen::Index>(j)];
            glmLinearPredictor(designMatrix, rows, cols, b, eta);
            objective = glmObjective(link, eta, response);
        }
        if (!glmAllFinite(b.data(), p)) {
            result.ending = OptimizerEnding::nonFiniteValue;
            return result;
        }
        if (largest < tolerance) {
            result.ending = OptimizerEnding::converged;
            return result;
        }
        // Tested after convergence, so a fit that settles in its last allowed iteration still
        // counts as converged; a limit of 0 still lets one iteration run.
        if (counter >= maxIterations) {
            result.ending = OptimizerEnding::iterationLimit;
            return result;
        }
    }
}

std::vector<double> information(std::span<const double> designMatrix, std::int64_t rows, std::int64_t cols,
                                std::span<const double> coefficients, const GLMLink& link) {
    const auto p = static_cast<std::size_t>(std::max<std::int64_t>(cols, 0));
    if (rows < 0 || cols < 1 || designMatrix.size() != static_cast<std::size_t>(rows) * p ||
        coefficients.size() != p) {
        // A shape mismatch gives a p x p matrix of NaN, so the result keeps the expected size and
        // the failure shows in its values.
        return std::vector<double>(p * p, std::numeric_limits<double>::quiet_NaN());
    }
    std::vector<double> eta;
    glmLinearPredictor(designMatrix, rows, cols, coefficients, eta);
    Eigen::MatrixXd info;
    glmScoreAndInformation(designMatrix, rows, cols, eta, {}, link, nullptr, info);
    return std::vector<double>(info.data(), info.data() + p * p);
}

std::optional<ListwiseDesign> listwiseDesign(const std::vector<std::vector<std::optional<double>>>& predictors,
                                             std::span<const std::optional<double>> outcome) {
    return glmBuildDesign(
        predictors, outcome.size(),
        [&](std::ptrdiff_t j, std::size_t i) {
            return j < 0 ? outcome[i].has_value() : predictors[static_cast<std::size_t>(j)][i].has_value();
        },
        [&](std::ptrdiff_t j, std::size_t i) {
            return j < 0 ? *outcome[i] : *predictors[static_cast<std::size_t>(j)][i];
        });
}

// Here every row counts as complete, so rows equals totalRows.
std::optional<ListwiseDesign> listwiseDesign(const std::vector<std::vector<double>>& predictors,
                                             std::span<const double> outcome) {
    return glmBuildDesign(
        predictors, outcome.size(), [](std::ptrdiff_t, std::size_t) { return true; },
        [&](std::ptrdiff_t j, std::size_t i) {
            return j < 0 ? outcome[i] : predictors[static_cast<std::size_t>(j)][i];
        });
}

}  // namespace IRLS

}  // namespace zentra
