/*
 * Fits a one-factor model to several groups at once under three increasingly strict sets of
 * equality constraints, then turns the fits into test statistics and verdict sentences. run sorts
 * the complete rows into groups and reduces each group to its moments. For each level a start
 * vector goes to the minimizer, whose objective unpacks a trial vector into one structure per
 * group and scores it against the moments. The start, the unpacking and the free-parameter count
 * share one layout per level and must change together. Each fit is compared with the one stored
 * before it, so the levels must run in order.
 */
#include "core/latent/measurement_invariance.h"

#include "core/latent/bfgs_minimizer.h"
#include "core/latent/sem_model_syntax.h"
#include "core/latent/structural_equation_model.h"
#include "core/model/text.h"
#include "core/numerics/linear_algebra.h"
#include "core/numerics/math_distributions.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace zentra::MeasurementInvariance {
namespace {

// Covariances whose Cholesky pivots fall to 1e-12 count as singular.
constexpr double kMinimumCholeskyPivot = 1e-12;

// Ordered from loosest to strictest, each level keeping the constraints of the one before. The
// chi-square difference between neighbours relies on this nesting.
enum class InvarianceLevel { configural, metric, scalar };

// The model of one group at one parameter vector.
struct InvarianceGroupStructure {
    std::vector<double> loadings;  // lambda, the first fixed at 1
    double factorVariance = 0.0;   // phi
    std::vector<double> residuals; // theta
    std::vector<double> tau;
    // Mean of the factor in this group. It leaves 0 only at the scalar level: while each group has
    // free intercepts, a factor mean could not be told apart from a shift in tau.
    double kappa = 0.0;
};

// What the fit needs from one group's rows; the discrepancy does not go back to the raw data.
struct InvarianceGroupMoments {
    std::vector<double> mean;  // p
    std::vector<double> cov;   // p x p, divisor n - 1
    // Log determinant of cov, computed once because it does not depend on the parameters.
    double logDetS = 0.0;
    double n = 0.0;
    // Centres of the log-variance bounds: the log of each item's sample variance in this group.
    std::vector<double> logVariance;
};

// A log-variance parameter turned into a variance, kept within e^±8 of the item's own sample
// variance, so items measured in large or small raw units are bounded on their own scale.
double boundedVariance(double t, double centre) { return std::exp(std::clamp(t, centre - 8.0, centre + 8.0)); }

// Must equal the length of the vector that invarianceStart builds, because the degrees of freedom
// are the sample moments minus this count. With p = 4 and g = 2 the levels have 24, 21 and 18 free
// parameters: each step removes (p - 1)(g - 1) = 3.
std::int64_t invarianceFreeCount(InvarianceLevel level, std::int64_t p, std::int64_t g) {
    switch (level) {
    // Per group: p - 1 loadings, one factor variance, p residual variances and p intercepts.
    case InvarianceLevel::configural: return 3 * p * g;
    case InvarianceLevel::metric: return (p - 1) + g * (2 * p + 1);
    // Loadings and intercepts are shared and each group keeps its p + 1 variances. The last term
    // adds the factor means, one fewer than the groups because the first is fixed at 0.
    case InvarianceLevel::scalar: return (p - 1) + p + g * (p + 1) + (g - 1);
    }
    return 0;
}

// Cuts the flat vector into one structure per group, moving the cursor `at` from left to right.
// Shared loadings come first, then shared intercepts, then one block per group (own loadings if
// configural, factor variance, residual variances, own intercepts unless scalar), and last the
// factor means. At the metric level with p = 4 and g = 2, positions 0 to 2 are the loadings, 3 to
// 11 the first group and 12 to 20 the second.
std::vector<InvarianceGroupStructure> unpackInvariance(InvarianceLevel level, const std::vector<double>& x,
                                                       const std::vector<InvarianceGroupMoments>& moments,
                                                       std::int64_t p) {
    const auto g = moments.size();
    const auto up = static_cast<size_t>(p);
    std::vector<InvarianceGroupStructure> out(g);
    size_t at = 0;
    std::vector<double> sharedLoadings, sharedTau;
    if (level != InvarianceLevel::configural) {
        sharedLoadings.assign(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(up - 1));
        at += up - 1;
    }
    if (level == InvarianceLevel::scalar) {
        sharedTau.assign(x.begin() + static_cast<std::ptrdiff_t>(at), x.begin() + static_cast<std::ptrdiff_t>(at + up));
        at += up;
    }
    for (size_t k = 0; k < g; ++k) {
        auto& s = out[k];
        // Entry 0 keeps the 1.0 set here. Fixing one loading gives the factor its unit; otherwise
        // loadings and factor variance could be rescaled against each other without changing the
        // fit.
        s.loadings.assign(up, 1.0);
        if (level == InvarianceLevel::configural) {
            for (size_t i = 1; i < up; ++i) s.loadings[i] = x[at++];
        } else {
            for (size_t i = 1; i < up; ++i) s.loadings[i] = sharedLoadings[i - 1];
        }
        // The factor is measured in the units of the first item, whose loading is 1, so that
        // item's variance centres the factor's bounds too.
        s.factorVariance = boundedVariance(x[at++], moments[k].logVariance[0]);
        s.residuals.resize(up);
        for (size_t i = 0; i < up; ++i) s.residuals[i] = boundedVariance(x[at++], moments[k].logVariance[i]);
        if (level == InvarianceLevel::scalar) {
            s.tau = sharedTau;
        } else {
            s.tau.assign(x.begin() + static_cast<std::ptrdiff_t>(at), x.begin() + static_cast<std::ptrdiff_t>(at + up));
            at += up;
        }
    }
    // Group 0 is skipped and stays the reference at 0, so each value read here is a difference
    // from the first group.
    if (level == InvarianceLevel::scalar) {
        for (size_t k = 1; k < g; ++k) out[k].kappa = x[at++];
    }
    return out;
}

// Builds the starting vector from the sample moments, in exactly the order unpackInvariance reads
// it. Parameters shared between groups start from the first group's moments, the others from each
// group's own.
std::vector<double> invarianceStart(InvarianceLevel level, const std::vector<InvarianceGroupMoments>& moments,
                                    std::int64_t p) {
    const auto up = static_cast<size_t>(p);
    // Covariance with the first item divided by that item's variance, in line with a first loading
    // of 1: covariances of 2 and 3 and a variance of 4 give 0.5 and 0.75. The floor avoids a
    // division by almost nothing.
    const auto loadingsOf = [&](const std::vector<double>& s) {
        std::vector<double> out;
        for (size_t i = 1; i < up; ++i) out.push_back(s[i * up] / std::max(s[0], 1e-6));
        return out;
    };
    // Splits a variance evenly between factor and residual, so the first item starts at its sample
    // variance: 4 becomes 2 + 2, each stored as log 2. Variances travel as logs because
    // boundedVariance exponentiates them, which keeps them positive. The floor keeps the logarithm
    // finite.
    const auto logHalf = [](double v) { return std::log(std::max(v / 2.0, 0.001)); };
    std::vector<double> x;
    if (level != InvarianceLevel::configural) {
        const auto shared = loadingsOf(moments.front().cov);
        x.insert(x.end(), shared.begin(), shared.end());
    }
    if (level == InvarianceLevel::scalar) x.insert(x.end(), moments.front().mean.begin(), moments.front().mean.end());
    for (const auto& m : moments) {
        if (level == InvarianceLevel::configural) {
            const auto own = loadingsOf(m.cov);
            x.insert(x.end(), own.begin(), own.end());
        }
        x.push_back(logHalf(m.cov[0]));
        for (size_t i = 0; i < up; ++i) x.push_back(logHalf(m.cov[i * up + i]));
        // Intercepts start at the sample means, so with a factor mean of 0 the mean part of the
        // discrepancy starts at zero.
        if (level != InvarianceLevel::scalar) x.insert(x.end(), m.mean.begin(), m.mean.end());
    }
    if (level == InvarianceLevel::scalar) x.insert(x.end(), moments.size() - 1, 0.0);
    return x;
}

// The first variance of a solution that ends at its lower bound, as "item in group label" (the
// factor's own variance as "the factor in group label"). Variances here cannot go below their
// bound, so a variance held there is where an unbounded fit would turn negative: a Heywood case.
std::optional<std::string> invarianceBoundedVariance(InvarianceLevel level, const std::vector<double>& x,
                                                     const std::vector<InvarianceGroupMoments>& moments, std::int64_t p,
                                                     const std::vector<std::string>& names,
                                                     const std::vector<std::string>& groups) {
    // The value has already been clamped, so a variance at its bound equals exp(centre - 8) up to
    // rounding. For a sample variance of 1 that is about 0.000335. The 0.1 percent margin also
    // catches a solution that stops just above the bound.
    const auto atBound = [](double variance, double centre) { return variance <= std::exp(centre - 8.0) * 1.001; };
    const auto structures = unpackInvariance(level, x, moments, p);
    for (size_t k = 0; k < structures.size(); ++k) {
        const auto& m = moments[k];
        // The items of a group are checked before its factor, and the search ends at the first
        // hit, so a level reports one variance at most.
        for (size_t i = 0; i < structures[k].residuals.size(); ++i) {
            if (atBound(structures[k].residuals[i], m.logVariance[i])) return names[i] + " in group " + groups[k];
        }
        if (atBound(structures[k].factorVariance, m.logVariance[0])) return "the factor in group " + groups[k];
    }
    return std::nullopt;
}

// Score of a trial point whose covariance matrix cannot be inverted or is not positive definite.
// It is finite and very large, so the point compares as worse than a workable one.
constexpr double kInvariancePenalty = 1e12;

// Maximum-likelihood discrepancy, averaged over the groups with weights n / totalN. Each group
// adds ln|Σ| - ln|S| + tr(SΣ⁻¹) - p plus its squared mean misfit weighted by Σ⁻¹, which comes to 0
// when the model reproduces the group's covariances and means exactly. run multiplies the minimum
// by totalN to get the chi-square.
double invarianceDiscrepancy(InvarianceLevel level, const std::vector<double>& x,
                             const std::vector<InvarianceGroupMoments>& moments, std::int64_t p, double totalN) {
    const auto up = static_cast<size_t>(p);
    const auto structures = unpackInvariance(level, x, moments, p);
    std::vector<double> sigma(up * up);
    std::vector<double> residual(up);
    double f = 0.0;
    for (size_t k = 0; k < moments.size(); ++k) {
        const auto& s = structures[k];
        const auto& m = moments[k];
        for (size_t i = 0; i < up; ++i) {
            for (size_t j = 0; j < up; ++j) {
                // Items covary only through the factor, and the residual variance enters on the
                // diagonal alone. A factor variance of 2 with loadings 1 and 0.5 implies a
                // covariance of 1.
                sigma[i * up + j] = s.factorVariance * s.loadings[i] * s.loadings[j] + (i == j ? s.residuals[i] : 0.0);
            }
        }
        const auto inverse = LinearAlgebra::invert(sigma, p);
        const auto logDet = StructuralEquationModel::logDeterminantSPD(sigma, p, kMinimumCholeskyPivot);
        if (!inverse || !logDet) return kInvariancePenalty;
        double trace = 0.0;
        for (size_t i = 0; i < up; ++i) {
            // Only the diagonal of the product S Σ⁻¹ is needed, so the full product is not formed.
            for (size_t j = 0; j < up; ++j) trace += m.cov[i * up + j] * (*inverse)[j * up + i];
        }
        // The model's item mean is the intercept plus the factor mean times the loading. Below the
        // scalar level kappa is 0, and the free intercepts can match the sample means by
        // themselves.
        for (size_t i = 0; i < up; ++i) residual[i] = m.mean[i] - (s.tau[i] + s.kappa * s.loadings[i]);
        double quadratic = 0.0;
        for (size_t i = 0; i < up; ++i) {
            for (size_t j = 0; j < up; ++j) quadratic += residual[i] * (*inverse)[i * up + j] * residual[j];
        }
        f += (m.n / totalN) * (*logDet - m.logDetS + trace - static_cast<double>(p) + quadratic);
    }
    return f;
}

// "%.3f" as printf writes it in the C locale, the sign of a negative value that rounds to zero
// included.
std::string invarianceFixed3(double value) {
    std::string text = Text::formatFixed(value, 3);
    // Adds the sign if the formatted text lacks it, so -0.0004 reads -0.000. A NaN can carry a
    // sign bit too and is left as it is.
    if (std::signbit(value) && !std::isnan(value) && (text.empty() || text.front() != '-')) text.insert(0, "-");
    return text;
}

// The search resumes after the inserted text, so a replacement is not scanned again. `from` must
// not be empty, or the search would keep matching and the loop would not end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// "(Δχ² p = .322, ΔCFI -0.001)", the numbers of a step as its verdict shows them.
std::string deltaText(double p, double cfi) {
    std::string text = "(Δχ² p ";
    // Drops the leading zero, so 0.322 reads .322, while 1.000 contains no "0." and stays whole.
    // Values under .001 are shown as a bound, since three decimals could print them as zero.
    text += p < 0.001 ? std::string("< .001") : "= " + replaceAll(invarianceFixed3(p), "0.", ".");
    return text + ", ΔCFI " + invarianceFixed3(cfi) + ")";
}

// The verdict of a step above a failed one: not supported whatever its own test says, its
// numbers still shown.
std::string notSupportedVerdict(const InvarianceLevelFit& level, std::string_view name, std::string_view failedBelow,
                                std::string_view text) {
    std::string out(name);
    out += " invariance not supported: " + std::string(failedBelow) + " invariance failed";
    if (level.deltaP && level.deltaCFI) out += " " + deltaText(*level.deltaP, *level.deltaCFI);
    return out + ". " + std::string(text);
}

}  // namespace

std::string verdict(const InvarianceLevelFit& level, std::string_view name, std::string_view holdsText,
                    std::string_view failsText) {
    if (!level.deltaP || !level.deltaCFI) return {};
    const double p = *level.deltaP;
    const double cfi = *level.deltaCFI;
    // Both conditions must pass, and on the unrounded values: a p of .20 with a ΔCFI of -0.0104
    // fails although the text shows -0.010.
    const bool holds = p >= 0.05 && cfi >= -0.01;
    std::string text(name);
    text += holds ? " invariance holds " : " invariance fails ";
    text += deltaText(p, cfi) + ". ";
    text += holds ? holdsText : failsText;
    return text;
}

std::vector<std::string> ladderVerdicts(const std::vector<InvarianceLevelFit>& levels) {
    if (levels.size() < 3) return {};
    // Uses the same thresholds as verdict, and the two must change together; otherwise the metric
    // sentence could say "holds" while the scalar sentence calls metric failed. A level without
    // deltas counts as not holding.
    const auto holds = [](const InvarianceLevelFit& level) {
        return level.deltaP && level.deltaCFI && *level.deltaP >= 0.05 && *level.deltaCFI >= -0.01;
    };
    const InvarianceLevelFit& configural = levels[0];
    const InvarianceLevelFit& metric = levels[1];
    const InvarianceLevelFit& scalar = levels[2];
    const bool configuralHolds = configural.cfi >= kConfiguralMinimumCFI;
    const std::string cfiText = replaceAll(invarianceFixed3(configural.cfi), "0.", ".");
    const std::string unfit = "The one-factor model does not fit every group (configural CFI " + cfiText + ", below .90); ";

    std::vector<std::string> out;
    if (configuralHolds) {
        out.push_back(verdict(metric, "Metric",
                              "Loadings are equivalent; correlations and regression paths can be compared across groups.",
                              "Loadings differ across groups; comparisons of relationships between groups are not supported."));
    } else {
        out.push_back(notSupportedVerdict(
            metric, "Metric", "configural", unfit + "comparisons of relationships between groups are not supported."));
    }
    // The configural level is tested first, so it is the reason given for both steps even if the
    // metric test fails as well.
    if (!configuralHolds) {
        out.push_back(notSupportedVerdict(
            scalar, "Scalar", "configural", unfit + "observed and latent mean comparisons across groups are not supported."));
    } else if (!holds(metric)) {
        out.push_back(notSupportedVerdict(
            scalar, "Scalar", "metric",
            "Intercepts can be compared only when loadings are equal; observed and latent mean comparisons across "
            "groups are not supported."));
    } else {
        out.push_back(verdict(scalar, "Scalar",
                              "Intercepts are equivalent; observed and latent mean comparisons across groups are defensible.",
                              "Intercepts differ across groups; group mean comparisons on this scale confound real "
                              "differences with item bias. Inspect item intercepts for partial invariance."));
    }
    return out;
}

std::optional<MeasurementInvarianceResult> run(const std::vector<std::vector<std::optional<double>>>& indicators,
                                               const std::vector<std::string>& variableNames,
                                               const std::vector<std::string>& group,
                                               const std::shared_ptr<const std::atomic<bool>>& cancel) {
    const auto p = static_cast<std::int64_t>(indicators.size());
    // The count is checked before front() is called below, which needs at least one column.
    if (p < 3 || variableNames.size() != indicators.size()) return std::nullopt;
    const size_t rows = indicators.front().size();
    if (rows == 0 || group.size() != rows) return std::nullopt;
    for (const auto& column : indicators) {
        if (column.size() != rows) return std::nullopt;
    }
    const auto up = static_cast<size_t>(p);

    // Complete rows per label; the map orders labels by the scalar values of their canonical
    // forms (byte order of UTF-8 is code point order).
    std::map<std::string, std::vector<std::vector<double>>> byLabel;
    // A row is used only if its label is not blank and all its items are finite. Labels with the
    // same canonical form share one map key, so their rows are pooled into one group under that
    // form.
    for (size_t r = 0; r < rows; ++r) {
        const std::string_view trimmedLabel = Text::trimmedView(group[r]);
        if (trimmedLabel.empty()) continue;
        std::vector<double> values(up);
        bool complete = true;
        for (size_t j = 0; j < up && complete; ++j) {
            const auto& cell = indicators[j][r];
            complete = cell.has_value() && std::isfinite(*cell);
            if (complete) values[j] = *cell;
        }
        if (!complete) continue;
        byLabel[SEMModelSpecParser::canonicalName(trimmedLabel)].push_back(std::move(values));
    }

    // A covariance matrix of p items can be positive definite only with more than p rows; the
    // minimum leaves some room above that. Four items need 9 complete rows per group.
    const std::int64_t minimumSize = p + 5;
    std::vector<std::string> excluded;
    std::vector<std::string> groups;
    // Points into byLabel, which must stay unchanged while these pointers are used. Entry k
    // belongs to groups[k], and the moments built below keep the same order.
    std::vector<const std::vector<std::vector<double>>*> groupRows;
    for (const auto& [label, labelRows] : byLabel) {
        if (static_cast<std::int64_t>(labelRows.size()) < minimumSize) {
            excluded.push_back(label);
        } else {
            groups.push_back(label);
            groupRows.push_back(&labelRows);
        }
    }
    if (groups.size() < 2) return std::nullopt;
    const auto g = static_cast<std::int64_t>(groups.size());

    std::vector<InvarianceGroupMoments> moments;
    std::int64_t totalN = 0;
    double chiSquareBaseline = 0.0;
    for (const auto* data : groupRows) {
        InvarianceGroupMoments m;
        const auto ng = static_cast<double>(data->size());
        m.n = ng;
        totalN += static_cast<std::int64_t>(data->size());
        m.mean.assign(up, 0.0);
        for (const auto& row : *data) {
            for (size_t i = 0; i < up; ++i) m.mean[i] += row[i] / ng;
        }
        m.cov.assign(up * up, 0.0);
        for (size_t i = 0; i < up; ++i) {
            for (size_t j = i; j < up; ++j) {
                double sum = 0.0;
                for (const auto& row : *data) sum += (row[i] - m.mean[i]) * (row[j] - m.mean[j]) / (ng - 1.0);
                m.cov[i * up + j] = sum;
                m.cov[j * up + i] = sum;
            }
        }
        // One group with linearly dependent items ends the whole analysis, because its log
        // determinant is part of the discrepancy.
        const auto logDetS = StructuralEquationModel::logDeterminantSPD(m.cov, p, kMinimumCholeskyPivot);
        if (!logDetS) return std::nullopt;
        m.logDetS = *logDetS;
        std::vector<double> correlation(up * up);
        for (size_t i = 0; i < up; ++i) {
            for (size_t j = 0; j < up; ++j) {
                correlation[i * up + j] = m.cov[i * up + j] / std::sqrt(std::max(m.cov[i * up + i] * m.cov[j * up + j], 1e-12));
            }
        }
        const auto logDetR = StructuralEquationModel::logDeterminantSPD(correlation, p, kMinimumCholeskyPivot);
        if (!logDetR) return std::nullopt;
        // Baseline model of uncorrelated items with free means and variances. Its discrepancy in a
        // group reduces to -ln|R|, and the weight is ng, as in the discrepancy above, so both
        // chi-squares are on one scale.
        chiSquareBaseline -= ng * *logDetR;
        // Taken after the Cholesky check, which has already ruled out a variance of zero.
        for (size_t i = 0; i < up; ++i) m.logVariance.push_back(std::log(m.cov[i * up + i]));
        moments.push_back(std::move(m));
    }
    const double dfBaseline = static_cast<double>(g * p * (p - 1) / 2);
    // The floor keeps the CFI division defined when the items hardly correlate and the baseline
    // chi-square does not exceed its degrees of freedom.
    const double cfiDenominator = std::max(chiSquareBaseline - dfBaseline, 1e-9);
    // Means plus distinct variances and covariances over all groups: p = 4 and g = 2 give 2 * (4 +
    // 10) = 28, leaving 4, 7 and 10 degrees of freedom for the three levels.
    const std::int64_t momentCount = g * (p + p * (p + 1) / 2);
    const double nDouble = static_cast<double>(totalN);

    MeasurementInvarianceResult result;
    result.groups = groups;
    for (const auto* data : groupRows) result.groupSizes.push_back(static_cast<std::int64_t>(data->size()));
    result.variableNames = variableNames;
    result.n = totalN;
    result.converged = true;

    // The three arrays are read with the same index k, so their order must match.
    const InvarianceLevel levels[] = {InvarianceLevel::configural, InvarianceLevel::metric, InvarianceLevel::scalar};
    const char* const labels[] = {"Configural", "Metric (equal loadings)", "Scalar (equal intercepts)"};
    const char* const levelNames[] = {"configural", "metric", "scalar"};
    std::vector<double> metricSolution, scalarSolution;
    std::vector<std::string> heywood;  // one caution per level with an improper solution
    for (int k = 0; k < 3; ++k) {
        const InvarianceLevel level = levels[k];
        const BFGSMinimizer::Objective objective = [&](const std::vector<double>& x) {
            return invarianceDiscrepancy(level, x, moments, p, nDouble);
        };
        const auto minimum = BFGSMinimizer::minimize(invarianceStart(level, moments, p), objective,
                                                     kInvarianceMaxIterations, kInvarianceGradientTolerance, {},
                                                     cancel.get());
        // Cancelling at a later level also discards the levels already fitted.
        if (minimum.cancelled) return std::nullopt;
        result.converged = result.converged && minimum.converged;
        if (const auto bounded = invarianceBoundedVariance(level, minimum.point, moments, p, variableNames, groups)) {
            heywood.push_back(StructuralEquationModel::heywoodCaution(*bounded + " at the " + levelNames[k] + " level"));
        }
        if (level == InvarianceLevel::metric) metricSolution = minimum.point;
        if (level == InvarianceLevel::scalar) scalarSolution = minimum.point;

        InvarianceLevelFit fit;
        fit.label = labels[k];
        const std::int64_t df = momentCount - invarianceFreeCount(level, p, g);
        fit.degreesOfFreedom = df;
        double chiSquare = nDouble * minimum.value;
        // Rounding can leave a perfect fit slightly below zero. The negated comparison sends a NaN
        // to 0 as well.
        if (!(chiSquare >= 0.0)) chiSquare = 0.0;
        fit.chiSquare = chiSquare;
        const auto dfDouble = static_cast<double>(df);
        // With three items the configural model has as many parameters as moments, so df is 0 and
        // there is nothing to test: p is set to 1 and RMSEA to 0.
        fit.pValue = df < 1 ? 1.0 : MathDistributions::chiSquareRightTailPValue(chiSquare, dfDouble);
        // Compares the model's excess of chi-square over df with the baseline's: a chi-square of
        // 20 on 7 df against a baseline excess of 300 gives 1 - 13 / 300 = 0.957.
        fit.cfi = std::clamp(1.0 - std::max(chiSquare - dfDouble, 0.0) / cfiDenominator, 0.0, 1.0);
        // The root of g scales the value for a multi-group fit. With chi-square 20, df 7, two
        // groups and 202 cases it is sqrt(2) * sqrt(13 / (200 * 7)), about 0.136.
        fit.rmsea = df >= 1 ? std::sqrt(static_cast<double>(g)) *
                                  std::sqrt(std::max((chiSquare - dfDouble) / ((nDouble - static_cast<double>(g)) * dfDouble), 0.0))
                            : 0.0;
        // The current fit is pushed only at the end of the pass, so back() is still the level
        // before.
        if (k > 0) {
            const auto& previous = result.levels.back();
            fit.deltaChiSquare = chiSquare - previous.chiSquare;
            fit.deltaDF = df - previous.degreesOfFreedom;
            fit.deltaCFI = fit.cfi - previous.cfi;
            // A stricter fit can come out slightly below the looser one when a minimizer stops
            // early. Only the p value treats that difference as 0; deltaChiSquare keeps its sign.
            fit.deltaP = *fit.deltaDF < 1 ? 1.0
                                          : MathDistributions::chiSquareRightTailPValue(
                                                std::max(*fit.deltaChiSquare, 0.0), static_cast<double>(*fit.deltaDF));
        }
        result.levels.push_back(std::move(fit));
    }

    // The shared loadings open the metric vector, so its first p - 1 values follow the fixed 1.
    result.metricLoadings.push_back(1.0);
    result.metricLoadings.insert(result.metricLoadings.end(), metricSolution.begin(),
                                 metricSolution.begin() + static_cast<std::ptrdiff_t>(up - 1));
    // The factor means close the scalar vector, so its last g - 1 values follow the reference
    // group's 0.
    result.latentMeanDifferences.push_back(0.0);
    result.latentMeanDifferences.insert(result.latentMeanDifferences.end(),
                                        scalarSolution.end() - static_cast<std::ptrdiff_t>(g - 1), scalarSolution.end());

    result.verdicts = ladderVerdicts(result.levels);

    auto& readiness = result.readiness;
    readiness.minimumRequired = "≥3 indicators, ≥2 groups, and ≥ indicators + 5 cases per group";
    readiness.totalRows = static_cast<std::int64_t>(rows);
    // Counts only rows in the groups that were kept, while totalRows also includes incomplete rows
    // and those of excluded groups.
    readiness.validCases = totalN;
    readiness.usableGroups = g;
    const auto caution = [&](std::string message) {
        readiness.issues.push_back({AnalysisReadinessStatus::caution, std::move(message)});
    };
    if (!excluded.empty()) {
        std::string message = excluded.size() == 1 ? "Excluded group" : "Excluded groups";
        message += " with fewer than " + Text::formatInteger(minimumSize) + " complete cases: ";
        for (size_t i = 0; i < excluded.size(); ++i) message += (i > 0 ? ", " : "") + excluded[i];
        caution(message + ".");
    }
    if (!result.converged) caution("At least one invariance level stopped without a clean convergence signal.");
    for (auto& message : heywood) caution(std::move(message));
    if (std::any_of(result.groupSizes.begin(), result.groupSizes.end(), [](std::int64_t size) { return size < 100; })) {
        caution("At least one group has fewer than 100 cases; invariance tests have limited power in small groups.");
    }
    caution("One-factor model; each step constrains all indicators at once (full, not partial, invariance).");
    // The one-factor message is added to every result, so the status is caution even when nothing
    // else was noted.
    readiness.status = AnalysisReadinessStatus::caution;
    return result;
}

}  // namespace zentra::MeasurementInvariance
