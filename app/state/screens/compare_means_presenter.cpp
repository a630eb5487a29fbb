/*
 * Turns a finished compare-means fit into what the screen draws: tiles, tabs, cards and, where a
 * result may be staged, a report item. present picks the builder for the chosen test, and each
 * builder runs through its gates in order (roles, choices, a fit of the right type, enough data),
 * returning a one-line status card at the first that fails. The tests themselves are not computed
 * here; only intervals, a variance ratio and a few counts are derived from numbers already read.
 * Result texts take their variable names from the fit's key, because an earlier fit may stay on
 * screen while the next is computed.
 */
#include "app/state/screens/compare_means_presenter.h"
#include "app/state/screens/family_formatters.h"

#include "app/state/compare_means_fit.h"
#include "app/state/screens/survey_presenter.h"
#include "app/state/studio_state.h"
#include "app/state/weighted_tests_fit.h"
#include "core/compare/bayes_factors.h"
#include "core/compare/group_comparison_engine.h"
#include "core/compare/group_comparison_tests.h"
#include "core/describe/descriptive_statistics.h"

#include <boost/math/distributions/students_t.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace zentra {

namespace {

// Stands for "no value" throughout. The formatters below print it as "--", and since comparisons
// with NaN are false it earns no stars and never counts as significant.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The default note of bayesBlock, used by the independent and the paired t-test. The one-way
// comparison uses another scale and passes its own note.
const QString kPriorNote = QStringLiteral("JZS Cauchy prior on the standardized effect, r scale 0.71");

// The texts are plain pointers to string literals so that the table can be constexpr; they become
// QStrings at each lookup.
struct CatalogEntry {
    InferentialTest test;
    const char* name;
    const char* title;
    InferentialCategory category;
    const char* lede;
};

using C = InferentialCategory;
using T = InferentialTest;
// The order of the rows matters: tests() lists a category in this order, and entryOf falls back to
// the first row. The size must equal the number of rows. With a larger size the table would still
// compile, but the spare rows would have null names, and fromName would then match an empty text.
constexpr std::array<CatalogEntry, 17> kCatalog{{
    {T::tTest, "t-test", "Independent Samples t-Test", C::parametric, "Compare the mean of one outcome across two groups."},
    {T::pairedT, "Paired t-test", "Paired Samples t-Test", C::parametric, "Compare before and after numeric scores for the same cases."},
    {T::anova, "ANOVA", "One-Way ANOVA", C::parametric, "Compare a numeric outcome across three or more groups."},
    {T::ancova, "ANCOVA", "ANCOVA / Adjusted Group Comparison", C::parametric, "Compare groups on an outcome after adjusting for covariates."},
    {T::repeatedMeasures, "Repeated measures", "Repeated-Measures ANOVA", C::parametric, "Compare three or more repeated measures on the same cases (within-subjects)."},
    {T::mannWhitney, "Mann-Whitney U", "Mann-Whitney U", C::nonparametric, "Compare two groups by ranks when scores are ordinal or skewed."},
    {T::wilcoxon, "Wilcoxon signed-rank", "Wilcoxon Signed-Rank", C::nonparametric, "Compare paired before-after scores by ranks."},
    {T::kruskalWallis, "Kruskal-Wallis", "Kruskal-Wallis", C::nonparametric, "Compare three or more groups by rank."},
    {T::spearman, "Spearman", "Spearman Correlation", C::nonparametric, "Measure whether two variables move together by rank."},
    {T::ordinal, "Ordinal outcome", "Ordinal Outcome Trend", C::nonparametric, "Test an ordered outcome across groups."},
    {T::chiSquare, "Chi-square", "Chi-Square Test of Independence", C::categorical, "Test whether two categorical variables are associated."},
    {T::fisher, "Fisher exact", "Fisher Exact Test", C::categorical, "Exact test of association for small or sparse tables."},
    {T::mcnemar, "McNemar", "McNemar Test", C::categorical, "Test change in a paired binary outcome."},
    {T::correlation, "Correlation", "Correlation", C::regressionScale, "Measure linear and rank association between two fields."},
    {T::regression, "Regression", "Linear Regression", C::regressionScale, "Predict a numeric outcome from one or more predictors."},
    {T::logistic, "Logistic regression", "Binary Logistic Regression", C::regressionScale, "Model the odds of a binary outcome."},
    {T::reliability, "Reliability", "Scale Reliability", C::regressionScale, "Estimate internal consistency of a scale."},
}};

// A linear search that cannot fail: a test without a row gets the first one, the independent
// t-test. The reference points into the static table, so it stays valid for the life of the
// program.
const CatalogEntry& entryOf(InferentialTest test) {
    for (const auto& entry : kCatalog) {
        if (entry.test == test) return entry;
    }
    return kCatalog.front();
}

double orNaN(std::optional<double> value) { return value.value_or(kNaN); }

// Like the four builders after it, this sets kind and fills the member that belongs to that kind.
// The other members keep their defaults, so code that reads a block must look at kind first.
CmBlock lineBlock(QString symbol, QString title, QString detail, CmTint tint) {
    CmBlock block;
    block.kind = CmBlock::Kind::line;
    block.line = {std::move(symbol), std::move(title), std::move(detail), tint};
    return block;
}

CmBlock noteBlock(QString note) {
    CmBlock block;
    block.kind = CmBlock::Kind::note;
    block.note = std::move(note);
    return block;
}

CmBlock tableBlock(CmTable table) {
    CmBlock block;
    block.kind = CmBlock::Kind::table;
    block.table = std::move(table);
    return block;
}

CmBlock metricsBlock(std::vector<CmMetric> metrics) {
    CmBlock block;
    block.kind = CmBlock::Kind::metrics;
    block.metrics = std::move(metrics);
    return block;
}

// The two phrases complete a sentence about the evidence, such as "a group difference" against "no
// difference", so they are passed in lower case and without a full stop.
CmBlock bayesBlock(const BayesFactors::Result& result, QString alternative, QString null, QString priorNote = kPriorNote) {
    CmBlock block;
    block.kind = CmBlock::Kind::bayes;
    block.bf10 = result.bf10;
    block.logBF10 = result.logBF10;
    block.rscale = result.rscale;
    block.alternative = std::move(alternative);
    block.null = std::move(null);
    block.priorNote = std::move(priorNote);
    return block;
}

// The common form of each state that has no result: one card with one line, and no tabs, tiles or
// report item, so there is nothing to stage. Only rolesCard sets the two flags.
CmResultModel statusModel(QString title, QString tag, CmBlock line, bool emptyState = false, bool offersRoles = false) {
    CmResultModel model;
    CmCard card;
    card.title = std::move(title);
    card.tag = std::move(tag);
    card.emptyState = emptyState;
    card.offersRoles = offersRoles;
    card.blocks.push_back(std::move(line));
    model.card = std::move(card);
    return model;
}

// For data that lack the kinds of variable a test needs. The builders ask this first, since no
// choice in the Setup panel could help until the roles are confirmed.
CmResultModel rolesCard(QString title, QString detail) {
    return statusModel(QStringLiteral("Status"), CompareMeansCatalog::categoryTitle(InferentialCategory::parametric),
                       lineBlock(QStringLiteral("exclamationmark.triangle"), std::move(title), std::move(detail), CmTint::orange),
                       true, true);
}

// Shown before a run, and also after one when there is neither a usable fit nor a computation
// under way.
CmResultModel readyCard(QString detail) {
    return statusModel(QStringLiteral("Ready to run"), QStringLiteral("Setup on the right"),
                       lineBlock(QStringLiteral("arrow.right.circle"), QStringLiteral("Configure on the right"), std::move(detail),
                                 CmTint::blue));
}

// For choices or data that cannot give a result, such as the same group picked twice. Unlike
// rolesCard it does not set the flag that offers the roles.
CmResultModel checkCard(QString title, QString lineTitle, QString detail) {
    return statusModel(std::move(title), QStringLiteral("Check setup"),
                       lineBlock(QStringLiteral("exclamationmark.triangle"), std::move(lineTitle), std::move(detail),
                                 CmTint::orange));
}

// While a first result is computed there is nothing earlier to keep on screen.
CmResultModel computingCard() {
    return statusModel(QStringLiteral("Computing"), QStringLiteral("Setup on the right"),
                       lineBlock(QStringLiteral("hourglass"), QStringLiteral("Computing the comparison"),
                                 QStringLiteral("Results appear here when it is done."), CmTint::blue));
}

// The result the screen shows for the chosen test: the one of the current choices, or the
// previous one while the next is computed (its own names go with it).
template <class Fit>
const Fit* shownFit(const StudioState& state, const CmFit** whole = nullptr) {
    // The result is null in three cases: there is no fit, the fit was cancelled, or it holds the
    // result of another test type. The whole fit is handed out before these checks, so a caller
    // can tell a cancelled fit from an absent one, as oneWay does. The returned pointer points
    // into the fit and lives no longer than it.
    const CmFit* fit = state.cmShownFit();
    if (whole) *whole = fit;
    return fit && !fit->cancelled ? std::get_if<Fit>(&fit->result) : nullptr;
}

QString sizeWordD(double d) {
    const double size = std::fabs(d);
    if (size >= 0.8) return QStringLiteral("large");
    if (size >= 0.5) return QStringLiteral("medium");
    if (size >= 0.2) return QStringLiteral("small");
    return QStringLiteral("negligible");  // NaN compares false everywhere above
}

// Used for the one-way effect size and for ANCOVA's partial eta-squared. The bounds are inclusive,
// so 0.06 is "medium" and 0.059 is "small". A missing value falls through to "negligible" while
// its number prints as "--".
QString sizeWordEta(double eta) {
    const double size = std::fabs(eta);
    if (size >= 0.14) return QStringLiteral("large");
    if (size >= 0.06) return QStringLiteral("medium");
    if (size >= 0.01) return QStringLiteral("small");
    return QStringLiteral("negligible");
}

// cmPText already brings its own sign, so only "p " goes in front: 0.034 gives "p = .034" and
// 0.0002 gives "p < .001". A missing value has no sign, which is why it is written out here.
QString pPart(double p) { return std::isfinite(p) ? QStringLiteral("p ") + cmPText(p) : QStringLiteral("p = --"); }

QString stars(double p) {
    // Written as a negation so that NaN leaves here too; "p >= 0.05" would let it through to the
    // single star at the end.
    if (!(p < 0.05)) return {};
    if (p < 0.001) return QStringLiteral("***");
    if (p < 0.01) return QStringLiteral("**");
    return QStringLiteral("*");
}

// Explains each star level up to the one reached, since a reader of "**" also needs to know what
// one star means: 0.004 gives " *p < .05. **p < .01.". The leading space lets callers append it to
// a note, and a result that is not significant adds nothing.
QString starNote(double p) {
    static const std::array<QString, 3> legends{QStringLiteral("*p < .05."), QStringLiteral("**p < .01."),
                                                QStringLiteral("***p < .001.")};
    // The number of stars is also the number of legends to print, so the array must stay in the
    // order of one, two and three stars.
    const auto count = stars(p).size();
    QStringList parts;
    for (qsizetype i = 0; i < count; ++i) parts.append(legends[static_cast<std::size_t>(i)]);
    return parts.isEmpty() ? QString() : QStringLiteral(" ") + parts.join(QLatin1Char(' '));
}

// Only the equals sign goes, because a table cell needs none; "less than" must stay or the value
// would read as exact. So 0.004 gives ".004**" and 0.0002 gives "< .001***". The stars use the
// unrounded p: 0.0496 prints as ".050*".
QString pCellStarred(double p) {
    QString text = cmPText(p);
    text.remove(QStringLiteral("= "));
    return text + stars(p);
}

// Degrees of freedom are whole for classic tests and fractional after a Welch correction: 24
// prints as "24" and 17.34 as "17.3". NaN is not equal to itself, so it takes the second branch
// and prints as "--".
QString wholeOrOne(double df) { return std::floor(df) == df ? cmFmt(df, 0) : cmFmt(df, 1); }

// The first text of each pair is the key that cmResultTab stores and tabOf compares; the second is
// the label. ANCOVA uses the same keys with other labels, so a key must be changed in all these
// places together.
std::vector<CmTab> tTabs() {
    return {{QStringLiteral("result"), QStringLiteral("Test result")},
            {QStringLiteral("effect"), QStringLiteral("Effect size")},
            {QStringLiteral("diag"), QStringLiteral("Diagnostics")},
            {QStringLiteral("report"), QStringLiteral("Reporting")}};
}

// An unknown or empty key opens the reporting tab, which keeps the last branch of each builder a
// plain else. The model's selectedTab still holds the stored text, not this corrected one.
QString tabOf(const QString& tab) {
    if (tab == QStringLiteral("result") || tab == QStringLiteral("effect") || tab == QStringLiteral("diag")) return tab;
    return QStringLiteral("report");
}

// Levels other than 90, 95 and 99 fall back to 95. The level is read from the state when the
// result is drawn, not from the fit's key, so the interval follows the current choice even on a
// fit that was computed earlier.
double confidenceOf(const StudioState& state) {
    const auto level = state.cmConfidence();
    return (level == 90 || level == 95 || level == 99) ? static_cast<double>(level) : 95.0;
}

// The level is printed without decimals and the bounds with two, as in "95% CI [0.89, 3.11]". If
// the interval could not be computed, both bounds show as "--".
QString intervalText(double confidence, std::pair<double, double> interval) {
    return cmFmt(confidence, 0) + QStringLiteral("% CI [") + cmFmt(interval.first, 2) + QStringLiteral(", ") +
           cmFmt(interval.second, 2) + QStringLiteral("]");
}

}  // namespace

namespace CompareMeansCatalog {

// The same text that fromName reads back, so changing a name in the catalog also changes which
// texts are recognised.
QString name(InferentialTest test) { return QString::fromUtf8(entryOf(test).name); }
QString title(InferentialTest test) { return QString::fromUtf8(entryOf(test).title); }
QString lede(InferentialTest test) { return QString::fromUtf8(entryOf(test).lede); }
InferentialCategory category(InferentialTest test) { return entryOf(test).category; }

// There is no default case, so a compiler that warns about unhandled enumerators points here when
// a category is added. The empty text at the end covers a value outside the enumeration.
QString categoryTitle(InferentialCategory category) {
    switch (category) {
        case C::parametric: return QStringLiteral("Parametric compare");
        case C::nonparametric: return QStringLiteral("Nonparametric / ranked");
        case C::categorical: return QStringLiteral("Categorical / exact");
        case C::regressionScale: return QStringLiteral("Regression / scale");
    }
    return {};
}

// Returns the tests in catalog order, and an empty list for a category without rows.
std::vector<InferentialTest> tests(InferentialCategory category) {
    std::vector<InferentialTest> found;
    for (const auto& entry : kCatalog) {
        if (entry.category == category) found.push_back(entry.test);
    }
    return found;
}

// The match is exact and case-sensitive: "ANOVA" is found, "anova" is not. Unlike entryOf it has
// no fallback, so the caller can tell an unknown name from the t-test.
std::optional<InferentialTest> fromName(const QString& text) {
    for (const auto& entry : kCatalog) {
        if (text == QString::fromUtf8(entry.name)) return entry.test;
    }
    return std::nullopt;
}

// These are the four tests with a builder of their own below. A test added here also needs a case
// in present, or choosing it would show the independent t-test.
std::vector<InferentialTest> offeredTests() { return {T::tTest, T::pairedT, T::anova, T::ancova}; }

QString shortLabel(InferentialTest test) {
    switch (test) {
        case T::tTest: return QStringLiteral("t-Test");
        case T::pairedT: return QStringLiteral("Paired t-Test");
        case T::anova: return QStringLiteral("One-way ANOVA");
        case T::ancova: return QStringLiteral("ANCOVA");
        // A test without a short form of its own uses its full catalog title, so the label is not
        // empty for a test that has a row.
        default: return title(test);
    }
}

QString typeLabel(TTestType type) {
    switch (type) {
        case TTestType::automatic: return QStringLiteral("Auto");
        case TTestType::welch: return QStringLiteral("Welch");
        case TTestType::student: return QStringLiteral("Student");
    }
    return {};
}

}  // namespace CompareMeansCatalog

QString cmFmt(double value, int decimals) {
    // Infinity is treated like NaN, so a ratio with a zero divisor also prints as "--".
    if (!std::isfinite(value)) return QStringLiteral("--");
    QString text = QString::number(value, 'f', decimals);
    // A value that rounds to zero prints without a sign.
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).toDouble() == 0.0) text.remove(0, 1);
    return text;
}

// The sign is part of the text because small values need another one: 0.0312 gives "= .031" and
// 0.0004 gives "< .001". Callers that want the bare number remove "= " and must leave "< " in
// place.
QString cmPText(double p) {
    if (!std::isfinite(p)) return QStringLiteral("--");
    if (p < 0.001) return QStringLiteral("< .001");
    QString text = QString::number(p, 'f', 3);
    // A p value cannot exceed 1, so the zero before the point says nothing and is dropped. A value
    // that rounds up to "1.000" keeps its first digit.
    if (text.startsWith(QStringLiteral("0."))) text.remove(0, 1);
    return QStringLiteral("= ") + text;
}

// The form for tables with a single significance level: no equals sign and at most one star, so
// 0.0004 gives "< .001*". Tables that tell three levels apart use pCellStarred instead.
QString cmPCell(double p) {
    if (!std::isfinite(p)) return QStringLiteral("--");
    if (p < 0.001) return QStringLiteral("< .001*");
    QString text = QString::number(p, 'f', 3);
    if (text.startsWith(QStringLiteral("0."))) text.remove(0, 1);
    // The star is decided on the value itself, not on its rounded text, so 0.0496 shows as ".050*"
    // and 0.0504 as ".050".
    return p < 0.05 ? text + QLatin1Char('*') : text;
}

namespace CompareMeansPresenter {

// Gives the bounds of a two-sided t interval around a mean difference, or a pair of NaN if an
// input is not usable.
std::pair<double, double> meanDifferenceInterval(double difference, double standardError, double df, double confidence) {
    // This must come before the distribution is built, since Boost's default policy throws on
    // degrees of freedom that are not positive. "!(df > 0)" also catches NaN, which "df <= 0"
    // would let pass.
    if (!std::isfinite(difference) || !std::isfinite(standardError) || !(df > 0) || !std::isfinite(df)) return {kNaN, kNaN};
    const boost::math::students_t distribution(df);
    // Half of what lies outside the interval belongs to each tail: 95 gives 0.5 + 0.475 = 0.975.
    // With 10 degrees of freedom that quantile is about 2.228, so a difference of 2 with a
    // standard error of 0.5 gives 0.89 to 3.11. At 100 the quantile would be infinite;
    // confidenceOf passes 99 at most.
    const double critical = boost::math::quantile(distribution, 0.5 + confidence / 200.0);
    return {difference - critical * standardError, difference + critical * standardError};
}

// Checks what the user can put right first, in the order they would do it: roles, then a run, then
// two different groups. Only after that does it look at the fit and at the size of the groups.
CmResultModel tTest(const StudioState& state) {
    if (state.numericVariables().empty() || state.anovaGroupingVariables().empty()) {
        return rolesCard(QStringLiteral("Need a numeric outcome and a grouping field"),
                         QStringLiteral("Confirm them in Variable Roles, then set up the test on the right."));
    }
    if (!state.cmHasRun()) {
        return readyCard(QStringLiteral("Pick the outcome and two groups in the Setup panel, then Run t-test. Results appear here."));
    }
    // This looks at the current choices, not at the fit, so picking the same group twice replaces
    // an earlier result at once. Two empty choices are equal as well and end here.
    if (state.cmGroup1() == state.cmGroup2()) {
        return checkCard(QStringLiteral("Pick two different groups"), QStringLiteral("Groups must differ"),
                         QStringLiteral("Group 1 and Group 2 are the same. Choose two distinct categories."));
    }
    const CmFit* whole = nullptr;
    // Both pointers come from one call: fit has the numbers, whole has the key with the names they
    // belong to. Where fit is not null, whole is not null either, so the reads below need no check
    // of their own.
    const CmTTestFit* fit = shownFit<CmTTestFit>(state, &whole);
    if (!fit) return state.cmFitRunning() ? computingCard() : readyCard(QStringLiteral("Pick the outcome and two groups in the Setup panel, then Run t-test. Results appear here."));
    // The key lists the outcome, the grouping variable, group 1 and group 2, in that order.
    // value() gives an empty text for a place the list lacks, where an index would be out of
    // range.
    const QString outcome = whole->key.names.value(0);
    const QString grouping = whole->key.names.value(1);
    const QString g1 = whole->key.names.value(2);
    const QString g2 = whole->key.names.value(3);
    // One value has no standard deviation, and the standard error below divides by na + nb - 2,
    // and by na and nb. Stopping here keeps those divisors above zero.
    if (fit->first.n < 2 || fit->second.n < 2) {
        return checkCard(QStringLiteral("Not enough data"), QStringLiteral("Each group needs 2+ values"),
                         QStringLiteral("Group 1 has ") + QString::number(fit->first.n) + QStringLiteral(" and Group 2 has ") +
                             QString::number(fit->second.n) + QStringLiteral(" usable values."));
    }

    // With survey weights the weighted comparison takes the place of the unweighted results.
    if (state.surveyWeightsApply()) {
        if (const CmWeightedFit* weighted = state.cmShownWeighted()) return weightedComparison(*weighted);
        return statusModel(QStringLiteral("Computing"), QStringLiteral("Setup on the right"),
                           lineBlock(QStringLiteral("hourglass"), QStringLiteral("Computing the weighted comparison"),
                                     QStringLiteral("Results appear here when it is done."), CmTint::blue));
    }

    CmResultModel model;
    model.tabs = tTabs();
    model.selectedTab = state.cmResultTab();
    // Read from the fit's key, so the texts and the standard error match the variant that was
    // computed, even if the choice has changed since.
    const bool student = whole->key.student;
    const auto& result = fit->test;
    // Without a test result the model has its tabs but no card and no report item.
    if (!result) return model;

    const QString word = student ? QStringLiteral("Student") : QStringLiteral("Welch");
    const double meanA = fit->first.mean;
    const double meanB = fit->second.mean;
    const double sdA = fit->first.sd;
    const double sdB = fit->second.sd;
    const std::int64_t sizeA = fit->first.n;
    const std::int64_t sizeB = fit->second.n;
    const double na = static_cast<double>(sizeA);
    const double nb = static_cast<double>(sizeB);
    // The interval must rest on the same variance assumption as the test, or it could include zero
    // while p says otherwise. Student pools: SDs of 2 and 2 with 10 values each give sqrt(4 × 0.2)
    // = 0.89. Welch keeps the groups apart: SDs of 2 and 4 with 10 and 20 values give sqrt(0.4 +
    // 0.8) = 1.10.
    const double standardError =
        student ? std::sqrt(((na - 1) * sdA * sdA + (nb - 1) * sdB * sdB) / (na + nb - 2) * (1 / na + 1 / nb))
                : std::sqrt(sdA * sdA / na + sdB * sdB / nb);
    const double confidence = confidenceOf(state);
    const auto interval = meanDifferenceInterval(result->meanDifference, standardError, result->degreesOfFreedom, confidence);
    const QString differenceText = QStringLiteral("mean difference = ") + cmFmt(result->meanDifference, 2) +
                                   QStringLiteral(", ") + intervalText(confidence, interval);
    const double p = result->pValue;
    // Student's degrees of freedom are whole, na + nb - 2, while Welch's are usually fractional
    // and keep one decimal.
    const QString dfText = cmFmt(result->degreesOfFreedom, student ? 0 : 1);
    QString pShort = cmPText(p);
    pShort.remove(QStringLiteral("= "));
    // Shared by the reporting card and the report item, so what is staged repeats the statistics
    // that were on screen.
    const QString sentenceStats = QStringLiteral("t(") + cmFmt(result->degreesOfFreedom, 1) + QStringLiteral(") = ") +
                                  cmFmt(result->t, 2) + QStringLiteral(", ") + pPart(p) + QStringLiteral(", d = ") +
                                  cmFmt(result->effectSizeD, 2) + QStringLiteral(", ") + differenceText + QStringLiteral(".");
    const QString testNote = (student ? QStringLiteral("Student's") : QStringLiteral("Welch's")) +
                             QStringLiteral(" t-test; p is two-tailed.");

    CmCard card;
    // The tab decides only which card is built. The report item further down is the same whichever
    // tab is open.
    const QString tab = tabOf(model.selectedTab);
    if (tab == QStringLiteral("result")) {
        card.title = outcome + QStringLiteral(" by ") + grouping;
        card.tag = word + QStringLiteral(" t");
        CmTable table;
        table.columns = {{QStringLiteral("Measure"), 130, false}, {QStringLiteral("Group"), 120, false},
                         {QStringLiteral("n"), 44, true},        {QStringLiteral("M"), 62, true},
                         {QStringLiteral("SD"), 62, true},       {QStringLiteral("t"), 56, true},
                         {QStringLiteral("df"), 56, true},       {QStringLiteral("p"), 56, true}};
        // t, df and p describe the comparison of both groups, not one of them, so they stand in
        // the first row and the second leaves them empty. The outcome's name is likewise written
        // once.
        table.rows = {{outcome, g1, QString::number(sizeA), cmFmt(meanA, 2), cmFmt(sdA, 2), cmFmt(result->t, 2), dfText, pShort},
                      {QString(), g2, QString::number(sizeB), cmFmt(meanB, 2), cmFmt(sdB, 2), QString(), QString(), QString()}};
        card.blocks.push_back(tableBlock(std::move(table)));
        card.blocks.push_back(noteBlock(QStringLiteral("M and SD are the group mean and standard deviation. ") + testNote));
        card.blocks.push_back(lineBlock(QStringLiteral("plus.forwardslash.minus"), QStringLiteral("Mean difference ") + cmFmt(result->meanDifference, 2),
                                        intervalText(confidence, interval) + QStringLiteral(" for ") + g1 +
                                            QStringLiteral(" minus ") + g2 + QStringLiteral("."),
                                        CmTint::blue));
        // The Bayes factor is optional in the fit; without one the card simply ends earlier.
        if (fit->bayes) card.blocks.push_back(bayesBlock(*fit->bayes, QStringLiteral("a group difference"), QStringLiteral("no difference")));
    } else if (tab == QStringLiteral("effect")) {
        card.title = QStringLiteral("Effect size");
        card.tag = QStringLiteral("Cohen's d");
        card.blocks.push_back(metricsBlock({{QStringLiteral("Cohen's d"), cmFmt(result->effectSizeD, 2), sizeWordD(result->effectSizeD)}}));
    } else if (tab == QStringLiteral("diag")) {
        card.title = QStringLiteral("Diagnostics");
        card.tag = QStringLiteral("Assumptions");
        const double va = fit->first.variance;
        const double vb = fit->second.variance;
        double low = std::min(va, vb);
        // Two constant groups have variances of zero, and the floor keeps the division defined: 0
        // / 1e-12 gives a ratio of 0. The negated comparison also replaces a NaN.
        if (!(low >= 1e-12)) low = 1e-12;
        // Larger over smaller, so the order of the groups does not matter: variances of 9 and 2.5
        // give 3.6 either way, which is above 3 and raises the caution. A ratio of exactly 3 still
        // counts as similar.
        const double ratio = std::max(va, vb) / low;
        if (ratio > 3) {
            card.blocks.push_back(lineBlock(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Variance ratio ") + cmFmt(ratio, 2),
                                            QStringLiteral("Variances differ substantially; Welch (the default) is appropriate."),
                                            CmTint::orange));
        } else {
            card.blocks.push_back(lineBlock(QStringLiteral("checkmark.seal"), QStringLiteral("Variance ratio ") + cmFmt(ratio, 2),
                                            QStringLiteral("Variances are reasonably similar."), CmTint::blue));
        }
        // Both groups must reach 30, since a large group does not make up for a small one: 200 and
        // 12 still give the caution.
        const bool large = sizeA >= 30 && sizeB >= 30;
        card.blocks.push_back(lineBlock(large ? QStringLiteral("checkmark.seal") : QStringLiteral("exclamationmark.triangle"),
                                        QStringLiteral("Group sizes"),
                                        g1 + QStringLiteral(": n=") + QString::number(sizeA) + QStringLiteral(", ") + g2 +
                                            QStringLiteral(": n=") + QString::number(sizeB) + QStringLiteral(". ") +
                                            (large ? QStringLiteral("Adequate for the central limit theorem.")
                                                   : QStringLiteral("Small groups; treat normality as exploratory.")),
                                        large ? CmTint::blue : CmTint::orange));
    } else {
        card.title = QStringLiteral("Report-ready summary");
        card.tag = QStringLiteral("APA style");
        // The unrounded p decides, and NaN counts as not significant, so a failed test is never
        // announced as a finding.
        const bool significant = p < 0.05;
        card.blocks.push_back(lineBlock(significant ? QStringLiteral("checkmark.seal") : QStringLiteral("exclamationmark.triangle"),
                                        significant ? QStringLiteral("Statistically significant difference")
                                                    : QStringLiteral("No statistically significant difference"),
                                        QStringLiteral("An independent-samples ") + word + QStringLiteral(" t-test compared ") +
                                            outcome + QStringLiteral(" between ") + g1 + QStringLiteral(" and ") + g2 +
                                            QStringLiteral(". ") + sentenceStats,
                                        significant ? CmTint::blue : CmTint::orange));
        card.blocks.push_back(lineBlock(QStringLiteral("xmark.seal"), QStringLiteral("Do not overclaim"),
                                        QStringLiteral("A group difference is association, not causation. Report the effect size and CI alongside the p-value."),
                                        CmTint::orange));
    }
    model.card = std::move(card);

    // Built outside the tab branches, so the result can be staged from whichever tab is open. It
    // adds each group's mean and standard deviation, which the reporting card's sentence leaves
    // out.
    ReportItem item;
    item.title = QStringLiteral("Comparison of ") + outcome + QStringLiteral(" by ") + grouping;
    item.apaSummary = QStringLiteral("An independent-samples ") + word + QStringLiteral(" t-test compared ") + outcome +
                      QStringLiteral(" between ") + g1 + QStringLiteral(" (M = ") + cmFmt(meanA, 2) + QStringLiteral(", SD = ") +
                      cmFmt(sdA, 2) + QStringLiteral(") and ") + g2 + QStringLiteral(" (M = ") + cmFmt(meanB, 2) +
                      QStringLiteral(", SD = ") + cmFmt(sdB, 2) + QStringLiteral("). The difference was ") +
                      (p < 0.05 ? QStringLiteral("statistically significant") : QStringLiteral("not statistically significant")) +
                      QStringLiteral(", ") + sentenceStats;
    ReportTable table;
    // M and SD appear twice, once for each group; only the group headers below tell which pair is
    // whose.
    table.headers = {QStringLiteral("Variable"), QStringLiteral("M"), QStringLiteral("SD"), QStringLiteral("M"), QStringLiteral("SD"),
                     QStringLiteral("t"), QStringLiteral("df"), QStringLiteral("p"), QStringLiteral("d")};
    table.rows = {{outcome, cmFmt(meanA, 2), cmFmt(sdA, 2), cmFmt(meanB, 2), cmFmt(sdB, 2), cmFmt(result->t, 2),
                   cmFmt(result->degreesOfFreedom, 1), pCellStarred(p), cmFmt(result->effectSizeD, 2)}};
    // The spans must add up to the nine columns: 1 for the variable, 2 for each group, then four
    // single ones for t, df, p and d. A column added to the headers needs a span here and a cell
    // in the row.
    table.groupHeaders = QList<ReportGroupHeader>{{QString(), 1},
                                                  {g1 + QStringLiteral(" (n = ") + QString::number(sizeA) + QStringLiteral(")"), 2},
                                                  {g2 + QStringLiteral(" (n = ") + QString::number(sizeB) + QStringLiteral(")"), 2},
                                                  {QString(), 1}, {QString(), 1}, {QString(), 1}, {QString(), 1}};
    // starNote brings its own leading space, so nothing stands between the two parts.
    table.note = QStringLiteral("M and SD are the group mean and standard deviation; d is Cohen's d. ") + testNote + starNote(p);
    item.table = std::move(table);
    item.caution = QStringLiteral("A group difference is association, not causation.");
    model.item = std::move(item);
    return model;
}

// Works from the weighted fit alone and does not look at the state, so names, numbers and variance
// method belong to one computation. The model has tiles and one card but no tabs.
CmResultModel weightedComparison(const CmWeightedFit& fit) {
    if (!fit.result) {
        return statusModel(QStringLiteral("Cannot compare"), QStringLiteral("Check setup"),
                           lineBlock(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Weighted comparison unavailable"),
                                     QStringLiteral("Need two distinct groups with weighted, complete cases and a positive weight column."),
                                     CmTint::orange));
    }
    const SurveyMeansComparison& r = *fit.result;
    const CmWeightedKey& key = fit.key;
    const QString g1 = key.group1;
    const QString g2 = key.group2;
    QString pShort = cmPText(r.pValue);
    pShort.remove(QStringLiteral("= "));
    // The method's name goes into the sentence and the table note, so a reader of the report can
    // see which variance the standard error rests on.
    const QString method = SurveyPresenter::varianceMethodName(r.varianceMethod);
    // Only a linearised or replicate variance is design-based; the naive weighted variance treats
    // the sample as a simple random one, and the texts say so.
    const bool designBased = SurveyPresenter::isDesignBased(r.varianceMethod);
    // From here on the numbers are turned into text once and used again in the tiles, the sentence
    // and the table, so the three cannot differ in rounding.
    const QString df = QString::number(r.designDegreesOfFreedom);
    const QString mean1 = cmFmt(r.mean1, 2);
    const QString mean2 = cmFmt(r.mean2, 2);
    const QString difference = cmFmt(r.difference, 2);
    // One decimal more than the means get, because a standard error is often much smaller than
    // they are: 0.043 would show as 0.04.
    const QString se = cmFmt(r.standardError, 3);
    const QString t = cmFmt(r.t, 2);
    const QString lower = cmFmt(r.lowerBound, 2);
    const QString upper = cmFmt(r.upperBound, 2);

    CmResultModel model;
    // The difference is labelled as group 2 minus group 1, while the unweighted card labels its
    // own as group 1 minus group 2. The signs of the two must therefore be read in opposite
    // directions.
    model.tiles = {{QStringLiteral("Weighted mean ") + g1, mean1, QStringLiteral("n = ") + QString::number(r.n1)},
                   {QStringLiteral("Weighted mean ") + g2, mean2, QStringLiteral("n = ") + QString::number(r.n2)},
                   {QStringLiteral("Difference"), difference, g2 + QStringLiteral(" - ") + g1},
                   {QStringLiteral("Std. error"), se, designBased ? QStringLiteral("design-based") : QStringLiteral("SRS assumed")},
                   {QStringLiteral("t"), t, QStringLiteral("Wald")},
                   {QStringLiteral("Design df"), df, QStringLiteral("PSUs - strata")},
                   {QStringLiteral("p"), pShort, QStringLiteral("two-tailed")},
                   // Written as the sentence and the weighted correlation's tile write it: "-1.12–83.76"
                   // reads as a subtraction.
                   {QStringLiteral("95% CI"), QStringLiteral("[") + lower + QStringLiteral(", ") + upper + QStringLiteral("]"),
                    QStringLiteral("of difference")}};
    // One symbol for each tile, in the same order and kept in a list of its own: a tile that is
    // added, removed or moved needs the same change here.
    model.tileSymbols = {QStringLiteral("scalemass"), QStringLiteral("scalemass"), QStringLiteral("plusminus"),
                         QStringLiteral("plus.forwardslash.minus"), QStringLiteral("function"), QStringLiteral("number"),
                         QStringLiteral("checkmark.seal"), QStringLiteral("arrow.left.and.right")};
    CmCard card;
    card.title = designBased ? QStringLiteral("Design-based comparison") : QStringLiteral("Weighted comparison");
    card.tag = r.varianceMethod == DesignVarianceMethod::taylorLinearization ? QStringLiteral("Taylor sandwich")
                                                                              : QStringLiteral("Weighted robust");
    // Both wordings say that this is not an unweighted t-test, since the card appears in the place
    // where that test is otherwise shown.
    card.blocks.push_back(lineBlock(
        QStringLiteral("scalemass"), QStringLiteral("Weighted mean difference with ") + key.design.weight,
        designBased ? QStringLiteral("The difference and its standard error are design-based (weighted regression on the group indicator). "
                                     "This is the survey comparison, not an unweighted t-test.")
                    : QStringLiteral("The difference is weighted (weighted regression on the group indicator); its standard error assumes "
                                     "simple random sampling and is not design-based. Declare strata or clusters for a design-based "
                                     "comparison. This is not an unweighted t-test."),
        CmTint::blue));
    for (const AnalysisReadinessIssue& issue : r.readiness.issues) {
        // An entry marked ready reports no problem and is passed over. Of the others, a blocked
        // one is named as such and the rest are shown as cautions.
        if (issue.status == AnalysisReadinessStatus::ready) continue;
        card.blocks.push_back(lineBlock(QStringLiteral("exclamationmark.triangle"),
                                        issue.status == AnalysisReadinessStatus::blocked ? QStringLiteral("Blocked") : QStringLiteral("Caution"),
                                        QString::fromStdString(issue.message), CmTint::orange));
    }
    model.card = std::move(card);
    // A blocked comparison shows its numbers and reasons but offers nothing to stage.
    if (!r.readiness.canRun()) return model;

    // Reached only if the comparison may run, so a model with an item is one that can be staged.
    ReportItem item;
    item.title = QStringLiteral("Weighted comparison: ") + key.outcome + QStringLiteral(" by ") + key.grouping;
    // The design-based wording is chosen at both ends of the sentence. Changing only one end would
    // make the report contradict itself about its standard error.
    item.apaSummary = (designBased ? QStringLiteral("Design-based weighted comparison of ") : QStringLiteral("Weighted comparison of ")) +
                      key.outcome + QStringLiteral(" between ") + g1 + QStringLiteral(" (M = ") + mean1 + QStringLiteral(") and ") + g2 +
                      QStringLiteral(" (M = ") + mean2 + QStringLiteral("): difference = ") + difference + QStringLiteral(" (SE = ") + se +
                      QStringLiteral(", 95% CI [") + lower + QStringLiteral(", ") + upper + QStringLiteral("]), t(") + df +
                      QStringLiteral(") = ") + t + QStringLiteral(", p ") + cmPText(r.pValue) +
                      (designBased ? QStringLiteral(". Standard errors are design-based (") + method + QStringLiteral(").")
                                   : QStringLiteral(". Standard errors are weighted but assume simple random sampling (") + method +
                                         QStringLiteral("); they are not design-based."));
    ReportTable table;
    table.headers = {QStringLiteral("Statistic"), QStringLiteral("Value")};
    // The same texts as in the tiles, one statistic to a row, without the sample sizes.
    table.rows = {{QStringLiteral("Weighted mean ") + g1, mean1},
                  {QStringLiteral("Weighted mean ") + g2, mean2},
                  {QStringLiteral("Difference"), difference},
                  {QStringLiteral("SE"), se},
                  {QStringLiteral("t"), t},
                  {QStringLiteral("Design df"), df},
                  {QStringLiteral("95% CI"), QStringLiteral("[") + lower + QStringLiteral(", ") + upper + QStringLiteral("]")},
                  {QStringLiteral("p"), pShort}};
    table.note = designBased ? QStringLiteral("Design-based weighted mean comparison (") + method + QStringLiteral(").")
                             : QStringLiteral("Weighted mean comparison (") + method +
                                   QStringLiteral("); the variance assumes simple random sampling and is not design-based.");
    item.table = std::move(table);
    item.caution = QStringLiteral("Weighted comparison reflects the population difference under the declared design; misspecified "
                                  "weights, strata, or clusters bias the standard error.");
    model.item = std::move(item);
    return model;
}

// Follows the same order of gates as tTest, with two different numeric columns in place of two
// groups. Survey weights are not looked at here.
CmResultModel paired(const StudioState& state) {
    if (state.numericVariables().size() < 2) {
        return rolesCard(QStringLiteral("Need two numeric fields"),
                         QStringLiteral("Paired t needs a before and an after numeric column for the same cases. Confirm them in Variable Roles."));
    }
    if (!state.cmHasRun()) {
        return readyCard(QStringLiteral("Pick the before and after fields in the Setup panel, then Run paired t-test. Results appear here."));
    }
    // A column compared with itself has a change of zero in each case, so no spread to test
    // against. Two empty choices are caught here as well.
    if (state.cmPairBefore() == state.cmPairAfter()) {
        return checkCard(QStringLiteral("Pick two different fields"), QStringLiteral("Before and after are the same"),
                         QStringLiteral("Choose two distinct numeric columns."));
    }
    const CmFit* whole = nullptr;
    const CmPairedFit* fit = shownFit<CmPairedFit>(state, &whole);
    if (!fit) return state.cmFitRunning() ? computingCard() : readyCard(QStringLiteral("Pick the before and after fields in the Setup panel, then Run paired t-test. Results appear here."));
    // The key lists the earlier measure first and the later one second. The texts below rely on
    // that order when they speak of after minus before.
    const QString before = whole->key.names.value(0);
    const QString after = whole->key.names.value(1);
    const std::int64_t n = fit->pairs;
    // Counts cases with both values, not the values of each column: two columns of 50 values that
    // share one complete case stop here.
    if (n < 2) {
        return checkCard(QStringLiteral("Not enough complete pairs"), QStringLiteral("Need 2+ complete pairs"),
                         QStringLiteral("Only ") + QString::number(n) + QStringLiteral(" cases have both values present."));
    }
    CmResultModel model;
    model.tabs = tTabs();
    model.selectedTab = state.cmResultTab();
    const auto& result = fit->test;
    // As in tTest, a fit without a test result leaves the tabs in place but gives no card and
    // nothing to stage.
    if (!result) return model;

    const double meanBefore = fit->before.mean;
    const double meanAfter = fit->after.mean;
    const double sdBefore = fit->before.sd;
    const double sdAfter = fit->after.sd;
    const double p = result->pValue;
    const double confidence = confidenceOf(state);
    // The fit does not hand over a standard error here, so it is recovered from t, which is the
    // mean change divided by it: a change of 1.5 with t = 3 gives 0.5. A t of zero would mean
    // dividing by zero, so the error becomes NaN and the interval shows as "--".
    const double standardError = result->t != 0 ? result->meanDifference / result->t : kNaN;
    const auto interval = meanDifferenceInterval(result->meanDifference, standardError, result->degreesOfFreedom, confidence);
    // The degrees of freedom are whole here, one less than the number of pairs, so no decimals are
    // printed. The effect size is named dz because it relates the change to the spread of the
    // changes, not to the spread of the scores.
    const QString stats = QStringLiteral("t(") + cmFmt(result->degreesOfFreedom, 0) + QStringLiteral(") = ") + cmFmt(result->t, 2) +
                          QStringLiteral(", ") + pPart(p) + QStringLiteral(", dz = ") + cmFmt(result->effectSizeD, 2) +
                          QStringLiteral(", mean change = ") + cmFmt(result->meanDifference, 2) + QStringLiteral(", ") +
                          intervalText(confidence, interval) + QStringLiteral(".");

    CmCard card;
    const QString tab = tabOf(model.selectedTab);
    if (tab == QStringLiteral("result")) {
        card.title = before + QStringLiteral(" vs ") + after;
        card.tag = QStringLiteral("Paired t");
        // Each metric has a name, a value and a small caption. cmPText keeps its sign here, so the
        // p tile reads "= .034" or "< .001".
        card.blocks.push_back(metricsBlock({{QStringLiteral("t"), cmFmt(result->t, 2), QStringLiteral("df = ") + wholeOrOne(result->degreesOfFreedom)},
                                            {QStringLiteral("p"), cmPText(p), QStringLiteral("two-tailed")},
                                            {QStringLiteral("Mean diff"), cmFmt(result->meanDifference, 2), QStringLiteral("after - before")},
                                            {QStringLiteral("n pairs"), QString::number(n), QStringLiteral("complete cases")}}));
        card.blocks.push_back(lineBlock(QStringLiteral("plus.forwardslash.minus"), intervalText(confidence, interval),
                                        QStringLiteral("Interval of the mean change (after - before)."), CmTint::blue));
        if (fit->bayes) card.blocks.push_back(bayesBlock(*fit->bayes, QStringLiteral("a change"), QStringLiteral("no change")));
    } else if (tab == QStringLiteral("effect")) {
        card.title = QStringLiteral("Effect size");
        card.tag = QStringLiteral("Cohen's dz");
        card.blocks.push_back(metricsBlock({{QStringLiteral("Cohen's dz"), cmFmt(result->effectSizeD, 2), sizeWordD(result->effectSizeD)}}));
    } else if (tab == QStringLiteral("diag")) {
        card.title = QStringLiteral("Diagnostics");
        card.tag = QStringLiteral("Assumptions");
        // The pairs are what counts, because the test works on one difference for each case: 40
        // pairs are enough, however the 80 single values are spread.
        const bool large = n >= 30;
        card.blocks.push_back(lineBlock(large ? QStringLiteral("checkmark.seal") : QStringLiteral("exclamationmark.triangle"),
                                        QStringLiteral("Pairs"),
                                        QString::number(n) + QStringLiteral(" complete pairs. ") +
                                            (large ? QStringLiteral("Adequate for the central limit theorem.")
                                                   : QStringLiteral("Small sample; treat the normality of differences as exploratory.")),
                                        large ? CmTint::blue : CmTint::orange));
        card.blocks.push_back(lineBlock(QStringLiteral("info.circle"), QStringLiteral("What is tested"),
                                        QStringLiteral("The paired t-test evaluates whether the mean within-case change (after - before) differs from zero."),
                                        CmTint::blue));
    } else {
        card.title = QStringLiteral("Report-ready summary");
        card.tag = QStringLiteral("APA style");
        const bool significant = p < 0.05;
        // The reporting card gives the means only; the standard deviations and the number of cases
        // are added in the staged summary below.
        card.blocks.push_back(lineBlock(significant ? QStringLiteral("checkmark.seal") : QStringLiteral("exclamationmark.triangle"),
                                        significant ? QStringLiteral("Statistically significant change")
                                                    : QStringLiteral("No statistically significant change"),
                                        QStringLiteral("A paired-samples t-test compared ") + before + QStringLiteral(" (M = ") +
                                            cmFmt(meanBefore, 2) + QStringLiteral(") and ") + after + QStringLiteral(" (M = ") +
                                            cmFmt(meanAfter, 2) + QStringLiteral("). ") + stats,
                                        significant ? CmTint::blue : CmTint::orange));
    }
    model.card = std::move(card);

    // As in tTest, the item does not depend on the open tab.
    ReportItem item;
    item.title = QStringLiteral("Paired comparison of ") + before + QStringLiteral(" and ") + after;
    item.apaSummary = QStringLiteral("A paired-samples t-test compared ") + before + QStringLiteral(" (M = ") + cmFmt(meanBefore, 2) +
                      QStringLiteral(", SD = ") + cmFmt(sdBefore, 2) + QStringLiteral(") and ") + after + QStringLiteral(" (M = ") +
                      cmFmt(meanAfter, 2) + QStringLiteral(", SD = ") + cmFmt(sdAfter, 2) + QStringLiteral(") for ") +
                      QString::number(n) + QStringLiteral(" cases. The change was ") +
                      (p < 0.05 ? QStringLiteral("statistically significant") : QStringLiteral("not statistically significant")) +
                      QStringLiteral(", ") + stats;
    ReportTable table;
    table.headers = {QStringLiteral("Measure"), QStringLiteral("M"), QStringLiteral("SD"), QStringLiteral("M"), QStringLiteral("SD"),
                     QStringLiteral("t"), QStringLiteral("df"), QStringLiteral("p"), QStringLiteral("d")};
    // The row is called "Score" because it covers both columns; their names stand in the group
    // headers above the two pairs of M and SD.
    table.rows = {{QStringLiteral("Score"), cmFmt(meanBefore, 2), cmFmt(sdBefore, 2), cmFmt(meanAfter, 2), cmFmt(sdAfter, 2),
                   cmFmt(result->t, 2), cmFmt(result->degreesOfFreedom, 0), pCellStarred(p), cmFmt(result->effectSizeD, 2)}};
    // The same n goes into both headers, since only complete pairs are used.
    const QString nText = QStringLiteral(" (n = ") + QString::number(n) + QStringLiteral(")");
    // Again the spans add up to the nine columns: 1 + 2 + 2 + 4 × 1.
    table.groupHeaders = QList<ReportGroupHeader>{{QString(), 1}, {before + nText, 2}, {after + nText, 2},
                                                  {QString(), 1}, {QString(), 1}, {QString(), 1}, {QString(), 1}};
    table.note = QStringLiteral("M and SD are the mean and standard deviation at each time; d is Cohen's dz for the paired difference. p is two-tailed.") +
                 starNote(p);
    item.table = std::move(table);
    item.caution = QStringLiteral("A within-case change over time is not proof of a causal effect without a controlled design.");
    model.item = std::move(item);
    return model;
}

// Unlike the other three builders, this one does not ask cmHasRun: choosing both variables is
// enough. It also has no tabs; the post hoc comparisons go into a second card.
CmResultModel oneWay(const StudioState& state) {
    if (state.anovaOutcomeVariables().empty() || state.anovaGroupingVariables().empty()) {
        return rolesCard(QStringLiteral("Need a dependent and a grouping field"),
                         QStringLiteral("Confirm a numeric dependent variable and a categorical grouping variable in Variable Roles."));
    }
    // These two names are fields of the descriptives choices, not of the compare-means ones, so a
    // change made to them elsewhere shows up here too.
    if (state.selectedANOVAOutcomeName().isEmpty() || state.selectedANOVAGroupName().isEmpty()) {
        return readyCard(QStringLiteral("Pick the dependent variable and the group in the Setup panel. Results appear here."));
    }
    const CmFit* whole = nullptr;
    const CmOneWayFit* fit = shownFit<CmOneWayFit>(state, &whole);
    // Must come before the check for a missing fit, because shownFit gives null for a cancelled
    // fit and the user would be asked to pick variables that are already picked. While a new
    // computation runs, the computing card is shown instead.
    if (whole && whole->cancelled && !state.cmFitRunning()) {
        return checkCard(QStringLiteral("Comparison cancelled"), QStringLiteral("Nothing was computed"),
                         QStringLiteral("Choose another dependent variable or group in the Setup panel to compare again."));
    }
    if (!fit) {
        return state.cmFitRunning() ? computingCard()
                                    : readyCard(QStringLiteral("Pick the dependent variable and the group in the Setup panel. Results appear here."));
    }
    const QString outcome = whole->key.names.value(0);
    const QString group = whole->key.names.value(1);
    const auto& analysis = fit->analysis;
    // The fit is there, but the engine could not analyse these data. This differs from a blocked
    // analysis further down, which still has numbers to show.
    if (!analysis) {
        return checkCard(QStringLiteral("Cannot run the comparison"), QStringLiteral("Not enough usable data"),
                         QStringLiteral("Need at least two groups with two or more values each, and some spread within groups."));
    }
    CmResultModel model;
    const ANOVAResult& selected = analysis->selectedANOVA;
    // Kruskal-Wallis works on ranks, so this one flag switches the letter H for F and the effect
    // size together with its label.
    const bool ranks = selected.variant == ANOVAVariant::kruskalWallis;
    CmCard card;
    card.title = outcome + QStringLiteral(" by ") + group;
    card.tag = QString::fromUtf8(displayName(selected.variant));
    CmTable groups;
    groups.columns = {{QStringLiteral("Group"), 160, false}, {QStringLiteral("n"), 50, true}, {QStringLiteral("M"), 70, true},
                      {QStringLiteral("SD"), 70, true}, {QStringLiteral("Median"), 70, true}};
    for (const auto& summary : analysis->groupSummaries) {
        // Figures a group may lack, such as the standard deviation of a single value, arrive as
        // empty optionals and print as "--", so the row keeps its five cells.
        groups.rows.append({QString::fromStdString(summary.groupLabel), QString::number(summary.n), cmFmt(orNaN(summary.mean), 2),
                            cmFmt(orNaN(summary.standardDeviation), 2), cmFmt(orNaN(summary.median), 2)});
    }
    card.blocks.push_back(tableBlock(std::move(groups)));
    // For a classic test this gives "2, 57", for Welch something like "2, 34.6".
    const QString dfText = cmFmt(selected.dfNumerator, 0) + QStringLiteral(", ") + wholeOrOne(selected.dfDenominator);
    // For ranks the value comes from the field epsilonSquared and is shown under the label "eta-sq
    // (H)". Both kinds are put into words by the same bounds.
    const double eta = ranks ? orNaN(analysis->effectSizes.epsilonSquared) : orNaN(analysis->effectSizes.etaSquared);
    card.blocks.push_back(metricsBlock({{ranks ? QStringLiteral("H") : QStringLiteral("F"), cmFmt(selected.f, 2),
                                         QStringLiteral("df ") + dfText},
                                        {QStringLiteral("p"), cmPText(selected.pValue), QStringLiteral("omnibus")},
                                        {ranks ? QStringLiteral("eta-sq (H)") : QStringLiteral("eta-sq"), noLeadingZero(cmFmt(eta, 3)), sizeWordEta(eta)},
                                        {QStringLiteral("n"), QString::number(analysis->validN()), QStringLiteral("usable cases")}}));
    // The engine's own rule decides here, so the heading agrees with the summary the engine wrote
    // for the same line.
    const bool significant = GroupComparisonEngine::isSignificant(selected.pValue);
    card.blocks.push_back(lineBlock(significant ? QStringLiteral("checkmark.seal") : QStringLiteral("exclamationmark.triangle"),
                                    significant ? QStringLiteral("Groups differ") : QStringLiteral("No significant group difference"),
                                    QString::fromStdString(analysis->interpretation.summary), significant ? CmTint::blue : CmTint::orange));
    // The factor refers to the classic F even if Welch or Kruskal-Wallis was selected, and the
    // note says so. Its scale of 0.5 differs from the one in kPriorNote.
    if (fit->bayes) {
        card.blocks.push_back(bayesBlock(*fit->bayes, QStringLiteral("group differences"), QStringLiteral("no group differences"),
                                         QStringLiteral("Applies to the classic one-way F. JZS fixed-effects prior, r scale 0.5, "
                                                        "balanced-design approximation")));
    }
    // Gives the engine's reason for the variant it selected, since the user does not choose it on
    // this card.
    card.blocks.push_back(noteBlock(QStringLiteral("The automatic choice is classic, Welch or Kruskal-Wallis ANOVA: ") +
                                    QString::fromStdString(analysis->interpretation.testChoiceReason)));
    // Each issue is listed, whatever its status, so the reasons for a blocked analysis stand
    // beside its numbers.
    for (const auto& issue : analysis->readiness.issues) {
        card.blocks.push_back(lineBlock(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Check the data"),
                                        QString::fromStdString(issue.message), CmTint::orange));
    }
    model.card = std::move(card);

    // This card is added even if there are no pairs; the note with the engine's summary then
    // follows an empty table.
    CmCard postHoc;
    postHoc.title = QStringLiteral("Post hoc comparisons");
    postHoc.tag = QString::fromUtf8(displayName(analysis->postHocMethod));
    CmTable pairs;
    pairs.columns = {{QStringLiteral("Pair"), 200, false}, {QStringLiteral("Diff"), 70, true}, {QStringLiteral("95% CI"), 140, true},
                     {QStringLiteral("p adj"), 70, true}};
    // Filled along with the table on screen, but kept apart because it is staged only if the
    // analysis may run.
    ReportTable postHocTable;
    postHocTable.title = QStringLiteral("Post hoc comparisons (") + postHoc.tag + QStringLiteral(")");
    postHocTable.headers = {QStringLiteral("Pair"), QStringLiteral("Difference"), QStringLiteral("95% CI"), QStringLiteral("p")};
    for (const auto& row : analysis->pairwiseComparisons) {
        // The engine's pairs come in group order, the earlier group first: "2 − 3" is 2 minus 3.
        const QString pair = QString::fromStdString(row.groupA) + QStringLiteral(" \u2212 ") + QString::fromStdString(row.groupB);
        // The level is 95% as the headers say; the confidence chosen in the Setup panel does not
        // change it.
        const QString ci = QStringLiteral("[") + cmFmt(orNaN(row.confidenceIntervalLower), 2) + QStringLiteral(", ") +
                           cmFmt(orNaN(row.confidenceIntervalUpper), 2) + QStringLiteral("]");
        // The p value is already adjusted for the number of comparisons, so its star must not be
        // corrected again. One star level is enough, as the note explains only "*p < .05".
        pairs.rows.append({pair, cmFmt(row.meanDifference, 2), ci, cmPCell(row.adjustedPValue)});
        postHocTable.rows.append({pair, cmFmt(row.meanDifference, 2), ci, cmPCell(row.adjustedPValue)});
    }
    postHocTable.note = QStringLiteral("Differences are the first group minus the second; p is adjusted for the family of comparisons. *p < .05.");
    postHoc.blocks.push_back(tableBlock(std::move(pairs)));
    postHoc.blocks.push_back(noteBlock(QString::fromStdString(analysis->interpretation.postHocSummary)));
    model.extraCards.push_back(std::move(postHoc));

    // Two questions are asked: whether a single issue blocks, and whether the readiness as a whole
    // allows a run. Either is enough to withhold the item, while both cards stay on screen.
    const bool blocked = std::any_of(analysis->readiness.issues.begin(), analysis->readiness.issues.end(),
                                     [](const AnalysisReadinessIssue& issue) { return issue.status == AnalysisReadinessStatus::blocked; });
    if (blocked || !analysis->readiness.canRun()) return model;  // a blocked comparison is never staged
    ReportItem item;
    item.title = QStringLiteral("One-way comparison of ") + outcome + QStringLiteral(" by ") + group;
    item.apaSummary = QString::fromUtf8(displayName(selected.variant)) + QStringLiteral(" compared ") + outcome +
                      QStringLiteral(" across the groups of ") + group + QStringLiteral(": ") + (ranks ? QStringLiteral("H(") : QStringLiteral("F(")) +
                      dfText + QStringLiteral(") = ") + cmFmt(selected.f, 2) + QStringLiteral(", ") + pPart(selected.pValue) +
                      (ranks ? QStringLiteral(", eta-squared (H) = ") : QStringLiteral(", eta-squared = ")) + noLeadingZero(cmFmt(eta, 3)) + QStringLiteral(".");
    ReportTable table;
    table.headers = {QStringLiteral("Group"), QStringLiteral("n"), QStringLiteral("M"), QStringLiteral("SD")};
    // The report leaves out the median that the screen shows, which keeps the table to the usual M
    // and SD.
    for (const auto& summary : analysis->groupSummaries) {
        table.rows.append({QString::fromStdString(summary.groupLabel), QString::number(summary.n), cmFmt(orNaN(summary.mean), 2),
                           cmFmt(orNaN(summary.standardDeviation), 2)});
    }
    table.note = QStringLiteral("M and SD are the group mean and standard deviation.");
    item.table = std::move(table);
    // Without pairs the item gets no extra table, so a report does not show an empty one.
    if (!postHocTable.rows.isEmpty()) item.extraTables = QList<ReportTable>{postHocTable};
    item.caution = QStringLiteral("A group difference is association, not causation.");
    model.item = std::move(item);
    return model;
}

// Follows the gates of tTest, then adds two of its own: the choices must form a request, and the
// model must be estimable.
CmResultModel ancova(const StudioState& state) {
    // Two numeric variables are the minimum because the outcome takes one and at least one
    // covariate must be left.
    if (state.numericVariables().size() < 2 || state.anovaGroupingVariables().empty()) {
        return rolesCard(QStringLiteral("Need outcome, group, and covariate"),
                         QStringLiteral("ANCOVA needs a numeric outcome, a grouping factor, and at least one numeric covariate. Confirm them in Variable Roles."));
    }
    if (!state.cmHasRun()) {
        return readyCard(QStringLiteral("Pick the outcome, group factor, and covariate(s) in the Setup panel, then Run ANCOVA. Results appear here."));
    }
    // A missing key means that the current choices do not make up a computation, so waiting would
    // not help; without this check the ready card would ask for a run that has already been
    // requested.
    if (!state.cmFitKey()) {
        return checkCard(QStringLiteral("Cannot run ANCOVA"), QStringLiteral("Not enough usable data"),
                         QStringLiteral("Need at least one covariate, two groups, and more complete cases than model terms."));
    }
    const CmFit* whole = nullptr;
    const CmAncovaFit* fit = shownFit<CmAncovaFit>(state, &whole);
    if (!fit) return state.cmFitRunning() ? computingCard() : readyCard(QStringLiteral("Pick the outcome, group factor, and covariate(s) in the Setup panel, then Run ANCOVA. Results appear here."));
    const QString outcomeName = whole->key.names.value(0);
    const QString groupName = whole->key.names.value(1);
    // The key holds the outcome, the group factor and then the covariates, however many there are.
    // From score, school, age and income this takes age and income.
    const QStringList covariateNames = whole->key.names.mid(2);
    const auto& result = fit->result;
    if (!result) {
        return checkCard(QStringLiteral("Cannot run ANCOVA"), QStringLiteral("Not enough usable data"),
                         QStringLiteral("Need at least one covariate, two groups, and more complete cases than model terms."));
    }
    // A model that cannot be estimated shows only its reasons, joined into one text. The one-way
    // comparison differs here: it still shows its numbers when blocked.
    if (!result->readiness.canRun()) {
        QStringList reasons;
        for (const auto& issue : result->readiness.issues) reasons.append(QString::fromStdString(issue.message));
        return checkCard(QStringLiteral("Cannot run ANCOVA"), QStringLiteral("The model cannot be estimated"), reasons.join(QLatin1Char(' ')));
    }
    CmResultModel model;
    // The keys are those of tTabs with labels that suit ANCOVA, so the stored tab remains valid
    // when the user moves from one test to another.
    model.tabs = {{QStringLiteral("result"), QStringLiteral("Adjusted means")},
                  {QStringLiteral("effect"), QStringLiteral("Group effect")},
                  {QStringLiteral("diag"), QStringLiteral("Covariates")},
                  {QStringLiteral("report"), QStringLiteral("Reporting")}};
    model.selectedTab = state.cmResultTab();
    // These three may be absent from the result. As NaN they print as "--", and the comparison of
    // p below then reads as not significant.
    const double f = orNaN(result->groupF);
    const double p = orNaN(result->groupPValue);
    const double eta = orNaN(result->partialEtaSquared);
    const QString dfs = QString::number(result->groupDFNumerator) + QStringLiteral(", ") + QString::number(result->groupDFDenominator);
    // Used in the sentence and in the note below the report table, so F, p and the effect size are
    // written the same way in both.
    const QString effectText = QStringLiteral("F(") + dfs + QStringLiteral(") = ") + cmFmt(f, 2) + QStringLiteral(", ") + pPart(p) +
                               QStringLiteral(", partial eta-squared = ") + noLeadingZero(cmFmt(eta, 3)) + QStringLiteral(".");
    // Put together before the tabs are looked at, because both the reporting card and the staged
    // item use it word for word.
    const QString sentence = QStringLiteral("An ANCOVA compared ") + outcomeName + QStringLiteral(" across ") +
                             groupName + QStringLiteral(" adjusting for ") + covariateNames.join(QStringLiteral(", ")) +
                             QStringLiteral(". The adjusted group effect was ") +
                             (p < 0.05 ? QStringLiteral("statistically significant") : QStringLiteral("not statistically significant")) +
                             QStringLiteral(", ") + effectText;
    CmCard card;
    const QString tab = tabOf(model.selectedTab);
    if (tab == QStringLiteral("result")) {
        card.title = QStringLiteral("Adjusted group means");
        card.tag = QStringLiteral("Covariate-adjusted");
        CmTable table;
        table.columns = {{QStringLiteral("Group"), 140, false}, {QStringLiteral("n"), 50, true},
                         {QStringLiteral("Raw M"), 0, true}, {QStringLiteral("Adjusted M"), 0, true}};
        // Raw and adjusted means stand side by side, so the reader can see how far the covariates
        // moved each group.
        for (const auto& mean : result->adjustedMeans) {
            table.rows.append({QString::fromStdString(mean.group), QString::number(mean.n), cmFmt(mean.rawMean, 2), cmFmt(mean.adjustedMean, 2)});
        }
        card.blocks.push_back(tableBlock(std::move(table)));
    } else if (tab == QStringLiteral("effect")) {
        card.title = QStringLiteral("Group effect (adjusted)");
        card.tag = QStringLiteral("F test");
        card.blocks.push_back(metricsBlock({{QStringLiteral("F"), cmFmt(f, 2), QStringLiteral("df ") + dfs},
                                            {QStringLiteral("p"), cmPText(p), QStringLiteral("group factor")},
                                            {QStringLiteral("partial eta-sq"), noLeadingZero(cmFmt(eta, 3)), sizeWordEta(eta)},
                                            {QStringLiteral("n"), QString::number(result->n), QStringLiteral("complete cases")}}));
    } else if (tab == QStringLiteral("diag")) {
        card.title = QStringLiteral("Covariate effects");
        card.tag = QStringLiteral("Adjustment terms");
        CmTable table;
        // The columns have no titles because most cells name their own figure, such as "b = 0.412"
        // and "t = 2.31".
        table.columns = {{QString(), 150, false}, {QString(), 0, false}, {QString(), 0, true}, {QString(), 90, true}};
        for (const auto& effect : result->covariateEffects) {
            // The coefficient gets three decimals because its size depends on the covariate's
            // unit: an effect per year of age can be small and still matter.
            table.rows.append({QString::fromStdString(effect.name), QStringLiteral("b = ") + cmFmt(effect.coefficient, 3),
                               QStringLiteral("t = ") + cmFmt(orNaN(effect.t), 2), cmPText(orNaN(effect.pValue))});
        }
        card.blocks.push_back(tableBlock(std::move(table)));
    } else {
        card.title = QStringLiteral("Report-ready summary");
        card.tag = QStringLiteral("APA style");
        const bool significant = p < 0.05;
        card.blocks.push_back(lineBlock(significant ? QStringLiteral("checkmark.seal") : QStringLiteral("exclamationmark.triangle"),
                                        significant ? QStringLiteral("Significant group difference after adjustment")
                                                    : QStringLiteral("No significant group difference after adjustment"),
                                        sentence, significant ? CmTint::blue : CmTint::orange));
        card.blocks.push_back(lineBlock(QStringLiteral("xmark.seal"), QStringLiteral("Check assumptions"),
                                        QStringLiteral("ANCOVA assumes the covariate-outcome slope is similar across groups (homogeneity of regression). Inspect before interpreting adjusted means."),
                                        CmTint::orange));
    }
    model.card = std::move(card);

    // As with the t-tests, the item is the same on each tab. Its table has the adjusted means,
    // even if the covariates are on screen.
    ReportItem item;
    item.title = QStringLiteral("ANCOVA: ") + outcomeName + QStringLiteral(" by ") + groupName;
    item.apaSummary = sentence;
    ReportTable table;
    table.headers = {QStringLiteral("Group"), QStringLiteral("n"), QStringLiteral("M"), QStringLiteral("M adj")};
    for (const auto& mean : result->adjustedMeans) {
        table.rows.append({QString::fromStdString(mean.group), QString::number(mean.n), cmFmt(mean.rawMean, 2), cmFmt(mean.adjustedMean, 2)});
    }
    // The star's meaning is added only if the effect is significant. The table has no p column, so
    // the group test is given here in the note.
    table.note = QStringLiteral("M is the unadjusted mean; M adj is the covariate-adjusted (estimated marginal) mean. Group effect: ") +
                 effectText + (p < 0.05 ? QStringLiteral(" *p < .05.") : QString());
    item.table = std::move(table);
    item.caution = QStringLiteral("Adjusted means assume homogeneity of regression slopes and a correctly specified covariate set.");
    model.item = std::move(item);
    return model;
}

// The entry point for the screen. The default covers the independent t-test and also each catalog
// test without a builder here, so a model always comes back.
CmResultModel present(const StudioState& state) {
    switch (state.cmTest()) {
        case T::pairedT: return paired(state);
        case T::anova: return oneWay(state);
        case T::ancova: return ancova(state);
        default: return tTest(state);
    }
}

// For callers without a category count at hand; the overload below takes one that is already
// known.
QStringList preRun(const StudioState& state) { return preRun(state, state.cmCategories().size()); }

QStringList preRun(const StudioState& state, std::size_t categoryCount) {
    std::int64_t usable = 0;
    std::int64_t missing = 0;
    // The column's numbers are read once and kept with their count of missing cells.
    if (const auto numbers = state.cmOutcome().isEmpty() ? nullptr : state.dataset().numbers(state.cmOutcome().toStdString())) {
        // The usable count is what remains of the column: 120 cells with 7 missing give "113
        // usable, 7 missing". With no outcome chosen, or a column without numbers, both stay at
        // zero.
        missing = numbers->missingCount;
        usable = static_cast<std::int64_t>(numbers->size()) - missing;
    }
    return {QStringLiteral("Outcome: ") + QString::number(usable) + QStringLiteral(" usable, ") + QString::number(missing) +
                QStringLiteral(" missing"),
            QStringLiteral("Groups: ") + QString::number(categoryCount) + QStringLiteral(" categories")};
}

// Counts directly in the data set instead of reading a fit, so the number is there before the
// first run and follows each change of the two columns.
CmPairedSetup pairedSetup(const StudioState& state) {
    std::int64_t pairs = 0;
    const QString before = state.cmPairBefore();
    const QString after = state.cmPairAfter();
    if (!before.isEmpty() && !after.isEmpty()) {
        const auto first = state.dataset().numbers(before.toStdString());
        const auto second = state.dataset().numbers(after.toStdString());
        if (first && second) {
            // The shorter column sets the limit, so neither list of flags is read past its end.
            const std::size_t rows = std::min(first->size(), second->size());
            // A row counts only if both flags are zero. With flags 0, 1, 0 for one column and 0,
            // 0, 1 for the other, just the first row is a pair.
            for (std::size_t row = 0; row < rows; ++row) pairs += (first->missing[row] | second->missing[row]) == 0 ? 1 : 0;
        }
    }
    return {{QString::number(pairs) + QStringLiteral(" complete pairs"), QStringLiteral("link"), CmPillTint::blue},
            QStringLiteral("Both columns must be measured on the same cases. Rows missing either value are dropped.")};
}

CmAncovaSetup ancovaSetup(const StudioState& state) {
    const QString outcome = state.cmAncovaOutcome();
    const auto& chosen = state.cmAncovaCovariates();
    // A covariate that has since become the outcome stays ticked but cannot adjust for itself, so
    // it is not counted: age and score ticked with score as the outcome gives 1.
    const auto count = std::count_if(chosen.begin(), chosen.end(), [&](const QString& name) { return name != outcome; });
    CmAncovaSetup setup;
    setup.covariates = {QString::number(count) + (count == 1 ? QStringLiteral(" covariate selected") : QStringLiteral(" covariates selected")),
                        QStringLiteral("slider.horizontal.3"), count >= 1 ? CmPillTint::green : CmPillTint::orange};
    setup.note = QStringLiteral("Adjusted means compare groups while holding the covariate(s) constant.");
    // Covers the covariates only. Whether the groups and the complete cases suffice is settled
    // later, by the fit key and the result in ancova.
    setup.canRun = count >= 1;
    return setup;
}

}  // namespace CompareMeansPresenter

}  // namespace zentra
