// ANCOVA, factorial and repeated-measures ANOVA, one-way MANOVA and the Bayes factors on R's data
// sets, read from CSV fixtures through the data set's columns, against R 4.2: car::Anova (type II
// for the ANCOVA, type III with sum contrasts for the factorial designs), emmeans, summary.lm,
// afex::aov_ez with mauchly.test, summary.manova and BayesFactor's ttest.tstat, oneWayAOV.Fstat and
// linearReg.R2stat. Reference values: tests/fixtures/compare/reference_anova_r.txt, written by
// tools/anova_family_reference.R.
#include "core/compare/ancova.h"
#include "core/compare/bayes_factors.h"
#include "core/compare/factorial_anova.h"
#include "core/compare/manova.h"
#include "core/compare/repeated_measures_anova.h"
#include "group_comparison_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using zentra::testing::agreesWith;
using zentra::testing::kPFloor;
using zentra::testing::kRelative;

namespace {

// Keys are dotted paths that the tests assemble from a case, a term or level, and a quantity: the
// standard error of wt in the one-covariate ANCOVA is ancova.wt.wt.se. Each reference comes back
// as a double, which is why error degrees of freedom are cast before they are compared with
// integer fields.
double anovaRef(const std::string& key) { return zentra::testing::ReferenceValues::fromRAnovaFamily()(key); }

// Bayes factors come from a numerical integral on both sides.
constexpr double kBayesRelative = 1e-4;

}  // namespace

TEST(AnovaFamilyRAgreement, ANCOVAMatchesCarAnovaEmmeansAndLm) {
    const zentra::ImportedDataset mtcars = zentra::testing::compareFixture("mtcars.csv");
    const auto mpg = mtcars.numericValues("mpg");
    // Read as labels, not numbers: cyl is the grouping factor here, and the test takes groups as
    // strings.
    const auto cyl = mtcars.values("cyl");
    // The covariate names serve twice, to fetch the columns and to label the effects, so names and
    // columns share one order.
    struct Model {
        std::string key;
        std::vector<std::string> covariates;
    };
    for (const Model& model : {Model{"ancova.wt", {"wt"}}, Model{"ancova.wthp", {"wt", "hp"}}}) {
        SCOPED_TRACE(model.key);
        std::vector<std::vector<std::optional<double>>> covariates;
        for (const std::string& name : model.covariates) covariates.push_back(mtcars.numericValues(name));
        const auto result = zentra::ANCOVATests::test(mpg, cyl, covariates, model.covariates, "cyl");
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->groupDFNumerator, 2);
        // mtcars has 32 cars. With the intercept and two indicators for three cylinder groups, one
        // covariate leaves 32 - 4 = 28 error degrees of freedom and two leave 27.
        EXPECT_EQ(result->groupDFDenominator, static_cast<std::int64_t>(anovaRef(model.key + ".dfError")));
        EXPECT_TRUE(agreesWith(*result->groupF, anovaRef(model.key + ".F"), kRelative));
        EXPECT_TRUE(agreesWith(*result->groupPValue, anovaRef(model.key + ".p"), kRelative, kPFloor));
        EXPECT_TRUE(agreesWith(*result->partialEtaSquared, anovaRef(model.key + ".partialEta"), kRelative));
        EXPECT_TRUE(agreesWith(*result->meanSquareError, anovaRef(model.key + ".mse"), kRelative));
        // Levels in group order, numbers by value (as emmeans lists them), no longer in order of
        // first appearance: mtcars starts with 6-, then 4-, then 8-cylinder cars.
        ASSERT_EQ(result->adjustedMeans.size(), 3U);
        EXPECT_EQ(result->adjustedMeans[0].group, "4");
        EXPECT_EQ(result->adjustedMeans[1].group, "6");
        EXPECT_EQ(result->adjustedMeans[2].group, "8");
        for (const auto& mean : result->adjustedMeans)
            EXPECT_TRUE(agreesWith(mean.adjustedMean, anovaRef(model.key + ".adjusted." + mean.group), kRelative))
                << mean.group;
        ASSERT_EQ(result->covariateEffects.size(), model.covariates.size());
        // References are looked up by the effect's own name, so these checks hold in whatever
        // order the effects come; the size check before the loop catches one that is left out.
        for (const auto& effect : result->covariateEffects) {
            const std::string key = model.key + "." + effect.name;
            EXPECT_TRUE(agreesWith(effect.coefficient, anovaRef(key + ".b"), kRelative)) << key;
            EXPECT_TRUE(agreesWith(effect.standardError, anovaRef(key + ".se"), kRelative)) << key;
            EXPECT_TRUE(agreesWith(*effect.t, anovaRef(key + ".t"), kRelative)) << key;
            EXPECT_TRUE(agreesWith(*effect.pValue, anovaRef(key + ".p"), kRelative, kPFloor)) << key;
        }
    }
}

TEST(AnovaFamilyRAgreement, FactorialTypeIIIMatchesCarAnovaWithSumContrasts) {
    struct Design {
        std::string key;
        std::string file;
        std::string outcome;
        std::vector<std::string> factors;
        bool balanced;
    };
    const std::vector<Design> designs{
        {"toothgrowth", "toothgrowth.csv", "len", {"supp", "dose"}, true},
        {"mtcars", "mtcars.csv", "mpg", {"am", "cyl"}, false},
        {"npk", "npk.csv", "yield", {"N", "P", "K"}, true},
    };
    for (const Design& design : designs) {
        SCOPED_TRACE(design.key);
        const zentra::ImportedDataset data = zentra::testing::compareFixture(design.file);
        std::vector<std::vector<std::string>> factors;
        // Numeric factors such as dose and cyl are read as labels as well, so each distinct value
        // becomes a level rather than a point on a slope.
        for (const std::string& name : design.factors) factors.push_back(data.values(name));
        const auto result = zentra::FactorialANOVATests::nWay(data.numericValues(design.outcome), factors, design.factors);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->isBalanced, design.balanced);
        // Every non-empty subset of the factors is a term: 2^2 - 1 = 3 for two factors (two main
        // effects and their interaction), 2^3 - 1 = 7 for three. The effects list holds two more
        // rows after these, the first being the error row that is compared with the reference sse
        // after the loop.
        const std::size_t terms = (std::size_t{1} << design.factors.size()) - 1;
        ASSERT_EQ(result->effects.size(), terms + 2);
        for (std::size_t t = 0; t < terms; ++t) {
            // Reference terms are numbered from 1, so effects[0] of npk is checked against
            // npk.1.ss. Agreement depends on nWay listing its terms in the order of the reference
            // values.
            const std::string key = design.key + "." + std::to_string(t + 1);
            const auto& effect = result->effects[t];
            EXPECT_TRUE(agreesWith(effect.sumOfSquares, anovaRef(key + ".ss"), kRelative)) << effect.name;
            EXPECT_TRUE(agreesWith(*effect.f, anovaRef(key + ".F"), kRelative)) << effect.name;
            EXPECT_TRUE(agreesWith(*effect.pValue, anovaRef(key + ".p"), kRelative, kPFloor)) << effect.name;
        }
        EXPECT_EQ(result->dfError, static_cast<std::int64_t>(anovaRef(design.key + ".dfError")));
        EXPECT_TRUE(agreesWith(result->effects[terms].sumOfSquares, anovaRef(design.key + ".sse"), kRelative));
    }
}

// Each condition is one column and each row one subject, so the columns must stay aligned by row.
// With 16 subjects, the three phases are tested on 2 and 2 * 15 = 30 degrees of freedom and the
// five hours on 4 and 4 * 15 = 60, before any correction.
TEST(AnovaFamilyRAgreement, RepeatedMeasuresMatchesAfexAndMauchlyTest) {
    const zentra::ImportedDataset obk = zentra::testing::compareFixture("obk_within.csv");
    struct Within {
        std::string key;
        std::vector<std::string> conditions;
    };
    for (const Within& within : {Within{"rm.phase", {"pre", "post", "fup"}},
                                 Within{"rm.hour", {"hour1", "hour2", "hour3", "hour4", "hour5"}}}) {
        SCOPED_TRACE(within.key);
        std::vector<std::vector<std::optional<double>>> columns;
        for (const std::string& name : within.conditions) columns.push_back(obk.numericValues(name));
        const auto result = zentra::RepeatedMeasuresANOVA::test(columns, within.conditions);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->n, 16);
        const std::string& key = within.key;
        EXPECT_TRUE(agreesWith(*result->f, anovaRef(key + ".F"), kRelative));
        EXPECT_TRUE(agreesWith(*result->pValue, anovaRef(key + ".p"), kRelative, kPFloor));
        EXPECT_TRUE(agreesWith(result->ssConditions, anovaRef(key + ".ssConditions"), kRelative));
        EXPECT_TRUE(agreesWith(result->ssError, anovaRef(key + ".ssError"), kRelative));
        EXPECT_TRUE(agreesWith(*result->mauchlyW, anovaRef(key + ".mauchlyW"), kRelative));
        EXPECT_TRUE(agreesWith(*result->mauchlyChiSquare, anovaRef(key + ".mauchlyChiSquare"), kRelative));
        // R's mauchly.test adds a second-order term to the chi-square p (zero for three
        // conditions); ours is the first-order p, checked against R's pchisq of the same chi-square.
        EXPECT_TRUE(agreesWith(*result->mauchlyP, anovaRef(key + ".mauchlyP.firstOrder"), kRelative));
        if (within.conditions.size() == 3) {
            EXPECT_TRUE(agreesWith(*result->mauchlyP, anovaRef(key + ".mauchlyP"), kRelative));
        }
        // The epsilons scale both degrees of freedom of the F test. F itself stays the same and
        // only the p value changes, which is why ggP and hfP have references but no F of their
        // own.
        EXPECT_TRUE(agreesWith(result->greenhouseGeisserEpsilon, anovaRef(key + ".gg"), kRelative));
        EXPECT_TRUE(agreesWith(*result->ggP, anovaRef(key + ".ggP"), kRelative, kPFloor));
        EXPECT_TRUE(agreesWith(result->huynhFeldtEpsilon, anovaRef(key + ".hf"), kRelative));
        EXPECT_TRUE(agreesWith(*result->hfP, anovaRef(key + ".hfP"), kRelative, kPFloor));
    }
    // The three phases: mauchly.test on the wide matrix agrees too, and sphericity holds.
    std::vector<std::vector<std::optional<double>>> phases{obk.numericValues("pre"), obk.numericValues("post"),
                                                           obk.numericValues("fup")};
    const auto phase = zentra::RepeatedMeasuresANOVA::test(phases, {"pre", "post", "fup"});
    ASSERT_TRUE(phase.has_value());
    EXPECT_TRUE(agreesWith(*phase->mauchlyW, anovaRef("rm.phase.mauchly.test.W"), kRelative));
    EXPECT_TRUE(agreesWith(*phase->mauchlyP, anovaRef("rm.phase.mauchly.test.p"), kRelative));
    // The phases are the case where sphericity holds; the hours in the next test are the case
    // where it fails, so the flag is seen in both states.
    EXPECT_TRUE(phase->sphericityAssumed);
}

TEST(AnovaFamilyRAgreement, RepeatedMeasuresNamesTheMauchlyPWhenSphericityFails) {
    const zentra::ImportedDataset obk = zentra::testing::compareFixture("obk_within.csv");
    std::vector<std::vector<std::optional<double>>> hours;
    const std::vector<std::string> names{"hour1", "hour2", "hour3", "hour4", "hour5"};
    for (const std::string& name : names) hours.push_back(obk.numericValues(name));
    const auto result = zentra::RepeatedMeasuresANOVA::test(hours, names);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->sphericityAssumed);
    // Mauchly's p (0.00065, first order) is written with three decimals, leading zero kept.
    bool named = false;
    // Any position in the list will do, so the check does not depend on which other cautions are
    // raised. 0.00065 rounds up to 0.001 at three decimals.
    for (const auto& issue : result->readiness.issues)
        named = named || issue.message ==
                             "Sphericity is violated (Mauchly p = 0.001). Use the Greenhouse-Geisser or Huynh-Feldt "
                             "corrected p value, not the uncorrected one.";
    EXPECT_TRUE(named);
    EXPECT_EQ(result->readiness.status, zentra::AnalysisReadinessStatus::caution);
}

// With three species the four statistics lead to different F values. With two groups there is a
// single nonzero eigenvalue, so all four lead to the same exact F on 4 and 100 - 4 - 1 = 95
// degrees of freedom; manova.iris2 covers that special case.
TEST(AnovaFamilyRAgreement, MANOVAMatchesSummaryManovaOnIris) {
    const zentra::ImportedDataset iris = zentra::testing::compareFixture("iris4.csv");
    const std::vector<std::string> outcomes{"Sepal.Length", "Sepal.Width", "Petal.Length", "Petal.Width"};
    const std::vector<std::string> species = iris.values("Species");
    for (const std::string key : {"manova.iris", "manova.iris2"}) {
        SCOPED_TRACE(key);
        // manova.iris2: setosa and versicolor only (the first 100 rows).
        const std::size_t rows = key == std::string("manova.iris2") ? 100 : species.size();
        std::vector<std::vector<std::optional<double>>> columns;
        for (const std::string& name : outcomes) {
            auto column = iris.numericValues(name);
            // Cut to the same length as the labels, or rows would no longer pair with their
            // species. For the full data set rows is the column length already, so nothing
            // changes.
            column.resize(rows);
            columns.push_back(std::move(column));
        }
        const std::vector<std::string> labels(species.begin(), species.begin() + static_cast<std::ptrdiff_t>(rows));
        const auto result = zentra::MultivariateANOVA::test(columns, outcomes, labels, "Species");
        ASSERT_TRUE(result.has_value());
        // Each statistic is optional; asserting all four first ends the test before an empty one
        // could be dereferenced.
        ASSERT_TRUE(result->pillai && result->wilks && result->hotellingLawley && result->roy);
        const std::vector<std::pair<std::string, zentra::MANOVATestStatistic>> tests{
            {"Pillai", *result->pillai}, {"Wilks", *result->wilks},
            {"HotellingLawley", *result->hotellingLawley}, {"Roy", *result->roy}};
        for (const auto& [name, test] : tests) {
            const std::string prefix = std::string(key) + "." + name;
            EXPECT_TRUE(agreesWith(test.statistic, anovaRef(prefix + ".stat"), kRelative)) << name;
            EXPECT_TRUE(agreesWith(test.approxF, anovaRef(prefix + ".F"), kRelative)) << name;
            EXPECT_TRUE(agreesWith(test.dfNumerator, anovaRef(prefix + ".df1"), kRelative)) << name;
            EXPECT_TRUE(agreesWith(test.dfDenominator, anovaRef(prefix + ".df2"), kRelative)) << name;
            // p values this far out (down to 1e-172) are compared in relative terms too.
            EXPECT_TRUE(agreesWith(test.pValue, anovaRef(prefix + ".p"), 1e-5)) << name;
        }
    }
}

TEST(AnovaFamilyRAgreement, BayesFactorsMatchTheBayesFactorPackage) {
    namespace BF = zentra::BayesFactors;
    const double half = std::sqrt(2.0) / 2.0;
    // An empty n2 means a single sample; a value means two independent samples.
    struct TCase {
        double t;
        std::int64_t n1;
        std::optional<std::int64_t> n2;
        double rscale;
    };
    // The position in the list makes the key: the first entry is checked against bf.t.1, so a new
    // case goes at the end, together with a reference value. The list covers both signs of t, t =
    // 0, unequal groups, a wider prior scale and a large t.
    const std::vector<TCase> tCases{{2.5, 20, std::nullopt, half}, {-2.5, 20, std::nullopt, half},
                                    {0.0, 30, std::nullopt, half}, {3.1, 15, 18, half},
                                    {1.2, 40, 35, 1.0},           {6.0, 50, 50, half}};
    for (std::size_t i = 0; i < tCases.size(); ++i) {
        const auto& c = tCases[i];
        const auto result = BF::jzsTTest(c.t, c.n1, c.n2, c.rscale);
        ASSERT_TRUE(result.has_value()) << i;
        EXPECT_TRUE(agreesWith(result->bf10, anovaRef("bf.t." + std::to_string(i + 1)), kBayesRelative)) << i;
    }
    struct FCase {
        double f;
        std::int64_t groups, perGroup;
        double rscale;
    };
    // F = 0 is valid input and must give the reference value, not an empty result. The keys bf.F.1
    // to bf.F.4 follow the list order again.
    const std::vector<FCase> fCases{{3.2, 3, 10, 0.5}, {0.0, 4, 8, 0.5}, {12.0, 2, 25, 0.5}, {1.5, 5, 20, 1.0}};
    for (std::size_t i = 0; i < fCases.size(); ++i) {
        const auto& c = fCases[i];
        const auto result = BF::oneWayAnovaBF(c.f, c.groups, c.perGroup, c.rscale);
        ASSERT_TRUE(result.has_value()) << i;
        EXPECT_TRUE(agreesWith(result->bf10, anovaRef("bf.F." + std::to_string(i + 1)), kBayesRelative)) << i;
    }
    struct R2Case {
        std::int64_t n, p;
        double r2, rscale;
    };
    // The references of the second and fourth entries are used again for the correlations 0.5 and
    // -0.1 after the loop, so moving them would break those checks too.
    const std::vector<R2Case> r2Cases{{50, 3, 0.2, BF::kCorrelationRScale}, {30, 1, 0.25, BF::kCorrelationRScale},
                                      {100, 2, 0.05, 0.5}, {30, 1, 0.01, BF::kCorrelationRScale}};
    for (std::size_t i = 0; i < r2Cases.size(); ++i) {
        const auto& c = r2Cases[i];
        const auto result = BF::gPriorLinearModel(c.n, c.p, c.r2, c.rscale);
        ASSERT_TRUE(result.has_value()) << i;
        EXPECT_TRUE(agreesWith(result->bf10, anovaRef("bf.R2." + std::to_string(i + 1)), kBayesRelative)) << i;
    }
    // correlationBF(r, n) is the one-predictor model with R² = r² and the √2/4 scale (bf.R2.2: r = .5).
    EXPECT_TRUE(agreesWith(BF::correlationBF(0.5, 30)->bf10, anovaRef("bf.R2.2"), kBayesRelative));
    // The sign is lost on squaring: (-0.1)² = 0.01, which is the fourth R² case, with n = 30 and
    // the same scale.
    EXPECT_TRUE(agreesWith(BF::correlationBF(-0.1, 30)->bf10, anovaRef("bf.R2.4"), kBayesRelative));
}
