// The multilevel screen without a display: the panel's structure caption, run gate and reactions,
// the results page in each of its states, the findings of the linear, generalised and ordinal
// fits, and the window state's default filler, lagged outcome, three-level pair key and runner.

#include "app/state/screens/multilevel_presenter.h"
#include "app/state/studio_state.h"
#include "tests/app/state/state_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zentra::multilevel_presenter_test {
namespace {

namespace P = MultilevelPresenter;
using S = MultilevelStructureKind;
using F = MultilevelFamily;
using D = MultilevelDFMethod;
using zentra::testing::datasetOf;

// Used to check that a number which cannot be shown is written as a dash instead of "nan".
constexpr double mlNaN = std::numeric_limits<double>::quiet_NaN();

// Arguments run outcome, first grouping, second grouping, time, and {} skips one. The other fields
// keep their defaults, on which the tests rely: Gaussian family, Wald z, correlated random effects
// and not yet run.
MultilevelChoices mlChoices(S structure, QString outcome = {}, QString a = {}, QString b = {}, QString time = {}) {
    MultilevelChoices c;
    c.mlStructure = structure;
    c.mlOutcome = std::move(outcome);
    c.mlCluster = std::move(a);
    c.mlCluster2 = std::move(b);
    c.mlTime = std::move(time);
    return c;
}

TEST(MultilevelRules, StructureCaptionFollowsTheStructureAndFallsBackToPlaceholders) {
    struct Case {
        MultilevelChoices choices;
        QString caption;
    };
    // The variants are copies that differ in one flag, so a changed caption can be traced to that
    // flag. With correlation off, the single term (1 + x | cluster) splits into an intercept term
    // and a (0 + x | cluster) term.
    MultilevelChoices slope = mlChoices(S::nested);
    slope.mlRandomSlope = QStringLiteral("x");
    MultilevelChoices independent = slope;
    independent.mlCorrelateRandom = false;
    MultilevelChoices growthUncorrelated = mlChoices(S::growth, {}, {}, {}, QStringLiteral("wave"));
    growthUncorrelated.mlCorrelateRandom = false;
    // Nested and growth captions print the word "cluster" whatever is chosen, as the first case
    // shows with school. Crossed and three-level use the chosen names, with A and B filling the
    // gaps, and growth falls back to "time". The lag sentence is fixed and mentions none of its
    // variables.
    const std::vector<Case> cases{
        {mlChoices(S::nested, QStringLiteral("y"), QStringLiteral("school")), QStringLiteral("Random structure: (1 | cluster).")},
        {slope, QStringLiteral("Random structure: (1 + x | cluster).")},
        {independent, QStringLiteral("Random structure: (1 | cluster) + (0 + x | cluster).")},
        {mlChoices(S::crossed), QStringLiteral("Random structure: (1 | A) + (1 | B).")},
        {mlChoices(S::crossed, {}, QStringLiteral("item")), QStringLiteral("Random structure: (1 | item) + (1 | B).")},
        {mlChoices(S::threeLevel, {}, QStringLiteral("school"), QStringLiteral("class")),
         QStringLiteral("Random structure: (1 | school/class) ≡ (1 | school) + (1 | school:class).")},
        {mlChoices(S::threeLevel, {}, {}, QStringLiteral("class")),
         QStringLiteral("Random structure: (1 | A/class) ≡ (1 | A) + (1 | A:class).")},
        {mlChoices(S::growth), QStringLiteral("Growth convenience: (1 + time | cluster).")},
        {growthUncorrelated, QStringLiteral("Growth convenience: (1 | cluster) + (0 + wave | cluster).")},
        {mlChoices(S::autoregressive, QStringLiteral("y"), QStringLiteral("g"), {}, QStringLiteral("t")),
         QStringLiteral("AR convenience: lag(outcome) within cluster, ordered by time; random intercept only.")},
    };
    for (const Case& c : cases) EXPECT_EQ(P::structureCaption(c.choices), c.caption) << c.caption.toStdString();
}

TEST(MultilevelRules, RunGateAsksForTheEssentialsOfEachStructure) {
    struct Case {
        const char* what;
        MultilevelChoices choices;
        bool canRun;
    };
    // Changes the family on a copy without going through afterFamily. This builds pairs such as
    // growth with binomial, which the panel's own reactions would resolve, so the gate has to
    // refuse them by itself.
    auto withFamily = [](MultilevelChoices c, F family) {
        c.mlFamily = family;
        return c;
    };
    const QString y = QStringLiteral("y"), g = QStringLiteral("g"), h = QStringLiteral("h"), t = QStringLiteral("t");
    // Each refused case lacks one thing. Crossed and three-level need two different grouping
    // variables, growth and lag need a time and the Gaussian family, and nested needs just an
    // outcome and a cluster. Predictors are never required.
    const std::vector<Case> cases{
        {"no outcome", mlChoices(S::nested, {}, g), false},
        {"no cluster", mlChoices(S::nested, y), false},
        {"nested, outcome and cluster only", mlChoices(S::nested, y, g), true},
        {"crossed without B", mlChoices(S::crossed, y, g), false},
        {"crossed with A twice", mlChoices(S::crossed, y, g, g), false},
        {"crossed", mlChoices(S::crossed, y, g, h), true},
        {"three-level with the same variable twice", mlChoices(S::threeLevel, y, g, g), false},
        {"three-level ordinal follows the two-factor rule", withFamily(mlChoices(S::threeLevel, y, g, h), F::ordinal), true},
        {"growth without time", mlChoices(S::growth, y, g), false},
        {"growth", mlChoices(S::growth, y, g, {}, t), true},
        {"growth left binomial", withFamily(mlChoices(S::growth, y, g, {}, t), F::binomial), false},
        {"lag left Poisson", withFamily(mlChoices(S::autoregressive, y, g, {}, t), F::poisson), false},
        {"lag", mlChoices(S::autoregressive, y, g, {}, t), true},
    };
    for (const Case& c : cases) EXPECT_EQ(P::canRun(c.choices), c.canRun) << c.what;
}

TEST(MultilevelRules, ReactionsKeepTheChoicesConsistentAndAlwaysEndNotRun) {
    MultilevelChoices start = mlChoices(S::nested, QStringLiteral("y"), QStringLiteral("g"), QStringLiteral("h"), QStringLiteral("wave"));
    // Starts from a finished run, so that a reaction which forgot to reset the flag would be
    // caught by the checks for false below.
    start.mlHasRun = true;
    start.mlFamily = F::poisson;
    start.mlRandomSlope = QStringLiteral("x");
    start.mlPredictors = {QStringLiteral("x")};

    // Growth: Gaussian, time ticked and made the slope.
    MultilevelChoices c = P::afterStructure(start, S::growth);
    EXPECT_EQ(c.mlFamily, F::gaussian);
    EXPECT_EQ(c.mlRandomSlope, QStringLiteral("wave"));
    // The new slope replaces x as the random slope, but x stays ticked as a fixed predictor. A
    // random slope is kept among the predictors, so wave is added to the set as well.
    EXPECT_EQ(c.mlPredictors, (QSet<QString>{QStringLiteral("x"), QStringLiteral("wave")}));
    EXPECT_FALSE(c.mlHasRun);
    // Crossed and lag drop the slope; crossed keeps the family.
    c = P::afterStructure(start, S::crossed);
    EXPECT_TRUE(c.mlRandomSlope.isEmpty());
    EXPECT_EQ(c.mlFamily, F::poisson);
    EXPECT_TRUE(P::afterStructure(start, S::autoregressive).mlRandomSlope.isEmpty());

    // Binomial turns growth and lag into nested and leaves crossed and three-level in place.
    EXPECT_EQ(P::afterFamily(mlChoices(S::growth), F::binomial).mlStructure, S::nested);
    EXPECT_EQ(P::afterFamily(mlChoices(S::autoregressive), F::poisson).mlStructure, S::nested);
    EXPECT_EQ(P::afterFamily(mlChoices(S::threeLevel), F::binomial).mlStructure, S::threeLevel);
    // Ordinal: nested, intercept only, whatever was chosen.
    MultilevelChoices crossedSlope = start;
    // The structure is assigned directly, since afterStructure would already have removed the
    // slope. That leaves slope x in place for the ordinal reaction to clear.
    crossedSlope.mlStructure = S::crossed;
    c = P::afterFamily(crossedSlope, F::ordinal);
    EXPECT_EQ(c.mlStructure, S::nested);
    EXPECT_TRUE(c.mlRandomSlope.isEmpty());
    // Choosing crossed after ordinal leaves the family ordinal.
    EXPECT_EQ(P::afterStructure(c, S::crossed).mlFamily, F::ordinal);

    // "Intercept + slope" takes the predictor that sorts first by code unit ("B" before "a").
    MultilevelChoices plain = mlChoices(S::nested, QStringLiteral("y"), QStringLiteral("g"));
    // The predictors are a QSet, which has no fixed order, so a repeatable choice needs a sort. By
    // code unit "B" is 66 and "a" is 97, which puts B first.
    plain.mlPredictors = {QStringLiteral("a"), QStringLiteral("B")};
    EXPECT_EQ(P::afterRandomStructure(plain, true, {QStringLiteral("a"), QStringLiteral("B")}).mlRandomSlope, QStringLiteral("B"));
    // With none ticked: the first offered, which is ticked with it.
    plain.mlPredictors.clear();
    // With nothing ticked, the order of the offered list counts instead: z is taken although a
    // would sort first.
    c = P::afterRandomStructure(plain, true, {QStringLiteral("z"), QStringLiteral("a")});
    EXPECT_EQ(c.mlRandomSlope, QStringLiteral("z"));
    EXPECT_TRUE(c.mlPredictors.contains(QStringLiteral("z")));
    // Nothing offered: still intercept only.
    EXPECT_TRUE(P::afterRandomStructure(plain, true, {}).mlRandomSlope.isEmpty());
    // An existing slope stays; "Intercept only" clears it.
    EXPECT_EQ(P::afterRandomStructure(start, true, {QStringLiteral("z")}).mlRandomSlope, QStringLiteral("x"));
    EXPECT_TRUE(P::afterRandomStructure(start, false, {}).mlRandomSlope.isEmpty());

    // Unticking the slope's predictor clears the slope; ticking and unticking ends not run.
    c = P::afterPredictorPressed(start, QStringLiteral("x"));
    EXPECT_TRUE(c.mlRandomSlope.isEmpty());
    EXPECT_TRUE(c.mlPredictors.isEmpty());
    // The two presses on w cancel out and give back the set {x}. The screen still ends as not run,
    // because each press is an edit even when the choices come out as they were.
    c = P::afterPredictorPressed(P::afterPredictorPressed(start, QStringLiteral("w")), QStringLiteral("w"));
    EXPECT_EQ(c.mlPredictors, start.mlPredictors);
    EXPECT_FALSE(c.mlHasRun);
    // A chosen slope is ticked too; a growth time becomes the slope.
    EXPECT_TRUE(P::afterRandomSlope(plain, QStringLiteral("q")).mlPredictors.contains(QStringLiteral("q")));
    EXPECT_EQ(P::afterTime(mlChoices(S::growth), QStringLiteral("day")).mlRandomSlope, QStringLiteral("day"));
    // A lag model has a random intercept only, so its time variable orders the rows and does not
    // become a slope as it does for growth.
    EXPECT_TRUE(P::afterTime(mlChoices(S::autoregressive), QStringLiteral("day")).mlRandomSlope.isEmpty());
}

TEST(MultilevelFormat, NumbersAndPValues) {
    EXPECT_EQ(P::mlFmt(0.2134, 3), QStringLiteral("0.213"));
    EXPECT_EQ(P::mlFmt(-0.25, 3), QStringLiteral("-0.250"));
    EXPECT_EQ(P::mlFmt(mlNaN, 2), QStringLiteral("—"));
    // exp(800) is beyond the largest double, about 1.8e308, and comes out as infinity, which is
    // shown with the same dash as NaN.
    EXPECT_EQ(P::mlFmt(std::exp(800.0), 3), QStringLiteral("—"));
    EXPECT_EQ(P::mlP(0.0004), QStringLiteral("< .001"));
    // The text is rounded to three decimals, so a p just under .05 reads the same as one of
    // exactly .05. Whether a value counts as significant must therefore be decided from the raw
    // number, as the page test does with its colours.
    EXPECT_EQ(P::mlP(0.0499), QStringLiteral("= .050"));
    EXPECT_EQ(P::mlP(0.045), QStringLiteral("= .045"));
    EXPECT_EQ(P::mlP(1.0), QStringLiteral("= 1.000"));
    EXPECT_EQ(P::mlP(mlNaN), QStringLiteral("—"));
}

// Fills the fields in order: estimate, SE, statistic, p, lower and upper limit, df. The SE is
// fixed at 0.1 and the limits lie 0.2 to either side, so b = 2.5 gives a statistic of 25, a lower
// limit of 2.3 and an upper one of 2.7. These are handy figures, not the output of a fit.
MultilevelFixedEffect mlEffect(const char* name, double b, double p, std::optional<double> df = std::nullopt) {
    return {name, b, 0.1, b / 0.1, p, b - 0.2, b + 0.2, df};
}

MultilevelResult gaussianResult() {
    MultilevelResult r;
    // The p values of .2, .03 and .004 cover no mark, one star and two stars. The effect x has no
    // df, which exercises the dash in the df column.
    r.fixedEffects = {mlEffect("(Intercept)", 2.5, 0.2, 17.0), mlEffect("x", 0.4, 0.03), mlEffect("w", -0.3, 0.004, 35.24)};
    r.varianceComponents = {{"g (Intercept)", 0.5, std::sqrt(0.5)}, {"Residual", 1.2, std::sqrt(1.2)}};
    // The ICC is set by hand and does not follow from the components, which would give 0.5 / 1.7 =
    // .294. A report showing .183 has therefore printed the stored value and not worked one out.
    r.icc = 0.183;
    r.logLikelihood = -412.3456;
    r.remlCriterion = 824.69;
    r.n = 300;
    r.nClusters = 40;
    r.converged = true;
    r.iterations = 31;
    return r;
}

TEST(MultilevelFindings, GaussianTablesCarryTheCiSpanTheDfColumnAndTheMarks) {
    MultilevelChoices c = mlChoices(S::nested, QStringLiteral("score"), QStringLiteral("school"));
    const MultilevelResult r = gaussianResult();

    // Wald: 7 columns under 6 group headers.
    ReportItem item = P::reportItem(r, c);
    ASSERT_TRUE(item.table);
    EXPECT_EQ(item.table->headers, (QStringList{"Parameter", "B", "SE", "LL", "UL", "z", "p"}));
    // The spans have to add up to the number of columns: 1 + 1 + 1 + 2 + 1 + 1 = 7, with the
    // confidence interval heading lying over LL and UL.
    const QList<ReportGroupHeader> wald{{"", 1}, {"", 1}, {"", 1}, {"95% CI", 2}, {"", 1}, {"", 1}};
    EXPECT_EQ(item.table->groupHeaders, wald);
    // The p column drops the leading zero and the equals sign, unlike mlP, which gives "= .200"
    // for running text.
    EXPECT_EQ(item.table->rows[0], (QStringList{"(Intercept)", "2.500", "0.100", "2.300", "2.700", "25.00", ".200"}));
    EXPECT_EQ(item.table->rows[1][1], QStringLiteral("0.400*"));
    EXPECT_EQ(item.table->rows[2][1], QStringLiteral("-0.300**"));
    // The legend explains only the marks that occur. The smallest p is .004, so *** is not
    // mentioned.
    EXPECT_EQ(*item.table->note,
              QStringLiteral("N = 300. B = unstandardized coefficient; SE = standard error; CI = confidence interval; LL = lower "
                             "limit; UL = upper limit. Estimates use REML. p values use a Wald (normal) approximation. *p < .05. "
                             "**p < .01."));
    EXPECT_EQ(item.title, QStringLiteral("Estimates From a Multilevel Model of score"));
    // The −2LL comes from the REML criterion. It agrees with the log-likelihood, since -2 times
    // -412.3456 is 824.69. Values bounded by 1, such as the ICC, are written without a leading
    // zero.
    EXPECT_EQ(item.apaSummary, QStringLiteral("Multilevel two-level model of score nested in school (REML): N = 300, 40 clusters, "
                                              "ICC = .183, log-likelihood = -412.35, −2LL = 824.69. Random structure: (1 | school)."));
    ASSERT_TRUE(item.extraTables && item.extraTables->size() == 1);
    // This refers into item, which is assigned anew below, so it must not be used after that
    // point.
    const ReportTable& random = item.extraTables->front();
    EXPECT_EQ(random.rows.back(), (QStringList{"ICC (intercept)", ".183", "—"}));
    EXPECT_TRUE(random.note->endsWith(QStringLiteral(" ICC = τ₀₀ / (τ₀₀ + σ²).")));

    // Satterthwaite: 8 columns, "—" for a coefficient without df.
    c.mlDFMethod = D::satterthwaite;
    // The result is the same as before and only the chosen method differs, so the df column and
    // the change from z to t come from the choices. A missing df gives a dash, and 35.24 is cut to
    // one decimal.
    item = P::reportItem(r, c);
    EXPECT_EQ(item.table->headers, (QStringList{"Parameter", "B", "SE", "LL", "UL", "df", "t", "p"}));
    const QList<ReportGroupHeader> withDf{{"", 1}, {"", 1}, {"", 1}, {"95% CI", 2}, {"", 1}, {"", 1}, {"", 1}};
    EXPECT_EQ(item.table->groupHeaders, withDf);
    EXPECT_EQ(item.table->rows[1][5], QStringLiteral("—"));
    EXPECT_EQ(item.table->rows[2][5], QStringLiteral("35.2"));
    EXPECT_TRUE(item.table->note->endsWith(QStringLiteral("Satterthwaite t reference (lmerTest-style) with coefficient-specific "
                                                          "df. *p < .05. **p < .01.")));

    // No p below .05: no legend; ML and no REML criterion change the sentence.
    MultilevelResult plain = r;
    // Raising every p to .2 removes the marks, and the legend has to go with them, so the note now
    // ends at the df sentence.
    for (auto& e : plain.fixedEffects) e.pValue = 0.2;
    plain.estimator = MultilevelEstimator::ml;
    // The −2LL and ICC parts are written only when the result holds them. Without the ICC the
    // sentence runs straight from the clusters to the log-likelihood.
    plain.remlCriterion.reset();
    plain.icc.reset();
    item = P::reportItem(plain, c);
    EXPECT_TRUE(item.table->note->endsWith(QStringLiteral("coefficient-specific df.")));
    EXPECT_FALSE(item.apaSummary.contains(QStringLiteral("−2LL")));
    EXPECT_TRUE(item.apaSummary.contains(QStringLiteral("(ML): N = 300, 40 clusters, log-likelihood")));
    EXPECT_TRUE(item.extraTables->front().note->contains(QStringLiteral("Estimator: ML.")));
}

TEST(MultilevelFindings, DesignWordingFollowsTheStructure) {
    MultilevelResult crossed = gaussianResult();
    crossed.icc.reset();
    crossed.nClusters = 30;
    // The second count belongs to the second factor: 30 levels go with a, and 12 with b. The ICC
    // is cleared because it is not defined for crossed intercepts, and the note says so in its
    // place.
    crossed.nClustersSecondary = 12;
    ReportItem item = P::reportItem(crossed, mlChoices(S::crossed, QStringLiteral("y"), QStringLiteral("a"), QStringLiteral("b")));
    EXPECT_TRUE(item.apaSummary.contains(QStringLiteral("cross-classified model of y with factors a and b (REML): N = 300, 30 levels "
                                                        "of a and 12 levels of b,")));
    EXPECT_TRUE(item.apaSummary.endsWith(QStringLiteral("Random structure: (1 | a) + (1 | b).")));
    EXPECT_TRUE(item.extraTables->front().note->endsWith(
        QStringLiteral("A nested ICC is not defined for crossed random intercepts; interpret the two intercept variances separately.")));

    item = P::reportItem(gaussianResult(), mlChoices(S::autoregressive, QStringLiteral("score"), QStringLiteral("school"), {},
                                                     QStringLiteral("wave")));
    EXPECT_TRUE(item.apaSummary.contains(QStringLiteral("within-cluster autoregressive model of score ordered by wave, nested in school")));
    EXPECT_TRUE(item.apaSummary.endsWith(QStringLiteral("Random structure: (1 | school) with lag(score).")));

    // The shared result has no second cluster count, so the design phrase and the structure
    // formula tested here come from the choices.
    item = P::reportItem(gaussianResult(), mlChoices(S::threeLevel, QStringLiteral("y"), QStringLiteral("school"), QStringLiteral("class")));
    EXPECT_TRUE(item.apaSummary.contains(QStringLiteral("three-level nested model of y with class nested in school")));
    EXPECT_TRUE(item.apaSummary.endsWith(QStringLiteral("(1 | school/class).")));

    MultilevelChoices growth = mlChoices(S::growth, QStringLiteral("y"), QStringLiteral("id"), {}, QStringLiteral("wave"));
    growth.mlCorrelateRandom = false;
    MultilevelResult slope = gaussianResult();
    // The random-effects note reads the result and not the choices: a slope name without a
    // correlation is described as independent. Once -0.25 is set below, the correlation is printed
    // even though the choices still say uncorrelated.
    slope.randomSlopeName = "wave";
    item = P::reportItem(slope, growth);
    EXPECT_TRUE(item.apaSummary.endsWith(QStringLiteral("(1 | id) + (0 + wave | id).")));
    EXPECT_TRUE(item.extraTables->front().note->contains(QStringLiteral(" Random intercept and slope are independent (uncorrelated).")));
    slope.randomEffectCorrelation = -0.25;
    item = P::reportItem(slope, growth);
    EXPECT_TRUE(item.extraTables->front().note->contains(QStringLiteral(" Intercept–slope correlation = -.250.")));
}

TEST(MultilevelFindings, LogisticAndPoissonTablesExponentiateAndNameTheirMethod) {
    MultilevelResult r = gaussianResult();
    // The value 0.693 is close to the natural log of 2, so exp(0.693) reads 2.000. The limits
    // 0.493 and 0.893 are exponentiated too, giving 1.637 and 2.442, while B and SE stay on the
    // log scale. With p = .0004 the estimate gets three stars.
    r.fixedEffects = {mlEffect("(Intercept)", -0.5, 0.3), mlEffect("x", 0.693, 0.0004)};
    r.remlCriterion.reset();
    MultilevelChoices c = mlChoices(S::nested, QStringLiteral("passed"), QStringLiteral("school"));
    c.mlFamily = F::binomial;
    ReportItem item = P::reportItem(r, c);
    EXPECT_EQ(item.table->headers, (QStringList{"Parameter", "B", "SE", "OR", "LL", "UL", "z", "p"}));
    // The spans add up to 8 columns. The interval heading names the OR because LL and UL are on
    // the ratio scale here, not on that of B.
    const QList<ReportGroupHeader> groups{{"", 1}, {"", 1}, {"", 1}, {"", 1}, {"95% CI for OR", 2}, {"", 1}, {"", 1}};
    EXPECT_EQ(item.table->groupHeaders, groups);
    EXPECT_EQ(item.table->rows[1], (QStringList{"x", "0.693***", "0.100", "2.000", "1.637", "2.442", "6.93", "< .001"}));
    EXPECT_EQ(item.table->title, QStringLiteral("Fixed Effects (Logistic) for passed"));
    EXPECT_TRUE(item.apaSummary.startsWith(QStringLiteral("Logistic multilevel two-level model of passed nested in school (adaptive "
                                                          "Gauss–Hermite ML): N = 300, 40 clusters, log-likelihood ≈ -412.35.")));
    EXPECT_TRUE(item.table->note->contains(QStringLiteral("Fit uses adaptive Gauss–Hermite maximum likelihood (15 quadrature points). "
                                                          "*p < .05. **p < .01. ***p < .001.")));
    // Slope and family change together, so the Laplace wording is checked for a Poisson model with
    // two random effects. The binomial case above has just an intercept and names adaptive
    // quadrature with 15 points.
    c.mlRandomSlope = QStringLiteral("x");
    c.mlFamily = F::poisson;
    item = P::reportItem(r, c);
    EXPECT_EQ(item.table->headers[3], QStringLiteral("RR"));
    EXPECT_EQ(item.table->groupHeaders->at(4).label, QStringLiteral("95% CI for RR"));
    EXPECT_TRUE(item.apaSummary.startsWith(QStringLiteral("Poisson multilevel two-level model of passed nested in school (Laplace ML)")));
    EXPECT_TRUE(item.table->note->contains(QStringLiteral("B = log rate coefficient; RR = exp(B);")));
    EXPECT_TRUE(item.table->note->contains(QStringLiteral("Fit uses Laplace maximum likelihood.")));
}

// Four categories need three thresholds; the last field is true for a threshold and false for a
// predictor. The coefficient 800 is there to overflow the odds ratio, and the issues mix a caution
// with a block so that the page test can compare how each is drawn.
OrdinalMixedResult ordinalResult() {
    OrdinalMixedResult r;
    r.thresholds = {{"1|2", -1.2, 0.3, -4, 0.0001, true}, {"2|3", 0.1, 0.25, 0.4, 0.7, true}, {"3|4", 1.4, 0.3, 4.7, 0.00001, true}};
    r.coefficients = {{"x", -0.693, 0.1, -6.93, 0.0004, false}, {"w", 800.0, 1.0, 800, 0.05, false}};
    r.interceptVariance = 0.8123;
    r.logLikelihood = -301.234;
    r.categories = {"1", "2", "3", "4"};
    r.n = 250;
    r.nClusters = 25;
    r.readiness.status = AnalysisReadinessStatus::blocked;
    r.readiness.issues = {{AnalysisReadinessStatus::caution, "Few clusters."}, {AnalysisReadinessStatus::blocked, "Stopped."}};
    return r;
}

TEST(MultilevelFindings, OrdinalFindingHasNoMarksAndAThreeColumnThresholdTable) {
    const ReportItem item = P::ordinalReportItem(ordinalResult(), mlChoices(S::nested, QStringLiteral("rating"), QStringLiteral("rater")));
    EXPECT_EQ(item.title, QStringLiteral("Ordinal Multilevel: rating in rater"));
    EXPECT_EQ(item.apaSummary, QStringLiteral("Cumulative-logit multilevel model of rating nested in rater (adaptive Gauss–Hermite ML): "
                                              "N = 250, 25 clusters, log-likelihood ≈ -301.23, random-intercept variance 0.812."));
    EXPECT_EQ(item.table->headers, (QStringList{"Term", "B", "SE", "OR", "z", "p"}));
    // No star follows the estimate although p is .0004, unlike in the linear and logistic tables.
    // The odds ratio is exp(-0.693) = 0.500.
    EXPECT_EQ(item.table->rows[0], (QStringList{"x", "-0.693", "0.100", "0.500", "-6.93", "< .001"}));
    EXPECT_EQ(item.table->rows[1][3], QStringLiteral("—"));  // exp(800) overflows
    EXPECT_EQ(item.table->rows[1][5], QStringLiteral(".050"));
    // The ordinal table has no interval columns, so there is nothing for a second header row to
    // span.
    EXPECT_FALSE(item.table->groupHeaders);
    EXPECT_EQ(item.table->title, QStringLiteral("Ordinal Multilevel Model of rating"));
    ASSERT_TRUE(item.extraTables);
    EXPECT_EQ(item.extraTables->front().headers, (QStringList{"Threshold", "Estimate", "SE"}));
    EXPECT_EQ(item.extraTables->front().rows.size(), 3);
    EXPECT_EQ(item.caution, QStringLiteral("Proportional odds assumed: each predictor shifts all category thresholds equally."));
}

const FitCard* mlCard(const FitResultPage& page, const QString& objectName) {
    for (const FitCard& card : page.cards) {
        if (card.objectName == objectName) return &card;
    }
    return nullptr;
}

TEST(MultilevelPage, StatesBeforeDuringAndAfterARun) {
    // A default snapshot has no columns, and that alone leads to the empty-data page. The later
    // states are reached from the same snapshot by changing one or two flags at a time.
    MultilevelSnapshot s;
    EXPECT_EQ(P::present(s).emptyDataTitle, QStringLiteral("Multilevel"));
    s.hasColumns = true;
    FitResultPage page = P::present(s);
    EXPECT_TRUE(page.seedsOnShow);
    EXPECT_EQ(page.title, QStringLiteral("Multilevel models"));
    ASSERT_NE(mlCard(page, QStringLiteral("setupCard")), nullptr);
    EXPECT_EQ(mlCard(page, QStringLiteral("setupCard"))->tag, QStringLiteral("Multilevel"));

    s.choices.mlHasRun = true;
    s.isComputing = true;
    page = P::present(s);
    ASSERT_NE(mlCard(page, QStringLiteral("runningCard")), nullptr);
    // Without a label from the running task the card falls back to a general sentence; once a
    // label is set, it is shown word for word.
    EXPECT_EQ(mlCard(page, QStringLiteral("runningCard"))->lines[0].detail, QStringLiteral("Profiled REML / ML is running."));
    s.computingLabel = QStringLiteral("Fitting multilevel model…");
    EXPECT_EQ(mlCard(P::present(s), QStringLiteral("runningCard"))->lines[0].detail, s.computingLabel);
    // Run, no longer computing and without a result of either kind is what the page takes for a
    // failed fit. There is then nothing to stage, so the report item must be absent.
    s.isComputing = false;
    page = P::present(s);
    ASSERT_NE(mlCard(page, QStringLiteral("failedCard")), nullptr);
    EXPECT_FALSE(page.reportItem);
}

TEST(MultilevelPage, ResultTablesFollowFamilyAndDfMethod) {
    MultilevelSnapshot s;
    s.hasColumns = true;
    s.choices = mlChoices(S::nested, QStringLiteral("y"), QStringLiteral("g"));
    s.choices.mlHasRun = true;
    s.choices.mlDFMethod = D::satterthwaite;
    s.result = gaussianResult();
    // Both values print as "= .050", but only .0499 is below the limit. This pair shows that the
    // highlight uses the raw p with a strict comparison.
    s.result->fixedEffects[0].pValue = 0.05;
    s.result->fixedEffects[1].pValue = 0.0499;
    FitResultPage page = P::present(s);
    ASSERT_EQ(page.tiles.size(), 4u);
    EXPECT_EQ(page.tiles[0].title, QStringLiteral("Clusters"));
    EXPECT_EQ(page.tiles[0].detail, QStringLiteral("300 cases"));
    EXPECT_EQ(page.tiles[1].value, QStringLiteral(".183"));  // the ICC, bounded by 1
    EXPECT_EQ(page.tiles[3].detail, QStringLiteral("31 iters"));
    const FitCard* fixed = mlCard(page, QStringLiteral("fixedEffectsCard"));
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->tag, QStringLiteral("Satterthwaite t"));
    EXPECT_EQ(fixed->tables[0].headers, (QStringList{"Term", "B", "SE", "df", "t", "p"}));
    EXPECT_EQ(fixed->tables[0].rows[1][3], QStringLiteral("—"));
    EXPECT_EQ(fixed->tables[0].rows[0][5], QStringLiteral("= .050"));
    EXPECT_FALSE(fixed->tables[0].brandCells[0][5]);  // exactly .05: primary colour
    EXPECT_TRUE(fixed->tables[0].brandCells[1][5]);
    const FitCard* readiness = mlCard(page, QStringLiteral("readinessCard"));
    ASSERT_NE(readiness, nullptr);
    // With no issues the linear page still shows one line saying so, so the card is not blank.
    ASSERT_EQ(readiness->lines.size(), 1u);
    EXPECT_EQ(readiness->lines[0].title, QStringLiteral("No automated cautions"));
    ASSERT_TRUE(page.reportItem);

    // Binomial: OR column, z, "Logit / OR"; crossed tiles; blocked issue in red beside orange.
    s.choices.mlFamily = F::binomial;
    s.result->fixedEffects[1].estimate = 0.693;
    // The choices still say nested with Satterthwaite df. The second cluster count in the result
    // is what turns the tiles to factors A and B, and the binomial family overrides the df method,
    // giving z and no df column.
    s.result->nClustersSecondary = 12;
    s.result->nClusters = 30;
    s.result->icc.reset();
    s.result->readiness.status = AnalysisReadinessStatus::blocked;
    s.result->readiness.issues = {{AnalysisReadinessStatus::caution, "Few clusters."}, {AnalysisReadinessStatus::blocked, "Singular."}};
    // A slope name without a correlation value yields the independence note checked below,
    // although the choices leave correlated effects on.
    s.result->randomSlopeName = "x";
    page = P::present(s);
    fixed = mlCard(page, QStringLiteral("fixedEffectsCard"));
    EXPECT_EQ(fixed->tag, QStringLiteral("Logit / OR"));
    EXPECT_EQ(fixed->tables[0].headers, (QStringList{"Term", "B", "SE", "OR", "z", "p"}));
    EXPECT_EQ(fixed->tables[0].rows[1][3], QStringLiteral("2.000"));
    EXPECT_EQ(page.tiles[0].title, QStringLiteral("Factor A"));
    EXPECT_EQ(page.tiles[0].detail, QStringLiteral("B: 12; 300 cases"));
    EXPECT_EQ(page.tiles[1].value, QStringLiteral("—"));
    EXPECT_EQ(page.tiles[1].detail, QStringLiteral("Nested ICC N/A"));
    readiness = mlCard(page, QStringLiteral("readinessCard"));
    EXPECT_EQ(readiness->tag, QStringLiteral("Blocked"));
    ASSERT_EQ(readiness->lines.size(), 2u);
    EXPECT_EQ(readiness->lines[0].tint, LineTint::orange);
    EXPECT_EQ(readiness->lines[1].title, QStringLiteral("Blocked"));
    EXPECT_EQ(readiness->lines[1].symbol, QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(readiness->lines[1].tint, LineTint::red);
    EXPECT_TRUE(page.reportItem);  // a blocked readiness still shows every part
    EXPECT_EQ(mlCard(page, QStringLiteral("varianceCard"))->tables[0].note,
              QStringLiteral("Random intercept and slope are independent (uncorrelated)."));

    // Ordinal result: four tiles, thresholds, orange "Caution" lines whatever the issue's status.
    s.result.reset();
    // The family in the choices is still binomial, so the cumulative-logit page follows from which
    // result is present.
    s.ordinal = ordinalResult();
    page = P::present(s);
    EXPECT_EQ(page.tiles[1].value, QStringLiteral("4"));
    EXPECT_EQ(page.tiles[1].detail, QStringLiteral("1, 2, 3, 4"));
    EXPECT_EQ(page.tiles[2].detail, QStringLiteral("AGQ ML"));
    EXPECT_EQ(mlCard(page, QStringLiteral("fixedEffectsCard"))->tag, QStringLiteral("Cumulative logit"));
    EXPECT_EQ(mlCard(page, QStringLiteral("thresholdsCard"))->tables[0].rows.size(), 3);
    readiness = mlCard(page, QStringLiteral("readinessCard"));
    ASSERT_EQ(readiness->lines.size(), 2u);
    // The second issue has the blocked status, which the linear page draws in red with the title
    // "Blocked". The ordinal page gives both issues the same title and tint.
    for (const LineText& line : readiness->lines) {
        EXPECT_EQ(line.title, QStringLiteral("Caution"));
        EXPECT_EQ(line.tint, LineTint::orange);
    }
    s.ordinal->readiness = {};
    // With no issues the ordinal card stays empty, where the linear page would print its line
    // about no cautions.
    EXPECT_TRUE(mlCard(P::present(s), QStringLiteral("readinessCard"))->lines.empty());
}

// ---- The window state ----

std::unique_ptr<StudioState> mlState(const std::vector<std::pair<std::string, std::vector<std::string>>>& columns) {
    // No services are passed, and the runner test below reads its results straight after
    // runMultilevel returns, so fits on this state need no waiting.
    auto state = std::make_unique<StudioState>();
    state->adoptDataset(datasetOf(columns), QStringLiteral("Imported"), StudioScreen::multilevel, false);
    return state;
}

TEST(MultilevelState, SeedPicksFirstCandidatesAndTidiesSlope) {
    auto state = mlState({{"id", {"1", "2", "3", "4", "5", "6"}},
                          {"score", {"3", "4", "5", "2", "6", "7"}},
                          {"Age", {"20", "30", "25", "41", "33", "28"}},
                          {"Time", {"1", "2", "1", "2", "1", "2"}},
                          {"school", {"a", "a", "b", "b", "c", "c"}}});
    std::vector<QString> numeric;
    // The names are read back from the state instead of being written out, because the state
    // decides which columns count as numeric; the id column, for instance, may be taken for
    // something else.
    for (const DataVariable& v : state->numericVariables()) numeric.push_back(QString::fromStdString(v.name));
    ASSERT_GE(numeric.size(), 2u);
    // One name matches no column and the other is about to become the outcome, so seeding has to
    // drop both. The slope Age is left unticked so that seeding must tick it.
    state->mlPredictors.set({QStringLiteral("gone"), numeric[0]});
    state->mlRandomSlope.set(QStringLiteral("Age"));
    state->mlSeed();
    EXPECT_EQ(state->mlOutcome(), numeric[0]);
    const auto grouping = state->anovaGroupingVariables();
    ASSERT_GE(grouping.size(), 2u);
    EXPECT_EQ(state->mlCluster(), QString::fromStdString(grouping[0].name));
    EXPECT_EQ(state->mlCluster2(), QString::fromStdString(grouping[1].name));
    EXPECT_EQ(state->mlTime(), QStringLiteral("Age"));  // "age" in the name, and Age comes before Time
    EXPECT_EQ(state->mlPredictors(), QSet<QString>{QStringLiteral("Age")});  // the outcome and a stale name go; the slope is ticked
    EXPECT_EQ(state->mlRandomSlope(), QStringLiteral("Age"));
    // Setting the field directly runs none of the panel's reactions, so the slope is still there
    // until mlSeed tidies it away for a structure that has none.
    state->mlStructure.set(S::crossed);
    state->mlSeed();
    EXPECT_TRUE(state->mlRandomSlope().isEmpty());
}

TEST(MultilevelState, LaggedOutcomeFollowsTimeWithinEachCluster) {
    const std::vector<std::optional<double>> y{5, 6, std::nullopt, 8, 1, 2, 3};
    const std::vector<std::string> cluster{"a", "a", "a", " a ", "b", "b", ""};
    const std::vector<std::optional<double>> t{2, 1, 3, 4, 1, 1, 1};
    // In cluster a the missing outcome is left out before the sort, which leaves rows 1, 0 and 3
    // with outcomes 6, 5 and 8. So row 0 gets 6 and row 3 gets 5, reaching past the gap at time 3.
    // The label " a " is trimmed to a, and the row with an empty label gets no lag.
    const auto lag = StudioState::lagWithinCluster(y, cluster, t);
    // a: times 1 (row 1), 2 (row 0), 4 (row 3); row 2 has no outcome. b: equal times by row.
    const std::vector<std::optional<double>> expected{6, std::nullopt, std::nullopt, 5, std::nullopt, 1, std::nullopt};
    EXPECT_EQ(lag, expected);
    // A time column of three values for seven rows cannot be matched up, so every lag is empty.
    // The answer still has the length of the outcome, which keeps it in line with the other
    // columns.
    EXPECT_EQ(StudioState::lagWithinCluster(y, cluster, std::vector<std::optional<double>>(3, 1.0)),
              std::vector<std::optional<double>>(7));
}

TEST(MultilevelState, ThreeLevelPairKeysNeverCollideAndDropRowsWithoutAnInnerLabel) {
    // Spaces and tabs around either label are trimmed, so labels that differ only in padding fall
    // into one group.
    EXPECT_EQ(StudioState::mlThreeLevelPairKey("A ", "\t1"), "A:1");
    // Joined plainly, both pairs would read a:b:c and two different classes would become one. The
    // key therefore has to mark colons inside a label, and the next check does the same for
    // backslashes.
    EXPECT_NE(StudioState::mlThreeLevelPairKey("a:b", "c"), StudioState::mlThreeLevelPairKey("a", "b:c"));
    EXPECT_NE(StudioState::mlThreeLevelPairKey("a\\", "b"), StudioState::mlThreeLevelPairKey("a", "\\b"));
    // An empty key means that the row has no group. A blank inner label, the text NA and a blank
    // outer label all give it, so such rows do not gather in a class of their own.
    EXPECT_EQ(StudioState::mlThreeLevelPairKey("A", " "), "");
    EXPECT_EQ(StudioState::mlThreeLevelPairKey("A", "NA"), "");
    EXPECT_EQ(StudioState::mlThreeLevelPairKey("", "1"), "");
}

TEST(MultilevelState, RunnerGuardsAndConveniences) {
    std::vector<std::string> g, x, y, t;
    // Makes 12 schools over 10 waves, with x between -5 and 5 and an outcome built from a school
    // shift, half of x and a small repeating remainder. For i = 13 that is school g1, wave 1, x =
    // 3 and y = 10 + 0.3 + 1.5 + 0.6 = 12.4. With no random numbers, each test run gets the same
    // data.
    for (int i = 0; i < 120; ++i) {
        g.push_back("g" + std::to_string(i % 12));
        t.push_back(std::to_string(i / 12));
        x.push_back(std::to_string((i * 37) % 11 - 5));
        y.push_back(std::to_string(10 + (i % 12) * 0.3 + ((i * 37) % 11 - 5) * 0.5 + ((i * 53) % 7) * 0.2));
    }
    auto state = mlState({{"score", y}, {"x", x}, {"wave", t}, {"school", g}});
    state->mlSeed();
    state->mlCluster.set(QStringLiteral("school"));
    state->mlOutcome.set(QStringLiteral("score"));
    state->mlTime.set(QStringLiteral("wave"));

    // A binomial growth model and a Poisson crossed model with a slope start nothing.
    state->mlStructure.set(S::growth);
    // Fields are set one by one, past the reactions that would turn growth into nested for a
    // binomial family. The runner must refuse the pair itself, and mlHasRun staying false shows
    // that no fit was started.
    state->mlFamily.set(F::binomial);
    state->runMultilevel();
    EXPECT_FALSE(state->mlHasRun());
    state->mlStructure.set(S::crossed);
    state->mlCluster2.set(QStringLiteral("school"));
    // The family is back to Gaussian, so the repeated grouping variable is the one thing left for
    // the runner to refuse.
    state->mlFamily.set(F::gaussian);
    state->runMultilevel();  // both factors the same variable
    EXPECT_FALSE(state->mlHasRun());

    // Nested with a slope not ticked: ticked by the run and fitted as both.
    state->mlStructure.set(S::nested);
    state->mlPredictors.set({});
    state->mlRandomSlope.set(QStringLiteral("x"));
    state->runMultilevel();
    EXPECT_TRUE(state->mlHasRun());
    EXPECT_TRUE(state->mlPredictors().contains(QStringLiteral("x")));
    ASSERT_TRUE(state->mlResult());
    EXPECT_EQ(state->mlResult()->randomSlopeName, std::optional<std::string>("x"));
    // The label can still be read after the run has ended, which is how a fit that finishes within
    // the call can be checked.
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Fitting multilevel model…"));

    // Lag: the lagged outcome joins the predictors under its own name.
    state->mlStructure.set(S::autoregressive);
    // The predictors are emptied so that the lagged outcome is the only term beside the intercept,
    // which gives the two fixed effects expected below.
    state->mlPredictors.set({});
    state->mlRandomSlope.set({});
    state->runMultilevel();
    ASSERT_TRUE(state->mlResult());
    ASSERT_EQ(state->mlResult()->fixedEffects.size(), 2u);
    EXPECT_EQ(state->mlResult()->fixedEffects[1].name, "lag(score)");
    EXPECT_EQ(state->mlResult()->n, 108);  // the first wave of each of the 12 schools has no lag

    // An ordinal fit writes only the ordinal result.
    state->mlApplyEdit(P::afterFamily(state->multilevel(), F::ordinal));
    EXPECT_EQ(state->mlStructure(), S::nested);
    // Wave has the ten values 0 to 9, which serve as ordered categories, and every school contains
    // all of them.
    state->mlOutcome.set(QStringLiteral("wave"));
    state->runMultilevel();
    EXPECT_EQ(state->computingLabel(), QStringLiteral("Fitting ordinal multilevel…"));
    // The lag model's result was still held before this run, so an empty one shows that it does
    // not linger beside the ordinal result.
    EXPECT_FALSE(state->mlResult());
    EXPECT_TRUE(state->mlOrdinalResult());
    state->mlInvalidate();
    EXPECT_FALSE(state->mlHasRun());
    EXPECT_FALSE(state->mlOrdinalResult());
}

// Holds background work until the test lets it run.
class MultilevelHeldRuns final : public TaskRunner {
public:
    void run(std::function<void()> work, std::function<void()> completion) override {
        // Keeps work and completion together without running them, which holds the state in its
        // busy phase while the test changes it.
        jobs.push_back({std::move(work), std::move(completion)});
    }
    void finishAll() {
        while (!jobs.empty()) {
            // The job leaves the queue before it runs, so a completion that adds more work does
            // not disturb it and that work is handled in the same loop.
            auto job = std::move(jobs.front());
            jobs.erase(jobs.begin());
            job.first();
            job.second();
        }
    }
    std::vector<std::pair<std::function<void()>, std::function<void()>>> jobs;
};

// The screen seeding itself while a fit runs (it appears again) fills a field the fit does not
// use; the result still lands. An edit of the panel meanwhile drops it.
TEST(MultilevelState, SeedingDuringAFitKeepsItsResultAndAnEditDropsIt) {
    auto tasks = std::make_shared<MultilevelHeldRuns>();
    StudioServices services;
    services.tasks = tasks;
    StudioState state(services);
    std::vector<std::string> y, g, h;
    // Gives 60 rows in six schools of ten, with tracks u and v alternating. Row 8 is in school g2
    // with y = 3 + 1.0 + 0.3 = 4.3.
    for (int i = 0; i < 60; ++i) {
        y.push_back(std::to_string(3 + (i % 6) * 0.5 + ((i * 7) % 5) * 0.3));
        g.push_back("g" + std::to_string(i % 6));
        h.push_back(i % 2 ? "u" : "v");
    }
    state.adoptDataset(datasetOf({{"score", y}, {"school", g}, {"track", h}}), QStringLiteral("Imported"), StudioScreen::multilevel, false);
    // Runs whatever adopting the data has queued, so that the fit is the job being held below.
    tasks->finishAll();
    state.mlOutcome.set(QStringLiteral("score"));
    state.mlCluster.set(QStringLiteral("school"));
    // The second grouping has to be empty first: seeding fills empty fields, and the later check
    // that it is filled proves the state really changed during the fit.
    ASSERT_TRUE(state.mlCluster2().isEmpty());
    state.runMultilevel();
    ASSERT_TRUE(state.isComputing());
    state.mlSeed();
    EXPECT_FALSE(state.mlCluster2().isEmpty());
    tasks->finishAll();
    EXPECT_TRUE(state.mlResult());

    state.runMultilevel();
    // The edit brings no new value with it, so the result is dropped because an edit was made and
    // not because a field the fit uses has changed.
    state.mlApplyEdit(P::afterPlainEdit(state.multilevel()));
    tasks->finishAll();
    EXPECT_FALSE(state.mlResult());
    EXPECT_FALSE(state.isComputing());
}

TEST(MultilevelSetup, PanelSectionsFollowStructureAndFamily) {
    auto state = mlState({{"score", {"3", "4", "5", "2", "6", "7"}}, {"school", {"a", "a", "b", "b", "c", "c"}},
                          {"track", {"u", "v", "u", "v", "u", "v"}}});
    state->mlSeed();
    MultilevelSetupModel m = P::presentSetup(*state);
    ASSERT_FALSE(m.needFields);
    EXPECT_EQ(m.structure.options, (QStringList{"Nested", "Crossed", "3-level", "Growth", "AR lag"}));
    EXPECT_EQ(m.family.options, (QStringList{"Gaussian", "Binomial (logistic)", "Poisson", "Ordinal (cumulative)"}));
    EXPECT_EQ(m.cluster.caption, QStringLiteral("CLUSTER (GROUPING)"));
    ASSERT_TRUE(m.predictors);
    // The section is present but has nothing to offer. This differs from the lag structure further
    // down, where the optional is empty and the section is left out altogether.
    EXPECT_TRUE(m.predictors->empty());  // the outcome is the only numeric variable
    // An optional holding false means that the choice is shown and set to intercept only. For
    // three-level models the optional is empty, so the check there is about a missing control, not
    // about its value.
    EXPECT_EQ(m.randomSlope, std::optional<bool>(false));
    ASSERT_TRUE(m.dfMethod);
    EXPECT_EQ(m.dfMethod->options, (QStringList{"Wald z", "Satterthwaite t", "Kenward–Roger t", "Containment t"}));
    EXPECT_EQ(m.dfMethod->index, 0);
    // The model can run without predictors, in line with the gate, which asks a nested design for
    // an outcome and a cluster.
    EXPECT_TRUE(m.runEnabled);

    state->mlApplyEdit(P::afterStructure(state->multilevel(), S::threeLevel));
    m = P::presentSetup(*state);
    EXPECT_EQ(m.cluster.caption, QStringLiteral("LEVEL 3 (OUTER)"));
    ASSERT_TRUE(m.cluster2);
    EXPECT_EQ(m.cluster2->caption, QStringLiteral("LEVEL 2 (INNER)"));
    // The outer variable is removed from the inner list, so the panel cannot offer the repeated
    // pair that the run gate refuses.
    EXPECT_FALSE(m.cluster2->options.contains(state->mlCluster()));
    EXPECT_FALSE(m.randomSlope);

    state->mlApplyEdit(P::afterStructure(state->multilevel(), S::autoregressive));
    m = P::presentSetup(*state);
    EXPECT_EQ(m.time->caption, QStringLiteral("TIME (ORDER)"));
    EXPECT_FALSE(m.predictors);
    EXPECT_FALSE(m.correlate);
    EXPECT_FALSE(m.family.enabled);

    // Binomial turns the lag structure back into nested. The estimator and df sections are dropped
    // because they belong to the linear model.
    state->mlApplyEdit(P::afterFamily(state->multilevel(), F::binomial));
    m = P::presentSetup(*state);
    EXPECT_EQ(m.familyNote, QStringLiteral("Logistic random-intercept GLMM uses adaptive Gauss–Hermite maximum likelihood. Outcome "
                                           "must be coded 0/1."));
    EXPECT_FALSE(m.estimator);
    EXPECT_FALSE(m.dfMethod);
    // Any slope gives the model a second random effect, and the note changes from quadrature to
    // Laplace. The slope is set directly, and which column it names makes no difference to the
    // wording.
    state->mlRandomSlope.set(QStringLiteral("score"));
    EXPECT_TRUE(P::presentSetup(*state).familyNote->startsWith(QStringLiteral("Logistic multi-RE GLMM uses Laplace")));

    // With a numeric column but nothing to group by, the model holds a message about the needed
    // fields instead of pickers with no entries.
    auto noGroups = mlState({{"score", {"3", "4", "5", "2", "6", "7"}}});
    m = P::presentSetup(*noGroups);
    ASSERT_TRUE(m.needFields);
    EXPECT_EQ(m.needFields->title, QStringLiteral("Need outcome and grouping fields"));
}

}  // namespace
}  // namespace zentra::multilevel_presenter_test
