/*
 * Tests whether two label columns are independent in weighted data. The kept rows become integer
 * codes, then cell shares pi, which feed both the Pearson statistic and one row of scores per
 * case. SurveyLayout turns the scores into the covariance v of the shares, and the contrast
 * helpers set v against the covariance that simple random sampling would give; the mean ratio,
 * delta, divides the statistic. Cells are laid out row by row (r * column count + c) in pi, the
 * scores, v and the contrasts, and this order must stay the same in all of them.
 */
#include "core/survey/survey_categorical.h"

#include "core/model/missing_value.h"
#include "core/numerics/linear_algebra.h"
#include "core/numerics/math_distributions.h"
#include "core/survey/survey_cases.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace zentra::SurveyCategorical {

namespace {

// The d x K contrast matrix [I | -1] (x) [I | -1]: each row a 2 x 2 interaction contrast against
// the last row and column category.
std::vector<double> kroneckerContrast(std::int64_t rowCount, std::int64_t columnCount) {
    if (rowCount < 2 || columnCount < 2) return {};
    const std::int64_t k = rowCount * columnCount;
    const std::int64_t d = (rowCount - 1) * (columnCount - 1);
    std::vector<double> a(static_cast<std::size_t>(d * k), 0.0);
    const auto cell = [&](std::int64_t r, std::int64_t c) { return r * columnCount + c; };
    // In a 2 x 3 table the cells run from 0 to 5 and there are two contrasts: the first has +1 at
    // cells 0 and 5 and -1 at 2 and 3, the second +1 at 1 and 5 and -1 at 2 and 4.
    for (std::int64_t r = 0; r < rowCount - 1; ++r)
        for (std::int64_t c = 0; c < columnCount - 1; ++c) {
            const std::int64_t row = r * (columnCount - 1) + c;
            double* out = &a[static_cast<std::size_t>(row * k)];
            out[cell(r, c)] += 1.0;
            out[cell(r, columnCount - 1)] -= 1.0;
            out[cell(rowCount - 1, c)] -= 1.0;
            out[cell(rowCount - 1, columnCount - 1)] += 1.0;
        }
    return a;
}

// a b a' for a d x k and b k x k.
std::vector<double> sandwichContrast(const std::vector<double>& a, const std::vector<double>& b, std::int64_t d,
                                     std::int64_t k) {
    const auto dd = static_cast<std::size_t>(d);
    const auto kk = static_cast<std::size_t>(k);
    // Forms a b first, then multiplies by a'. A contrast row has at most four non-zero entries, so
    // for larger tables skipping the zeros saves most of the work.
    std::vector<double> ab(dd * kk, 0.0);
    for (std::size_t i = 0; i < dd; ++i)
        for (std::size_t m = 0; m < kk; ++m) {
            const double aim = a[i * kk + m];
            if (aim == 0.0) continue;
            for (std::size_t j = 0; j < kk; ++j) ab[i * kk + j] += aim * b[m * kk + j];
        }
    std::vector<double> out(dd * dd, 0.0);
    for (std::size_t i = 0; i < dd; ++i)
        for (std::size_t j = 0; j < dd; ++j) {
            double s = 0.0;
            for (std::size_t m = 0; m < kk; ++m) {
                const double ajm = a[j * kk + m];
                if (ajm != 0.0) s += ab[i * kk + m] * ajm;
            }
            out[i * dd + j] = s;
        }
    return out;
}

// Codes in order of first appearance, compared exactly as supplied.
std::vector<std::int32_t> orderedCodes(const std::vector<std::string>& values, const std::vector<std::int64_t>& rows,
                                       std::vector<std::string>& labels) {
    std::unordered_map<std::string_view, std::int32_t> codeOf;
    std::vector<std::int32_t> codes;
    codes.reserve(rows.size());
    for (const std::int64_t row : rows) {
        const std::string& value = values[static_cast<std::size_t>(row)];
        // The next code is the label count so far, so labels must come in empty for code j to name
        // labels[j]: b, a, b gives 0, 1, 0. The keys view the strings in values, not those in
        // labels, whose storage moves as it grows.
        auto [it, inserted] = codeOf.try_emplace(value, static_cast<std::int32_t>(labels.size()));
        if (inserted) labels.push_back(value);
        codes.push_back(it->second);
    }
    return codes;
}

}  // namespace

std::optional<RaoScottResult> raoScottChiSquare(const std::vector<std::string>& rows,
                                                const std::vector<std::string>& columns,
                                                const std::vector<std::optional<double>>& weights,
                                                const std::optional<std::vector<std::string>>& strata,
                                                const std::optional<std::vector<std::string>>& clusters) {
    const std::size_t total = rows.size();
    if (columns.size() != total || weights.size() != total) return std::nullopt;
    if ((strata && strata->size() != total) || (clusters && clusters->size() != total)) return std::nullopt;

    std::unordered_map<std::string_view, bool> missingLabel;
    const auto missing = [&](const std::string& label) {
        auto it = missingLabel.find(label);
        if (it == missingLabel.end()) it = missingLabel.emplace(label, MissingValue::isMissing(label)).first;
        return it->second;
    };
    const SurveyCases::KeptCases cases = SurveyCases::keepCases(
        weights, strata, clusters, [&](std::size_t i) { return !missing(rows[i]) && !missing(columns[i]); });
    const std::int64_t n = cases.size();
    if (n < 2) return std::nullopt;

    RaoScottResult result;
    const std::vector<std::int32_t> rowCode = orderedCodes(rows, cases.rows, result.rowLabels);
    const std::vector<std::int32_t> columnCode = orderedCodes(columns, cases.rows, result.columnLabels);
    const auto rCount = static_cast<std::int64_t>(result.rowLabels.size());
    const auto cCount = static_cast<std::int64_t>(result.columnLabels.size());
    // Categories are counted among the kept rows, so one seen solely in dropped rows does not
    // count. With a single row or column d would be 0 and leave no contrast to test.
    if (rCount < 2 || cCount < 2) return std::nullopt;
    const std::int64_t d = (rCount - 1) * (cCount - 1);
    const std::int64_t k = rCount * cCount;
    if (cases.blocked || SurveyLayout::hasBlockingIssue(cases.issues)) return std::nullopt;

    const double sumW = cases.sumOfWeights();
    if (!(sumW > 0.0)) return std::nullopt;
    const auto kk = static_cast<std::size_t>(k);
    const std::vector<double>& w = cases.design.weights;
    std::vector<double> pi(kk, 0.0);
    std::vector<std::int32_t> cellOf(static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < cellOf.size(); ++i) {
        cellOf[i] = rowCode[i] * static_cast<std::int32_t>(cCount) + columnCode[i];
        pi[static_cast<std::size_t>(cellOf[i])] += w[i];
    }
    for (double& p : pi) p /= sumW;

    // Scores of the cell proportions: (w_i / W)([k = k_i] - pi_k).
    std::vector<double> u(static_cast<std::size_t>(n) * kk);
    // Each score row sums to 0 over the cells, and each cell's scores sum to 0 over the cases.
    // With two cells of share 0.5, a case in the first holding a quarter of the weight scores 0.25
    // - 0.25 * 0.5 = 0.125 there and -0.125 in the other.
    for (std::size_t i = 0; i < cellOf.size(); ++i) {
        const double share = w[i] / sumW;
        double* row = &u[i * kk];
        for (std::size_t c = 0; c < kk; ++c) row[c] = -share * pi[c];
        row[static_cast<std::size_t>(cellOf[i])] += share;
    }
    const std::vector<double> v = SurveyLayout::scoreCovariance(u, k, cases.layout);

    std::vector<double> rowMargin(static_cast<std::size_t>(rCount), 0.0);
    std::vector<double> columnMargin(static_cast<std::size_t>(cCount), 0.0);
    for (std::int64_t r = 0; r < rCount; ++r)
        for (std::int64_t c = 0; c < cCount; ++c) {
            rowMargin[static_cast<std::size_t>(r)] += pi[static_cast<std::size_t>(r * cCount + c)];
            columnMargin[static_cast<std::size_t>(c)] += pi[static_cast<std::size_t>(r * cCount + c)];
        }
    double pearson = 0.0;
    double smallestExpected = std::numeric_limits<double>::infinity();
    // Four cases of weight 1, two in each diagonal cell of a 2 x 2 table, have shares 0.5, 0, 0,
    // 0.5 against 0.25 expected in each cell. Each cell adds 0.0625 / 0.25 = 0.25, so the sum is 1
    // and the factor n below makes it 4.
    for (std::int64_t r = 0; r < rCount; ++r)
        for (std::int64_t c = 0; c < cCount; ++c) {
            const double e = rowMargin[static_cast<std::size_t>(r)] * columnMargin[static_cast<std::size_t>(c)];
            smallestExpected = std::min(smallestExpected, e);
            if (e > 0.0) {
                const double diff = pi[static_cast<std::size_t>(r * cCount + c)] - e;
                pearson += diff * diff / e;
            }
        }
    const double nD = static_cast<double>(n);
    // Scaled by the number of kept cases, not by the weight total, so multiplying all weights by
    // one constant leaves the statistic unchanged.
    pearson *= nD;

    // Rao and Scott's design effects are those of the log-linear interaction contrasts, whose
    // linearisation weighs each cell by 1 / p: Vd = A D^-1 V D^-1 A' against V0 = A D^-1 A' / n
    // (an empty cell contributes nothing).
    std::vector<double> logContrast = kroneckerContrast(rCount, cCount);
    for (std::size_t row = 0; row < static_cast<std::size_t>(d); ++row)
        for (std::size_t c = 0; c < kk; ++c) logContrast[row * kk + c] *= pi[c] > 0.0 ? 1.0 / pi[c] : 0.0;
    std::vector<double> p0(kk * kk, 0.0);
    // p0 is D / n, so the 1 / p factor on either side of it leaves exactly the A D^-1 A' / n of
    // V0.
    for (std::size_t a = 0; a < kk; ++a) p0[a * kk + a] = pi[a] / nD;
    const std::vector<double> vd = sandwichContrast(logContrast, v, d, k);
    const std::vector<double> v0 = sandwichContrast(logContrast, p0, d, k);
    const auto v0Inverse = LinearAlgebra::invert(v0, d);
    if (!v0Inverse) return std::nullopt;
    const auto dd = static_cast<std::size_t>(d);
    double trace = 0.0;
    // The trace of V0^-1 Vd, summed entry by entry without forming the product. Its mean over the
    // d contrasts is delta: a trace of 6 with d = 4 gives 1.5, and a Pearson value of 12 is then
    // corrected to 8.
    for (std::size_t a = 0; a < dd; ++a)
        for (std::size_t b = 0; b < dd; ++b) trace += (*v0Inverse)[a * dd + b] * vd[b * dd + a];
    const double delta = trace / static_cast<double>(d);
    if (!std::isfinite(delta) || !(delta > 0.0)) return std::nullopt;

    result.pearsonChiSquare = pearson;
    result.meanDesignEffect = delta;
    result.correctedChiSquare = pearson / delta;
    result.degreesOfFreedom = d;
    result.pValue = MathDistributions::chiSquareRightTailPValue(result.correctedChiSquare, static_cast<double>(d));
    result.validN = n;
    result.sumOfWeights = sumW;
    result.varianceMethod =
        cases.hasStructure ? DesignVarianceMethod::taylorLinearization : DesignVarianceMethod::naiveWeighted;

    // Only the test's own cautions: the design's are reported where the design is set up.
    std::vector<AnalysisReadinessIssue> issues;
    if (!cases.hasStructure)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "No strata or clusters were supplied; the correction uses the weighted robust covariance. "
                          "Supply strata and cluster ids for fully design-based variance."});
    // smallestExpected is a share, so it is multiplied by n to be read as a count: 40 cases with
    // margins 0.5 and 0.2 expect 40 * 0.1 = 4, which raises the caution.
    if (nD * smallestExpected < 5.0)
        issues.push_back({AnalysisReadinessStatus::caution,
                          "Some expected cell counts are below 5; interpret the corrected chi-square cautiously."});
    // The literal is split because a hex escape takes in any hex digits that follow, so the next 2
    // would join \x97. Braces evaluate their items left to right, so statusOf reads issues before
    // they are moved from; keep that order.
    result.readiness = AnalysisReadiness{SurveyLayout::statusOf(issues),
                                         "at least a 2\xC3\x97" "2 table with positive weights; ideally expected cell counts of 5+",
                                         static_cast<std::int64_t>(total), n, cases.usableGroups(), std::move(issues)};
    return result;
}

}  // namespace zentra::SurveyCategorical
