/*
 * Turns the state of a weighted survey estimate into a results page, a report item and the
 * contents of the setup panel. snapshot() copies what the results page needs, and present() works
 * from that copy alone, testing the cases in a fixed order and returning at the first that
 * applies. A usable estimate passes through tiles() for the screen and report() for the staged
 * finding, which share the label, percent and method helpers so that their wording agrees. The
 * estimand travels as a text key, from which the label and the choice index are derived. The setup
 * panel is filled directly from the state, without the snapshot.
 */
#include "app/state/screens/survey_presenter.h"

#include "app/state/screens/multivariate_formatters.h"
#include "app/state/studio_state.h"

#include <cmath>

namespace zentra::SurveyPresenter {

using MultivariateFormat::fmt;

namespace {

// Fills only the heading fields; the caller adds the lines. Each card in this file passes its own
// object name, which keeps the cards distinguishable.
FitCard svCard(QString cardTitle, QString tag, QString objectName) {
    FitCard card;
    card.title = std::move(cardTitle);
    card.tag = std::move(tag);
    card.objectName = std::move(objectName);
    return card;
}

// Writes plain digits without grouping, whatever the locale: 12000 gives "12000".
QString svCount(std::int64_t value) { return QString::number(value); }

// The confidence level as a whole percent ("95").
QString svPercent(double level) { return std::isfinite(level) ? QString::number(std::llround(level * 100.0)) : QStringLiteral("--"); }

QString svMethodText(DesignVarianceMethod method) { return varianceMethodName(method); }

// present() adds this as a lead card before it looks at the fit, so it heads every page except the
// one for data without columns.
FitCard explainer() {
    FitCard card = svCard(QStringLiteral("What this does"), QStringLiteral("Taylor linearization"), QStringLiteral("explainerCard"));
    card.lines.push_back({QStringLiteral("scalemass"), QStringLiteral("Weighted, design-aware estimates"),
                          QStringLiteral("Means, totals, and proportions are weighted by your sampling weights, with standard errors that "
                                         "account for stratification and clustering. Set the design on the right."),
                          LineTint::brand});
    return card;
}

// Serves both a missing design and a missing estimate, so its text names the requirements for
// either instead of one cause.
FitCard checkSetup() {
    FitCard card = svCard(QStringLiteral("Check setup"), QStringLiteral("Survey"), QStringLiteral("checkSetupCard"));
    card.lines.push_back({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Cannot estimate yet"),
                          QStringLiteral("Need a positive weight column and a variable with usable values. For proportions, code the "
                                         "variable as 0/1."),
                          LineTint::orange});
    return card;
}

// The engine's cautions and blocking problems, one line each; nothing for a ready estimate.
std::optional<FitCard> readinessCard(const AnalysisReadiness& readiness) {
    FitCard card = svCard(QStringLiteral("Design checks"), QStringLiteral("Readiness"), QStringLiteral("readinessCard"));
    for (const AnalysisReadinessIssue& issue : readiness.issues) {
        // Ready entries are skipped, so a list made up only of them produces no lines and, below,
        // no card.
        if (issue.status == AnalysisReadinessStatus::ready) continue;
        // Whatever is neither ready nor blocked is worded as a caution, including any status added
        // later.
        const bool blocked = issue.status == AnalysisReadinessStatus::blocked;
        card.lines.push_back({QStringLiteral("exclamationmark.triangle"), blocked ? QStringLiteral("Blocked") : QStringLiteral("Caution"),
                              QString::fromStdString(issue.message), blocked ? LineTint::red : LineTint::orange});
    }
    // An absent card lets present() leave the section out instead of showing a heading with
    // nothing under it.
    if (card.lines.empty()) return std::nullopt;
    return card;
}

}  // namespace

// Any text other than the two named keys, including an empty one, reads as the mean. estimandIndex
// and estimandAt have the same default, so label and selection stay in step.
QString estimandLabel(const QString& estimand) {
    if (estimand == QLatin1String("total")) return QStringLiteral("Total");
    if (estimand == QLatin1String("proportion")) return QStringLiteral("Proportion");
    return QStringLiteral("Mean");
}

// The inverse of estimandIndex: "total" gives 1 and 1 gives "total". Positions outside the list,
// such as -1 for no selection, fall back to the mean.
QString estimandAt(int index) {
    switch (index) {
    case 1: return QStringLiteral("total");
    case 2: return QStringLiteral("proportion");
    default: return QStringLiteral("mean");
    }
}

// These numbers are positions in the panel's estimand choice, so its order, this function and
// estimandAt have to change together. An unknown key gives 0.
int estimandIndex(const QString& estimand) {
    if (estimand == QLatin1String("total")) return 1;
    if (estimand == QLatin1String("proportion")) return 2;
    return 0;
}

// Defined by excluding the naive method, so a method added to the enum counts as design-based
// until it is excluded here. The interval's caption and the report's wording both depend on this
// answer.
bool isDesignBased(DesignVarianceMethod method) { return method != DesignVarianceMethod::naiveWeighted; }

// The names are placed in the middle of report sentences, after "Variance: " and "using ", as well
// as under the standard error tile, so they must read well in both places.
QString varianceMethodName(DesignVarianceMethod method) {
    switch (method) {
    case DesignVarianceMethod::taylorLinearization: return QStringLiteral("Taylor linearization");
    case DesignVarianceMethod::replicateWeights: return QStringLiteral("replicate weights");
    case DesignVarianceMethod::naiveWeighted: return QStringLiteral("naive weighted variance");
    }
    return {};
}

// The order here is the order on screen; with the four columns set by present(), the eight tiles
// fill two rows. The interval is rounded to two decimals here but to three in the report: bounds
// 2.314 and 2.688 show as 2.31–2.69 on the tile and as [2.314, 2.688] in the finding. Effective n
// and design effect are optional, and a missing one shows "--" so that the grid keeps its shape.
std::vector<TileText> tiles(const WeightedEstimate& e, const QString& estimand, const QString& variable) {
    return {
        {estimandLabel(estimand), fmt(e.estimate, 3), variable, QStringLiteral("scalemass")},
        {QStringLiteral("Std. error"), fmt(e.standardError, 3), svMethodText(e.varianceMethod), QStringLiteral("plus.forwardslash.minus")},
        {svPercent(e.confidenceLevel) + QStringLiteral("% CI"),
         fmt(e.confidenceIntervalLower, 2) + QChar(0x2013) + fmt(e.confidenceIntervalUpper, 2),
         isDesignBased(e.varianceMethod) ? QStringLiteral("design-based") : QStringLiteral("assumes simple random sampling"),
         QStringLiteral("arrow.left.and.right")},
        {QStringLiteral("Design df"), svCount(e.designDegreesOfFreedom), QStringLiteral("for the t critical value"), QStringLiteral("number")},
        {QStringLiteral("Sum of weights"), fmt(e.sumOfWeights, 1), QStringLiteral("population estimate"), QStringLiteral("sum")},
        {QStringLiteral("Valid n"), svCount(e.validN), QStringLiteral("of ") + svCount(e.totalN), QStringLiteral("person.3")},
        {QStringLiteral("Effective n"), e.effectiveSampleSize ? fmt(*e.effectiveSampleSize, 1) : QStringLiteral("--"), QStringLiteral("Kish"),
         QStringLiteral("person.2")},
        // Relative to a design with the same weights and no strata or clusters, not to simple
        // random sampling: the qualifier says so (on the tile's second line, where it fits).
        {QStringLiteral("Design effect"), e.designEffect ? fmt(*e.designEffect, 2) : QStringLiteral("--"), QStringLiteral("vs. weights only"),
         QStringLiteral("scope")},
    };
}

// Builds the sentence, the table and its note from one estimate, with the same rounding in
// sentence and table. Strata and cluster names are used only in the note. The caller must have
// checked that the estimate can run, as nothing here tests its readiness.
ReportItem report(const WeightedEstimate& e, const QString& estimand, const QString& variable, const QString& strata,
                  const QString& cluster) {
    const QString label = estimandLabel(estimand);
    // The label is lowered because it stands inside sentences, as in "Weighted mean of income";
    // the table row keeps the capital.
    const QString lower = label.toLower();
    // The confidence level as text, such as "95", not a p-value.
    const QString p = svPercent(e.confidenceLevel);
    const QString method = svMethodText(e.varianceMethod);
    const bool designBased = isDesignBased(e.varianceMethod);
    ReportItem item;
    item.title = QStringLiteral("Weighted ") + lower + QStringLiteral(" of ") + variable;
    // Only a Taylor-linearised or replicate variance is design-based; the naive weighted variance
    // treats the sample as a simple random one, and the sentence says so.
    item.apaSummary = (designBased ? QStringLiteral("The design-based weighted ") : QStringLiteral("The weighted ")) + lower +
                      QStringLiteral(" of ") + variable + QStringLiteral(" was ") + fmt(e.estimate, 3) + QStringLiteral(" (SE = ") +
                      fmt(e.standardError, 3) + QStringLiteral(", ") + p + QStringLiteral("% CI [") + fmt(e.confidenceIntervalLower, 3) +
                      QStringLiteral(", ") + fmt(e.confidenceIntervalUpper, 3) + QStringLiteral("]), estimated over ") + svCount(e.validN) +
                      QStringLiteral(" cases with a summed weight of ") + fmt(e.sumOfWeights, 1) + QStringLiteral(". Variance: ") + method +
                      (designBased ? QString() : QStringLiteral(" (simple random sampling assumed; not design-based)")) +
                      QStringLiteral(", design df = ") + svCount(e.designDegreesOfFreedom);
    // The sentence is left open until this point so that the optional clause can precede the full
    // stop. A missing design effect drops out of the sentence, while its table row stays and shows
    // "--".
    if (e.designEffect) item.apaSummary += QStringLiteral(", design effect (vs. weights only) = ") + fmt(*e.designEffect, 2);
    item.apaSummary += QLatin1Char('.');
    ReportTable table;
    // Two headers, so each row below has to hold exactly two cells.
    table.headers = {QStringLiteral("Statistic"), QStringLiteral("Value")};
    table.rows << QStringList{label, fmt(e.estimate, 3)} << QStringList{QStringLiteral("SE"), fmt(e.standardError, 3)}
               << QStringList{p + QStringLiteral("% CI"),
                              QStringLiteral("[") + fmt(e.confidenceIntervalLower, 3) + QStringLiteral(", ") +
                                  fmt(e.confidenceIntervalUpper, 3) + QStringLiteral("]")}
               << QStringList{QStringLiteral("Design df"), svCount(e.designDegreesOfFreedom)}
               << QStringList{QStringLiteral("Sum of weights"), fmt(e.sumOfWeights, 1)}
               << QStringList{QStringLiteral("Design effect (vs. weights only)"), e.designEffect ? fmt(*e.designEffect, 2) : QStringLiteral("--")};
    QString note = designBased ? QStringLiteral("Design-based estimate using ") + method + QLatin1Char('.')
                               : QStringLiteral("Weighted estimate using ") + method +
                                     QStringLiteral("; the variance assumes simple random sampling and is not design-based.");
    // An empty name means that part of the design was not declared and gets no sentence. Each
    // addition brings its own leading space: with both set, the note ends " Stratified by region.
    // Clustered by school."
    if (!strata.isEmpty()) note += QStringLiteral(" Stratified by ") + strata + QLatin1Char('.');
    if (!cluster.isEmpty()) note += QStringLiteral(" Clustered by ") + cluster + QLatin1Char('.');
    table.note = note;
    item.table = table;
    item.caution = QStringLiteral("Weighted estimates require correctly specified weights, strata, and clusters; misspecification biases "
                                  "the standard errors.");
    return item;
}

// Copies values out of the state, so the page can be built and compared without holding on to it.
SurveySnapshot snapshot(const StudioState& state) {
    SurveySnapshot s;
    s.hasColumns = !state.dataset().headers.empty();
    s.numericCount = static_cast<std::int64_t>(state.numericVariables().size());
    s.hasRun = state.svHasRun();
    s.running = state.svFitRunning();
    s.computingLabel = state.computingLabel();
    // The fit is copied from behind the pointer, so the snapshot does not depend on how long the
    // state keeps it. A null pointer leaves the field empty, and present() moves on to the running
    // or ready page.
    if (const SvFit* fit = state.svShownFit()) s.fit = *fit;
    s.variable = state.svVar();
    s.estimand = state.svEstimand();
    s.strata = state.svStrata();
    s.cluster = state.svCluster();
    return s;
}

// The order of the tests decides the page: no columns, no numeric variable, a fit to show, a run
// in progress, and last the invitation to run. Each case returns at once, so moving one changes
// which message wins when several apply.
FitResultPage present(const SurveySnapshot& s) {
    FitResultPage page;
    // Only the empty-data title is set here; heading, lead card and result fields keep their
    // defaults.
    if (!s.hasColumns) {
        page.emptyDataTitle = title;
        return page;
    }
    page.eyebrow = eyebrow;
    page.title = title;
    page.subtitle = QStringLiteral("Declare the sampling weights, strata, and clusters here. Weighted means, totals, and proportions also "
                                   "appear in Descriptives when weights are on.");
    page.leadCards.push_back(explainer());
    // The explanation card is already in place, so this page still tells the user what the screen
    // is for.
    if (s.numericCount == 0) {
        FitCard card = svCard(QStringLiteral("Need numeric data"), QStringLiteral("Setup"), QStringLiteral("needNumericCard"));
        card.lines.push_back({QStringLiteral("exclamationmark.triangle"), QStringLiteral("No numeric variables"),
                              QStringLiteral("Import data with a weight column and the variable you want to estimate."), LineTint::orange});
        page.cards.push_back(std::move(card));
        return page;
    }
    // Tested before the running case, so a fit that is still shown takes precedence over the
    // progress card.
    if (s.hasRun && s.fit) {
        const SvFit& fit = *s.fit;
        // Comes before the estimate is looked at, so a badly coded proportion shows no number even
        // if one was computed.
        if (fit.codingInvalid) {
            FitCard card = svCard(QStringLiteral("Proportion needs a 0/1 variable"), QStringLiteral("Check coding"), QStringLiteral("codingCard"));
            card.lines.push_back({QStringLiteral("exclamationmark.triangle"), s.variable + QStringLiteral(" is not coded 0/1"),
                                  QStringLiteral("This variable holds values other than 0 and 1, so a weighted proportion would silently "
                                                 "estimate the share equal to 1 and mislead. Recode it to 0/1 in Prepare Data, or choose "
                                                 "Mean or Total instead."),
                                  LineTint::orange});
            page.cards.push_back(std::move(card));
            return page;
        }
        // Must stay ahead of the dereference below, which relies on the estimate being present.
        if (fit.noDesign || !fit.estimate) {
            page.cards.push_back(checkSetup());
            return page;
        }
        const WeightedEstimate& e = *fit.estimate;
        if (!e.readiness.canRun()) {
            // A blocked estimate says why in one line and offers nothing to stage.
            QString why = QString::fromStdString(e.readiness.minimumRequired);
            // The first blocked issue supplies the explanation. With a caution, then blocked A,
            // then blocked B, the card shows A; if no issue is marked blocked, the general minimum
            // requirement stays as the text.
            for (const AnalysisReadinessIssue& issue : e.readiness.issues) {
                if (issue.status == AnalysisReadinessStatus::blocked) {
                    why = QString::fromStdString(issue.message);
                    break;
                }
            }
            FitCard card = svCard(QStringLiteral("Cannot estimate"), QStringLiteral("Survey"), QStringLiteral("blockedCard"));
            card.lines.push_back({QStringLiteral("exclamationmark.triangle"), QStringLiteral("This design cannot be estimated"), why,
                                  LineTint::red});
            page.cards.push_back(std::move(card));
            return page;
        }
        page.tiles = tiles(e, s.estimand, s.variable);
        page.tileColumns = 4;
        // By now the estimate can run, so these remarks accompany the tiles instead of replacing
        // them.
        if (std::optional<FitCard> cautions = readinessCard(e.readiness)) page.cards.push_back(std::move(*cautions));
        // The only place where a report item is set; none of the other pages offers anything to
        // stage.
        page.reportItem = report(e, s.estimand, s.variable, s.strata, s.cluster);
        return page;
    }
    // Reached only when there is no fit to show. Both flags are needed: a running fit without the
    // run flag leads to the ready page.
    if (s.hasRun && s.running) {
        FitCard card = svCard(QStringLiteral("Computing"), QStringLiteral("Working"), QStringLiteral("runningCard"));
        card.lines.push_back({QStringLiteral("hourglass"), s.computingLabel,
                              QStringLiteral("Large data run off the main thread; Cancel returns to the setup."), LineTint::brand});
        page.cards.push_back(std::move(card));
        return page;
    }
    // Set on the ready page alone, which also receives a run that ended with neither a fit nor
    // work in progress. Pages with a result, a problem or progress leave the flag at its default.
    page.seedsOnShow = true;
    FitCard card = svCard(QStringLiteral("Ready to run"), QStringLiteral("Setup on the right"), QStringLiteral("readyCard"));
    card.lines.push_back({QStringLiteral("arrow.right.circle"), QStringLiteral("Declare the design on the right"),
                          QStringLiteral("Pick the weight, optional strata and clusters, the variable, and the estimand, then Run. Results "
                                         "appear here."),
                          LineTint::brand});
    page.cards.push_back(std::move(card));
    return page;
}

SurveySetupModel presentSetup(const StudioState& state) {
    SurveySetupModel model;
    for (const DataVariable& v : state.numericVariables()) model.weightChoices << QString::fromStdString(v.name);
    // Weight and estimated variable are picked from the same numeric list, so a column offered for
    // one is offered for the other. Strata and clusters have their own list from the state.
    model.variableChoices = model.weightChoices;
    for (const DataVariable& v : state.svDesignVariables()) model.designChoices << QString::fromStdString(v.name);
    model.weight = state.svWeight();
    model.strata = state.svStrata();
    model.cluster = state.svCluster();
    model.weightsActive = state.surveyWeightsActive();
    model.variable = state.svVar();
    // The panel works with a position, the state with a key; an unknown key selects the mean. The
    // note below compares the key itself, so it appears only for an exact "proportion".
    model.estimandIndex = estimandIndex(state.svEstimand());
    model.showsProportionNote = state.svEstimand() == QLatin1String("proportion");
    model.busy = state.svFitRunning();
    return model;
}

}  // namespace zentra::SurveyPresenter
