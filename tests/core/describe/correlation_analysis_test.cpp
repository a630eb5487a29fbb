#include "core/describe/correlation_analysis.h"

#include "likert_fixture.h"
#include "tests/core/describe/describe_shorthands.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace zentra;
using RelationshipTests::Column;
using RelationshipTests::OptionalColumn;
using zentra::testing::NA;

TEST(RelationshipTests, PairCountsAndLengths) {
    // Lengths 5 and 3: only the first 3 positions pair up.
    const OptionalColumn x5{1.0, 2.0, 4.0, 100.0, -50.0};
    const OptionalColumn y3{2.0, 1.0, 5.0};
    const auto r = RelationshipTests::pearson(x5, y3);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->n, 3);
    EXPECT_EQ(*r, *RelationshipTests::pearson(Column{1, 2, 4}, Column{2, 1, 5}));

    // Two complete pairs: nothing from any coefficient. Three: a result on df = 1.
    const OptionalColumn x{1.0, NA, 2.0, 3.0};
    const OptionalColumn y{1.0, 5.0, 2.5, NA};
    EXPECT_FALSE(RelationshipTests::pearson(x, y));
    EXPECT_FALSE(RelationshipTests::spearman(x, y));
    EXPECT_FALSE(RelationshipTests::kendallTauB(x, y));
    const auto three = RelationshipTests::pearson(OptionalColumn{1.0, 2.0, 3.0}, OptionalColumn{1.0, 3.0, 2.0});
    ASSERT_TRUE(three);
    EXPECT_EQ(three->n, 3);
    // r = 0.5 on df = 1: t = 0.5 * sqrt(1 / 0.75); R: 2 * pt(-0.5773503, 1) = 0.6666667
    EXPECT_NEAR(three->r, 0.5, 1e-15);
    EXPECT_NEAR(three->pValue, 2.0 / 3.0, 1e-9);
}

TEST(RelationshipTests, ConstantColumnGivesNothing) {
    const Column constant{4, 4, 4, 4, 4};
    const Column varying{1, 2, 3, 4, 5};
    EXPECT_FALSE(RelationshipTests::pearson(constant, varying));
    EXPECT_FALSE(RelationshipTests::spearman(varying, constant));
    EXPECT_FALSE(RelationshipTests::kendallTauB(constant, varying));
    // Constant among the kept pairs only: the varying entry is paired with a missing one.
    EXPECT_FALSE(RelationshipTests::pearson(OptionalColumn{2.0, 2.0, 2.0, 9.0}, OptionalColumn{1.0, 2.0, 3.0, NA}));
}

TEST(RelationshipTests, NanAmongKeptValuesGivesNoPearson) {
    const Column withNan{1, 2, std::nan(""), 4, 5};
    const Column y{2, 1, 4, 3, 5};
    EXPECT_FALSE(RelationshipTests::pearson(withNan, y));
}

// A NaN or an infinity has no rank: the rank coefficients leave its pair out as a missing one.
// R (tools/rank_ties_reference.R) on the finite pairs cx = 1..8, cy = {2, 1, 4, 3, 6, 5, 8, 8}:
// cor(cx, cy, method = "spearman") = 0.92217222167320945; cor.test(cx, cy, method = "kendall",
// exact = FALSE): tau = 0.76376261582597327, p = 0.008839740160738534.
TEST(RelationshipTests, RankCoefficientsLeaveNonFinitePairsOut) {
    const double inf = std::numeric_limits<double>::infinity();
    const Column x{1, 2, std::nan(""), 3, 4, inf, 5, 6, 7, 8, 9};
    const Column y{2, 1, 5, 4, 3, 0, 6, 5, 8, 8, -inf};
    const auto rho = RelationshipTests::spearman(x, y);
    ASSERT_TRUE(rho);
    EXPECT_EQ(rho->n, 8);
    EXPECT_NEAR(rho->r, 0.92217222167320945, 1e-14);
    const auto tau = RelationshipTests::kendallTauB(x, y);
    ASSERT_TRUE(tau);
    EXPECT_EQ(tau->n, 8);
    EXPECT_NEAR(tau->r, 0.76376261582597327, 1e-14);
    EXPECT_NEAR(tau->pValue, 0.008839740160738534, 1e-12);
    // Too few finite pairs left: nothing.
    EXPECT_FALSE(RelationshipTests::spearman(Column{1, 2, inf, 4}, Column{1, std::nan(""), 3, 4}));
    EXPECT_FALSE(RelationshipTests::kendallTauB(Column{1, 2, inf, 4}, Column{1, std::nan(""), 3, 4}));
}

TEST(RelationshipTests, PerfectLinearDataIsClampedWithPNearZero) {
    Column x, y;
    for (int i = 0; i < 50; ++i) {
        x.push_back(0.1 * i + 1e6);
        y.push_back(3.3 * (0.1 * i) - 7.1);
    }
    for (const auto& r : {RelationshipTests::pearson(x, y), RelationshipTests::spearman(x, y)}) {
        ASSERT_TRUE(r);
        EXPECT_LE(r->r, 1.0);
        EXPECT_NEAR(r->r, 1.0, 1e-12);
        EXPECT_TRUE(std::isfinite(r->pValue));
        EXPECT_LT(r->pValue, 1e-50);
    }
    Column negated;
    for (double v : y) negated.push_back(-v);
    const auto r = RelationshipTests::pearson(x, negated);
    ASSERT_TRUE(r);
    EXPECT_GE(r->r, -1.0);
    EXPECT_NEAR(r->r, -1.0, 1e-12);
}

TEST(RelationshipTests, KendallSmallCases) {
    const Column up{1, 2, 3};
    const auto same = RelationshipTests::kendallTauB(up, Column{1, 2, 3});
    const auto reversed = RelationshipTests::kendallTauB(up, Column{3, 2, 1});
    ASSERT_TRUE(same && reversed);
    EXPECT_EQ(same->r, 1.0);
    EXPECT_EQ(reversed->r, -1.0);
    // z = 3 * 3 / sqrt(3 * 2 * 11 / 2); R: 2 * pnorm(-9 / sqrt(33)) = 0.117185087198
    EXPECT_NEAR(same->pValue, 0.117185087198, 1e-11);

    // Ties in x lower the denominator: x = 1,1,2,3, y = 1,2,3,4 gives S = 5, tx = 1,
    // tau-b = 5 / sqrt(5 * 6). R: cor(c(1,1,2,3), 1:4, method = "kendall") = 0.9128709
    const auto tied = RelationshipTests::kendallTauB(Column{1, 1, 2, 3}, Column{1, 2, 3, 4});
    ASSERT_TRUE(tied);
    EXPECT_NEAR(tied->r, 0.912870929175277, 1e-14);
}

namespace {
OptionalColumn kendallFixtureColumn(const nlohmann::json& values) {
    OptionalColumn out;
    for (const auto& v : values) out.push_back(v.is_null() ? std::nullopt : std::optional<double>(v.get<double>()));
    return out;
}
}  // namespace

// Ties shrink the variance of S, so ordinal data get a smaller p than the untied variance gives:
// HolzingerSwineford grade ~ x1 has p = .0082 (.0225 without the correction). Reference: R 4.2
// cor.test(x, y, method = "kendall", exact = FALSE), written by tools/kendall_reference.R.
TEST(RelationshipTests, KendallPValueCorrectsForTiesAsR) {
    std::ifstream in(std::string(ZENTRA_FIXTURES_DIR) + "/describe/kendall_r.json");
    const nlohmann::json doc = nlohmann::json::parse(in);
    const auto check = [](const std::optional<CorrelationResult>& r, const nlohmann::json& expected) {
        ASSERT_TRUE(r);
        EXPECT_NEAR(r->r, expected.at("tau").get<double>(), 1e-12);
        const double p = expected.at("p").get<double>();
        EXPECT_NEAR(r->pValue, p, 1e-9 * p);
    };
    const nlohmann::json& hs = doc.at("holzingerSwineford");
    ASSERT_EQ(hs.at("pairs").size(), 8u);
    for (const auto& pair : hs.at("pairs")) {
        const std::string x = pair.at("x").get<std::string>(), y = pair.at("y").get<std::string>();
        SCOPED_TRACE(x + " ~ " + y);
        check(RelationshipTests::kendallTauB(kendallFixtureColumn(hs.at("columns").at(x)),
                                             kendallFixtureColumn(hs.at("columns").at(y))),
              pair);
    }
    ASSERT_EQ(doc.at("likert").size(), 3u);
    for (const auto& table : doc.at("likert")) {
        SCOPED_TRACE(table.at("name").get<std::string>());
        check(RelationshipTests::kendallTauB(table.at("x").get<Column>(), table.at("y").get<Column>()), table);
    }
}

// The O(n log n) count must give exactly the S of the pairwise definition, ties included.
TEST(RelationshipTests, KendallMatchesThePairwiseDefinitionExactly) {
    std::mt19937_64 gen(7);
    std::uniform_int_distribution<int> small(0, 6);
    for (int trial = 0; trial < 40; ++trial) {
        const std::size_t n = 3 + trial * 7;
        Column x(n), y(n);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = small(gen);
            y[i] = trial % 2 ? small(gen) : x[i] * 0.5 + small(gen);
        }
        std::int64_t s = 0, tx = 0, ty = 0;
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i + 1; j < n; ++j) {
                const int sx = (x[i] > x[j]) - (x[i] < x[j]);
                const int sy = (y[i] > y[j]) - (y[i] < y[j]);
                s += sx * sy;
                tx += x[i] == x[j];
                ty += y[i] == y[j];
            }
        }
        const double pairs = static_cast<double>(n) * (n - 1) / 2.0;
        const double denominator = (pairs - tx) * (pairs - ty);
        const auto r = RelationshipTests::kendallTauB(x, y);
        if (!(denominator > 0)) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->r, static_cast<double>(s) / std::sqrt(denominator)) << "trial " << trial;
    }
}

TEST(RelationshipTests, PartialCorrelationRowsAndMinimum) {
    // One covariate needs 5 complete rows; 4 give nothing.
    const Column x{1, 2, 3, 4, 5}, y{2, 1, 4, 3, 6}, z{1, 3, 2, 5, 4};
    EXPECT_TRUE(RelationshipTests::partialCorrelation(x, y, {z}));
    EXPECT_FALSE(RelationshipTests::partialCorrelation(Column{1, 2, 3, 4}, Column{2, 1, 4, 3}, {Column{1, 3, 2, 5}}));
    // R: x <- 1:5; y <- c(2,1,4,3,6); z <- c(1,3,2,5,4); psych::partial.r(cbind(x,y,z), 1:2, 3)[1,2] = 0.986440050416
    EXPECT_NEAR(RelationshipTests::partialCorrelation(x, y, {z})->r, 0.986440050416, 1e-11);

    // A row missing only in the covariate is dropped although x and y are present in it.
    const OptionalColumn ox{1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    const OptionalColumn oy{2.0, 1.0, 4.0, 3.0, 6.0, 0.0};
    const OptionalColumn oz{1.0, 3.0, 2.0, 5.0, 4.0, NA};
    const auto dropped = RelationshipTests::partialCorrelation(ox, oy, {oz});
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->n, 5);
    EXPECT_EQ(*dropped, *RelationshipTests::partialCorrelation(x, y, {z}));

    // Unequal lengths, a constant covariate and a singular matrix give nothing.
    EXPECT_FALSE(RelationshipTests::partialCorrelation(x, y, {Column{1, 2, 3, 4}}));
    EXPECT_FALSE(RelationshipTests::partialCorrelation(x, y, {Column{2, 2, 2, 2, 2}}));
    EXPECT_FALSE(RelationshipTests::partialCorrelation(x, y, {x}));

    // Without covariates it is Pearson's r, but needs 4 rows instead of 3.
    const auto plain = RelationshipTests::partialCorrelation(x, y, {});
    ASSERT_TRUE(plain);
    EXPECT_NEAR(plain->r, RelationshipTests::pearson(x, y)->r, 1e-14);
    EXPECT_FALSE(RelationshipTests::partialCorrelation(Column{1, 2, 3}, Column{1, 3, 2}, {}));
}

TEST(RelationshipTests, SimpleLinearRegression) {
    const auto line = RelationshipTests::simpleLinearRegression(Column{0, 1, 2, 3, 4}, Column{1, 3, 5, 7, 9});
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->slope, 2.0, 1e-12);
    EXPECT_NEAR(line->intercept, 1.0, 1e-12);
    EXPECT_NEAR(line->rSquared, 1.0, 1e-12);
    EXPECT_EQ(line->n, 5);
    EXPECT_FALSE(RelationshipTests::simpleLinearRegression(Column{3, 3, 3}, Column{1, 2, 3}));
    EXPECT_FALSE(RelationshipTests::simpleLinearRegression(Column{1, 2, 3, 4}, Column{1, 2, 3}));
    // R: coef(lm(c(2, 4, 5, 4, 5) ~ c(1, 2, 3, 4, 5))) = 2.2, 0.6; summary()$r.squared = 0.6
    const auto fit = RelationshipTests::simpleLinearRegression(Column{1, 2, 3, 4, 5}, Column{2, 4, 5, 4, 5});
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->slope, 0.6, 1e-12);
    EXPECT_NEAR(fit->intercept, 2.2, 1e-12);
    EXPECT_NEAR(fit->rSquared, 0.6, 1e-12);
}

TEST(RelationshipTests, CompleteAndOptionalFormsAgree) {
    const Column x{3.1, 1.2, 5.5, 2.2, 4.8, 0.3}, y{2.0, 1.0, 2.0, 4.0, 3.5, 0.1}, z{1, 0, 1, 1, 0, 1};
    const OptionalColumn ox(x.begin(), x.end()), oy(y.begin(), y.end()), oz(z.begin(), z.end());
    EXPECT_EQ(RelationshipTests::pearson(x, y), RelationshipTests::pearson(ox, oy));
    EXPECT_EQ(RelationshipTests::spearman(x, y), RelationshipTests::spearman(ox, oy));
    EXPECT_EQ(RelationshipTests::kendallTauB(x, y), RelationshipTests::kendallTauB(ox, oy));
    EXPECT_EQ(RelationshipTests::partialCorrelation(x, y, {z}), RelationshipTests::partialCorrelation(ox, oy, {oz}));
}

TEST(RelationshipTests, PearsonMatrixIsSymmetricPairwise) {
    const std::vector<OptionalColumn> columns{{1.0, 2.0, 3.0, 4.0, NA}, {2.0, 1.0, NA, 3.0, 5.0}, {7.0, 7.0, 7.0, 7.0, 7.0}};
    const CorrelationMatrix m = RelationshipTests::pearsonMatrix(columns);
    ASSERT_EQ(m.size, 3u);
    EXPECT_FALSE(m.at(0, 0));
    EXPECT_EQ(m.at(0, 1), RelationshipTests::pearson(columns[0], columns[1]));
    EXPECT_EQ(m.at(1, 0), RelationshipTests::pearson(columns[1], columns[0]));
    EXPECT_FALSE(m.at(2, 0));
}

// The matrix builds its sums block by block; every entry must still be exactly pearson()'s.
TEST(RelationshipTests, PearsonMatrixEqualsPairwisePearsonAcrossBlocks) {
    std::mt19937_64 gen(11);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<double> unit;
    std::vector<OptionalColumn> columns;
    for (std::size_t c = 0; c < 5; ++c) {
        OptionalColumn column(9'000 + 3 * c);  // unequal lengths, none a multiple of the block
        for (auto& v : column)
            if (c == 0 || unit(gen) > 0.1) v = 1e4 * (c + 1) + normal(gen);
        columns.push_back(std::move(column));
    }
    const CorrelationMatrix m = RelationshipTests::pearsonMatrix(columns);
    for (std::size_t a = 0; a < 5; ++a) {
        for (std::size_t b = 0; b < 5; ++b) {
            if (a == b) continue;
            EXPECT_EQ(m.at(a, b), RelationshipTests::pearson(columns[a], columns[b])) << a << "," << b;
        }
    }
}

// Independent references on the Likert fixture (tests/fixtures/reliability/reference_r.txt and
// reference_scipy.txt, written by tools/reliability_reference.R and reliability_reference_scipy.py).
TEST(RelationshipTests, MatchRAndScipyOnTheLikertFixture) {
    const auto f = test_fixtures::loadLikertFixture();
    struct Reference {
        const char* a;
        const char* b;
        std::int64_t n;
        double pearsonR, pearsonP, spearmanRho, spearmanP, kendallTau;
        std::optional<double> kendallP;  // only where neither column has ties
    };
    const std::vector<Reference> refs{
        // R cor.test(item1, item2, method = "pearson" / "spearman", exact = FALSE / "kendall", exact = FALSE);
        // scipy pearsonr / spearmanr / kendalltau(variant="b") agree to the digits quoted.
        {"item1", "item2", 111, 0.356819305739443, 0.000120992780953741, 0.352060726038511, 0.000151094881675597,
         0.306688941777055, std::nullopt},
        // R cor.test(item3, item5, ...), scipy the same.
        {"item3", "item5", 107, 0.314042959259793, 0.000987433742175582, 0.319069177423101, 0.000808947803491531,
         0.274502523706659, std::nullopt},
        // R cor.test(x, y, ...): untied, so Kendall's p of R (0.00192748025695373) and scipy
        // kendalltau(method="asymptotic") p (0.001927480256953727) use our variance.
        {"x", "y", 115, 0.320766182399977, 0.000473910749668112, 0.288392645782372, 0.00177461016602778,
         0.195728451563692, 0.00192748025695373},
    };
    for (const Reference& ref : refs) {
        SCOPED_TRACE(std::string(ref.a) + "-" + ref.b);
        const auto& a = f.column(ref.a);
        const auto& b = f.column(ref.b);
        const auto p = RelationshipTests::pearson(a, b);
        const auto s = RelationshipTests::spearman(a, b);
        const auto k = RelationshipTests::kendallTauB(a, b);
        ASSERT_TRUE(p && s && k);
        EXPECT_EQ(p->n, ref.n);
        EXPECT_EQ(s->n, ref.n);
        EXPECT_EQ(k->n, ref.n);
        EXPECT_NEAR(p->r, ref.pearsonR, 1e-12);
        EXPECT_NEAR(p->pValue, ref.pearsonP, 1e-12);
        EXPECT_NEAR(s->r, ref.spearmanRho, 1e-12);
        EXPECT_NEAR(s->pValue, ref.spearmanP, 1e-12);
        EXPECT_NEAR(k->r, ref.kendallTau, 1e-12);
        if (ref.kendallP) {
            EXPECT_NEAR(k->pValue, *ref.kendallP, 1e-12);
        }
    }
}

TEST(RelationshipTests, PartialCorrelationMatchesPsych) {
    const auto f = test_fixtures::loadLikertFixture();
    // psych::partial.r on the listwise-complete rows of (item1, item2, item3): r = 0.209654800500621,
    // n = 105; p from R: 2 * pt(-|t|, 102) = 0.032677258944693.
    const auto one = RelationshipTests::partialCorrelation(f.column("item1"), f.column("item2"), {f.column("item3")});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->n, 105);
    EXPECT_NEAR(one->r, 0.209654800500621, 1e-12);
    EXPECT_NEAR(one->pValue, 0.032677258944693, 1e-12);
    // Controlling for item3, item4 and x: psych::partial.r r = 0.0593096095584654, n = 97,
    // R 2 * pt(-|t|, 92) = 0.570147431449384.
    const auto three = RelationshipTests::partialCorrelation(f.column("item1"), f.column("item2"),
                                                             {f.column("item3"), f.column("item4"), f.column("x")});
    ASSERT_TRUE(three);
    EXPECT_EQ(three->n, 97);
    EXPECT_NEAR(three->r, 0.0593096095584654, 1e-12);
    EXPECT_NEAR(three->pValue, 0.570147431449384, 1e-11);
}
