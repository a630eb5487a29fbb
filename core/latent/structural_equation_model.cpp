/*
 * Fits structural equation models by maximum likelihood and derives test statistics, fit indices,
 * standard errors and standardized estimates from the solution. fit() parses the model text,
 * builds a sample covariance from complete rows, and lets the BFGS minimizer drive one
 * ReticularModel, which turns a parameter vector theta into an implied covariance, a discrepancy
 * and a gradient. Theta is indexed by each slot's freeIndex throughout, and the public functions
 * exchange matrices as flat row-major vectors. Models that cannot be estimated come back as a
 * result with blocked readiness, while unusable text or columns and cancellation give no result at
 * all.
 */
#include "core/latent/structural_equation_model.h"

#include "core/latent/bfgs_minimizer.h"
#include "core/model/text.h"
#include "core/numerics/linear_algebra.h"
#include "core/numerics/math_distributions.h"

#include <Eigen/Cholesky>
#include <Eigen/Dense>
#include <Eigen/LU>

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/non_central_chi_squared.hpp>
#include <boost/math/policies/policy.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace zentra::StructuralEquationModel {
namespace {

// Stands in for the discrepancy wherever the implied covariance cannot be formed or factored. It
// is finite so that the minimizer can still compare values, and fit() tests against it with a
// strict less-than to tell real values from failures.
constexpr double kSemPenalty = 1e12;
constexpr double kSemNaN = std::numeric_limits<double>::quiet_NaN();

using SemMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

const std::string kMessageFewCases = "Fewer than three complete cases are available.";
const std::string kMessageNotIdentified =
    "Model is not identified: free parameters exceed available covariance moments (df < 0).";
const std::string kMessageNotPositiveDefinite =
    "The sample covariance matrix is not positive definite (perfect collinearity or too few cases).";
const std::string kMessageNoImplied = "Model-implied covariance could not be evaluated at the solution.";
const std::string kMessageNotConverged = "The ML estimator did not converge; estimates are not trustworthy.";

// Where one slot writes its value: a cell of A (directed paths) or of P (variances and
// covariances; both halves for a covariance).
struct SlotCell {
    bool inA = false;
    int row = 0;
    int col = 0;
    bool symmetric = false;
    // Index into the model's parameters, where evaluate() looks up whether the value comes from
    // theta or is fixed.
    std::int64_t slot = 0;
};

// The reticular form of one model with every buffer allocated once, so that the objective and
// its gradient allocate nothing while the minimizer runs.
class ReticularModel {
public:
    // Variables are numbered observed first, then latent, so topRows(p_) of an m-row matrix picks
    // out the observed ones. emplace keeps the first entry, so a name that is both observed and
    // latent resolves to the observed position. A slot naming an unknown variable clears valid_
    // and returns before the buffers are sized; evaluate() tests valid_ before it touches them.
    explicit ReticularModel(const SEMModel& model)
        : model_(model), p_(static_cast<int>(model.observed.size())),
          m_(static_cast<int>(model.observed.size() + model.latent.size())), lu_(m_), llt_(p_) {
        std::unordered_map<std::string, int> position;
        for (int i = 0; i < p_; ++i) position.emplace(model.observed[static_cast<size_t>(i)], i);
        for (int i = p_; i < m_; ++i) position.emplace(model.latent[static_cast<size_t>(i - p_)], i);
        for (size_t s = 0; s < model.parameters.size(); ++s) {
            const auto& slot = model.parameters[s];
            const auto lhs = position.find(slot.lhs);
            const auto rhs = position.find(slot.rhs);
            if (lhs == position.end() || rhs == position.end()) {
                valid_ = false;
                return;
            }
            SlotCell cell;
            cell.slot = static_cast<std::int64_t>(s);
            switch (slot.kind) {
            case SEMParameterKind::loading:
                // A(row, col) is the effect of the column variable on the row variable. A loading
                // is written factor first, so its indicator on the right becomes the row; a
                // regression is written outcome first, so its left side is the row.
                cell.inA = true, cell.row = rhs->second, cell.col = lhs->second;
                break;
            case SEMParameterKind::regression:
                cell.inA = true, cell.row = lhs->second, cell.col = rhs->second;
                break;
            case SEMParameterKind::latentVariance:
            case SEMParameterKind::residualVariance:
            case SEMParameterKind::structuralResidualVariance:
                cell.row = lhs->second, cell.col = lhs->second;
                break;
            case SEMParameterKind::latentCovariance:
            case SEMParameterKind::residualCovariance:
                cell.row = lhs->second, cell.col = rhs->second, cell.symmetric = true;
                break;
            }
            cells_.push_back(cell);
        }
        // A later slot on the same cell replaces an earlier one; only the last writer of a cell
        // moves the implied covariance, so only it has a gradient there.
        std::vector<int> lastWriter(static_cast<size_t>(2 * m_ * m_), -1);
        for (size_t c = 0; c < cells_.size(); ++c) {
            const auto& cell = cells_[c];
            const int base = cell.inA ? 0 : m_ * m_;
            lastWriter[static_cast<size_t>(base + cell.row * m_ + cell.col)] = static_cast<int>(c);
            if (cell.symmetric) lastWriter[static_cast<size_t>(base + cell.col * m_ + cell.row)] = static_cast<int>(c);
        }
        // A free covariance produces two entries here, (r, c) and (c, r), with the same freeIndex.
        // gradient() adds them up, which gives the derivative of a value written to both halves of
        // P. Cells whose last writer is fixed get no entry.
        for (size_t index = 0; index < lastWriter.size(); ++index) {
            const int c = lastWriter[index];
            if (c < 0) continue;
            const auto& slot = model.parameters[static_cast<size_t>(cells_[static_cast<size_t>(c)].slot)];
            if (!slot.isFree) continue;
            const int local = static_cast<int>(index) % (m_ * m_);
            gradientCells_.push_back({index < static_cast<size_t>(m_ * m_), local / m_, local % m_, slot.freeIndex});
        }
        // These two must start at zero: evaluate() rewrites just the cells that have a slot, so a
        // cell without one keeps this zero on every call.
        a_ = SemMatrix::Zero(m_, m_);
        pMatrix_ = SemMatrix::Zero(m_, m_);
        b_.resize(m_, m_);
        bInverse_.resize(m_, m_);
        t_.resize(p_, m_);
        sigma_.resize(p_, p_);
        sigmaInverse_.resize(p_, p_);
        w_.resize(p_, p_);
        x_.resize(m_, p_);
        sigmaRows_.resize(p_, m_);
        gradientP_.resize(m_, m_);
        gradientA_.resize(m_, m_);
    }

    bool valid() const { return valid_; }
    int p() const { return p_; }
    int m() const { return m_; }

    // Fills A and P from theta and forms the implied covariance; false when I - A is singular.
    bool evaluate(const std::vector<double>& theta) {
        if (!valid_) return false;
        for (const auto& cell : cells_) {
            const auto& slot = model_.parameters[static_cast<size_t>(cell.slot)];
            const double value = slot.isFree ? theta[static_cast<size_t>(slot.freeIndex)] : slot.fixedValue;
            if (cell.inA) {
                a_(cell.row, cell.col) = value;
            } else {
                pMatrix_(cell.row, cell.col) = value;
                if (cell.symmetric) pMatrix_(cell.col, cell.row) = value;
            }
        }
        // The model reads x = A x + e with cov(e) = P, so x = B^-1 e for B = I - A, and the
        // covariance of all variables is B^-1 P B^-T.
        b_.setIdentity();
        b_ -= a_;
        lu_.compute(b_);
        // The pivots of partial-pivoting elimination: the same rule as the engine's inverse.
        const auto& lu = lu_.matrixLU();
        for (int i = 0; i < m_; ++i) {
            // PartialPivLU does not report singularity itself, so the pivots are tested by hand.
            // The negated comparison also rejects a pivot that is not a number.
            const double pivot = lu(i, i);
            if (!(std::abs(pivot) > 1e-12)) return false;
        }
        bInverse_ = lu_.inverse();
        // Taking the first p_ rows of B^-1 restricts the result to observed variables. t_ is kept
        // as a member because gradient() reuses it to form the observed rows of the full
        // covariance.
        t_.noalias() = bInverse_.topRows(p_) * pMatrix_;
        sigma_.noalias() = t_ * bInverse_.topRows(p_).transpose();
        return sigma_.allFinite();
    }

    const SemMatrix& sigma() const { return sigma_; }

    // Covariance of all m variables, observed first and latent after. It reads what the last
    // evaluate() left in bInverse_ and pMatrix_, so that call must have succeeded. It allocates,
    // unlike the routines the minimizer calls.
    SemMatrix fullSigma() const {
        SemMatrix inner = bInverse_ * pMatrix_;
        return inner * bInverse_.transpose();
    }

    // Factors the implied covariance: false when it is not positive definite.
    bool factorSigma(double& logDeterminant) {
        llt_.compute(sigma_);
        if (llt_.info() != Eigen::Success) return false;
        const auto& l = llt_.matrixLLT();
        logDeterminant = 0.0;
        for (int i = 0; i < p_; ++i) {
            const double d = l(i, i);
            if (!(d > 0.0) || !std::isfinite(d)) return false;
            logDeterminant += std::log(d);
        }
        logDeterminant *= 2.0;
        // Solving against the identity turns the factor already computed into the inverse, in
        // place and without a second decomposition.
        sigmaInverse_.setIdentity();
        llt_.solveInPlace(sigmaInverse_);
        return sigmaInverse_.allFinite();
    }

    // F_ML = tr(S Sigma^-1) + log|Sigma| - log|S| - p, or the penalty where it does not exist.
    double discrepancy(const std::vector<double>& theta, const SemMatrix& s, double logDetS) {
        double logDetSigma = 0.0;
        if (!evaluate(theta) || !factorSigma(logDetSigma)) return kSemPenalty;
        // Both matrices are symmetric, so the sum of elementwise products equals the trace of
        // their product without forming that product.
        const double trace = s.cwiseProduct(sigmaInverse_).sum();
        // When Sigma equals S the trace is p and the two log-determinants cancel, so a perfect fit
        // gives zero.
        const double f = (trace + logDetSigma) - logDetS - p_;
        return std::isfinite(f) ? f : kSemPenalty;
    }

    // dF = tr(W dSigma) with W = Sigma^-1 (Sigma - S) Sigma^-1: for P the gradient matrix is
    // B^-T F'WF B^-1, for A it is 2 B^-T F'WF Sigma_full.
    bool gradient(const std::vector<double>& theta, const SemMatrix& s, std::vector<double>& g) {
        double logDetSigma = 0.0;
        if (!evaluate(theta) || !factorSigma(logDetSigma)) return false;
        // w_ and the left columns of sigmaRows_ serve as scratch space here; both are overwritten
        // with their final meaning below, so these statements cannot be reordered.
        w_.noalias() = sigmaInverse_ * s;
        sigmaRows_.leftCols(p_).noalias() = w_ * sigmaInverse_;  // Sigma^-1 S Sigma^-1
        // Expanding Sigma^-1 (Sigma - S) Sigma^-1 gives Sigma^-1 - Sigma^-1 S Sigma^-1, which
        // reuses the product just formed.
        w_ = sigmaInverse_ - sigmaRows_.leftCols(p_);
        x_.noalias() = bInverse_.topRows(p_).transpose() * w_;
        gradientP_.noalias() = x_ * bInverse_.topRows(p_);
        // From here sigmaRows_ holds the observed rows of the full covariance, F B^-1 P B^-T, as
        // the derivative for A needs them. t_ still belongs to the same theta, since evaluate()
        // ran at the top of this method.
        sigmaRows_.noalias() = t_ * bInverse_.transpose();
        gradientA_.noalias() = x_ * sigmaRows_;
        std::fill(g.begin(), g.end(), 0.0);
        for (const auto& cell : gradientCells_) {
            // Adding instead of assigning matters for a covariance, whose two mirrored cells both
            // feed one free parameter.
            g[static_cast<size_t>(cell.freeIndex)] +=
                cell.inA ? 2.0 * gradientA_(cell.row, cell.col) : gradientP_(cell.row, cell.col);
        }
        for (const double value : g) {
            if (!std::isfinite(value)) return false;
        }
        return true;
    }

private:
    // One cell of A or P whose derivative contributes to g[freeIndex]. The constructor builds the
    // list once, after settling which slot owns each cell.
    struct GradientCell {
        bool inA;
        int row;
        int col;
        std::int64_t freeIndex;
    };

    // Held by reference, not copied: the model must outlive this object, and its parameters must
    // keep the order that the cells were indexed with.
    const SEMModel& model_;
    int p_;
    int m_;
    bool valid_ = true;
    std::vector<SlotCell> cells_;
    std::vector<GradientCell> gradientCells_;
    SemMatrix a_, pMatrix_, b_, bInverse_, t_, sigma_, sigmaInverse_, w_, x_, sigmaRows_, gradientP_,
        gradientA_;
    Eigen::PartialPivLU<SemMatrix> lu_;
    Eigen::LLT<SemMatrix> llt_;
};

std::vector<double> semFlatten(const SemMatrix& matrix) {
    return std::vector<double>(matrix.data(), matrix.data() + matrix.size());
}

// Reads n * n values in row-major order, so the vector must hold at least that many. The returned
// matrix is a copy and does not depend on the vector afterwards.
SemMatrix semMatrixOf(const std::vector<double>& values, std::int64_t n) {
    return Eigen::Map<const SemMatrix>(values.data(), n, n);
}

bool semIsVariance(SEMParameterKind kind) {
    return kind == SEMParameterKind::latentVariance || kind == SEMParameterKind::residualVariance ||
           kind == SEMParameterKind::structuralResidualVariance;
}

// The label is also a key: standardizedSolution() stores its values under it, and the
// impliedCovariance() overload taking a result finds estimates by it. A change of format must
// reach all of these together.
std::string semLabel(const SEMParameterSlot& slot) { return slot.lhs + slot.op + slot.rhs; }

double normalTwoSidedP(double z) {
    const double phi = 0.5 * (1.0 + std::erf(std::abs(z) / std::sqrt(2.0)));
    return std::max(std::min(2.0 * (1.0 - phi), 1.0), 0.0);
}

// The overall status is the worst one among the issues: one blocked issue settles it and ends the
// scan, any other issue yields caution, and an empty list leaves it ready.
AnalysisReadiness semReadiness(std::string minimum, std::int64_t totalRows, std::int64_t n,
                               std::vector<AnalysisReadinessIssue> issues) {
    AnalysisReadiness readiness;
    readiness.minimumRequired = std::move(minimum);
    readiness.totalRows = totalRows;
    readiness.validCases = n;
    readiness.issues = std::move(issues);
    readiness.status = AnalysisReadinessStatus::ready;
    for (const auto& issue : readiness.issues) {
        if (issue.status == AnalysisReadinessStatus::blocked) {
            readiness.status = AnalysisReadinessStatus::blocked;
            break;
        }
        readiness.status = AnalysisReadinessStatus::caution;
    }
    return readiness;
}

// A refusal that still carries the case counts, degrees of freedom and variable names. The
// statistics set here are NaN, so they cannot be mistaken for estimates, and no parameter rows are
// added.
SEMResult blockedResult(const SEMModel& model, std::int64_t df, std::int64_t n, std::int64_t totalRows,
                        const std::string& message) {
    SEMResult result;
    result.fit.chiSquare = kSemNaN;
    result.fit.degreesOfFreedom = df;
    result.fit.pValue = kSemNaN;
    result.fit.cfi = kSemNaN;
    result.fit.tli = kSemNaN;
    result.fit.rmsea = kSemNaN;
    result.fit.srmr = kSemNaN;
    result.n = n;
    result.freeParameters = model.freeCount;
    result.observed = model.observed;
    result.latent = model.latent;
    result.discrepancy = kSemNaN;
    result.converged = false;
    result.iterations = 0;
    result.readiness = semReadiness("a positive-definite sample covariance, df >= 0, and convergence",
                                    totalRows, n, {{AnalysisReadinessStatus::blocked, message}});
    return result;
}

// The refusal when no set of start values gives a positive-definite implied covariance, naming
// the fixed values written in the model ("x1 ~~ -1*x1").
std::string inadmissibleStartMessage(const SEMModel& model) {
    std::string written;
    for (const auto& term : model.parsed.terms) {
        // Only terms with a fixed value are listed. If there are none, the message ends without
        // the hint about checking them.
        if (!term.fixedValue) continue;
        if (!written.empty()) written += ", ";
        written += term.lhs + " " + std::string(rawValue(term.op)) + " " + Text::formatNumber(*term.fixedValue) + "*" +
                   term.rhs;
    }
    std::string message = "The model's start values give an implied covariance matrix that is not positive definite";
    return written.empty() ? message + "." : message + "; check the fixed values you wrote (" + written + ").";
}

// The noncentrality at which the distribution function at chi-square equals the target: the
// function falls as the noncentrality grows, so a doubling bracket and bisection find it.
double ncpForTail(double chiSquare, double df, double target) {
    double hi = std::max(4.0 * chiSquare, 1.0);
    // Widens the bracket until the distribution function at hi is no longer above the target; the
    // cap of 60 doublings guarantees the loop ends.
    for (int i = 0; i < 60 && noncentralChiSquareCDF(chiSquare, df, hi) > target; ++i) hi *= 2.0;
    // Zero noncentrality gives the largest value the function can take here, so if that is already
    // below the target there is no solution and the bound is 0. With chi-square 8 and df 10 the
    // value is about 0.37: the 0.95 target returns 0, while the 0.05 target goes on to the
    // bisection.
    if (noncentralChiSquareCDF(chiSquare, df, 0.0) < target) return 0.0;
    double lo = 0.0;
    // lo stays on the side where the function is above the target and hi on the other. The fixed
    // number of halvings needs no tolerance and is more than a double can resolve.
    for (int i = 0; i < 120; ++i) {
        const double mid = (lo + hi) / 2.0;
        if (noncentralChiSquareCDF(chiSquare, df, mid) > target) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return (lo + hi) / 2.0;
}

using SemQuietPolicy = boost::math::policies::policy<
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>,
    boost::math::policies::pole_error<boost::math::policies::ignore_error>,
    boost::math::policies::rounding_error<boost::math::policies::ignore_error>>;

}  // namespace

std::string heywoodCaution(std::string_view variable) {
    return "A negative estimated variance (Heywood case) was found for " + std::string(variable) + "; inspect the solution.";
}

// Returns nothing when the request itself does not fit the data: no variables, a name without a
// column, no rows, or columns of unequal length, including columns the model does not use. With
// fewer than two complete rows it returns the counts and leaves cov empty, so callers must look at
// casesUsed before reading it.
std::optional<SampleCovariance> sampleCovariance(const std::vector<std::string>& observed,
                                                 const std::vector<std::vector<std::optional<double>>>& columns,
                                                 const std::vector<std::string>& variableNames) {
    const size_t p = observed.size();
    if (p == 0 || columns.empty()) return std::nullopt;
    std::vector<const std::vector<std::optional<double>>*> selected;
    for (const auto& name : observed) {
        const std::vector<std::optional<double>>* column = nullptr;
        for (size_t k = 0; k < variableNames.size() && k < columns.size(); ++k) {
            // The column's name is put in canonical form but the observed name is compared as it
            // stands, so callers must pass observed names already canonical. If two columns share
            // a canonical name, the first is taken.
            if (SEMModelSpecParser::canonicalName(variableNames[k]) == name) {
                column = &columns[k];
                break;
            }
        }
        if (!column) return std::nullopt;
        selected.push_back(column);
    }
    const size_t rows = columns.front().size();
    if (rows == 0) return std::nullopt;
    for (const auto& column : columns) {
        if (column.size() != rows) return std::nullopt;
    }

    SampleCovariance out;
    out.totalRows = static_cast<std::int64_t>(rows);
    std::vector<size_t> used;
    used.reserve(rows);
    for (size_t r = 0; r < rows; ++r) {
        bool complete = true;
        // Only the selected columns decide whether a row is complete; a gap in a variable the
        // model does not use costs no case. Infinite and NaN values count as missing.
        for (const auto* column : selected) {
            const auto& cell = (*column)[r];
            if (!cell || !std::isfinite(*cell)) {
                complete = false;
                break;
            }
        }
        if (complete) used.push_back(r);
    }
    out.casesUsed = static_cast<std::int64_t>(used.size());
    if (used.size() < 2) return out;

    const auto n = static_cast<Eigen::Index>(used.size());
    SemMatrix data(n, static_cast<Eigen::Index>(p));
    for (size_t j = 0; j < p; ++j) {
        for (Eigen::Index i = 0; i < n; ++i) data(i, static_cast<Eigen::Index>(j)) = *(*selected[j])[used[static_cast<size_t>(i)]];
    }
    const Eigen::RowVectorXd means = data.colwise().mean();
    data.rowwise() -= means;
    SemMatrix cov(static_cast<Eigen::Index>(p), static_cast<Eigen::Index>(p));
    cov.setZero();
    // The rank update adds X'X of the centred data to the lower triangle alone. The next statement
    // mirrors it into the upper half, which the flat copy needs because later readers use both
    // halves.
    cov.selfadjointView<Eigen::Lower>().rankUpdate(data.transpose());
    cov = cov.selfadjointView<Eigen::Lower>();
    // The divisor is n - 1, whereas fit() multiplies the discrepancy by n itself to get
    // chi-square.
    cov /= static_cast<double>(n - 1);
    out.cov = semFlatten(cov);
    return out;
}

// Plain Cholesky factorization that gives up as soon as a pivot is not above minimumPivot, so an
// empty result means the matrix is not positive definite by that threshold, or its size is wrong.
// Only the lower triangle is read. For rows (4, 2) and (2, 5) the pivots are 4 and 5 - 1 = 4, the
// diagonal is 2 and 2, and the result is 2 (ln 2 + ln 2) = ln 16, matching the determinant 20 - 4.
std::optional<double> logDeterminantSPD(const std::vector<double>& a, std::int64_t n, double minimumPivot) {
    // The determinant of an empty matrix is 1, so its logarithm is 0.
    if (n == 0) return 0.0;
    if (n < 0 || a.size() != static_cast<size_t>(n * n)) return std::nullopt;
    std::vector<double> l(static_cast<size_t>(n * n), 0.0);
    double sum = 0.0;
    for (std::int64_t i = 0; i < n; ++i) {
        for (std::int64_t j = 0; j <= i; ++j) {
            double value = a[static_cast<size_t>(i * n + j)];
            for (std::int64_t k = 0; k < j; ++k) value -= l[static_cast<size_t>(i * n + k)] * l[static_cast<size_t>(j * n + k)];
            if (i == j) {
                // A pivot that is not a number is no more positive than a negative one.
                if (!(value > minimumPivot)) return std::nullopt;
                l[static_cast<size_t>(i * n + i)] = std::sqrt(value);
                sum += std::log(l[static_cast<size_t>(i * n + i)]);
            } else {
                l[static_cast<size_t>(i * n + j)] = value / l[static_cast<size_t>(j * n + j)];
            }
        }
    }
    return 2.0 * sum;
}

// Start values chosen by parameter kind alone and scaled to the data. With a mean observed
// variance of 4, each loading starts at 0.7 * 2 = 1.4 and each factor variance at 2. Without a
// large enough covariance the mean variance is taken as 1.
std::vector<double> kindInitialParameters(const SEMModel& model, const std::vector<double>& sampleCov) {
    std::vector<double> theta(static_cast<size_t>(model.freeCount), 0.0);
    const size_t p = model.observed.size();
    double meanVariance = 1.0;
    if (p > 0 && sampleCov.size() >= p * p) {
        meanVariance = 0.0;
        for (size_t i = 0; i < p; ++i) meanVariance += sampleCov[i * p + i];
        meanVariance /= static_cast<double>(p);
    }
    for (const auto& slot : model.parameters) {
        if (!slot.isFree) continue;
        double value = 0.0;
        switch (slot.kind) {
        case SEMParameterKind::loading: value = 0.7 * std::sqrt(meanVariance); break;
        case SEMParameterKind::latentVariance:
        case SEMParameterKind::structuralResidualVariance: value = 0.5 * meanVariance; break;
        // A residual starts at half of its own variable's variance, not of the mean, so variables
        // on very different scales each get a fitting value.
        case SEMParameterKind::residualVariance: {
            const auto found = std::find(model.observed.begin(), model.observed.end(), slot.lhs);
            if (found != model.observed.end() && sampleCov.size() >= p * p) {
                const auto i = static_cast<size_t>(found - model.observed.begin());
                value = 0.5 * sampleCov[i * p + i];
            } else {
                value = 0.5 * meanVariance;
            }
            break;
        }
        // Regressions and covariances start at zero.
        default: value = 0.0; break;
        }
        theta[static_cast<size_t>(slot.freeIndex)] = value;
    }
    return theta;
}

// Begins with the kind-based values and overwrites those of each factor that has a usable marker.
// A factor whose marker is not observed, has no positive finite variance, or is fixed at zero or a
// non-finite value keeps its kind-based start.
std::vector<double> initialParameters(const SEMModel& model, const std::vector<double>& sampleCov) {
    std::vector<double> theta = kindInitialParameters(model, sampleCov);
    const size_t p = model.observed.size();
    if (sampleCov.size() < p * p) return theta;
    const auto observedIndex = [&](const std::string& name) -> std::optional<size_t> {
        const auto found = std::find(model.observed.begin(), model.observed.end(), name);
        if (found == model.observed.end()) return std::nullopt;
        return static_cast<size_t>(found - model.observed.begin());
    };
    const auto cov = [&](size_t i, size_t j) { return sampleCov[i * p + j]; };
    for (const auto& factor : model.latent) {
        // The marker is the factor's first indicator, the one that sets its scale. Reverse-keyed
        // items then start with the sign of their covariance with it, and the factor variance
        // near the marker's common variance, instead of every loading at the same positive value.
        const SEMParameterSlot* marker = nullptr;
        std::vector<const SEMParameterSlot*> loadings;
        const SEMParameterSlot* variance = nullptr;
        for (const auto& slot : model.parameters) {
            if (slot.kind == SEMParameterKind::loading && slot.lhs == factor) {
                if (!marker) marker = &slot;
                loadings.push_back(&slot);
            } else if (slot.kind == SEMParameterKind::latentVariance && slot.lhs == factor && slot.rhs == factor) {
                variance = &slot;
            }
        }
        if (!marker) continue;
        const auto m = observedIndex(marker->rhs);
        if (!m || !(cov(*m, *m) > 0.0) || !std::isfinite(cov(*m, *m))) continue;
        // The marker's loading becomes c below, and the factor variance is divided by c squared,
        // so a marker fixed at zero cannot set the scale.
        if (!marker->isFree && !(marker->fixedValue != 0.0 && std::isfinite(marker->fixedValue))) continue;

        // cov(m, k) cov(m, l) / cov(k, l) estimates the marker's common variance from every pair
        // of the other observed indicators; their median resists a pair that fits badly.
        std::vector<size_t> others;
        for (const auto* slot : loadings) {
            const auto k = observedIndex(slot->rhs);
            // The marker and repeated indicators are left out, so that no pair below sets a
            // variable against itself or counts twice.
            if (k && *k != *m && std::find(others.begin(), others.end(), *k) == others.end()) others.push_back(*k);
        }
        std::vector<double> estimates;
        for (size_t a = 0; a < others.size(); ++a) {
            for (size_t b = a + 1; b < others.size(); ++b) {
                // Loadings 1, 2 and 3 on a factor with variance 2 give covariances 4 and 6 with
                // the marker and 12 between the others; 4 * 6 / 12 = 2 is the marker's common
                // variance, 1 squared times 2. A zero covariance in the divisor gives a non-finite
                // value, which the next line drops.
                const double value = cov(*m, others[a]) * cov(*m, others[b]) / cov(others[a], others[b]);
                if (std::isfinite(value)) estimates.push_back(value);
            }
        }
        double common = 0.0;
        if (!estimates.empty()) {
            std::sort(estimates.begin(), estimates.end());
            const size_t middle = estimates.size() / 2;
            common = estimates.size() % 2 == 1 ? estimates[middle] : (estimates[middle - 1] + estimates[middle]) / 2.0;
        }
        // Applies when there are fewer than two other observed indicators, hence no pairs, or when
        // the median is not positive, which no variance could be. Half of the marker's variance is
        // assumed instead.
        if (!(common > 0.0)) common = cov(*m, *m) / 2.0;

        // The marker's loading c: its fixed value, or, when it is free, the one that gives the
        // common variance with a fixed factor variance (else the kind-based start).
        double c = marker->fixedValue;
        if (marker->isFree) {
            c = theta[static_cast<size_t>(marker->freeIndex)];
            // Solves c^2 * variance = common: a common variance of 2 with the factor variance
            // fixed at 1 gives c of about 1.41.
            if (variance && !variance->isFree && variance->fixedValue > 0.0) c = std::sqrt(common / variance->fixedValue);
        }
        for (const auto* slot : loadings) {
            if (!slot->isFree) continue;
            const auto k = observedIndex(slot->rhs);
            if (!k) continue;
            // The sign follows the covariance with the marker: c = 1, covariance -1.2 and marker
            // variance 4 start the loading at -0.3. For a free marker the ratio is 1, so it
            // receives c itself.
            theta[static_cast<size_t>(slot->freeIndex)] = c * cov(*k, *m) / cov(*m, *m);
        }
        // Chosen so that c^2 times the factor variance reproduces the marker's common variance.
        if (variance && variance->isFree) theta[static_cast<size_t>(variance->freeIndex)] = common / (c * c);
    }
    return theta;
}

// Covariance of the observed variables at theta, as p * p values. Nothing is returned if theta has
// the wrong length, a slot names an unknown variable, or I - A is singular.
std::optional<std::vector<double>> impliedCovariance(const SEMModel& model, const std::vector<double>& theta) {
    if (theta.size() != static_cast<size_t>(model.freeCount)) return std::nullopt;
    ReticularModel reticular(model);
    if (!reticular.evaluate(theta)) return std::nullopt;
    return semFlatten(reticular.sigma());
}

std::optional<std::vector<double>> fullImpliedCovariance(const SEMModel& model, const std::vector<double>& theta) {
    if (theta.size() != static_cast<size_t>(model.freeCount)) return std::nullopt;
    ReticularModel reticular(model);
    if (!reticular.evaluate(theta)) return std::nullopt;
    return semFlatten(reticular.fullSigma());
}

// Square roots of the diagonal of the inverse expected information, with the derivatives of Sigma
// taken numerically. The result is empty when there is nothing free to estimate, and all NaN when
// any step fails, so a caller can still index it by freeIndex. nMultiplier is the sample size
// factor of the information and should match the one used for chi-square.
std::vector<double> standardErrorsExpected(const SEMModel& model, const std::vector<double>& theta,
                                           const std::vector<double>& sigma, std::int64_t p,
                                           double nMultiplier) {
    const auto q = static_cast<size_t>(std::max<std::int64_t>(model.freeCount, 0));
    if (q < 1) return {};
    const std::vector<double> failed(q, kSemNaN);
    const auto sigmaInverseFlat = LinearAlgebra::invert(sigma, p);
    if (!sigmaInverseFlat || theta.size() != q) return failed;
    const SemMatrix sigmaInverse = semMatrixOf(*sigmaInverseFlat, p);

    ReticularModel reticular(model);
    const auto pp = static_cast<Eigen::Index>(p * p);
    // Row k holds vec(Sigma^-1 dSigma_k Sigma^-1) and row k of `derivatives` vec(dSigma_k), so
    // that I[k][l] = N/2 sum_ij M_k[i][j] dSigma_l[j][i] is one matrix product (dSigma symmetric).
    SemMatrix weighted(static_cast<Eigen::Index>(q), pp);
    SemMatrix derivatives(static_cast<Eigen::Index>(q), pp);
    std::vector<double> shifted = theta;
    SemMatrix plus(p, p);
    for (size_t k = 0; k < q; ++k) {
        // The step grows with the parameter but has a floor, so a parameter at or near zero still
        // moves: 50 gives 5e-5, while 0.2 gives 1e-6.
        const double h = std::max(1e-6 * std::abs(theta[k]), 1e-6);
        shifted[k] = theta[k] + h;
        if (!reticular.evaluate(shifted)) return failed;
        // Must be copied before the next evaluate(), which overwrites the matrix that sigma()
        // refers to.
        plus = reticular.sigma();
        shifted[k] = theta[k] - h;
        if (!reticular.evaluate(shifted)) return failed;
        // Puts the parameter back so that the next pass moves one parameter alone.
        shifted[k] = theta[k];
        const SemMatrix derivative = (plus - reticular.sigma()) / (2.0 * h);
        const SemMatrix product = sigmaInverse * derivative * sigmaInverse;
        derivatives.row(static_cast<Eigen::Index>(k)) =
            Eigen::Map<const Eigen::RowVectorXd>(derivative.transpose().eval().data(), pp);
        weighted.row(static_cast<Eigen::Index>(k)) = Eigen::Map<const Eigen::RowVectorXd>(product.data(), pp);
    }
    const SemMatrix information = (nMultiplier * 0.5) * (weighted * derivatives.transpose());
    const auto covariance = LinearAlgebra::invert(semFlatten(information), static_cast<std::int64_t>(q));
    if (!covariance) return failed;
    std::vector<double> se(q);
    for (size_t k = 0; k < q; ++k) {
        const double variance = (*covariance)[k * q + k];
        // A diagonal entry that is not positive has no real square root. The NaN makes fit() leave
        // out the z and p-value for that parameter.
        se[k] = variance > 0.0 ? std::sqrt(variance) : kSemNaN;
    }
    return se;
}

// A noncentrality that is not above zero, NaN included, selects the central distribution. An x
// that is not above zero gives 0 before the other arguments are examined, and an infinite x gives
// 1 on the noncentral path.
double noncentralChiSquareCDF(double x, double df, double ncp) {
    if (!(x > 0.0)) return 0.0;
    double value = 0.0;
    if (!(ncp > 0.0)) {
        if (!(df > 0.0)) return 0.0;
        // The quiet policy makes Boost return a value such as NaN on failure instead of throwing,
        // so failures show up in the NaN test at the end of this function.
        value = boost::math::cdf(boost::math::chi_squared_distribution<double, SemQuietPolicy>(df), x);
    } else {
        if (!(df > 0.0) || !std::isfinite(ncp) || !std::isfinite(x)) return std::isfinite(x) ? kSemNaN : 1.0;
        // Boost sums the Poisson-weighted series outward from its largest term, so the value
        // stays right where the noncentrality is in the thousands.
        value = boost::math::cdf(
            boost::math::non_central_chi_squared_distribution<double, SemQuietPolicy>(df, ncp), x);
    }
    if (std::isnan(value)) return value;
    return std::clamp(value, 0.0, 1.0);
}

// Bounds of a 90% interval: the noncentrality that puts chi-square at the 95th percentile is the
// lower one, and at the 5th percentile the upper one. Each is rescaled like RMSEA itself, so an
// upper noncentrality of 20 with nFactor 200 and df 10 gives sqrt(20 / 2000) = 0.1. df must be
// positive; fit() calls this only in that case.
std::pair<double, double> rmseaConfidenceInterval(double chiSquare, double df, double nFactor) {
    const double lower = ncpForTail(chiSquare, df, 0.95);
    const double upper = ncpForTail(chiSquare, df, 0.05);
    return {std::sqrt(lower / (nFactor * df)), std::sqrt(upper / (nFactor * df))};
}

double computeSRMR(const std::vector<double>& sampleCov, const std::vector<double>& sigma, std::int64_t p) {
    double sum = 0.0;
    std::int64_t count = 0;
    for (std::int64_t i = 0; i < p; ++i) {
        const double sdI = std::sqrt(sampleCov[static_cast<size_t>(i * p + i)]);
        for (std::int64_t j = 0; j <= i; ++j) {
            const double sdJ = std::sqrt(sampleCov[static_cast<size_t>(j * p + j)]);
            const double scale = sdI * sdJ;
            if (!(scale > 0.0)) continue;
            // Both matrices are scaled by the sample standard deviations, so a misfit in a
            // variance counts as well, through the diagonal. A sample covariance of 2 against an
            // implied 1, with both deviations 2, gives 0.5 - 0.25 = 0.25. Pairs with a zero or
            // undefined deviation are left out of the sum and the count.
            const double r = sampleCov[static_cast<size_t>(i * p + j)] / scale - sigma[static_cast<size_t>(i * p + j)] / scale;
            sum += r * r;
            ++count;
        }
    }
    return count == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(count));
}

// Rescales each parameter to unit variances, using the implied standard deviations of observed and
// latent variables at theta. The map is empty if the model cannot be evaluated there, and a value
// is NaN where a deviation it must divide by is zero.
std::map<std::string, double> standardizedSolution(const SEMModel& model, const std::vector<double>& theta) {
    std::map<std::string, double> out;
    const auto full = fullImpliedCovariance(model, theta);
    if (!full) return out;
    const size_t p = model.observed.size();
    const size_t m = p + model.latent.size();
    std::unordered_map<std::string, double> sd;
    // Runs from the last variable to the first, so that an observed entry is written after a
    // latent one of the same name and replaces it.
    for (size_t i = m; i-- > 0;) {
        const double variance = (*full)[i * m + i];
        const std::string& name = i < p ? model.observed[i] : model.latent[i - p];
        sd[name] = variance > 0.0 ? std::sqrt(variance) : 0.0;  // observed names win, as in lookups
    }
    const auto sdOf = [&](const std::string& name) -> std::optional<double> {
        const auto found = sd.find(name);
        if (found == sd.end()) return std::nullopt;
        return found->second;
    };
    for (const auto& slot : model.parameters) {
        const double v = slot.isFree ? theta[static_cast<size_t>(slot.freeIndex)] : slot.fixedValue;
        const auto a = sdOf(slot.lhs);
        const auto b = sdOf(slot.rhs);
        double value = kSemNaN;
        if (a && b) {
            switch (slot.kind) {
            case SEMParameterKind::loading:
                // The predictor's deviation multiplies and the outcome's divides: a loading of 0.8
                // with factor deviation 1.5 and indicator deviation 2 becomes 0.6. The regression
                // case swaps the two because its outcome is on the left.
                if (*b > 0.0) value = v * *a / *b;
                break;
            case SEMParameterKind::regression:
                if (*a > 0.0) value = v * *b / *a;
                break;
            case SEMParameterKind::latentVariance:
            case SEMParameterKind::residualVariance:
            case SEMParameterKind::structuralResidualVariance:
                // The share of the variable's total implied variance: a residual of 1 on a
                // variable with deviation 2 becomes 0.25.
                if (*a > 0.0) value = v / (*a * *a);
                break;
            case SEMParameterKind::latentCovariance:
            case SEMParameterKind::residualCovariance:
                if (*a > 0.0 && *b > 0.0) value = v / (*a * *b);
                break;
            }
        }
        out[semLabel(slot)] = value;
    }
    return out;
}

// Rebuilds theta from a finished result by matching each free slot's label with the reported rows,
// so no fitting is repeated. It returns nothing for a result that did not converge, or when the
// text and result disagree on a free parameter.
std::optional<std::vector<double>> impliedCovariance(std::string_view modelText, const SEMResult& result,
                                                     const std::vector<std::string>& variableNames) {
    if (!result.converged) return std::nullopt;
    SEMModel model;
    try {
        model = SEMModel::build(SEMModelSpecParser::parse(modelText), variableNames);
    } catch (const SEMSyntaxError&) {
        return std::nullopt;
    }
    // The order matters as well as the names, because the returned matrix is laid out by it.
    if (model.observed != result.observed) return std::nullopt;
    std::vector<double> theta(static_cast<size_t>(model.freeCount), 0.0);
    for (const auto& slot : model.parameters) {
        if (!slot.isFree) continue;
        const std::string label = semLabel(slot);
        const auto row = std::find_if(result.parameters.begin(), result.parameters.end(),
                                      [&](const SEMParameter& parameter) { return parameter.label == label; });
        if (row == result.parameters.end()) return std::nullopt;
        theta[static_cast<size_t>(slot.freeIndex)] = row->estimate;
    }
    return impliedCovariance(model, theta);
}

// An empty return means that the text, columns or names could not be used, or that the run was
// cancelled. Statistical refusals return a result with blocked readiness instead, so callers have
// two kinds of failure to handle.
std::optional<SEMResult> fit(std::string_view modelText,
                             const std::vector<std::vector<std::optional<double>>>& columns,
                             const std::vector<std::string>& variableNames,
                             const std::shared_ptr<const std::atomic<bool>>& cancel) {
    if (columns.size() != variableNames.size()) return std::nullopt;
    SEMModel model;
    try {
        model = SEMModel::build(SEMModelSpecParser::parse(modelText), variableNames);
    } catch (const SEMSyntaxError&) {
        return std::nullopt;
    }
    const auto p = static_cast<std::int64_t>(model.observed.size());
    if (p == 0) return std::nullopt;
    const auto sample = sampleCovariance(model.observed, columns, variableNames);
    if (!sample) return std::nullopt;
    const std::int64_t n = sample->casesUsed;
    const std::int64_t totalRows = sample->totalRows;
    // Distinct sample moments less free parameters: six observed variables give 21 moments, so 13
    // free parameters leave df = 8.
    const std::int64_t df = p * (p + 1) / 2 - model.freeCount;

    // Tested first because the covariance is empty below two complete cases, which would otherwise
    // be reported as a matrix that is not positive definite.
    if (n < 3) return blockedResult(model, df, n, totalRows, kMessageFewCases);
    if (df < 0) return blockedResult(model, df, n, totalRows, kMessageNotIdentified);
    const auto logDetS = logDeterminantSPD(sample->cov, p);
    // Values whose squares overflow give an infinite log-determinant: no usable covariance either.
    if (!logDetS || !std::isfinite(*logDetS)) return blockedResult(model, df, n, totalRows, kMessageNotPositiveDefinite);

    const SemMatrix s = semMatrixOf(sample->cov, p);
    // Both callbacks below share this one object and overwrite its buffers on each call, so they
    // must not run concurrently.
    ReticularModel reticular(model);
    const BFGSMinimizer::Objective objective = [&](const std::vector<double>& theta) {
        return reticular.discrepancy(theta, s, *logDetS);
    };
    const BFGSMinimizer::Gradient gradient = [&](const std::vector<double>& theta, std::vector<double>& g) {
        return reticular.gradient(theta, s, g);
    };
    // Two sets of start values: marker-based (signed loadings) first, the kind-based ones as the
    // fallback. A set whose implied covariance is not positive definite leaves the minimizer
    // nothing to descend from; when neither is admissible, a fixed value the user wrote is to
    // blame (the free parameters start at admissible values).
    std::vector<std::vector<double>> starts;
    // The two sets are identical for a model without latent variables; the comparison then drops
    // the second, so that a failed run is not repeated from the same point.
    for (auto start : {initialParameters(model, sample->cov), kindInitialParameters(model, sample->cov)}) {
        if (objective(start) < kSemPenalty && (starts.empty() || starts.front() != start)) starts.push_back(std::move(start));
    }
    if (starts.empty()) return blockedResult(model, df, n, totalRows, inadmissibleStartMessage(model));

    // The discrepancy cannot be below zero in exact arithmetic, so a small negative value is
    // accepted as rounding and a larger one is treated as a failed run even if the minimizer
    // claims convergence.
    const auto convergedAt = [](const BFGSMinimizer::Result& run) {
        return run.converged && run.value >= -1e-6 && std::isfinite(run.value) && run.value < kSemPenalty;
    };
    auto minimum = BFGSMinimizer::minimize(starts.front(), objective, kSEMMaxIterations, kSEMGradientTolerance,
                                           gradient, cancel.get());
    if (minimum.cancelled) return std::nullopt;
    // The fallback costs a second full minimization, so it runs only after the first has failed.
    if (!convergedAt(minimum) && starts.size() > 1) {
        auto second = BFGSMinimizer::minimize(starts[1], objective, kSEMMaxIterations, kSEMGradientTolerance, gradient,
                                              cancel.get());
        if (second.cancelled) return std::nullopt;
        // Neither converged: report the lower of the two.
        if (convergedAt(second) || second.value < minimum.value) minimum = std::move(second);
    }
    const std::vector<double>& theta = minimum.point;
    const double fHat = minimum.value;
    // A minimum still on the penalty is no minimum: report it as not converged, not as a fit
    // with a chi-square of N * 1e12.
    if (!(fHat < kSemPenalty)) return blockedResult(model, df, n, totalRows, kMessageNotConverged);
    // A finite minimum without convergence still goes through the whole report below, and a
    // blocked issue marks it at the end.
    const bool converged = minimum.converged && fHat >= -1e-6 && std::isfinite(fHat);
    // Evaluated anew at the chosen point, since the buffers in reticular hold whichever point the
    // minimizer tried last.
    const auto sigma = impliedCovariance(model, theta);
    if (!sigma) return blockedResult(model, df, n, totalRows, kMessageNoImplied);

    SEMResult result;
    result.n = n;
    result.freeParameters = model.freeCount;
    result.observed = model.observed;
    result.latent = model.latent;
    result.discrepancy = fHat;
    result.converged = converged;
    result.iterations = minimum.iterations;

    const double nDouble = static_cast<double>(n);
    // A discrepancy of 0.1 with 200 cases gives 20. The next line turns a slightly negative
    // product, or one that is not a number, into 0.
    double chiSquare = nDouble * fHat;
    if (!(chiSquare >= 0.0)) chiSquare = 0.0;
    auto& indices = result.fit;
    indices.chiSquare = chiSquare;
    indices.degreesOfFreedom = df;
    indices.pValue = df == 0 ? 1.0 : MathDistributions::chiSquareRightTailPValue(chiSquare, static_cast<double>(df));

    const std::vector<double> se = standardErrorsExpected(model, theta, *sigma, p, nDouble);

    // Independence model: the observed variances alone.
    double baselineChiSquare = nDouble * kSemPenalty;
    {
        std::vector<double> diagonal(static_cast<size_t>(p * p), 0.0);
        for (std::int64_t i = 0; i < p; ++i) diagonal[static_cast<size_t>(i * p + i)] = sample->cov[static_cast<size_t>(i * p + i)];
        const auto inverse = LinearAlgebra::invert(diagonal, p);
        const auto logDetD = logDeterminantSPD(diagonal, p);
        if (inverse && logDetD) {
            double trace = 0.0;
            for (std::int64_t i = 0; i < p; ++i) {
                for (std::int64_t j = 0; j < p; ++j) {
                    trace += sample->cov[static_cast<size_t>(i * p + j)] * (*inverse)[static_cast<size_t>(j * p + i)];
                }
            }
            // With a diagonal matrix the trace equals p, so this is the sum of the log variances
            // less log|S|. Two variables correlated at 0.6 give -ln(1 - 0.36), about 0.45.
            const double fBaseline = (trace + *logDetD) - *logDetS - static_cast<double>(p);
            if (std::isfinite(fBaseline)) baselineChiSquare = std::max(nDouble * fBaseline, 0.0);
        }
    }
    // The independence model fixes every covariance at zero, one degree of freedom for each pair:
    // 15 for six variables.
    const double baselineDf = static_cast<double>(p * (p - 1) / 2);
    const double dfDouble = static_cast<double>(df);
    const double excess = std::max(chiSquare - dfDouble, 0.0);
    double cfi = 0.0;
    if (baselineChiSquare - baselineDf > 0.0) {
        // An excess of 10 against a baseline excess of 185 gives 1 - 10 / 185, about 0.95. Taking
        // the larger of the two as divisor keeps the index from going negative when the model fits
        // worse than the baseline.
        cfi = 1.0 - excess / std::max(excess, baselineChiSquare - baselineDf);
    } else {
        cfi = chiSquare - dfDouble <= 0.0 ? 1.0 : 0.0;
    }
    indices.cfi = std::clamp(cfi, 0.0, 1.0);
    // With no degrees of freedom the ratios below would divide by zero, so the indices take their
    // perfect-fit values and the RMSEA bounds are not assigned.
    if (df == 0) {
        indices.rmsea = 0.0;
        indices.tli = 1.0;
    } else {
        // True for a single observed variable, which has no pairs, so baselineDf is zero and
        // cannot be a divisor.
        if (p * (p - 1) < 2) {
            indices.tli = 1.0;
        } else {
            const double baselineRatio = baselineChiSquare / baselineDf;
            // Unlike CFI this index is not clamped and may leave the range 0 to 1. A baseline
            // ratio of 20 and a model ratio of 2 give 18 / 19, about 0.95.
            indices.tli = baselineRatio - 1.0 == 0.0
                              ? 1.0
                              : (baselineRatio - chiSquare / dfDouble) / (baselineRatio - 1.0);
        }
        // An excess of 8 with 200 cases and df 8 gives sqrt(8 / 1600), about 0.07; a chi-square at
        // or below df gives 0.
        indices.rmsea = std::sqrt(excess / (nDouble * dfDouble));
        if (std::isfinite(chiSquare)) {
            const auto [lower, upper] = rmseaConfidenceInterval(chiSquare, dfDouble, nDouble);
            indices.rmseaLower = lower;
            indices.rmseaUpper = upper;
        }
    }
    indices.srmr = computeSRMR(sample->cov, *sigma, p);

    const auto standardized = standardizedSolution(model, theta);
    for (const auto& slot : model.parameters) {
        SEMParameter row;
        row.lhs = slot.lhs;
        row.op = slot.op;
        row.rhs = slot.rhs;
        row.label = semLabel(slot);
        row.isFixed = !slot.isFree;
        if (slot.isFree) {
            row.estimate = theta[static_cast<size_t>(slot.freeIndex)];
            const double error = se.empty() ? kSemNaN : se[static_cast<size_t>(slot.freeIndex)];
            row.standardError = error;
            // z and the p-value are set only for a usable standard error. Fixed parameters get no
            // standard error either, just their value and the standardized one.
            if (error > 0.0 && std::isfinite(error)) {
                const double z = row.estimate / error;
                row.z = z;
                row.pValue = std::isfinite(z) ? normalTwoSidedP(z) : kSemNaN;
            }
        } else {
            row.estimate = slot.fixedValue;
        }
        if (const auto found = standardized.find(row.label); found != standardized.end()) {
            row.standardized = found->second;
        }
        result.parameters.push_back(std::move(row));
    }

    std::vector<AnalysisReadinessIssue> issues;
    if (!converged) issues.push_back({AnalysisReadinessStatus::blocked, kMessageNotConverged});
    if (n < 100) {
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Fewer than 100 complete cases; SEM estimates and fit indices are unstable at this sample size."});
    }
    // With 13 free parameters the caution appears below 65 cases.
    if (n < 5 * model.freeCount) {
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Fewer than five cases per free parameter; the solution may be unstable."});
    }
    for (const auto& slot : model.parameters) {
        // The small tolerance keeps a variance that rounding leaves just below zero from being
        // flagged. Fixed variances are not examined, and the loop stops at the first case, so the
        // message names a single variable.
        if (slot.isFree && semIsVariance(slot.kind) && theta[static_cast<size_t>(slot.freeIndex)] < -1e-8) {
            issues.push_back({AnalysisReadinessStatus::caution, heywoodCaution(slot.lhs)});
            break;
        }
    }
    result.readiness = semReadiness("a converged ML solution on a positive-definite covariance with df >= 0",
                                    totalRows, n, std::move(issues));
    return result;
}

}  // namespace zentra::StructuralEquationModel
