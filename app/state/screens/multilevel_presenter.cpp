/*
 * Turns the choices and results of a multilevel fit into the texts of its result page, setup panel
 * and report items. present() works from a MultilevelSnapshot alone, which snapshot() takes from
 * the state, while presentSetup() reads the state directly. The after... functions take the
 * choices by value, apply one edit with its knock-on changes and hand them back with mlHasRun
 * cleared. present() tests that flag before it looks at the held results, so an edit brings back
 * the setup card even if an older result is still there. The two result bodies fill the cards, the
 * report item and the staging block together, with the same formatters and the same choices.
 */
#include "app/state/screens/multilevel_presenter.h"

#include "app/state/studio_state.h"

#include <algorithm>
#include <cmath>

namespace zentra::MultilevelPresenter {

namespace {

using S = MultilevelStructureKind;
using F = MultilevelFamily;
using D = MultilevelDFMethod;

// Stands in for a number that is not finite or that the result does not carry, so a table cell
// never reads "nan" or "inf" and a row keeps its full number of cells.
const QString mlEmDash = QStringLiteral("—");

// fromStdString reads the bytes as UTF-8, so names and messages from the engine have to be in that
// encoding to show correctly.
QString mlq(const std::string& text) { return QString::fromStdString(text); }

// Takes long long so that sizes and counts of different integer types pass through without
// narrowing. The digits come without group separators: 12345 gives "12345".
QString mlCount(long long value) { return QString::number(value); }

// Three decimals without the zero before the point (.183, -.250); "—" when not finite.
QString mlBounded(double value, int decimals) {
    if (!std::isfinite(value)) return mlEmDash;
    QString text = QString::number(value, 'f', decimals);
    // A tiny negative value rounds to a negative zero. The sign goes when only zeros follow it:
    // -0.0002 with three decimals is first "-0.000", then "0.000", and ends as ".000".
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).toDouble() == 0.0) text.remove(0, 1);
    // Only a leading "0." or "-0." loses its zero, so 0.183 gives ".183" and -0.25 gives "-.250",
    // while 1 keeps its digit and stays "1.000".
    if (text.startsWith(QLatin1String("0."))) return text.mid(1);
    if (text.startsWith(QLatin1String("-0."))) return QLatin1Char('-') + text.mid(2);
    return text;
}

// The p cell of a report table: mlP without "= ".
QString mlReportP(double p) { return mlP(p).remove(QStringLiteral("= ")); }

// Brings a coefficient from the log or logit scale to a ratio; an estimate of 0 gives "1.000", no
// effect. An estimate so large that exp overflows becomes infinite, and mlFmt then shows the dash.
QString mlExp(double value, int decimals) { return mlFmt(std::exp(value), decimals); }

// Names both the status of a whole fit, as a card's tag, and the status of one issue, as a line's
// title.
QString readinessName(AnalysisReadinessStatus status) {
    switch (status) {
    case AnalysisReadinessStatus::ready: return QStringLiteral("Ready");
    case AnalysisReadinessStatus::caution: return QStringLiteral("Ready with cautions");
    case AnalysisReadinessStatus::blocked: return QStringLiteral("Blocked");
    }
    return QStringLiteral("Ready");
}

// The structures that need a second grouping column. canRun() asks for mlCluster2, presentSetup()
// offers its picker, and afterFamily() drops the random slope for them.
bool isTwoFactor(S s) { return s == S::crossed || s == S::threeLevel; }
// The structures that need a time column. They are held to the Gaussian family: afterStructure()
// sets it, canRun() checks it and presentSetup() disables the family picker.
bool isTimed(S s) { return s == S::growth || s == S::autoregressive; }

// ---- Report pieces ----

QString designPhrase(const MultilevelChoices& c) {
    // The phrase starts in lower case because reportItem() puts "Multilevel ", "Logistic
    // multilevel " or "Poisson multilevel " before it. The names come from the choices and not
    // from the fit, so the choices passed in must be the ones the result was computed with.
    const QString& o = c.mlOutcome;
    switch (c.mlStructure) {
    case S::nested: return QStringLiteral("two-level model of ") + o + QStringLiteral(" nested in ") + c.mlCluster;
    case S::crossed:
        return QStringLiteral("cross-classified model of ") + o + QStringLiteral(" with factors ") + c.mlCluster +
               QStringLiteral(" and ") + c.mlCluster2;
    // mlCluster is the outer level and mlCluster2 the inner one, so the inner name comes first
    // here: with school and class the text is "with class nested in school".
    case S::threeLevel:
        return QStringLiteral("three-level nested model of ") + o + QStringLiteral(" with ") + c.mlCluster2 +
               QStringLiteral(" nested in ") + c.mlCluster;
    case S::growth:
        return QStringLiteral("growth model of ") + o + QStringLiteral(" over ") + c.mlTime + QStringLiteral(" nested in ") +
               c.mlCluster;
    case S::autoregressive:
        return QStringLiteral("within-cluster autoregressive model of ") + o + QStringLiteral(" ordered by ") + c.mlTime +
               QStringLiteral(", nested in ") + c.mlCluster;
    }
    return {};
}

// Writes the random part in lme4 formula notation for the report, with the real column names.
// structureCaption() is its counterpart in the setup panel and also copes with columns not chosen
// yet; a change of notation belongs in both.
QString randomPhrase(const MultilevelChoices& c) {
    const QString& cl = c.mlCluster;
    // For slope x and cluster g the correlated form is "(1 + x | g)", one block with a covariance
    // between intercept and slope. The other is "(1 | g) + (0 + x | g)": the 0 keeps a second
    // intercept out of the slope's term, and two separate terms have no covariance.
    auto slopeForm = [&](const QString& slope) {
        return c.mlCorrelateRandom ? QStringLiteral("(1 + ") + slope + QStringLiteral(" | ") + cl + QStringLiteral(")")
                                   : QStringLiteral("(1 | ") + cl + QStringLiteral(") + (0 + ") + slope + QStringLiteral(" | ") +
                                         cl + QStringLiteral(")");
    };
    switch (c.mlStructure) {
    case S::nested:
        if (c.mlRandomSlope.isEmpty()) return QStringLiteral("(1 | ") + cl + QStringLiteral(")");
        return slopeForm(c.mlRandomSlope);
    case S::crossed: return QStringLiteral("(1 | ") + cl + QStringLiteral(") + (1 | ") + c.mlCluster2 + QStringLiteral(")");
    case S::threeLevel: return QStringLiteral("(1 | ") + cl + QStringLiteral("/") + c.mlCluster2 + QStringLiteral(")");
    // Growth takes its slope from mlTime rather than mlRandomSlope, as time is the column canRun()
    // demands for this structure.
    case S::growth: return slopeForm(c.mlTime);
    case S::autoregressive:
        return QStringLiteral("(1 | ") + cl + QStringLiteral(") with lag(") + c.mlOutcome + QStringLiteral(")");
    }
    return {};
}

// Read from the result and not from the choices, so the label names the estimator the fit reports.
// Anything other than ml reads as REML.
QString estimatorLabel(const MultilevelResult& r) {
    return r.estimator == MultilevelEstimator::ml ? QStringLiteral("ML") : QStringLiteral("REML");
}

// A lone random intercept is the one case fitted by adaptive quadrature; a slope or another
// structure means Laplace. familyNote() makes the same test for the setup panel, so the two have
// to change together or the panel and the report would name different methods.
bool usesLaplace(const MultilevelChoices& c) { return !(c.mlStructure == S::nested && c.mlRandomSlope.isEmpty()); }

QString clusterPhrase(const MultilevelResult& r, const MultilevelChoices& c) {
    // The second count is what marks a two-factor fit. Without it the text is "12 clusters"; with
    // it, for columns a and b, "12 levels of a and 30 levels of b".
    if (!r.nClustersSecondary) return mlCount(r.nClusters) + QStringLiteral(" clusters");
    return mlCount(r.nClusters) + QStringLiteral(" levels of ") + c.mlCluster + QStringLiteral(" and ") +
           mlCount(*r.nClustersSecondary) + QStringLiteral(" levels of ") + c.mlCluster2;
}

int markCount(double p) {
    if (!std::isfinite(p)) return 0;
    if (p < 0.001) return 3;
    if (p < 0.01) return 2;
    if (p < 0.05) return 1;
    return 0;
}

// Takes the highest star count in the table and explains the marks from one star up to it. For 2
// it gives " *p < .05. **p < .01."; the leading space is there because the text is appended
// straight after a full stop. With no stars it returns nothing, so the note has no legend for
// marks that do not occur.
QString marksLegend(int most) {
    if (most <= 0) return {};
    const QStringList legend{QStringLiteral("*p < .05."), QStringLiteral("**p < .01."), QStringLiteral("***p < .001.")};
    return QLatin1Char(' ') + legend.mid(0, most).join(QLatin1Char(' '));
}

// The wording for the report's table note, used for Gaussian models only. screenNote() has the
// shorter wording for the screen.
QString dfSentence(D method) {
    switch (method) {
    case D::wald: return QStringLiteral("p values use a Wald (normal) approximation.");
    case D::containment:
        return QStringLiteral("p values and confidence intervals use a containment t reference with a shared residual-style df.");
    case D::satterthwaite:
        return QStringLiteral("p values and confidence intervals use a Satterthwaite t reference (lmerTest-style) with "
                              "coefficient-specific df.");
    case D::kenwardRoger:
        return QStringLiteral("p values and confidence intervals use Kenward–Roger adjusted SEs with Satterthwaite-style df on "
                              "nested Gaussian LMMs. Crossed models use Satterthwaite df without the covariance adjustment.");
    }
    return {};
}

// The family is tested before the df method because the choice of df only counts for Gaussian
// models. A Satterthwaite choice left over from an earlier Gaussian setup must not describe the p
// values of a logistic or Poisson fit.
QString screenNote(F family, D method) {
    if (family == F::binomial) return QStringLiteral("B is on the logit scale; OR = exp(B). p values use a normal (Wald) approximation.");
    if (family == F::poisson) return QStringLiteral("B is on the log scale; RR = exp(B). p values use a normal (Wald) approximation.");
    switch (method) {
    case D::wald: return QStringLiteral("p values use a normal (Wald) approximation.");
    case D::containment: return QStringLiteral("p values use a containment t reference with a shared residual-style df.");
    case D::satterthwaite:
        return QStringLiteral("p values use a Satterthwaite t reference (lmerTest-style), with coefficient-specific df.");
    case D::kenwardRoger:
        return QStringLiteral("p values use Kenward–Roger adjusted SEs with Satterthwaite-style df on nested Gaussian LMMs. "
                              "Crossed models use Satterthwaite df without the covariance adjustment.");
    }
    return {};
}

// ---- Page parts ----

FitCard readinessCard(const AnalysisReadiness& readiness) {
    // The braces fill the card by position, so the order of the values has to follow the type's
    // own. The tag shows the status of the whole fit; the lines below show the status of each
    // issue.
    FitCard card{QStringLiteral("Readiness"), readinessName(readiness.status), QStringLiteral("readinessCard"), {}, {}, {}, {}};
    // With no issues the card still gets one line, so that it does not stand empty under its tag.
    if (readiness.issues.empty()) {
        card.lines.push_back({QStringLiteral("checkmark.seal"), QStringLiteral("No automated cautions"),
                              QStringLiteral("No sample-size or singularity warnings for this setup."), LineTint::brand});
    }
    for (const AnalysisReadinessIssue& issue : readiness.issues) {
        // Symbol, title and tint follow the single issue and not the overall status, so a blocked
        // fit can show orange cautions beside the red line that blocks it.
        const bool blocked = issue.status == AnalysisReadinessStatus::blocked;
        card.lines.push_back({blocked ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("exclamationmark.triangle"),
                              readinessName(issue.status), mlq(issue.message), blocked ? LineTint::red : LineTint::orange});
    }
    return card;
}

// The first blocking issue's sentence; empty when nothing blocks the fit.
QString blockingSentence(const AnalysisReadiness& readiness) {
    // The overall status decides. Unless it is blocked the answer is empty, and callers read empty
    // as "nothing blocks".
    if (readiness.status != AnalysisReadinessStatus::blocked) return {};
    for (const AnalysisReadinessIssue& issue : readiness.issues)
        if (issue.status == AnalysisReadinessStatus::blocked) return mlq(issue.message);
    // Covers a blocked status that comes without a blocked issue. Returning an empty text here
    // would make the fit look unblocked.
    return QStringLiteral("This fit was blocked.");
}

void resultBody(const MultilevelResult& r, const MultilevelChoices& c, FitResultPage& page) {
    // Taken from the result, like the test in clusterPhrase(), so the tiles follow what was
    // fitted.
    const bool twoFactors = r.nClustersSecondary.has_value();
    page.tileColumns = 4;
    // The first tile holds both group counts for a two-factor fit and moves the case count behind
    // the second one. A missing ICC shows the dash, which differs from an ICC of zero, shown as
    // ".000". By the caption's formula, an intercept variance of 0.3 and a residual variance of
    // 0.9 give 0.3 / 1.2, shown as ".250".
    page.tiles = {
        twoFactors ? TileText{QStringLiteral("Factor A"), mlCount(r.nClusters),
                              QStringLiteral("B: ") + mlCount(*r.nClustersSecondary) + QStringLiteral("; ") + mlCount(r.n) +
                                  QStringLiteral(" cases"),
                              QStringLiteral("square.stack.3d.up")}
                   : TileText{QStringLiteral("Clusters"), mlCount(r.nClusters), mlCount(r.n) + QStringLiteral(" cases"),
                              QStringLiteral("square.stack.3d.up")},
        {QStringLiteral("ICC"), r.icc ? mlBounded(*r.icc, 3) : mlEmDash,
         twoFactors ? QStringLiteral("Nested ICC N/A") : QStringLiteral("τ₀₀ / (τ₀₀ + σ²)"), QStringLiteral("chart.pie")},
        {QStringLiteral("logLik"), mlFmt(r.logLikelihood, 2), estimatorLabel(r), QStringLiteral("function")},
        {QStringLiteral("Converged"), r.converged ? QStringLiteral("Yes") : QStringLiteral("No"),
         mlCount(r.iterations) + QStringLiteral(" iters"), QStringLiteral("checkmark.seal")},
    };

    const F family = c.mlFamily;
    const bool gaussian = family == F::gaussian;
    // Steers the heading, the width and the cell of the df column, as well as the choice between
    // "t" and "z". All of these must use the same flag, or the cells would slide under the wrong
    // headings.
    const bool withDf = gaussian && c.mlDFMethod != D::wald;
    FitTable fixed;
    fixed.style = FitTable::Style::upperBold;
    fixed.scrollsSideways = true;
    fixed.headers = {QStringLiteral("Term"), QStringLiteral("B"), QStringLiteral("SE")};
    fixed.widths = {150, 90, 90};
    // The optional columns are added in the order ratio, then df, and the row loop below adds its
    // cells in that same order. Logistic and Poisson tables get a ratio and no df, Gaussian ones
    // may get a df and no ratio. Ordinal fits have a body of their own, so a family that is
    // neither Gaussian nor binomial is labelled as Poisson here.
    if (!gaussian) {
        fixed.headers << (family == F::binomial ? QStringLiteral("OR") : QStringLiteral("RR"));
        fixed.widths << 90;
    }
    if (withDf) {
        fixed.headers << QStringLiteral("df");
        fixed.widths << 80;
    }
    // Only the heading changes between t and z; the number comes from the effect's z field in both
    // cases.
    fixed.headers << (withDf ? QStringLiteral("t") : QStringLiteral("z")) << QStringLiteral("p");
    fixed.widths << 80 << 90;
    for (const MultilevelFixedEffect& e : r.fixedEffects) {
        QStringList row{mlq(e.name), mlFmt(e.estimate, 3), mlFmt(e.standardError, 3)};
        if (!gaussian) row << mlExp(e.estimate, 3);
        // A single coefficient can lack its df even when the column is shown. The dash keeps the
        // cells after it in their columns.
        if (withDf) row << (e.df ? mlFmt(*e.df, 1) : mlEmDash);
        row << mlFmt(e.z, 2) << mlP(e.pValue);
        // One flag per cell, made once the row is complete so that both lists have equal length.
        // Only the last cell, the p value, can be highlighted; a p that is not a number compares
        // as false and stays plain.
        QList<bool> brand(row.size(), false);
        brand.back() = e.pValue < 0.05;
        fixed.rows << row;
        fixed.brandCells << brand;
    }
    fixed.note = screenNote(family, c.mlDFMethod);
    // Outside the Gaussian family the tag names the scale and the ratio, since the df method has
    // no effect there.
    const QString tag = family == F::binomial  ? QStringLiteral("Logit / OR")
                        : family == F::poisson ? QStringLiteral("Log / RR")
                                               : dfMethodName(c.mlDFMethod);
    page.cards.push_back({QStringLiteral("Fixed effects"), tag, QStringLiteral("fixedEffectsCard"), {}, {fixed}, {}, {}});

    FitTable variance;
    variance.style = FitTable::Style::upperBold;
    variance.headers = {QStringLiteral("Component"), QStringLiteral("Variance"), QStringLiteral("SD")};
    variance.widths = {200, 110, 110};
    for (const MultilevelVarianceComponent& v : r.varianceComponents)
        variance.rows << QStringList{mlq(v.name), mlFmt(v.variance, 3), mlFmt(v.standardDeviation, 3)};
    // Three cases: a correlation was estimated and is shown, a slope exists without one and is
    // called independent, or there is only an intercept and the note stays empty. The correlation
    // has to be tested first, as a correlated fit may carry a slope name too.
    if (r.randomEffectCorrelation)
        variance.note = QStringLiteral("Intercept–slope correlation = ") + mlBounded(*r.randomEffectCorrelation, 3) + QStringLiteral(".");
    else if (r.randomSlopeName)
        variance.note = QStringLiteral("Random intercept and slope are independent (uncorrelated).");
    page.cards.push_back({QStringLiteral("Variance components"), QStringLiteral("Random"), QStringLiteral("varianceCard"), {}, {variance}, {}, {}});
    page.cards.push_back(readinessCard(r.readiness));
    page.reportItem = reportItem(r, c);
    // The report item is filled for a blocked fit as well. This text, empty when nothing blocks,
    // is what tells the two apart.
    page.stagingBlocked = blockingSentence(r.readiness);
}

// The ordinal counterpart of resultBody(). Its columns are fixed, as the test is a z test and the
// ratio an odds ratio in each case. The choices are needed only for the report item, because the
// names on the cards come from the result.
void ordinalBody(const OrdinalMixedResult& r, const MultilevelChoices& c, FitResultPage& page) {
    // The labels keep the result's order. "Higher category" in the note under the coefficients
    // refers to an order of categories, so this list must not be sorted by text.
    QStringList categories;
    for (const std::string& label : r.categories) categories << mlq(label);
    page.tileColumns = 4;
    page.tiles = {
        {QStringLiteral("Clusters"), mlCount(r.nClusters), mlCount(r.n) + QStringLiteral(" cases"), QStringLiteral("square.stack.3d.up")},
        {QStringLiteral("Categories"), mlCount(static_cast<long long>(r.categories.size())), categories.join(QStringLiteral(", ")),
         QStringLiteral("list.number")},
        {QStringLiteral("logLik"), mlFmt(r.logLikelihood, 2), QStringLiteral("AGQ ML"), QStringLiteral("function")},
        {QStringLiteral("τ₀₀ (logit)"), mlFmt(r.interceptVariance, 3), QStringLiteral("intercept variance"), QStringLiteral("chart.pie")},
    };
    FitTable fixed;
    fixed.style = FitTable::Style::upperBold;
    fixed.headers = {QStringLiteral("Term"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("OR"), QStringLiteral("z"),
                     QStringLiteral("p")};
    fixed.widths = {170, 90, 90, 90, 80, 90};
    for (const OrdinalMixedParameter& e : r.coefficients) {
        fixed.rows << QStringList{mlq(e.name), mlFmt(e.estimate, 3), mlFmt(e.standardError, 3), mlExp(e.estimate, 3), mlFmt(e.z, 2),
                                  mlP(e.pValue)};
        // Six flags for the six columns; adding a column means adding a flag here, a heading and a
        // width.
        fixed.brandCells << QList<bool>{false, false, false, false, false, e.pValue < 0.05};
    }
    fixed.note = QStringLiteral("OR = exp(B) applies to the odds of being in a higher category (proportional odds).");
    page.cards.push_back({QStringLiteral("Fixed effects"), QStringLiteral("Cumulative logit"), QStringLiteral("fixedEffectsCard"), {}, {fixed}, {}, {}});

    // The thresholds get their own table without ratio or p value: they are cutpoints on the logit
    // scale and not effects of a predictor. A cumulative model has one fewer than there are
    // categories, so three categories give two rows.
    FitTable thresholds;
    thresholds.style = FitTable::Style::upperBold;
    thresholds.headers = {QStringLiteral("Threshold"), QStringLiteral("Estimate"), QStringLiteral("SE")};
    thresholds.widths = {170, 110, 90};
    for (const OrdinalMixedParameter& t : r.thresholds)
        thresholds.rows << QStringList{mlq(t.name), mlFmt(t.estimate, 3), mlFmt(t.standardError, 3)};
    page.cards.push_back({QStringLiteral("Thresholds"), QStringLiteral("Category cutpoints"), QStringLiteral("thresholdsCard"), {}, {thresholds}, {}, {}});

    // Without issues this card shows its status tag alone.
    FitCard readiness{QStringLiteral("Readiness"), readinessName(r.readiness.status), QStringLiteral("readinessCard"), {}, {}, {}, {}};
    for (const AnalysisReadinessIssue& issue : r.readiness.issues)
        readiness.lines.push_back({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Caution"), mlq(issue.message), LineTint::orange});
    page.cards.push_back(readiness);
    page.reportItem = ordinalReportItem(r, c);
    page.stagingBlocked = blockingSentence(r.readiness);
}

QStringList variableNames(const std::vector<DataVariable>& variables) {
    QStringList names;
    for (const DataVariable& v : variables) names << mlq(v.name);
    return names;
}

MultilevelPicker namePicker(const QString& caption, const QStringList& names, const QString& chosen) {
    // indexOf gives -1 for a name that is not on offer, for example when nothing is chosen yet or
    // the column has left the list. The picker then has no selected entry instead of pointing at a
    // wrong one.
    return {caption, names, static_cast<int>(names.indexOf(chosen)), true};
}

QString familyNote(const MultilevelChoices& c) {
    // The same condition as usesLaplace(), written the other way round: any slope, or any
    // structure other than nested.
    const bool laplace = !c.mlRandomSlope.isEmpty() || c.mlStructure != S::nested;
    switch (c.mlFamily) {
    case F::binomial:
        return laplace ? QStringLiteral("Logistic multi-RE GLMM uses Laplace approximation (matching multi-RE glmer). Outcome must "
                                        "be coded 0/1.")
                       : QStringLiteral("Logistic random-intercept GLMM uses adaptive Gauss–Hermite maximum likelihood. Outcome "
                                        "must be coded 0/1.");
    case F::poisson:
        return laplace ? QStringLiteral("Poisson multi-RE GLMM uses Laplace approximation (matching multi-RE glmer).")
                       : QStringLiteral("Poisson random-intercept GLMM uses adaptive Gauss–Hermite maximum likelihood.");
    // One text for both cases, since the ordinal model is described with a random intercept alone.
    case F::ordinal:
        return QStringLiteral("Cumulative-logit random-intercept model by adaptive Gauss–Hermite maximum likelihood (15 "
                              "points); proportional odds assumed.");
    // Gaussian models have no note. presentSetup() shows the estimator and df pickers in its
    // place.
    case F::gaussian: break;
    }
    return {};
}

}  // namespace

// Fixed notation with a point as the decimal sign whatever the system's locale. Unlike mlBounded()
// it keeps the zero before the point, because coefficients, variances and ratios can exceed 1.
QString mlFmt(double value, int decimals) {
    if (!std::isfinite(value)) return mlEmDash;
    return QString::number(value, 'f', decimals);
}

// The text brings its own relation sign, so "p " can be put before it: 0.0312 gives "= .031".
// mlReportP() takes the "= " off again for table cells.
QString mlP(double p) {
    if (!std::isfinite(p)) return mlEmDash;
    // Tested on the unrounded value, so 0.0009996 reads "< .001" although three decimals would
    // round it to 0.001.
    if (p < 0.001) return QStringLiteral("< .001");
    QString text = QString::number(p, 'f', 3);
    // Only a leading "0." is shortened, so 1, and also 0.9996 after rounding, stays "= 1.000".
    if (text.startsWith(QLatin1String("0."))) text.remove(0, 1);
    return QStringLiteral("= ") + text;
}

QString structureName(MultilevelStructureKind structure) {
    switch (structure) {
    case S::nested: return QStringLiteral("Nested");
    case S::crossed: return QStringLiteral("Crossed");
    case S::threeLevel: return QStringLiteral("3-level");
    case S::growth: return QStringLiteral("Growth");
    case S::autoregressive: return QStringLiteral("AR lag");
    }
    return {};
}

QString familyName(MultilevelFamily family) {
    switch (family) {
    case F::gaussian: return QStringLiteral("Gaussian");
    case F::binomial: return QStringLiteral("Binomial (logistic)");
    case F::poisson: return QStringLiteral("Poisson");
    case F::ordinal: return QStringLiteral("Ordinal (cumulative)");
    }
    return {};
}

// Used both for the options of the df picker and as the tag of the fixed effects card, so the two
// show the same name.
QString dfMethodName(MultilevelDFMethod method) {
    switch (method) {
    case D::wald: return QStringLiteral("Wald z");
    case D::containment: return QStringLiteral("Containment t");
    case D::satterthwaite: return QStringLiteral("Satterthwaite t");
    case D::kenwardRoger: return QStringLiteral("Kenward–Roger t");
    }
    return {};
}

// The order in which the picker lists the methods. A position in the picker is an index into this
// list and not the enum's value, so it has to be translated through this list in both directions.
// The static list is built on the first call and the reference stays valid afterwards.
const std::vector<MultilevelDFMethod>& dfPickerOrder() {
    static const std::vector<MultilevelDFMethod> order{D::wald, D::satterthwaite, D::kenwardRoger, D::containment};
    return order;
}

// The outcome cannot predict itself, so its name is left out; the comparison is exact and respects
// case. The other names keep their order. While no outcome is chosen, all the names are offered.
QStringList predictorChoices(const QStringList& numericNames, const QString& outcome) {
    QStringList out;
    for (const QString& name : numericNames) {
        if (outcome.isEmpty() || name != outcome) out << name;
    }
    return out;
}

QString structureCaption(const MultilevelChoices& c) {
    const QString a = c.mlCluster.isEmpty() ? QStringLiteral("A") : c.mlCluster;
    const QString b = c.mlCluster2.isEmpty() ? QStringLiteral("B") : c.mlCluster2;
    const QString time = c.mlTime.isEmpty() ? QStringLiteral("time") : c.mlTime;
    switch (c.mlStructure) {
    case S::nested:
        if (c.mlRandomSlope.isEmpty()) return QStringLiteral("Random structure: (1 | cluster).");
        return c.mlCorrelateRandom ? QStringLiteral("Random structure: (1 + ") + c.mlRandomSlope + QStringLiteral(" | cluster).")
                                   : QStringLiteral("Random structure: (1 | cluster) + (0 + ") + c.mlRandomSlope +
                                         QStringLiteral(" | cluster).");
    case S::crossed: return QStringLiteral("Random structure: (1 | ") + a + QStringLiteral(") + (1 | ") + b + QStringLiteral(").");
    // The slash is short for the two terms after the sign. The inner factor enters as a:b, so its
    // labels count within each outer group: class 1 of school 1 and class 1 of school 2 are two
    // units, not one.
    case S::threeLevel:
        return QStringLiteral("Random structure: (1 | ") + a + QLatin1Char('/') + b + QStringLiteral(") ≡ (1 | ") + a +
               QStringLiteral(") + (1 | ") + a + QLatin1Char(':') + b + QStringLiteral(").");
    case S::growth:
        return c.mlCorrelateRandom ? QStringLiteral("Growth convenience: (1 + ") + time + QStringLiteral(" | cluster).")
                                   : QStringLiteral("Growth convenience: (1 | cluster) + (0 + ") + time + QStringLiteral(" | cluster).");
    case S::autoregressive:
        return QStringLiteral("AR convenience: lag(outcome) within cluster, ordered by time; random intercept only.");
    }
    return {};
}

bool canRun(const MultilevelChoices& c) {
    // Outcome and grouping are needed by every structure, so they are tested before the
    // structure's own demands.
    if (c.mlOutcome.isEmpty() || c.mlCluster.isEmpty()) return false;
    // Naming the same column twice would give two identical sets of groups, whose variances could
    // not be told apart.
    if (isTwoFactor(c.mlStructure)) return !c.mlCluster2.isEmpty() && c.mlCluster2 != c.mlCluster;
    // The family is checked here too, although afterStructure() and afterFamily() keep timed
    // structures Gaussian, because the choices handed in need not come from them.
    if (isTimed(c.mlStructure)) return c.mlFamily == F::gaussian && !c.mlTime.isEmpty();
    // A nested model needs no predictor: with none it is a model of the intercept alone.
    return true;
}

// The common last step of the edits below. Clearing the flag makes present() leave the result
// page, so no result is shown beside choices it was not computed from. The caller's own choices
// stay as they were.
MultilevelChoices afterPlainEdit(MultilevelChoices c) {
    c.mlHasRun = false;
    return c;
}

MultilevelChoices afterStructure(MultilevelChoices c, MultilevelStructureKind structure) {
    c.mlStructure = structure;
    // These structures have no slope term in randomPhrase(). A slope left from a nested setup
    // would otherwise stay hidden in the choices and return when the user goes back to nested.
    if (structure == S::crossed || structure == S::threeLevel || structure == S::autoregressive) c.mlRandomSlope.clear();
    // The structure wins over the family here. In afterFamily() it is the other way round, so the
    // latest edit holds and the older choice gives way.
    if (isTimed(structure)) c.mlFamily = F::gaussian;
    // Growth uses time twice: as a fixed predictor for the average trend and as the random slope
    // for each cluster's departure from it. If no time column is chosen yet, afterTime() does this
    // step once there is one.
    if (structure == S::growth && !c.mlTime.isEmpty()) {
        c.mlPredictors.insert(c.mlTime);
        c.mlRandomSlope = c.mlTime;
    }
    return afterPlainEdit(std::move(c));
}

MultilevelChoices afterFamily(MultilevelChoices c, MultilevelFamily family) {
    c.mlFamily = family;
    if (family == F::binomial || family == F::poisson) {
        // Timed structures are Gaussian only, so the model falls back to nested. A growth model
        // with a time column keeps it as random slope: choosing binomial turns it into a nested
        // model with a slope on time.
        if (isTimed(c.mlStructure)) c.mlStructure = S::nested;
        // Runs after the fallback above, so it affects only models that were crossed or
        // three-level to begin with. Those keep their structure and lose the slope.
        if (isTwoFactor(c.mlStructure)) c.mlRandomSlope.clear();
    } else if (family == F::ordinal) {
        // The ordinal model has a random intercept and one grouping, so both the structure and the
        // slope are reset. Choosing Gaussian needs no such step, as each structure allows it.
        c.mlStructure = S::nested;
        c.mlRandomSlope.clear();
    }
    return afterPlainEdit(std::move(c));
}

MultilevelChoices afterTime(MultilevelChoices c, const QString& time) {
    c.mlTime = time;
    // Only growth turns the time column into a predictor and a slope; for the autoregressive
    // structure time just orders the rows within a cluster. An empty name leaves predictors and
    // slope as they are.
    if (c.mlStructure == S::growth && !time.isEmpty()) {
        c.mlPredictors.insert(time);
        c.mlRandomSlope = time;
    }
    return afterPlainEdit(std::move(c));
}

// Switches the random slope on or off. When switching on, a slope that is already set is kept;
// otherwise one is picked from the fixed predictors first and from the offered names second.
MultilevelChoices afterRandomStructure(MultilevelChoices c, bool slope, const QStringList& offered) {
    if (!slope) {
        c.mlRandomSlope.clear();
    } else if (c.mlRandomSlope.isEmpty()) {
        // Sorting makes the pick independent of the order in which the set hands out its names, so
        // equal choices lead to the same slope. With "age" and "Time" chosen the slope is "Time",
        // as capital letters come first.
        QStringList chosen(c.mlPredictors.begin(), c.mlPredictors.end());
        // Plain code-unit order: upper case before lower case.
        std::sort(chosen.begin(), chosen.end(), [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
        // If there is neither a chosen predictor nor an offered name, the slope stays empty and
        // presentSetup() goes on showing the intercept-only state.
        if (!chosen.isEmpty()) c.mlRandomSlope = chosen.front();
        else if (!offered.isEmpty()) c.mlRandomSlope = offered.front();
        // The slope also enters as a fixed effect. Without it the clusters' slopes would vary
        // around zero instead of around an estimated average.
        if (!c.mlRandomSlope.isEmpty()) c.mlPredictors.insert(c.mlRandomSlope);
    }
    return afterPlainEdit(std::move(c));
}

MultilevelChoices afterRandomSlope(MultilevelChoices c, const QString& slope) {
    c.mlRandomSlope = slope;
    // Keeps the rule that a chosen slope is among the fixed predictors too. Inserting a name the
    // set already holds changes nothing.
    if (!slope.isEmpty()) c.mlPredictors.insert(slope);
    return afterPlainEdit(std::move(c));
}

MultilevelChoices afterPredictorPressed(MultilevelChoices c, const QString& name) {
    if (c.mlPredictors.contains(name)) {
        c.mlPredictors.remove(name);
        // The same rule from the other side: a predictor taken out of the fixed part cannot stay
        // behind as the random slope. For a nested model this also switches the random structure
        // back to intercept only.
        if (c.mlRandomSlope == name) c.mlRandomSlope.clear();
    } else {
        c.mlPredictors.insert(name);
    }
    return afterPlainEdit(std::move(c));
}

// Gathers what present() reads, so that the page can be built, and tested, from a plain value
// without a StudioState.
MultilevelSnapshot snapshot(const StudioState& state) {
    MultilevelSnapshot s;
    s.hasColumns = !state.dataset().headers.empty();
    s.choices = state.multilevel();
    s.result = state.mlResult();
    s.ordinal = state.mlOrdinalResult();
    s.isComputing = state.isComputing();
    s.computingLabel = state.computingLabel();
    return s;
}

FitResultPage present(const MultilevelSnapshot& s) {
    FitResultPage page;
    // Without columns only the empty-data title is set; heading, subtitle and cards stay empty.
    if (!s.hasColumns) {
        page.emptyDataTitle = QStringLiteral("Multilevel");
        return page;
    }
    page.eyebrow = QStringLiteral("Advanced");
    page.title = QStringLiteral("Multilevel models");
    page.subtitle = QStringLiteral("Nested, crossed, growth, and within-cluster AR lag linear mixed models. Estimates match R lme4 "
                                   "on the nested and crossed validation suite.");
    // Must come before the results are looked at, since the state may still hold one from before
    // an edit. Only this page asks for seeding when it is shown.
    if (!s.choices.mlHasRun) {
        page.seedsOnShow = true;
        page.cards.push_back({QStringLiteral("Set up on the right"), QStringLiteral("Multilevel"), QStringLiteral("setupCard"),
                              {{QStringLiteral("arrow.right.circle"), QStringLiteral("Configure on the right"),
                                QStringLiteral("Choose Nested, Crossed, Growth, or AR lag; set outcome and grouping; then Run."),
                                LineTint::brand}},
                              {}, {}, {}});
        return page;
    }
    // An ordinal result goes first: if both kinds are held, the page shows this one.
    if (s.ordinal) {
        ordinalBody(*s.ordinal, s.choices, page);
        return page;
    }
    if (s.result) {
        resultBody(*s.result, s.choices, page);
        return page;
    }
    // Reached only without a result, so a result that is still held stays on the page while
    // something is computing. The state's own label replaces the general sentence when there is
    // one.
    if (s.isComputing) {
        page.cards.push_back({QStringLiteral("Fitting"), QStringLiteral("Working"), QStringLiteral("runningCard"),
                              {{QStringLiteral("hourglass"), QStringLiteral("Estimating the model…"),
                                s.computingLabel.isEmpty() ? QStringLiteral("Profiled REML / ML is running.") : s.computingLabel,
                                LineTint::brand}},
                              {}, {}, {}});
        return page;
    }
    // What remains is a run that has ended and left no result, so the card names the setup
    // conditions worth checking.
    page.cards.push_back({QStringLiteral("Could not estimate"), QStringLiteral("Check setup"), QStringLiteral("failedCard"),
                          {{QStringLiteral("exclamationmark.triangle"), QStringLiteral("The model did not return a result"),
                            QStringLiteral("Confirm a numeric outcome, grouping factor(s) with enough levels, and complete cases."),
                            LineTint::orange}},
                          {}, {}, {}});
    return page;
}

MultilevelSetupModel presentSetup(const StudioState& state) {
    MultilevelSetupModel m;
    const QStringList numeric = variableNames(state.numericVariables());
    const QStringList grouping = variableNames(state.anovaGroupingVariables());
    const MultilevelChoices& c = state.multilevel();
    // Both kinds of column are needed for any model here. The early return leaves the other fields
    // at their defaults, so the panel gets this one line and no controls.
    if (numeric.isEmpty() || grouping.isEmpty()) {
        m.needFields = LineText{QStringLiteral("exclamationmark.triangle"), QStringLiteral("Need outcome and grouping fields"),
                                QStringLiteral("Confirm a numeric outcome and a categorical grouping (cluster) variable in Variable "
                                               "Roles."),
                                LineTint::orange};
        return m;
    }
    m.structure.caption = QStringLiteral("STRUCTURE");
    // The index below is the enum's own value, so this list has to follow the enum's order;
    // otherwise the picker would mark a different structure from the one chosen.
    for (S kind : {S::nested, S::crossed, S::threeLevel, S::growth, S::autoregressive}) m.structure.options << structureName(kind);
    m.structure.index = static_cast<int>(c.mlStructure);
    m.family.caption = QStringLiteral("FAMILY");
    for (F family : allMultilevelFamilies) m.family.options << familyName(family);
    // The same rule holds for allMultilevelFamilies: a family's position there must equal its enum
    // value.
    m.family.index = static_cast<int>(c.mlFamily);
    m.family.enabled = !isTimed(c.mlStructure);
    m.outcome = namePicker(QStringLiteral("OUTCOME"), numeric, c.mlOutcome);
    const QString clusterCaption = c.mlStructure == S::crossed      ? QStringLiteral("FACTOR A")
                                   : c.mlStructure == S::threeLevel ? QStringLiteral("LEVEL 3 (OUTER)")
                                                                    : QStringLiteral("CLUSTER (GROUPING)");
    m.cluster = namePicker(clusterCaption, grouping, c.mlCluster);
    if (isTwoFactor(c.mlStructure)) {
        // The second picker leaves out the first factor, so one column cannot be picked for both.
        // If the second choice equals a newly chosen first one, it is no longer listed, the picker
        // shows nothing selected and canRun() refuses.
        QStringList others = grouping;
        others.removeAll(c.mlCluster);
        m.cluster2 = namePicker(c.mlStructure == S::crossed ? QStringLiteral("FACTOR B") : QStringLiteral("LEVEL 2 (INNER)"), others,
                                c.mlCluster2);
    }
    // The numeric columns without the outcome, shared by the time, predictor and slope controls so
    // that they all offer the same names.
    const QStringList offered = predictorChoices(numeric, c.mlOutcome);
    if (isTimed(c.mlStructure)) {
        m.time = namePicker(c.mlStructure == S::growth ? QStringLiteral("TIME (SLOPE)") : QStringLiteral("TIME (ORDER)"), offered,
                            c.mlTime);
    }
    // The autoregressive structure gets no predictor list at all, which is different from a list
    // in which nothing is ticked.
    if (c.mlStructure != S::autoregressive) {
        std::vector<MultilevelSetupModel::Predictor> rows;
        for (const QString& name : offered) rows.push_back({name, c.mlPredictors.contains(name)});
        m.predictors = std::move(rows);
    }
    // Only nested lets the user choose between intercept and slope, so randomSlope gets a value,
    // true or false, here alone. Growth has its time slope by definition and needs only the
    // question of correlation; the remaining structures have neither control.
    if (c.mlStructure == S::nested) {
        m.randomSlope = !c.mlRandomSlope.isEmpty();
        if (*m.randomSlope) {
            m.slope = namePicker(QStringLiteral("RANDOM SLOPE"), offered, c.mlRandomSlope);
            m.correlate = c.mlCorrelateRandom;
        }
    } else if (c.mlStructure == S::growth) {
        m.correlate = c.mlCorrelateRandom;
    }
    // The estimator and the df method apply to Gaussian models. The other families get a sentence
    // on their fitting method in place of the two pickers.
    if (c.mlFamily != F::gaussian) {
        m.familyNote = familyNote(c);
    } else {
        m.estimator = MultilevelPicker{QStringLiteral("ESTIMATOR"), {QStringLiteral("REML"), QStringLiteral("ML")},
                                       c.mlEstimator == MultilevelEstimator::ml ? 1 : 0, true};
        MultilevelPicker df{QStringLiteral("DF / p VALUES"), {}, 0, true};
        const auto& order = dfPickerOrder();
        // The index is found by searching, because the picker's order is its own. It starts at 0,
        // so a method missing from the list would show as the first entry, Wald.
        for (std::size_t i = 0; i < order.size(); ++i) {
            df.options << dfMethodName(order[i]);
            if (order[i] == c.mlDFMethod) df.index = static_cast<int>(i);
        }
        m.dfMethod = df;
    }
    m.structureCaption = structureCaption(c);
    // A complete setup is not enough: the button also stays off while a computation is under way,
    // so a second run is not started on top of it.
    m.runEnabled = canRun(c) && !state.isComputing();
    return m;
}

ReportItem reportItem(const MultilevelResult& r, const MultilevelChoices& c) {
    const F family = c.mlFamily;
    const QString design = designPhrase(c);
    const QString random = randomPhrase(c);
    const QString estimator = estimatorLabel(r);
    const QString n = mlCount(r.n);
    ReportItem item;
    item.title = QStringLiteral("Estimates From a Multilevel Model of ") + c.mlOutcome;
    if (family == F::gaussian) {
        QString sentence = QStringLiteral("Multilevel ") + design + QStringLiteral(" (") + estimator + QStringLiteral("): N = ") + n +
                           QStringLiteral(", ") + clusterPhrase(r, c);
        // In the sentence a missing ICC or criterion is left out whole, with its comma and label,
        // where the tiles would show a dash.
        if (r.icc) sentence += QStringLiteral(", ICC = ") + mlBounded(*r.icc, 3);
        sentence += QStringLiteral(", log-likelihood = ") + mlFmt(r.logLikelihood, 2);
        if (r.remlCriterion) sentence += QStringLiteral(", −2LL = ") + mlFmt(*r.remlCriterion, 2);
        sentence += QStringLiteral(". Random structure: ") + random + QStringLiteral(".");
        item.apaSummary = sentence;
    } else {
        // Logistic and Poisson fits name their approximation where the Gaussian sentence has REML
        // or ML, and use "≈" for the log-likelihood, because its integral is approximated.
        const QString method = usesLaplace(c) ? QStringLiteral("Laplace ML") : QStringLiteral("adaptive Gauss–Hermite ML");
        item.apaSummary = (family == F::binomial ? QStringLiteral("Logistic multilevel ") : QStringLiteral("Poisson multilevel ")) +
                          design + QStringLiteral(" (") + method + QStringLiteral("): N = ") + n + QStringLiteral(", ") +
                          clusterPhrase(r, c) + QStringLiteral(", log-likelihood ≈ ") + mlFmt(r.logLikelihood, 2) +
                          QStringLiteral(". Random structure: ") + random + QStringLiteral(".");
    }

    // The strongest mark is found first so that the legend in the note explains just the stars up
    // to that level.
    int most = 0;
    for (const MultilevelFixedEffect& e : r.fixedEffects) most = std::max(most, markCount(e.pValue));
    // Appends the stars to the coefficient: an estimate of -0.25 with p = .004 gives "-0.250**".
    // With no stars the repeat count is 0 and the number stands alone.
    auto marked = [](const MultilevelFixedEffect& e) { return mlFmt(e.estimate, 3) + QString(markCount(e.pValue), QLatin1Char('*')); };

    ReportTable table;
    const QString blank;
    if (family == F::gaussian) {
        const bool withDf = c.mlDFMethod != D::wald;
        table.headers = {QStringLiteral("Parameter"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("LL"), QStringLiteral("UL")};
        if (withDf) table.headers << QStringLiteral("df") << QStringLiteral("t");
        else table.headers << QStringLiteral("z");
        table.headers << QStringLiteral("p");
        // The spans must add up to the number of columns. Three single ones and the interval's two
        // make 5; df, t and p bring it to 8, or z and p to 7.
        QList<ReportGroupHeader> groups{{blank, 1}, {blank, 1}, {blank, 1}, {QStringLiteral("95% CI"), 2}};
        for (int i = 0; i < (withDf ? 3 : 2); ++i) groups.push_back({blank, 1});
        table.groupHeaders = groups;
        for (const MultilevelFixedEffect& e : r.fixedEffects) {
            QStringList row{mlq(e.name), marked(e), mlFmt(e.standardError, 3), mlFmt(e.lowerBound, 3), mlFmt(e.upperBound, 3)};
            if (withDf) row << (e.df ? mlFmt(*e.df, 1) : mlEmDash);
            row << mlFmt(e.z, 2) << mlReportP(e.pValue);
            table.rows << row;
        }
        table.note = QStringLiteral("N = ") + n +
                     QStringLiteral(". B = unstandardized coefficient; SE = standard error; CI = confidence interval; LL = lower "
                                    "limit; UL = upper limit. Estimates use ") +
                     estimator + QStringLiteral(". ") + dfSentence(c.mlDFMethod) + marksLegend(most);
        table.title = QStringLiteral("Fixed Effects for ") + c.mlOutcome;
    } else {
        const bool logistic = family == F::binomial;
        const QString ratio = logistic ? QStringLiteral("OR") : QStringLiteral("RR");
        table.headers = {QStringLiteral("Parameter"), QStringLiteral("B"), QStringLiteral("SE"), ratio, QStringLiteral("LL"),
                         QStringLiteral("UL"), QStringLiteral("z"), QStringLiteral("p")};
        // Four single columns, two for the interval and two more make the 8 headings above.
        table.groupHeaders = QList<ReportGroupHeader>{{blank, 1}, {blank, 1}, {blank, 1}, {blank, 1},
                                                      {QStringLiteral("95% CI for ") + ratio, 2}, {blank, 1}, {blank, 1}};
        for (const MultilevelFixedEffect& e : r.fixedEffects) {
            // The bounds are turned into ratios one by one; exp keeps their order but not their
            // distances. B = 0.5 with bounds 0.1 and 0.9 gives 1.649 with 1.105 and 2.460. The
            // standard error stays on the scale of B, as the note says.
            table.rows << QStringList{mlq(e.name), marked(e), mlFmt(e.standardError, 3), mlExp(e.estimate, 3), mlExp(e.lowerBound, 3),
                                      mlExp(e.upperBound, 3), mlFmt(e.z, 2), mlReportP(e.pValue)};
        }
        const QString method = usesLaplace(c) ? QStringLiteral("Laplace maximum likelihood")
                                              : QStringLiteral("adaptive Gauss–Hermite maximum likelihood (15 quadrature points)");
        table.note = QStringLiteral("N = ") + n +
                     (logistic ? QStringLiteral(". B = logit coefficient; OR = exp(B); SE = standard error of B; CI = confidence "
                                                "interval for OR; LL = lower limit; UL = upper limit. Fit uses ")
                               : QStringLiteral(". B = log rate coefficient; RR = exp(B); SE = standard error of B; CI = confidence "
                                                "interval for RR; LL = lower limit; UL = upper limit. Fit uses ")) +
                     method + QStringLiteral(".") + marksLegend(most);
        table.title = (logistic ? QStringLiteral("Fixed Effects (Logistic) for ") : QStringLiteral("Fixed Effects (Poisson) for ")) +
                      c.mlOutcome;
    }
    item.table = table;

    ReportTable randomTable;
    randomTable.headers = {QStringLiteral("Parameter"), QStringLiteral("Variance"), QStringLiteral("SD")};
    for (const MultilevelVarianceComponent& v : r.varianceComponents)
        randomTable.rows << QStringList{mlq(v.name), mlFmt(v.variance, 3), mlFmt(v.standardDeviation, 3)};
    // The ICC is a share and not a variance, but it goes in the variance column to keep the table
    // in one piece; the dash fills the SD it does not have.
    if (r.icc) randomTable.rows << QStringList{QStringLiteral("ICC (intercept)"), mlBounded(*r.icc, 3), mlEmDash};
    QString note = QStringLiteral("Variance = random-effect variance; SD = standard deviation. Estimator: ") + estimator +
                   QStringLiteral(". Random structure: ") + random + QStringLiteral(".");
    // The same three cases as in the variance card of resultBody(), so screen and report agree.
    if (r.randomEffectCorrelation)
        note += QStringLiteral(" Intercept–slope correlation = ") + mlBounded(*r.randomEffectCorrelation, 3) + QStringLiteral(".");
    else if (r.randomSlopeName)
        note += QStringLiteral(" Random intercept and slope are independent (uncorrelated).");
    // Two grouping factors have priority here, so the formula for the nested ICC is explained only
    // for a fit with one.
    if (r.nClustersSecondary)
        note += QStringLiteral(" A nested ICC is not defined for crossed random intercepts; interpret the two intercept variances "
                               "separately.");
    else if (r.icc)
        note += QStringLiteral(" ICC = τ₀₀ / (τ₀₀ + σ²).");
    randomTable.note = note;
    randomTable.title = QStringLiteral("Random Effects and Residual Variance");
    item.extraTables = QList<ReportTable>{randomTable};
    item.caution = QStringLiteral("Coefficients describe association within a clustered design, not causation.");
    return item;
}

// The report for an ordinal fit. It reads the outcome and cluster names from the choices and,
// unlike reportItem(), uses no stars and no interval columns, so its note needs no legend.
ReportItem ordinalReportItem(const OrdinalMixedResult& r, const MultilevelChoices& c) {
    const QString n = mlCount(r.n);
    ReportItem item;
    item.title = QStringLiteral("Ordinal Multilevel: ") + c.mlOutcome + QStringLiteral(" in ") + c.mlCluster;
    item.apaSummary = QStringLiteral("Cumulative-logit multilevel model of ") + c.mlOutcome + QStringLiteral(" nested in ") + c.mlCluster +
                      QStringLiteral(" (adaptive Gauss–Hermite ML): N = ") + n + QStringLiteral(", ") + mlCount(r.nClusters) +
                      QStringLiteral(" clusters, log-likelihood ≈ ") + mlFmt(r.logLikelihood, 2) +
                      QStringLiteral(", random-intercept variance ") + mlFmt(r.interceptVariance, 3) + QStringLiteral(".");
    ReportTable table;
    table.headers = {QStringLiteral("Term"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("OR"), QStringLiteral("z"),
                     QStringLiteral("p")};
    for (const OrdinalMixedParameter& e : r.coefficients) {
        table.rows << QStringList{mlq(e.name), mlFmt(e.estimate, 3), mlFmt(e.standardError, 3), mlExp(e.estimate, 3), mlFmt(e.z, 2),
                                  mlReportP(e.pValue)};
    }
    table.note = QStringLiteral("N = ") + n +
                 QStringLiteral(". B = cumulative logit coefficient; OR = exp(B); SE = standard error. Adaptive Gauss–Hermite maximum "
                                "likelihood (15 quadrature points); proportional odds assumed. Random-intercept variance = ") +
                 mlFmt(r.interceptVariance, 3) + QStringLiteral(" (logit scale).");
    table.title = QStringLiteral("Ordinal Multilevel Model of ") + c.mlOutcome;
    item.table = table;
    // The cutpoints go into an extra table, which leaves the main one to the predictors' effects,
    // as on the screen.
    ReportTable thresholds;
    thresholds.headers = {QStringLiteral("Threshold"), QStringLiteral("Estimate"), QStringLiteral("SE")};
    for (const OrdinalMixedParameter& t : r.thresholds)
        thresholds.rows << QStringList{mlq(t.name), mlFmt(t.estimate, 3), mlFmt(t.standardError, 3)};
    thresholds.note = QStringLiteral("Cutpoints between adjacent outcome categories on the logit scale.");
    thresholds.title = QStringLiteral("Category Thresholds");
    item.extraTables = QList<ReportTable>{thresholds};
    item.caution = QStringLiteral("Proportional odds assumed: each predictor shifts all category thresholds equally.");
    return item;
}

}  // namespace zentra::MultilevelPresenter
