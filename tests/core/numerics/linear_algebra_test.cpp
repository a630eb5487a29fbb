/*
 * Checks dense matrix routines against hand-worked values, R reference output and identities such
 * as A times its inverse giving I. Matrices travel as flat row-major vectors with their dimensions
 * passed separately, so a wrong element count is an input case of its own. A routine that refuses
 * its input returns a result that tests false, and a test asserts success before it dereferences.
 * The QR tests run a chain: decompose, apply Q transposed to the response, back-substitute in R,
 * then derive the covariance factor from the same R. Random inputs use fixed seeds, so a failure
 * can be repeated.
 */
#include "core/numerics/linear_algebra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/numerics/split_mix64.h"

namespace zentra {
namespace {

using Matrix = std::vector<double>;
namespace LA = LinearAlgebra;

// The size assertion guards the indexing below. A fatal gtest assertion returns only from this
// helper, so the calling test carries on after a size mismatch.
void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tol) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tol) << i;
}

// 6 x 3 design: intercept, 1..6, and a shuffled 1..6.
const Matrix kDesign{1, 1, 2, 1, 2, 1, 1, 3, 4, 1, 4, 3, 1, 5, 6, 1, 6, 5};
// One response per row of kDesign, so both must change together.
const std::vector<double> kResponse{1.1, 1.9, 3.2, 3.9, 5.1, 6.2};

TEST(LinearAlgebraInvert, PivotToleranceAndSizes) {
    EXPECT_FALSE(LA::invert({0.0}, 1));
    // The pivot limit itself is refused, so a pivot must be larger than 1e-12 in size. The next
    // case lies just above it and must give 1 / 2e-12 = 5e11.
    EXPECT_FALSE(LA::invert({1e-12}, 1));
    const auto tiny = LA::invert({2e-12}, 1);
    ASSERT_TRUE(tiny);
    EXPECT_DOUBLE_EQ((*tiny)[0], 5e11);
    // Best pivot of the second column exactly 1e-12: absent; 2e-12 passes.
    EXPECT_FALSE(LA::invert({1, 0, 0, 1e-12}, 2));
    EXPECT_TRUE(LA::invert({1, 0, 0, 2e-12}, 2));
    // Three values cannot fill a 2 x 2 matrix; a wrong count and a size of zero are both refused
    // rather than read.
    EXPECT_FALSE(LA::invert({1, 2, 3}, 2));
    EXPECT_FALSE(LA::invert({}, 0));
    // The second row is twice the first, so elimination leaves no usable pivot in the second
    // column. NaN and infinity must be refused too, although NaN makes ordinary comparisons with a
    // tolerance false.
    EXPECT_FALSE(LA::invert({1, 2, 2, 4}, 2));
    EXPECT_FALSE(LA::invert({1, std::nan(""), 0, 1}, 2));
    EXPECT_FALSE(LA::invert({std::numeric_limits<double>::infinity()}, 1));
}

TEST(LinearAlgebraInvert, MatchesR) {
    // R 4.2: solve(matrix(c(4,-2,1, 3,6,-4, 2,1,8), 3, 3, byrow = TRUE))
    const auto inverse = LA::invert({4, -2, 1, 3, 6, -4, 2, 1, 8}, 3);
    ASSERT_TRUE(inverse);
    expectNear(*inverse,
               {0.197718631178707221, 0.064638783269961975, 0.0076045627376425916,
                -0.121673003802281368, 0.114068441064638787, 0.0722433460076045836,
                -0.034220532319391636, -0.030418250950570346, 0.1140684410646388008},
               1e-15);
}

TEST(LinearAlgebraInvert, LargeRandomMatrixGivesIdentityProduct) {
    const int n = 60;
    SplitMix64 g(11);
    Matrix a(n * n);
    for (auto& v : a) v = g.nextUnitDouble() - 0.5;
    // Shifting the diagonal keeps the matrix well away from singular. Without it a random draw
    // could be badly conditioned and miss the 1e-12 bound for reasons unrelated to the routine.
    for (int i = 0; i < n; ++i) a[i * n + i] += 4;
    const auto inverse = LA::invert(a, n);
    ASSERT_TRUE(inverse);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double s = 0;
            // Row i of the input times column j of the inverse, both row-major.
            for (int k = 0; k < n; ++k) s += a[i * n + k] * (*inverse)[k * n + j];
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
        }
    }
}

TEST(LinearAlgebraGram, CrossProductIsSymmetric) {
    // R 4.2: crossprod(X)
    const auto gram = LA::gramMatrix(kDesign, 6, 3);
    // Worked from the columns: 6 rows, 1 + ... + 6 = 21, 1 + 4 + ... + 36 = 91, and 2 + 2 + 12 +
    // 12 + 30 + 30 = 88 for the cross term. Small integers are exact in double, so plain equality
    // holds.
    EXPECT_EQ(gram, (Matrix{6, 21, 21, 21, 91, 88, 21, 88, 91}));
    // With no rows each sum is empty, giving a 2 x 2 block of zeros, not a refusal.
    EXPECT_EQ(LA::gramMatrix({}, 0, 2), (Matrix{0, 0, 0, 0}));
    // A wrong element count is reported through NaN here, since the result is a plain matrix that
    // keeps its cols x cols shape.
    const auto wrong = LA::gramMatrix({1, 2, 3}, 2, 2);
    ASSERT_EQ(wrong.size(), 4u);
    EXPECT_TRUE(std::isnan(wrong[0]));
}

TEST(LinearAlgebraQR, LeastSquaresChainMatchesR) {
    const auto qr = LA::qrDecompose(kDesign, 6, 3);
    ASSERT_TRUE(qr);
    EXPECT_EQ(qr->rows, 6);
    EXPECT_EQ(qr->cols, 3);
    ASSERT_EQ(qr->householderVectors.size(), 3u);
    // The third reflection acts only from row 2 down, so its vector is stored at full length with
    // exact zeros in the first two places.
    EXPECT_EQ(qr->householderVectors[2][0], 0.0);
    EXPECT_EQ(qr->householderVectors[2][1], 0.0);
    EXPECT_EQ(qr->r[3], 0.0);  // below the diagonal
    // Reflection sign: R[0][0] = -sign(x00) * |column 0| = -sqrt(6).
    EXPECT_NEAR(qr->r[0], -std::sqrt(6.0), 1e-14);

    // Solving R x = Q'y gives the least squares coefficients without forming X'X.
    const auto coefficients = LA::solveUpperTriangular(qr->r, 3, qr->qtb(kResponse));
    ASSERT_TRUE(coefficients);
    // R 4.2: qr.coef(qr(X), y)
    expectNear(*coefficients, {-0.064583333333334964, 0.952083333333333726, 0.085416666666666599},
               1e-13);
    // R 4.2: chol2inv(qr.R(qr(X)))
    const auto covariance = LA::covarianceFactorFromR(qr->r, 3);
    ASSERT_TRUE(covariance);
    // This is the inverse of X'X, so the row signs of R cancel. From the Gram matrix above the
    // determinant is 576, hence (91 * 91 - 88 * 88) / 576 = 0.93229 and (6 * 91 - 21 * 21) / 576 =
    // 0.18229.
    expectNear(*covariance,
               {0.93229166666666741, -0.10937500000000018, -0.10937499999999996,
                -0.10937500000000018, 0.18229166666666663, -0.15104166666666660,
                -0.10937499999999996, -0.15104166666666660, 0.18229166666666655},
               1e-14);
}

TEST(LinearAlgebraQR, ExactlyDeterminedSystemAndReflectedIdentity) {
    // R 4.2: solve(A, c(1, 2, 3))
    const auto qr = LA::qrDecompose({4, -2, 1, 3, 6, -4, 2, 1, 8}, 3, 3);
    ASSERT_TRUE(qr);
    // With as many rows as columns there is no residual, so the same chain solves A x = b itself.
    const auto x = LA::solveUpperTriangular(qr->r, 3, qr->qtb({1, 2, 3}));
    ASSERT_TRUE(x);
    expectNear(*x, {0.34980988593155893, 0.32319391634980987, 0.24714828897338403}, 1e-15);

    // Every step reflects, even where the column is already triangular: R of I is -I.
    const auto identity = LA::qrDecompose({1, 0, 0, 1}, 2, 2);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->r, (Matrix{-1, 0, 0, -1}));
    // Since R is -I, Q must be -I as well, and applying its transpose flips both signs.
    EXPECT_EQ(identity->qtb({3, 5}), (std::vector<double>{-3, -5}));
}

TEST(LinearAlgebraQR, RankDeficiencyAndSizes) {
    EXPECT_FALSE(LA::qrDecompose({1, 2, 3, 4, 5, 6}, 2, 3));  // fewer rows than columns
    EXPECT_FALSE(LA::qrDecompose({1, 1, 2, 2, 3, 3}, 3, 2));  // two equal columns
    // The second column is twice the first apart from 1e-12 in one entry, so what remains after
    // the first reflection counts as zero. A deviation of 1e-4 in the next case is enough for full
    // rank.
    EXPECT_FALSE(LA::qrDecompose({1, 2, 2, 4.000000000001, 3, 6}, 3, 2));  // equal to 1e-12
    EXPECT_TRUE(LA::qrDecompose({1, 2, 2, 4.0001, 3, 6}, 3, 2));
    EXPECT_FALSE(LA::qrDecompose({0, 0, 0}, 3, 1));
    EXPECT_FALSE(LA::qrDecompose({1, 2, 3}, 2, 2));
    EXPECT_FALSE(LA::qrDecompose({}, 0, 0));
    EXPECT_FALSE(LA::qrDecompose({1, std::nan(""), 3, 4}, 2, 2));
}

TEST(LinearAlgebraTriangular, EmptyZeroDiagonalAndSizes) {
    // An optional equals a vector only when it holds one, so this requires an empty solution, not
    // a refusal. covarianceFactorFromR differs: it refuses size 0.
    EXPECT_EQ(LA::solveUpperTriangular({}, 0, {}), std::vector<double>{});
    // The last diagonal entry is zero, so back substitution would divide by it. The next case has
    // a right-hand side shorter than the matrix.
    EXPECT_FALSE(LA::solveUpperTriangular({1, 2, 0, 0}, 2, {1, 1}));
    EXPECT_FALSE(LA::solveUpperTriangular({1, 2, 0, 1}, 2, {1}));
    // The lower triangle is never read.
    const auto x = LA::solveUpperTriangular({2, 1, 99, 4}, 2, {4, 8});
    ASSERT_TRUE(x);
    // Back substitution runs upwards: x1 = 8 / 4 = 2, then x0 = (4 - 1 * 2) / 2 = 1. The 99 sits
    // below the diagonal and must not matter.
    EXPECT_EQ(*x, (std::vector<double>{1.0, 2.0}));
    EXPECT_FALSE(LA::covarianceFactorFromR({1, 0, 0, 0}, 2));
    EXPECT_FALSE(LA::covarianceFactorFromR({}, 0));
}

TEST(LinearAlgebraEigen, TwoByTwoExample) {
    const auto eigen = LA::symmetricEigen({2, 1, 1, 2}, 2);
    ASSERT_TRUE(eigen);
    // The matrix is 2 on the diagonal and 1 off it, so the eigenvalues are 2 + 1 and 2 - 1,
    // largest first.
    expectNear(eigen->values, {3, 1}, 1e-14);
    const double h = std::sqrt(0.5);
    expectNear(eigen->vectors[0], {h, h}, 1e-14);
    // The second vector is +-(1, -1)/sqrt 2; whichever entry is larger in size is positive.
    const auto& v = eigen->vectors[1];
    EXPECT_NEAR(std::abs(v[0]), h, 1e-14);
    EXPECT_NEAR(v[0], -v[1], 1e-14);
    EXPECT_GT(std::abs(v[0]) >= std::abs(v[1]) ? v[0] : v[1], 0);
}

TEST(LinearAlgebraEigen, DiagonalInputKeepsUnitVectorsAndTieOrder) {
    const auto eigen = LA::symmetricEigen({1, 0, 0, 0, 3, 0, 0, 0, 1}, 3);
    ASSERT_TRUE(eigen);
    // Values are sorted in descending order, and the two equal values keep their diagonal order:
    // the vector for index 0 comes before the one for index 2.
    EXPECT_EQ(eigen->values, (std::vector<double>{3, 1, 1}));
    EXPECT_EQ(eigen->vectors[0], (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(eigen->vectors[1], (std::vector<double>{1, 0, 0}));
    EXPECT_EQ(eigen->vectors[2], (std::vector<double>{0, 0, 1}));
    const auto single = LA::symmetricEigen({-2.5}, 1);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->values, std::vector<double>{-2.5});
    // The sign rule concerns the vector, not the value: a negative eigenvalue still has the vector
    // +1.
    EXPECT_EQ(single->vectors, std::vector<std::vector<double>>{{1.0}});
}

TEST(LinearAlgebraEigen, FourByFourMatchesRUpToTheSignRule) {
    const Matrix s{4, 1, 0.5, 0.2, 1, 3, 0.3, 0.1, 0.5, 0.3, 2, 0.4, 0.2, 0.1, 0.4, 1};
    const auto eigen = LA::symmetricEigen(s, 4);
    ASSERT_TRUE(eigen);
    // R 4.2: eigen(S, symmetric = TRUE); columns re-signed so the largest entry is positive.
    expectNear(eigen->values,
               {4.76633937174169020, 2.38260238560999316, 1.99163349066966533,
                0.85942475197865242},
               1e-14);
    // Each inner vector is one eigenvector, paired by index with the values, whereas R holds them
    // as columns.
    const std::vector<std::vector<double>> expected{
        {0.82832760733618771, 0.51031760430396633, 0.21670484579262503, 0.08055015501016595},
        {-0.517436834347114516, 0.855010644936217701, -0.027798527634604275,
         -0.021051398241876601},
        {-0.214555543838665680, -0.092139198406540335, 0.918858843734613351,
         0.318079725879823916},
        {-0.0099204835384985503, 0.0065656606837434170, -0.3285797878172547204,
         0.9444012913714784352}};
    for (int i = 0; i < 4; ++i) expectNear(eigen->vectors[i], expected[i], 1e-13);
}

TEST(LinearAlgebraEigen, LargeUnitsAndInvalidInput) {
    // Covariances in large units still decompose (no absolute convergence threshold).
    const auto eigen = LA::symmetricEigen({2e10, 1e10, 1e10, 2e10}, 2);
    ASSERT_TRUE(eigen);
    // 1e-4 on 3e10 is a relative error of about 3e-15, close to double precision.
    EXPECT_NEAR(eigen->values[0], 3e10, 1e-4);
    EXPECT_NEAR(eigen->values[1], 1e10, 1e-4);
    EXPECT_FALSE(LA::symmetricEigen({1, 2, 3}, 2));
    EXPECT_FALSE(LA::symmetricEigen({}, 0));
    EXPECT_FALSE(LA::symmetricEigen({1, std::nan(""), std::nan(""), 1}, 2));
}

TEST(LinearAlgebraEigen, RandomCorrelationLikeMatrixReconstructs) {
    const int n = 40;
    SplitMix64 g(5);
    Matrix x(200 * n);
    for (auto& v : x) v = g.nextUnitDouble();
    // A cross-product matrix is symmetric by construction, as the decomposition requires.
    auto a = LA::gramMatrix(x, 200, n);
    const auto eigen = LA::symmetricEigen(a, n);
    ASSERT_TRUE(eigen);
    for (int i = 0; i + 1 < n; ++i) EXPECT_GE(eigen->values[i], eigen->values[i + 1]);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double s = 0;
            for (int k = 0; k < n; ++k) {
                // Rebuilds the input as the sum of value * v * v'. It holds only if the vectors
                // are orthonormal and matched to their values, and it does not depend on their
                // signs.
                s += eigen->values[k] * eigen->vectors[k][i] * eigen->vectors[k][j];
            }
            // The tolerance grows with the largest eigenvalue because rounding error scales with
            // the size of the matrix.
            EXPECT_NEAR(s, a[i * n + j], 1e-10 * eigen->values[0]);
        }
    }
}

TEST(LinearAlgebraLogDet, CholeskyPivots) {
    EXPECT_EQ(LA::logAbsDeterminant({1, 0, 0, 1}, 2), 0.0);
    // R 4.2: determinant(S, logarithm = TRUE)$modulus
    const Matrix s{4, 1, 0.5, 0.2, 1, 3, 0.3, 0.1, 0.5, 0.3, 2, 0.4, 0.2, 0.1, 0.4, 1};
    const auto logDet = LA::logAbsDeterminant(s, 4);
    ASSERT_TRUE(logDet);
    EXPECT_NEAR(*logDet, 2.9672350576302433, 1e-14);
    EXPECT_FALSE(LA::logAbsDeterminant({1, 0, 0, 0}, 2));
    // The absolute determinant is 3 and has a logarithm, but the pivot 1 - 2 * 2 is negative, so a
    // matrix that is not positive definite is refused. The same goes for {-1} below.
    EXPECT_FALSE(LA::logAbsDeterminant({1, 2, 2, 1}, 2));  // second pivot -3
    EXPECT_FALSE(LA::logAbsDeterminant({-1}, 1));
    EXPECT_FALSE(LA::logAbsDeterminant({1, 0, 0}, 2));
    // Only the lower triangle is read.
    EXPECT_EQ(LA::logAbsDeterminant({1, 99, 0, 1}, 2), 0.0);
}

}  // namespace
}  // namespace zentra
