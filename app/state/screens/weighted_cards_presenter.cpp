/*
 * Turns finished weighted fits into what the screen draws and what the report can stage. The two
 * cards and the regression block follow one path: leave early with a message when there is no
 * usable estimate, otherwise fill in the figures, add the warnings and build a report item of
 * sentence, table and caution. The variance method carried in each result decides whether the
 * wording claims a design-based variance. Numbers are formatted here, not estimated, and small
 * text helpers are shared so that screen, table and sentence agree.
 */
#include "app/state/screens/weighted_cards_presenter.h"

#include "app/state/screens/family_formatters.h"
#include "app/state/screens/survey_presenter.h"

#include <cmath>

namespace zentra::WeightedCardsPresenter {

namespace {

// Stands in for a figure that the fit does not have, so a missing value is not mistaken for zero.
const QString wcDash = QStringLiteral("--");
const QChar wcEnDash(0x2013);

// Every method except naiveWeighted counts as design-based, the robust one included. A method
// added to the enum later would fall on the design-based side until it is excluded here.
bool wcDesignBased(DesignVarianceMethod method) { return method != DesignVarianceMethod::naiveWeighted; }

QString wcMethod(DesignVarianceMethod method) { return SurveyPresenter::varianceMethodName(method); }

QString wcInt(std::int64_t value) { return QString::number(value); }

// Formats the value when there is one and gives the dash when there is none. The test is for
// presence, so a stored zero is still formatted as a number.
QString wcOpt(const std::optional<double>& value, int decimals) { return value ? famN(*value, decimals) : wcDash; }

// The engine's cautions and blocking problems, one line each; nothing for a ready issue.
void wcReadiness(std::vector<LineText>& lines, const AnalysisReadiness& readiness) {
    for (const AnalysisReadinessIssue& issue : readiness.issues) {
        // Ready issues are dropped. Of the rest, only the blocked status gets the title Blocked;
        // whatever else remains is titled Caution, and both are tinted orange.
        if (issue.status == AnalysisReadinessStatus::ready) continue;
        const bool blocked = issue.status == AnalysisReadinessStatus::blocked;
        lines.push_back({QStringLiteral("exclamationmark.triangle"), blocked ? QStringLiteral("Blocked") : QStringLiteral("Caution"),
                         QString::fromStdString(issue.message), LineTint::orange});
    }
}

// How the sentence and the notes name a variance that is not design-based.
const QString wcNotDesignBased = QStringLiteral("simple random sampling assumed, not design-based");

}  // namespace

// famP returns the p value with its sign, so that "p " can be put in front of it in a sentence.
// Under a heading that already says p the equals sign is noise: "= .034" becomes ".034". Text
// without "= " passes through unchanged, so a less-than sign is kept.
QString bareP(double p) { return famP(p).remove(QStringLiteral("= ")); }

// The placeholder shown while a fit is pending. It takes the object name of the card it stands
// for, so the card is found under the same name before and after the numbers arrive. It sets no
// tiles and no report item, so there is nothing to stage yet.
WeightedCardModel computingCard(const QString& title, const QString& objectName) {
    WeightedCardModel card;
    card.objectName = objectName;
    card.title = title;
    card.tag = QStringLiteral("Working");
    card.lines.push_back({QStringLiteral("hourglass"), QStringLiteral("Computing the weighted estimates"),
                          QStringLiteral("Large data are weighted off the main thread; the card fills in when they are ready."),
                          LineTint::brand});
    return card;
}

// ---- Descriptives ----

WeightedCardModel descriptivesCard(const WdFit* fit, const QString& variable, const Design& design) {
    // The cases are told apart in order: a null fit is still being computed, a fit without a mean
    // could not be set up, and a mean whose readiness is blocked has no usable cases. Only past
    // all three are the figures shown. The order matters because each test reads through the
    // pointer or optional that the one before it checked.
    const QString cardTitle = QStringLiteral("Weighted estimates");
    const QString objectName = QStringLiteral("weightedDescriptivesCard");
    if (!fit) return computingCard(cardTitle, objectName);
    WeightedCardModel card;
    card.objectName = objectName;
    card.title = cardTitle;
    // The message names the weight column and the variable so the user can see which setting to
    // correct. The card returns without a report item.
    if (!fit->mean) {
        card.tag = QStringLiteral("Check setup");
        card.lines.push_back({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Cannot compute weighted estimates"),
                              QStringLiteral("Need a weight column (") + design.weight +
                                  QStringLiteral(") with positive values and numeric values of ") + variable + QLatin1Char('.'),
                              LineTint::orange});
        return card;
    }
    const WeightedEstimate& m = *fit->mean;
    const bool designBased = wcDesignBased(m.varianceMethod);
    card.tag = (designBased ? QStringLiteral("Design-based · weight = ") : QStringLiteral("Weighted · weight = ")) + design.weight;
    // Here a mean object exists, but its readiness says the figures must not be used. The general
    // explanation comes first and the engine's own issues follow it, and the early return keeps
    // the tiles and the report item off the card.
    if (m.readiness.status == AnalysisReadinessStatus::blocked) {
        card.lines.push_back({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Cannot weight this variable"),
                              QStringLiteral("No usable cases after listwise deletion across ") + variable +
                                  QStringLiteral(" and the survey design columns."),
                              LineTint::orange});
        wcReadiness(card.lines, m.readiness);
        return card;
    }
    // The level is stored as a fraction and shown as a whole percentage: 0.95 times 100 is rounded
    // to 95. Rounding also absorbs a product that lands slightly below the whole number. The
    // finite check comes first because llround has no defined result for NaN or infinity; such a
    // level is written as the dash.
    const QString ci = std::isfinite(m.confidenceLevel) ? QString::number(std::llround(m.confidenceLevel * 100.0)) : wcDash;
    const QString varianceDetail = designBased ? QStringLiteral("design-based") : QStringLiteral("assumes simple random sampling");
    // The total is an estimate of its own and may be absent while the mean is present. The text is
    // built once because both the tile and the report table use it.
    const QString total = fit->total ? famN(fit->total->estimate, 1) : wcDash;
    // Each tile is filled by position: label, value, small detail text, symbol. Figures read
    // through wcOpt may be missing and then show the dash, while the mean, its error and its
    // limits come straight from the estimate checked above.
    card.tiles = {
        {QStringLiteral("Weighted mean"), famN(m.estimate, 2), variable, QStringLiteral("scalemass")},
        {QStringLiteral("Std. error"), famN(m.standardError, 2), varianceDetail, QStringLiteral("plus.forwardslash.minus")},
        {ci + QStringLiteral("% CI"), famN(m.confidenceIntervalLower, 2) + wcEnDash + famN(m.confidenceIntervalUpper, 2),
         varianceDetail, QStringLiteral("arrow.left.and.right")},
        {QStringLiteral("Weighted median"), wcOpt(fit->median, 2), QStringLiteral("population"),
         QStringLiteral("align.horizontal.center")},
        {QStringLiteral("Weighted SD"), wcOpt(fit->standardDeviation, 2), QStringLiteral("spread"),
         QStringLiteral("plus.forwardslash.minus")},
        {QStringLiteral("Weighted skew"), wcOpt(fit->skewness, 2), QStringLiteral("shape"), QStringLiteral("waveform.path")},
        {QStringLiteral("Population total"), total, QStringLiteral("weighted sum"), QStringLiteral("sum")},
        {QStringLiteral("Sum of weights"), famN(m.sumOfWeights, 1), QStringLiteral("population size"), QStringLiteral("person.3")},
        {QStringLiteral("Valid n"), wcInt(m.validN), QStringLiteral("of ") + wcInt(m.totalN), QStringLiteral("number")},
        {QStringLiteral("Effective n"), wcOpt(m.effectiveSampleSize, 1), QStringLiteral("Kish"), QStringLiteral("person.2")},
        {QStringLiteral("Design effect"), wcOpt(m.designEffect, 2), QStringLiteral("vs. weights only"), QStringLiteral("scope")},
    };
    // Cautions go below the figures here, since the estimate is usable despite them; the blocked
    // case above has already returned.
    wcReadiness(card.lines, m.readiness);

    const QString method = wcMethod(m.varianceMethod);
    ReportItem item;
    item.title = QStringLiteral("Weighted descriptives: ") + variable;
    // The sentence repeats the tiles' figures with the same number of decimals, so the report
    // cannot disagree with the card by rounding. When the variance is not design-based, the
    // opening drops that word and the method name is followed by the simple random sampling remark
    // in parentheses.
    item.apaSummary = (designBased ? QStringLiteral("The design-based weighted mean of ") : QStringLiteral("The weighted mean of ")) +
                      variable + QStringLiteral(" was ") + famN(m.estimate, 2) + QStringLiteral(" (SE = ") + famN(m.standardError, 2) +
                      QStringLiteral(", ") + ci + QStringLiteral("% CI [") + famN(m.confidenceIntervalLower, 2) + QStringLiteral(", ") +
                      famN(m.confidenceIntervalUpper, 2) + QStringLiteral("]), over ") + wcInt(m.validN) +
                      QStringLiteral(" cases with a summed weight of ") + famN(m.sumOfWeights, 1) + QStringLiteral(". Variance: ") +
                      method + (designBased ? QString() : QStringLiteral(" (") + wcNotDesignBased + QLatin1Char(')')) +
                      QStringLiteral(", design df = ") + wcInt(m.designDegreesOfFreedom) + QLatin1Char('.');
    ReportTable table;
    table.headers = {QStringLiteral("Statistic"), QStringLiteral("Value")};
    // A shorter selection than the tiles: median, SD, skew and effective n stay on the card, while
    // the design df, which has no tile, is added. The interval is written in brackets with a
    // comma, as in the sentence.
    table.rows << QStringList{QStringLiteral("Weighted mean"), famN(m.estimate, 2)}
               << QStringList{QStringLiteral("SE"), famN(m.standardError, 2)}
               << QStringList{ci + QStringLiteral("% CI"), QStringLiteral("[") + famN(m.confidenceIntervalLower, 2) +
                                                              QStringLiteral(", ") + famN(m.confidenceIntervalUpper, 2) +
                                                              QStringLiteral("]")}
               << QStringList{QStringLiteral("Population total"), total}
               << QStringList{QStringLiteral("Sum of weights"), famN(m.sumOfWeights, 1)}
               << QStringList{QStringLiteral("Valid n"), wcInt(m.validN)}
               << QStringList{QStringLiteral("Design df"), wcInt(m.designDegreesOfFreedom)}
               << QStringList{QStringLiteral("Design effect (vs. weights only)"), wcOpt(m.designEffect, 2)};
    QString note = designBased ? QStringLiteral("Design-based estimate using ") + method + QLatin1Char('.')
                               : QStringLiteral("Weighted estimate using ") + method +
                                     QStringLiteral("; the variance assumes simple random sampling and is not design-based.");
    // Strata and clusters are optional, and an empty column name means none was chosen. Each
    // sentence starts with a space so it can follow the note directly: strata set to region with
    // no cluster adds only " Stratified by region."
    if (!design.strata.isEmpty()) note += QStringLiteral(" Stratified by ") + design.strata + QLatin1Char('.');
    if (!design.cluster.isEmpty()) note += QStringLiteral(" Clustered by ") + design.cluster + QLatin1Char('.');
    table.note = note;
    item.table = table;
    item.caution = QStringLiteral(
        "Weighted estimates require correctly specified weights, strata, and clusters; misspecification biases the standard errors.");
    // Setting the item is the last step, so only a card that reached its full figures carries one.
    card.item = std::move(item);
    return card;
}

// ---- Correlation ----

WeightedCardModel correlationCard(const WcorrFit* fit, const QString& x, const QString& y, const Design& design) {
    // The same object name serves the pending, failed and finished card. The title does change: it
    // reads "Weighted r unavailable" when the fit came back without a result.
    const QString objectName = QStringLiteral("weightedCorrelationCard");
    if (!fit) return computingCard(QStringLiteral("Weighted Pearson r"), objectName);
    WeightedCardModel card;
    card.objectName = objectName;
    // A missing result is reported with the conditions for having one, three complete weighted
    // cases and variance in both fields. The engine's readiness lines cannot be added here,
    // because they are part of the result that is absent.
    if (!fit->result) {
        card.title = QStringLiteral("Weighted r unavailable");
        card.tag = QStringLiteral("Check setup");
        card.lines.push_back({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Cannot compute weighted correlation"),
                              QStringLiteral("Need at least 3 weighted complete cases with non-zero variance in both fields."),
                              LineTint::orange});
        return card;
    }
    const SurveyCorrelationResult& r = *fit->result;
    // Two flags give three wordings. Taylor linearization is design-based by definition of
    // wcDesignBased, another method that is not naive is design-based but called robust, and the
    // naive one is called weighted and robust only.
    const bool designBased = wcDesignBased(r.varianceMethod);
    const bool taylor = r.varianceMethod == DesignVarianceMethod::taylorLinearization;
    // Both forms of the same p value are kept: the signed one follows "p " in the sentence, the
    // bare one goes under a heading in the tile and the table.
    const QString q = famP(r.pValue);
    const QString bare = bareP(r.pValue);
    card.title = QStringLiteral("Weighted Pearson r");
    card.tag = taylor ? QStringLiteral("Design-based · Taylor")
                      : (designBased ? QStringLiteral("Design-based · robust") : QStringLiteral("Weighted · robust"));
    // Built once and used by tile, sentence and table. famBounded writes values without a leading
    // zero, so the limits look like [-.852, -.757].
    const QString interval = QStringLiteral("[") + famBounded(r.lowerBound, 3) + QStringLiteral(", ") + famBounded(r.upperBound, 3) + QStringLiteral("]");
    card.tiles = {
        {QStringLiteral("Weighted r"), famBounded(r.r, 3), x + QStringLiteral(", ") + y, QStringLiteral("point.3.connected.trianglepath.dotted")},
        {QStringLiteral("Std. error"), famBounded(r.standardError, 3),
         designBased ? QStringLiteral("design-based") : QStringLiteral("assumes simple random sampling"),
         QStringLiteral("plus.forwardslash.minus")},
        // Written as the sentence writes it: "-.852–-.757" reads as a subtraction.
        {QStringLiteral("95% CI"), interval, QStringLiteral("Fisher z"),
         QStringLiteral("arrow.left.and.right")},
        {QStringLiteral("p"), bare, QStringLiteral("df ") + wcInt(r.designDegreesOfFreedom), QStringLiteral("checkmark.seal")},
    };
    // The explanation has to match the variance method: the design-based text names the Taylor or
    // robust estimator, while the other one says outright that simple random sampling is assumed.
    // Both end by warning that the unweighted coefficients describe the sample only.
    const QString detail =
        designBased ? QStringLiteral("Population correlation under the declared design. Standard error is design-based (") +
                          (taylor ? QStringLiteral("Taylor linearization") : QStringLiteral("weighted robust")) +
                          QStringLiteral("); CI uses Fisher's z on the design df. The unweighted coefficients below are sample-only.")
                    : QStringLiteral("Population correlation under the weights. Standard error is weighted robust and assumes simple "
                                     "random sampling, so it is not design-based; CI uses Fisher's z on the design df. The "
                                     "unweighted coefficients below are sample-only.");
    card.lines.push_back({QStringLiteral("scalemass"), QStringLiteral("Weighted with ") + design.weight, detail, LineTint::brand});
    wcReadiness(card.lines, r.readiness);

    const QString method = wcMethod(r.varianceMethod);
    ReportItem item;
    item.title = QStringLiteral("Weighted correlation: ") + x + QStringLiteral(" and ") + y;
    // The pieces are joined so that the signed p follows "p " and gives, for example, ", p = .034.
    // n = 200." Writing the bare form here would lose the equals sign.
    item.apaSummary = (designBased ? QStringLiteral("Design-based weighted Pearson correlation between ")
                                   : QStringLiteral("Weighted Pearson correlation between ")) +
                      x + QStringLiteral(" and ") + y + QStringLiteral(" (weight = ") + design.weight + QStringLiteral("): r = ") +
                      famBounded(r.r, 3) + QStringLiteral(" (SE = ") + famBounded(r.standardError, 3) + QStringLiteral(", 95% CI ") + interval +
                      QStringLiteral("), design df = ") + wcInt(r.designDegreesOfFreedom) + QStringLiteral(", p ") + q +
                      QStringLiteral(". n = ") + wcInt(r.validN) + QLatin1Char('.');
    ReportTable table;
    table.headers = {QStringLiteral("Statistic"), QStringLiteral("Value")};
    table.rows << QStringList{QStringLiteral("Weighted r"), famBounded(r.r, 3)} << QStringList{QStringLiteral("SE"), famBounded(r.standardError, 3)}
               << QStringList{QStringLiteral("95% CI"), interval}
               << QStringList{QStringLiteral("Design df"), wcInt(r.designDegreesOfFreedom)} << QStringList{QStringLiteral("p"), bare}
               << QStringList{QStringLiteral("n"), wcInt(r.validN)};
    // Both notes name the method; the second adds the sampling assumption inside the same
    // parentheses, so a reader of the exported table sees it without the card.
    table.note = designBased ? QStringLiteral("Design-based weighted correlation (") + method + QStringLiteral("); Fisher-z interval.")
                             : QStringLiteral("Weighted correlation (") + method + QStringLiteral("; ") + wcNotDesignBased +
                                   QStringLiteral("); Fisher-z interval.");
    item.table = table;
    item.caution = QStringLiteral("Weighted correlation reflects the population association under the declared design; misspecified "
                                  "weights, strata, or clusters bias the standard error.");
    card.item = std::move(item);
    return card;
}

// ---- Regression ----

namespace {

// The variance wording of one regression, worked out once from the method and passed to the
// helpers below, so the note, the card and the sentence cannot describe different estimators. When
// taylor is true, designBased is true as well, since Taylor linearization is not the naive method.
struct WregText {
    QString method;      // V
    bool designBased = true;
    bool taylor = true;
};

// Filled by position, so the order of the three values must follow the fields of WregText.
WregText wregText(DesignVarianceMethod method) {
    return {wcMethod(method), wcDesignBased(method), method == DesignVarianceMethod::taylorLinearization};
}

// "Standard errors are design-based (V)." or its weighted counterpart.
QString wregSeSentence(const WregText& t) {
    // Closes the report sentence of each of the three model families. It starts with a capital and
    // ends with a full stop, so what precedes it must end in a full stop and a space, as the text
    // from wregTerms does.
    return t.designBased ? QStringLiteral("Standard errors are design-based (") + t.method + QStringLiteral(").")
                         : QStringLiteral("Standard errors are weighted robust (") + t.method + QStringLiteral("; ") + wcNotDesignBased +
                               QStringLiteral(").");
}

// The opening of the table note. The closing parenthesis is written once for both wordings, which
// is why neither branch closes it. It ends in a space so the caller can append the key to its
// abbreviations: with df 38 it ends "; design df = 38. " or "); design df = 38. " as the shared
// tail supplies.
QString wregNoteHead(const WregText& t, std::int64_t df) {
    return (t.designBased ? QStringLiteral("Design-based SEs (") + t.method
                          : QStringLiteral("Weighted robust SEs (") + t.method + QStringLiteral("; ") + wcNotDesignBased) +
           QStringLiteral("); design df = ") + wcInt(df) + QStringLiteral(". ");
}

// The caller supplies the tag for the Taylor case because linear models say linearization and the
// others say sandwich. Without Taylor the tag is "Weighted robust" for all of them. The sampling
// remark is appended with its own leading space, so the detail passed in must be a finished
// sentence.
RegressionResultBlock::StandardErrorCard wregSeCard(const WregText& t, const QString& tagTaylor, const QString& lineTitle,
                                                    const QString& detail) {
    RegressionResultBlock::StandardErrorCard card;
    card.title = t.designBased ? QStringLiteral("Design-based standard errors") : QStringLiteral("Weighted standard errors");
    card.tag = t.taylor ? tagTaylor : QStringLiteral("Weighted robust");
    QString text = detail;
    if (!t.designBased) text += QStringLiteral(" They assume simple random sampling and are not design-based.");
    card.line = {QStringLiteral("scalemass"), lineTitle, text, LineTint::brand};
    return card;
}

// Taylor is tested first and gives one phrase for all models. The ordinal flag matters only
// otherwise, where the ordinal model's phrase leaves out the Huber-White name.
QString wregT(const WregText& t, bool ordinal) {
    if (t.taylor) return QStringLiteral("design-based Taylor sandwich (stratified between-PSU)");
    return ordinal ? QStringLiteral("weighted robust sandwich") : QStringLiteral("weighted robust (Huber-White) sandwich");
}

// An empty prefix leaves the next word at the start of the sentence. That is why callers switch
// that word to a capital when the fit is not design-based: "Design-based weighted linear" against
// "Weighted linear".
QString wregPrefix(const WregText& t) { return t.designBased ? QStringLiteral("Design-based ") : QString(); }

// Each predictor's test, the intercept left out: "x: B = 0.500, t(197) = 5.00, p = .034" (or
// "z = …" and the exponentiated estimate), joined with "; ". A finding names its statistic.
struct WregTerm {
    // The numbers start as NaN rather than zero, so a field left unset cannot pass for a real
    // estimate. The ratio is an optional because linear models have no exponentiated estimate.
    QString name;
    double estimate = NAN;
    double statistic = NAN;
    double p = NAN;
    std::optional<double> ratio;
};
QString wregTerms(const std::vector<WregTerm>& terms, const QString& statistic, const QString& ratioLabel) {
    QStringList parts;
    for (const WregTerm& term : terms) {
        // The intercept is recognised by name, with or without parentheses and in any letter case,
        // so a predictor that is itself called Intercept would be skipped too. It is left out of
        // the sentence only; the rows of the screen and the report table still show it.
        if (term.name.compare(QLatin1String("(Intercept)"), Qt::CaseInsensitive) == 0 ||
            term.name.compare(QLatin1String("Intercept"), Qt::CaseInsensitive) == 0)
            continue;
        QString part = term.name + QStringLiteral(": B = ") + famN(term.estimate, 3) + QStringLiteral(", ") + statistic +
                       QStringLiteral(" = ") + famN(term.statistic, 2) + QStringLiteral(", p ") + famP(term.p);
        // The label is used only when a ratio is present, so the linear model can pass an empty
        // one.
        if (term.ratio) part += QStringLiteral(", ") + ratioLabel + QStringLiteral(" = ") + famN(*term.ratio, 3);
        parts << part;
    }
    // With no terms left, as in a model of the intercept alone, the result is empty and adds no
    // stray punctuation. Otherwise it ends in a full stop and a space, ready for the standard
    // error sentence.
    return parts.isEmpty() ? QString() : parts.join(QStringLiteral("; ")) + QStringLiteral(". ");
}

// The tiles' symbols, as the ordinary model's and the survey estimate's tiles draw them.
const QString kWregFitSymbol = QStringLiteral("function");
// These symbols are shared by the tiles of the three result types, so the same figure carries the
// same picture whichever model is shown.
const QString kWregDfSymbol = QStringLiteral("number");
const QString kWregNSymbol = QStringLiteral("person.3");
const QString kWregSumSymbol = QStringLiteral("sum");
const QString kWregConvergedSymbol = QStringLiteral("checkmark.circle");

}  // namespace

// The type held in result selects the layout, while model only chooses the ratio label and the
// message for a failed fit, so the caller must pass the two as a matching pair. The block comes
// back in one of two shapes: a blocked message alone, or tiles, rows, a standard error card and
// readiness lines, with a report item where one is offered.
RegressionResultBlock regressionBlock(RegressionModel model, const QString& outcome, const QStringList& names, const Design& design,
                                      const WregResult& result) {
    RegressionResultBlock block;
    const QString p = names.join(QStringLiteral(", "));
    const QString w = design.weight;
    // Points into result, which outlives the call's use of it. It is set in the same places where
    // empty becomes false, so it is not null whenever empty is false.
    const AnalysisReadiness* readiness = nullptr;
    bool empty = true;
    // The visitor fills block through its captures and returns nothing. A return inside it leaves
    // only the lambda, and the code after the visit still runs: that is how a result without
    // coefficients reaches the blocked message. An alternative that matches none of the branches
    // also leaves empty true.
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            // The test has to be made at compile time because the result types have different
            // members, such as t against z, and an ordinary if would try to compile each branch
            // for each type.
            if constexpr (std::is_same_v<R, SurveyRegressionResult>) {
                if (r.coefficients.empty()) return;
                empty = false;
                readiness = &r.readiness;
                const WregText t = wregText(r.varianceMethod);
                // R squared goes through famBounded since it is a proportion, whereas the sum of
                // weights can be large and is shown without decimals. Valid n is set against the
                // total so that dropped cases can be seen.
                block.tiles = {{QStringLiteral("Weighted R2"), famBounded(r.weightedRSquared, 3), QStringLiteral("descriptive"), kWregFitSymbol},
                               {QStringLiteral("Design df"), wcInt(r.designDegreesOfFreedom), QStringLiteral("PSUs - strata"), kWregDfSymbol},
                               {QStringLiteral("Valid n"), wcInt(r.validN), QStringLiteral("of ") + wcInt(r.totalN), kWregNSymbol},
                               {QStringLiteral("Sum of weights"), famN(r.sumOfWeights, 0), QStringLiteral("population"), kWregSumSymbol}};
                block.headers = {QStringLiteral("Term"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("t"), QStringLiteral("p")};
                ReportTable table;
                // The report table differs from the screen rows: it leaves out t and adds the two
                // confidence limits, giving six columns instead of five. A change to one header
                // list must be matched in the rows built for it below.
                table.headers = {QStringLiteral("Predictor"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("LL"),
                                 QStringLiteral("UL"), QStringLiteral("p")};
                std::vector<WregTerm> terms;
                // The df is part of the statistic's name, so with 197 df each term in the sentence
                // reads t(197) = 5.00.
                const QString tStat = QStringLiteral("t(") + wcInt(r.designDegreesOfFreedom) + QLatin1Char(')');
                // One pass feeds three places from the same coefficient: the terms of the
                // sentence, the screen row and the report row. The screen keeps the sign in its p
                // column, the report table drops it with bareP.
                for (const RegressionCoefficient& c : r.coefficients) {
                    const QString name = QString::fromStdString(c.name);
                    terms.push_back({name, c.estimate, c.t, c.pValue, std::nullopt});
                    block.rows << QStringList{name, famN(c.estimate, 3), famN(c.standardError, 3), famN(c.t, 2), famP(c.pValue)};
                    table.rows << QStringList{name,
                                              famN(c.estimate, 3),
                                              famN(c.standardError, 3),
                                              famN(c.lowerBound, 3),
                                              famN(c.upperBound, 3),
                                              bareP(c.pValue)};
                }
                // The spans must add up to the number of table columns: 1 + 1 + 1 + 2 + 1 = 6. The
                // heading with span 2 therefore sits over LL and UL, and adding a column before
                // them needs another empty entry here.
                table.groupHeaders = QList<ReportGroupHeader>{{QString(), 1}, {QString(), 1}, {QString(), 1}, {QStringLiteral("95% CI"), 2},
                                                              {QString(), 1}};
                table.note = wregNoteHead(t, r.designDegreesOfFreedom) +
                             QStringLiteral("CI = confidence interval; LL = lower limit; UL = upper limit.");
                block.standardErrorCard = wregSeCard(
                    t, QStringLiteral("Taylor linearization"), QStringLiteral("Weighted least squares with ") + w,
                    QStringLiteral("Coefficients are weighted least squares; standard errors use the ") + wregT(t, false) +
                        QStringLiteral(". This matches the survey-regression approach, not unweighted OLS."));
                ReportItem item;
                item.title = QStringLiteral("Weighted Linear Regression: ") + outcome;
                // The sentence is put together from parts that bring their own punctuation: the
                // prefix ends in a space, the term list in a full stop and a space, and the last
                // part closes the paragraph.
                item.apaSummary = wregPrefix(t) + (t.designBased ? QStringLiteral("weighted") : QStringLiteral("Weighted")) +
                                  QStringLiteral(" linear regression of ") + outcome + QStringLiteral(" on ") + p +
                                  QStringLiteral(" (weight = ") + w + QStringLiteral("): weighted R² = ") + famBounded(r.weightedRSquared, 3) +
                                  QStringLiteral(", design df = ") + wcInt(r.designDegreesOfFreedom) + QStringLiteral(", n = ") +
                                  wcInt(r.validN) + QStringLiteral(". ") + wregTerms(terms, tStat, QString()) + wregSeSentence(t);
                item.table = table;
                item.caution = QStringLiteral("Weighted regression shows association after adjusting for the predictors, not causation. "
                                              "Design-based SEs require correctly specified weights, strata, and clusters.");
                block.item = std::move(item);
            } else if constexpr (std::is_same_v<R, SurveyGLMResult>) {
                if (r.coefficients.empty()) return;
                empty = false;
                readiness = &r.readiness;
                const WregText t = wregText(r.varianceMethod);
                // Only a Poisson model labels its ratios RR; any other model that arrives with
                // this result type gets OR. The label is reused in the header, the note, the card
                // and the sentence.
                const QString expLabel = model == RegressionModel::poisson ? QStringLiteral("RR") : QStringLiteral("OR");
                const QString family = QString::fromStdString(r.family);
                // There is no R squared for these models. The Converged tile takes its place as
                // the sign of whether the figures can be relied on, and it is shown for both
                // outcomes.
                block.tiles = {{QStringLiteral("Design df"), wcInt(r.designDegreesOfFreedom), QStringLiteral("PSUs - strata"), kWregDfSymbol},
                               {QStringLiteral("Valid n"), wcInt(r.validN), QStringLiteral("of ") + wcInt(r.totalN), kWregNSymbol},
                               {QStringLiteral("Sum of weights"), famN(r.sumOfWeights, 0), QStringLiteral("population"), kWregSumSymbol},
                               {QStringLiteral("Converged"), r.converged ? QStringLiteral("Yes") : QStringLiteral("No"),
                                QStringLiteral("IRLS"), kWregConvergedSymbol}};
                block.headers = {QStringLiteral("Term"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("z"), QStringLiteral("p"),
                                 expLabel};
                ReportTable table;
                // Screen and report have the same six columns here, so the headers are shared;
                // only the p text of the rows differs.
                table.headers = block.headers;
                std::vector<WregTerm> terms;
                for (const SurveyGLMCoefficient& c : r.coefficients) {
                    const QString name = QString::fromStdString(c.name);
                    // The exponentiated estimate is passed as the ratio, so each term in the
                    // sentence ends with it, for example B = 0.500 followed by OR = 1.649.
                    terms.push_back({name, c.estimate, c.z, c.pValue, c.expEstimate});
                    block.rows << QStringList{name,          famN(c.estimate, 3), famN(c.standardError, 3),
                                              famN(c.z, 2),  famP(c.pValue),      famN(c.expEstimate, 3)};
                    table.rows << QStringList{name,         famN(c.estimate, 3), famN(c.standardError, 3),
                                              famN(c.z, 2), bareP(c.pValue),     famN(c.expEstimate, 3)};
                }
                table.note = wregNoteHead(t, r.designDegreesOfFreedom) + expLabel + QStringLiteral(" = exp(B).");
                block.standardErrorCard = wregSeCard(
                    t, QStringLiteral("Taylor sandwich"), family + QStringLiteral(" with ") + w,
                    QStringLiteral("Coefficients are weighted IRLS; standard errors use the ") + wregT(t, false) +
                        QStringLiteral(" on the design df. ") + expLabel +
                        QStringLiteral(" is exp(B). This is the survey GLM approach, not an unweighted fit."));
                // A fit that did not converge shows its numbers but offers nothing to stage.
                if (!r.converged) return;
                // Everything set above stays in the block when the fit did not converge, and the
                // readiness tag and lines are still added after the visit; only the item is left
                // unset.
                ReportItem item;
                item.title = family + QStringLiteral(" Regression: ") + outcome;
                // The family name is put in lower case after the prefix and keeps its own form
                // when it opens the sentence.
                item.apaSummary = wregPrefix(t) + (t.designBased ? family.toLower() : family) + QStringLiteral(" regression of ") + outcome +
                                  QStringLiteral(" on ") + p + QStringLiteral(" (weight = ") + w + QStringLiteral("): design df = ") +
                                  wcInt(r.designDegreesOfFreedom) + QStringLiteral(", n = ") + wcInt(r.validN) + QStringLiteral(". ") +
                                  wregTerms(terms, QStringLiteral("z"), expLabel) + wregSeSentence(t);
                item.table = table;
                item.caution = QStringLiteral("Weighted GLM shows association after adjusting for the predictors, not causation. "
                                              "Design-based SEs require correctly specified weights, strata, and clusters.");
                block.item = std::move(item);
            } else if constexpr (std::is_same_v<R, SurveyOrdinalResult>) {
                // The ordinal result is judged by its predictor effects, so a fit that brings none
                // is treated as not estimated. The rows below cover these effects only, not the
                // cut points.
                if (r.predictorEffects.empty()) return;
                empty = false;
                readiness = &r.readiness;
                const WregText t = wregText(r.varianceMethod);
                // The number of ordered levels takes the first tile, and the same count appears in
                // the report sentence.
                block.tiles = {{QStringLiteral("Levels"), wcInt(r.levelCount), QStringLiteral("ordered"), QStringLiteral("list.number")},
                               {QStringLiteral("Design df"), wcInt(r.designDegreesOfFreedom), QStringLiteral("PSUs - strata"), kWregDfSymbol},
                               {QStringLiteral("Valid n"), wcInt(r.validN), QStringLiteral("of ") + wcInt(r.totalN), kWregNSymbol},
                               {QStringLiteral("Sum of weights"), famN(r.sumOfWeights, 0), QStringLiteral("population"), kWregSumSymbol}};
                block.headers = {QStringLiteral("Predictor"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("z"), QStringLiteral("p"),
                                 QStringLiteral("OR")};
                ReportTable table;
                table.headers = block.headers;
                std::vector<WregTerm> terms;
                for (const OrdinalPredictorEffect& e : r.predictorEffects) {
                    const QString name = QString::fromStdString(e.name);
                    // The same term list as for the other models, with z as the statistic and the
                    // odds ratio as the ratio. One row per predictor is enough because its slope
                    // is shared by all cut points.
                    terms.push_back({name, e.estimate, e.z, e.pValue, e.oddsRatio});
                    block.rows << QStringList{name,         famN(e.estimate, 3), famN(e.standardError, 3),
                                              famN(e.z, 2), famP(e.pValue),      famN(e.oddsRatio, 3)};
                    table.rows << QStringList{name,         famN(e.estimate, 3), famN(e.standardError, 3),
                                              famN(e.z, 2), bareP(e.pValue),     famN(e.oddsRatio, 3)};
                }
                table.note = wregNoteHead(t, r.designDegreesOfFreedom) + QStringLiteral("OR = exp(B); slopes shared across cut points.");
                // Passing true for ordinal picks the plain robust wording when the fit is not
                // Taylor based.
                block.standardErrorCard = wregSeCard(
                    t, QStringLiteral("Taylor sandwich"), QStringLiteral("Weighted proportional-odds with ") + w,
                    QStringLiteral("Coefficients maximize the weighted log-likelihood; standard errors use the ") + wregT(t, true) +
                        QStringLiteral(" on the design df. OR is exp(B). Slopes are shared across cut points (proportional odds)."));
                ReportItem item;
                item.title = QStringLiteral("Weighted Ordinal Regression: ") + outcome;
                item.apaSummary = wregPrefix(t) + (t.designBased ? QStringLiteral("weighted") : QStringLiteral("Weighted")) +
                                  QStringLiteral(" proportional-odds ordinal regression of ") + outcome + QStringLiteral(" (") +
                                  wcInt(r.levelCount) + QStringLiteral(" ordered levels) on ") + p + QStringLiteral(" (weight = ") + w +
                                  QStringLiteral("): design df = ") + wcInt(r.designDegreesOfFreedom) + QStringLiteral(", n = ") +
                                  wcInt(r.validN) + QStringLiteral(". ") + wregTerms(terms, QStringLiteral("z"), QStringLiteral("OR")) +
                                  wregSeSentence(t);
                item.table = table;
                item.caution = QStringLiteral("Odds ratios describe the odds of a higher outcome category, association not causation. "
                                              "Assumes proportional odds; design-based SEs require correctly specified weights, strata, "
                                              "and clusters.");
                block.item = std::move(item);
            }
        },
        result);
    // Reached when the result held no coefficients or effects. The hint depends on the model,
    // since each has its own demands on the outcome: 0/1 for logistic, counts for Poisson, at
    // least three levels for ordinal.
    if (empty) {
        switch (model) {
        case RegressionModel::linear:
            block.blockedMessage = QStringLiteral("The weighted model could not be estimated. Check the weight column (must be positive), "
                                                  "predictor collinearity, and that enough complete cases remain.");
            break;
        case RegressionModel::logistic:
        case RegressionModel::poisson:
            // Logistic and Poisson share one message, and only the model's name is switched; the
            // outcome coding rule for both is spelled out in it.
            block.blockedMessage = QStringLiteral("The weighted ") +
                                   (model == RegressionModel::logistic ? QStringLiteral("logistic") : QStringLiteral("Poisson")) +
                                   QStringLiteral(" model could not be estimated. Check outcome coding (logistic needs 0/1; Poisson "
                                                  "needs non-negative counts), the weight column, collinearity, and complete cases.");
            break;
        case RegressionModel::ordinal:
            block.blockedMessage = QStringLiteral("The weighted ordinal model could not be estimated. Needs an outcome with 3+ ordered "
                                                  "levels each present, positive weights, a converged fit, and non-collinear predictors.");
            break;
        }
        // The return must come before the readiness lines, because readiness is still null on this
        // path.
        return block;
    }
    // Common to the three model types, so it stands after the visit. The sentence passed to
    // readinessLines is the text for a model without warnings.
    block.readinessTag = readinessStatusText(readiness->status);
    block.readinessLines = readinessLines(*readiness, QStringLiteral("No sample-size or design warnings for this weighted model."));
    return block;
}

}  // namespace zentra::WeightedCardsPresenter
