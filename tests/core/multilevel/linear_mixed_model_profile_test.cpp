// The closed forms of the profiled likelihoods against the dense matrices they stand for, and the
// small pieces they are built from.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/multilevel/linear_mixed_model_internals.h"
#include "core/numerics/linear_algebra.h"
#include "multilevel_test_support.h"

namespace {

namespace detail = zentra::MultilevelModel::detail;
using zentra::MultilevelEstimator;

// The profile written out with the whole n x n marginal covariance V (relative to sigma^2):
// beta by GLS, log det V, log det X'V^-1X, sigma^2 and the criterion.
struct DenseProfile {
    std::vector<double> beta, xtwx;
    double sigma2 = 0, logDetV = 0, logDetXtWX = 0, criterion = 0;
};

DenseProfile denseProfile(const std::vector<double>& v, const std::vector<double>& y,
                          const std::vector<double>& design, std::int64_t n, std::int64_t p,
                          MultilevelEstimator estimator) {
    DenseProfile out;
    auto vi = zentra::LinearAlgebra::invert(v, n);
    auto factor = detail::choleskyFactor(v, n);
    EXPECT_TRUE(vi && factor);
    out.logDetV = 2 * factor->halfLogDet;
    out.xtwx.assign(p * p, 0.0);
    std::vector<double> xtwy(p, 0.0);
    for (std::int64_t a = 0; a < p; ++a)
        for (std::int64_t i = 0; i < n; ++i)
            for (std::int64_t j = 0; j < n; ++j) {
                const double w = design[i * p + a] * (*vi)[i * n + j];
                xtwy[a] += w * y[j];
                for (std::int64_t b = 0; b < p; ++b) out.xtwx[a * p + b] += w * design[j * p + b];
            }
    out.beta = *detail::solveSymmetric(out.xtwx, xtwy, p);
    out.logDetXtWX = 2 * detail::choleskyFactor(out.xtwx, p)->halfLogDet;
    std::vector<double> e(n);
    for (std::int64_t i = 0; i < n; ++i) {
        e[i] = y[i];
        for (std::int64_t a = 0; a < p; ++a) e[i] -= design[i * p + a] * out.beta[a];
    }
    double rss = 0;
    for (std::int64_t i = 0; i < n; ++i)
        for (std::int64_t j = 0; j < n; ++j) rss += e[i] * (*vi)[i * n + j] * e[j];
    const double d = estimator == MultilevelEstimator::reml ? n - p : n;
    out.sigma2 = rss / d;
    out.criterion = out.logDetV + d * std::log(out.sigma2) +
                    (estimator == MultilevelEstimator::reml ? out.logDetXtWX : 0.0);
    return out;
}

void expectSameProfile(const detail::Profile& closed, const DenseProfile& dense) {
    auto near = [](double a, double b) { EXPECT_NEAR(a, b, 1e-10 * (std::fabs(b) + 1)); };
    for (std::size_t j = 0; j < dense.beta.size(); ++j) near(closed.beta[j], dense.beta[j]);
    for (std::size_t j = 0; j < dense.xtwx.size(); ++j) near(closed.xtwx[j], dense.xtwx[j]);
    near(closed.sigma2, dense.sigma2);
    near(closed.sumLogDetV, dense.logDetV);
    near(closed.logDetXtWX, dense.logDetXtWX);
    near(closed.criterion, dense.criterion);
}

// Eight small clusters: sizes 1 to 6, one whose slope predictor does not vary (rank 1).
detail::NestedData smallNestedData() {
    detail::NestedData data;
    data.k = 2;
    const std::vector<std::int64_t> sizes{3, 1, 4, 2, 6, 3, 5, 2};
    data.start = {0};
    std::uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    };
    for (std::size_t c = 0; c < sizes.size(); ++c) {
        const double shift = 2 * next();
        for (std::int64_t i = 0; i < sizes[c]; ++i) {
            const double x1 = c == 2 ? 0.7 : 3 * next();
            const double x2 = next();
            data.x.push_back(x1);
            data.x.push_back(x2);
            data.y.push_back(1 + 0.5 * x1 - x2 + shift + next());
        }
        data.start.push_back(data.start.back() + sizes[c]);
    }
    return data;
}

TEST(NestedProfile, ClosedFormEqualsDenseFormToRounding) {
    const detail::NestedData data = smallNestedData();
    const std::int64_t n = data.n(), p = 3;
    std::vector<double> design(n * p);
    for (std::int64_t i = 0; i < n; ++i) {
        design[i * p] = 1;
        design[i * p + 1] = data.x[i * 2];
        design[i * p + 2] = data.x[i * 2 + 1];
    }
    struct Case {
        std::optional<std::int64_t> slope;
        detail::RelativeG g;
    };
    const std::vector<Case> cases{
        {std::nullopt, {0, 0, 0, 0}},           // ordinary least squares
        {std::nullopt, {0.8, 0, 0, 0}},
        {0, {0.8, 0, 0, 0.3}},                  // independent slope
        {0, {1.5, -0.4, -0.4, 0.6}},            // correlated slope
        {1, {40.0, 3.0, 3.0, 2.0}},             // large variances, other slope column
    };
    for (const auto& c : cases) {
        const detail::NestedProfiler profiler(data, c.slope);
        std::vector<double> v(n * n, 0.0);
        for (std::int64_t cl = 0; cl < data.clusters(); ++cl)
            for (std::int64_t i = data.start[cl]; i < data.start[cl + 1]; ++i)
                for (std::int64_t j = data.start[cl]; j < data.start[cl + 1]; ++j) {
                    const double zi = c.slope ? data.x[i * 2 + *c.slope] : 0.0;
                    const double zj = c.slope ? data.x[j * 2 + *c.slope] : 0.0;
                    v[i * n + j] = (i == j ? 1.0 : 0.0) + c.g[0] + c.g[1] * (zi + zj) + c.g[3] * zi * zj;
                }
        for (MultilevelEstimator estimator : {MultilevelEstimator::reml, MultilevelEstimator::ml}) {
            const auto closed = profiler.profile(c.g, estimator);
            ASSERT_TRUE(closed.has_value());
            expectSameProfile(*closed, denseProfile(v, data.y, design, n, p, estimator));
        }
    }
}

TEST(CrossedProfile, SchurComplementEqualsDenseFormToRounding) {
    // 7 x 4 and 4 x 7 levels, so each factor is eliminated once; not every cell is filled.
    for (bool moreA : {true, false}) {
        detail::CrossedData data;
        data.k = 1;
        std::uint64_t state = moreA ? 99 : 7;
        auto next = [&] {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
        };
        const std::int64_t la = moreA ? 7 : 4, lb = moreA ? 4 : 7;
        for (std::int64_t a = 0; a < la; ++a)
            for (std::int64_t b = 0; b < lb; ++b) {
                if ((a + 2 * b) % 5 == 3) continue;
                for (int r = 0; r < 1 + (a + b) % 3; ++r) {
                    const double x = 2 * next();
                    data.x.push_back(x);
                    data.y.push_back(1 - 0.3 * x + 0.4 * a - 0.2 * b + next());
                    data.a.push_back(a);
                    data.b.push_back(b);
                }
            }
        data.levelsA = la;
        data.levelsB = lb;
        const std::int64_t n = data.n(), p = 2;
        std::vector<double> design(n * p);
        for (std::int64_t i = 0; i < n; ++i) {
            design[i * p] = 1;
            design[i * p + 1] = data.x[i];
        }
        const detail::CrossedProfiler profiler(data);
        for (const auto& [lambdaA, lambdaB] : std::vector<std::pair<double, double>>{
                 {0.7, 0.3}, {25.0, 0.05}, {0.0, 1.2}, {2.0, 0.0}, {0.0, 0.0}}) {
            std::vector<double> v(n * n, 0.0);
            for (std::int64_t i = 0; i < n; ++i)
                for (std::int64_t j = 0; j < n; ++j)
                    v[i * n + j] = (i == j ? 1.0 : 0.0) + (data.a[i] == data.a[j] ? lambdaA : 0.0) +
                                   (data.b[i] == data.b[j] ? lambdaB : 0.0);
            for (MultilevelEstimator estimator : {MultilevelEstimator::reml, MultilevelEstimator::ml}) {
                SCOPED_TRACE(testing::Message() << moreA << " " << lambdaA << " " << lambdaB);
                const auto closed = profiler.profile(lambdaA, lambdaB, estimator);
                ASSERT_TRUE(closed.has_value());
                expectSameProfile(*closed, denseProfile(v, data.y, design, n, p, estimator));
            }
        }
    }
}

// The crossed search on criteria of known shape in t = (ln lambdaA, ln lambdaB): from a moment
// start Newton's steps find the minimum to rounding in a few dozen evaluations; without a start,
// with a zero moment estimate, or with the minimum on the boundary, the grid and the simplex.
TEST(CrossedSearch, NewtonFromTheMomentStartGridAndSimplexOtherwise) {
    struct Case {
        const char* name;
        std::optional<std::array<double, 2>> moment;
        bool boundary;  // the criterion falls towards lambdaB = 0
        bool newton;
    };
    const std::vector<Case> cases{{"moment", std::array<double, 2>{1.0, 1.0}, false, true},
                                  {"no moment", std::nullopt, false, false},
                                  {"zero moment", std::array<double, 2>{1.0, 0.0}, false, false},
                                  {"boundary", std::array<double, 2>{1.0, 1.0}, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int64_t evaluations = 0;
        const auto search = detail::optimizeCrossedLambdas(c.moment, [&](double la, double lb) {
            ++evaluations;
            detail::Profile prof;
            if (la <= 0 || lb <= 0) {
                prof.criterion = 100;  // the model without random effects
                return std::optional<detail::Profile>(prof);
            }
            const double a = std::log(la) - 1, b = std::log(lb) + 0.5;
            prof.criterion = c.boundary ? 2 * a * a + std::exp(b)
                                        : 2 * a * a + a * b + 1.5 * b * b + 0.2 * a * a * a * a + 0.1 * b * b * b * b + 0.3 * a * a * b;
            return std::optional<detail::Profile>(prof);
        });
        ASSERT_TRUE(search.profile.has_value());
        EXPECT_TRUE(search.converged);
        if (c.newton) {
            EXPECT_NEAR(search.lambdaA, std::exp(1.0), 1e-8 * std::exp(1.0));
            EXPECT_NEAR(search.lambdaB, std::exp(-0.5), 1e-8 * std::exp(-0.5));
            EXPECT_LT(evaluations, 40);
        } else {
            EXPECT_GE(evaluations, 126);  // baseline, 121 grid points, the simplex, the last point
            EXPECT_NEAR(search.lambdaA, std::exp(1.0), 1e-3 * std::exp(1.0));
            if (c.boundary) EXPECT_LT(search.lambdaB, 1e-3);
            else EXPECT_NEAR(search.lambdaB, std::exp(-0.5), 1e-3);
        }
    }
}

// On the crossed fixture (tools/multilevel_reference.R) Newton's answer is the grid and simplex's
// answer, only closer to the minimum, and its moment start is within a factor of three of it.
TEST(CrossedSearch, NewtonAgreesWithGridAndSimplexOnTheFixture) {
    const auto table = multilevel_test_support::readMultilevelCsv("crossed.csv");
    detail::CrossedData data;
    data.k = 1;
    std::map<std::string, std::int64_t> levelsA, levelsB;
    const auto y = table.numbers("y"), x = table.numbers("x");
    const auto a = table.text("a"), b = table.text("b");
    for (std::size_t i = 0; i < y.size(); ++i) {
        data.y.push_back(*y[i]);
        data.x.push_back(*x[i]);
        data.a.push_back(levelsA.try_emplace(a[i], static_cast<std::int64_t>(levelsA.size())).first->second);
        data.b.push_back(levelsB.try_emplace(b[i], static_cast<std::int64_t>(levelsB.size())).first->second);
    }
    data.levelsA = static_cast<std::int64_t>(levelsA.size());
    data.levelsB = static_cast<std::int64_t>(levelsB.size());
    const detail::CrossedProfiler profiler(data);
    const auto moment = profiler.momentLambdas();
    ASSERT_TRUE(moment.has_value());
    for (MultilevelEstimator estimator : {MultilevelEstimator::reml, MultilevelEstimator::ml}) {
        std::int64_t newtonEvaluations = 0, gridEvaluations = 0;
        const auto newton = detail::optimizeCrossedLambdas(moment, [&](double la, double lb) {
            ++newtonEvaluations;
            return profiler.profile(la, lb, estimator);
        });
        const auto grid = detail::optimizeCrossedLambdas(std::nullopt, [&](double la, double lb) {
            ++gridEvaluations;
            return profiler.profile(la, lb, estimator);
        });
        ASSERT_TRUE(newton.profile && grid.profile);
        EXPECT_LT(newtonEvaluations, 60);
        EXPECT_NEAR(newton.lambdaA, grid.lambdaA, 1e-4 * grid.lambdaA);
        EXPECT_NEAR(newton.lambdaB, grid.lambdaB, 1e-4 * grid.lambdaB);
        EXPECT_LE(newton.profile->criterion, grid.profile->criterion + 1e-10);
        for (std::size_t j = 0; j < 2; ++j)
            EXPECT_NEAR(newton.profile->beta[j], grid.profile->beta[j], 1e-6 * std::fabs(grid.profile->beta[j]));
        EXPECT_GT((*moment)[0], newton.lambdaA / 3);
        EXPECT_LT((*moment)[0], newton.lambdaA * 3);
        EXPECT_GT((*moment)[1], newton.lambdaB / 3);
        EXPECT_LT((*moment)[1], newton.lambdaB * 3);
    }
}

// The factor of 2,500 rows, folded in blocks, gives |A v|^2 as the rows themselves do, also for
// a column that repeats another (rank 2 of 3).
TEST(NestedProfile, TriangularFactorOfManyRowsKeepsSquaredNorms) {
    for (bool repeated : {false, true}) {
        detail::TriangularFactorBuilder builder(3);
        std::vector<std::array<double, 3>> rows;
        for (int i = 0; i < 2500; ++i) {
            const double a = std::sin(0.3 * i), b = std::cos(1.7 * i) + 5;
            rows.push_back({a, b, repeated ? 2 * a : a * b - 1});
            std::copy(rows.back().begin(), rows.back().end(), builder.nextRow());
        }
        const auto r = builder.finish();
        for (const std::vector<double>& v : {std::vector<double>{1, 0, 0}, {0.5, -2, 1}, {-3, 0.25, 7}}) {
            double direct = 0;
            for (const auto& row : rows) {
                const double e = row[0] * v[0] + row[1] * v[1] + row[2] * v[2];
                direct += e * e;
            }
            EXPECT_NEAR(detail::factorSquaredNorm(r, v), direct, 1e-11 * direct) << repeated;
        }
    }
}

TEST(NestedProfile, SmallSolversAndParameterMaps) {
    const auto factor = detail::choleskyFactor({4, 2, 2, 3}, 2);
    ASSERT_TRUE(factor.has_value());
    EXPECT_DOUBLE_EQ(factor->lower[0], 2);
    EXPECT_DOUBLE_EQ(factor->lower[1], 0);
    EXPECT_DOUBLE_EQ(factor->lower[2], 1);
    EXPECT_DOUBLE_EQ(factor->lower[3], std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(factor->halfLogDet, std::log(2.0) + std::log(std::sqrt(2.0)));
    EXPECT_FALSE(detail::choleskyFactor({1, 1, 1, 1}, 2).has_value());  // second pivot 0

    EXPECT_EQ(detail::relativeGFromTheta({-0.5}, 1, false), (detail::RelativeG{0, 0, 0, 0}));
    EXPECT_EQ(detail::thetaFromRelativeG({4, 2, 2, 5}, 2, true), (std::vector<double>{2, 1, 2}));
    EXPECT_EQ(detail::relativeGFromTheta({2, 1, 2}, 2, true), (detail::RelativeG{4, 2, 2, 5}));
    // The correlated form keeps a negative off-diagonal element; the diagonal ones floor at 0.
    EXPECT_EQ(detail::relativeGFromTheta({1, -0.5, -2}, 2, true), (detail::RelativeG{1, -0.5, -0.5, 0.25}));
    EXPECT_EQ(detail::relativeGFromTheta({3, -1}, 2, false), (detail::RelativeG{9, 0, 0, 0}));

    // Moment start: nothing with clusters of one case; 0 with equal cluster means.
    detail::NestedData singletons;
    singletons.y = {1, 2, 3};
    singletons.x.clear();
    singletons.start = {0, 1, 2, 3};
    EXPECT_FALSE(detail::momentLambda(singletons).has_value());
    detail::NestedData equalMeans;
    equalMeans.y = {1, 3, 2, 2, 0, 4};
    equalMeans.start = {0, 2, 4, 6};
    EXPECT_EQ(detail::momentLambda(equalMeans), 0.0);

    EXPECT_DOUBLE_EQ(detail::normalCritical(0.05), 1.9599639845400536);
    EXPECT_NEAR(detail::normalCritical(0.001), 3.2905, 1e-4);
}

TEST(DegreesOfFreedomPieces, EdgeCases) {
    // The pseudo-inverse drops eigenvalues at or below 1e-8, negative ones included.
    const auto none = detail::twoTimesPseudoInverse({-2, 0, 0, -1}, 2);
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, (std::vector<double>{0, 0, 0, 0}));
    const auto half = detail::twoTimesPseudoInverse({4, 0, 0, 1e-9}, 2);
    EXPECT_EQ(*half, (std::vector<double>{0.5, 0, 0, 0}));
    // A Hessian needs a finite value at the point.
    EXPECT_FALSE(detail::numericalHessian({1.0}, [](const std::vector<double>&) { return NAN; }).has_value());
    const auto quadratic = detail::numericalHessian(
        {1.0, 2.0}, [](const std::vector<double>& x) { return x[0] * x[0] + 3 * x[0] * x[1] + 2 * x[1] * x[1]; });
    ASSERT_TRUE(quadratic.has_value());
    EXPECT_NEAR((*quadratic)[0], 2, 1e-5);
    EXPECT_NEAR((*quadratic)[1], 3, 1e-5);
    EXPECT_NEAR((*quadratic)[3], 4, 1e-5);

    // Kenward-Roger for one contrast: lΦl' at or below 1e-18 gives 1e6; with no variance
    // parameter information (W = 0) A1 = A2 = 0, g = 1, rho = 1 and m is not finite: 1.
    EXPECT_EQ(detail::kenwardRogerDDF1({1, 0}, {0, 0, 0, 1}, {{0, 0, 0, 0}}, {1}, 1, 2), 1e6);
    EXPECT_EQ(detail::kenwardRogerDDF1({1, 0}, {1, 0, 0, 1}, {{1, 0, 0, 1}}, {0}, 1, 2), 1.0);
}

}  // namespace

namespace {

TEST(DegreesOfFreedomPieces, SatterthwaiteRules) {
    namespace detail = zentra::MultilevelModel::detail;
    // Deviance 2 x0^2 + x1^2 (Hessian diag(4, 2), A = diag(0.5, 1)); coefficient 0 has variance
    // x0^2 (derivative 2 x0), coefficient 1 a variance that does not move, coefficient 2 a zero
    // variance that moves with x1.
    const std::vector<double> x{1.0, 2.0};
    auto deviance = [](const std::vector<double>& at) { return 2 * at[0] * at[0] + at[1] * at[1]; };
    auto covariance = [](const std::vector<double>& at) -> std::optional<std::vector<double>> {
        std::vector<double> c(9, 0.0);
        c[0] = at[0] * at[0];
        c[4] = 3.0;
        c[8] = at[1] - 2.0;
        return c;
    };
    const auto answer = detail::satterthwaiteFromDeviance(x, 3, {true, true}, deviance, covariance, false);
    ASSERT_TRUE(answer.has_value());
    EXPECT_NEAR(answer->dfs[0], 2 * 1.0 / (4 * 0.5), 1e-6);  // 2 v^2 / (g' A g) = 1 ... floored at 1
    EXPECT_EQ(answer->dfs[1], 1e6);                          // no gradient
    EXPECT_EQ(answer->dfs[2], 1.0);                          // zero variance, positive denominator
    EXPECT_EQ(answer->variances, (std::vector<double>{1.0, 3.0, 0.0}));

    // A failed point beside x (a profile that cannot be formed scores +infinity) makes a Hessian
    // entry infinite: that is a failure of the method, not a df of 1e6.
    auto walled = [&](const std::vector<double>& at) {
        return at[0] < 1.0 ? std::numeric_limits<double>::infinity() : deviance(at);
    };
    EXPECT_FALSE(detail::satterthwaiteFromDeviance(x, 3, {true, true}, walled, covariance, false).has_value());
    // A covariance that cannot be formed at a perturbed point fails too.
    auto brittle = [&](const std::vector<double>& at) -> std::optional<std::vector<double>> {
        if (at[1] > 2.0) return std::nullopt;
        return covariance(at);
    };
    EXPECT_FALSE(detail::satterthwaiteFromDeviance(x, 3, {true, true}, deviance, brittle, false).has_value());
}

}  // namespace
