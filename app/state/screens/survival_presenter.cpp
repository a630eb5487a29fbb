/*
 * Turns the state of a survival analysis into plain view data: a result page, a setup panel model
 * and report items. snapshot copies what the page needs out of StudioState, and present works from
 * that snapshot alone, choosing one page by a fixed order of early returns: no data, not run,
 * computing, blocked, result, no result. A result page is filled by the body helper of the current
 * mode, which also attaches the report item built from the same result. presentSetup reads
 * StudioState directly and decides whether a run may start. The event coding sentence is shared,
 * so the subtitle and the Kaplan–Meier report note word the same coding alike.
 */
#include "app/state/screens/survival_presenter.h"

#include "app/state/screens/fit_formatters.h"
#include "app/state/studio_state.h"
#include "core/survival/survival_analysis.h"

#include <numeric>

namespace zentra::SurvivalPresenter {

namespace {

// fromStdString decodes the bytes as UTF-8, so variable and stratum names with non-ASCII letters
// come through only if the core strings are UTF-8.
QString q(const std::string& text) { return QString::fromStdString(text); }

// Used both for a whole readiness result and for a single issue, so the tag of a card and the
// titles of its lines share one wording.
QString statusLabel(AnalysisReadinessStatus status) {
    switch (status) {
    case AnalysisReadinessStatus::ready: return QStringLiteral("Ready");
    case AnalysisReadinessStatus::caution: return QStringLiteral("Ready with cautions");
    case AnalysisReadinessStatus::blocked: return QStringLiteral("Blocked");
    }
    // Reached only by a value outside the three enumerators. Leaving out a default case lets
    // compilers warn when a new status is added without a label.
    return QStringLiteral("Ready");
}

// Fills just the heading parts; callers append lines, tables or curves before moving the card into
// the page.
FitCard card(QString title, std::optional<QString> tag, QString objectName) {
    FitCard c;
    c.title = std::move(title);
    c.tag = std::move(tag);
    c.objectName = std::move(objectName);
    return c;
}

// Lists every issue in red whatever the issue's own status is, because the run as a whole is
// blocked. readinessCard, in contrast, colours line by line.
FitCard blockedCard(const AnalysisReadiness& readiness) {
    FitCard c = card(QStringLiteral("Analysis blocked"), QStringLiteral("Readiness"), QStringLiteral("blockedCard"));
    for (const AnalysisReadinessIssue& issue : readiness.issues) {
        c.lines.push_back({QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Cannot estimate"), q(issue.message),
                           LineTint::red});
    }
    return c;
}

// The tag comes from the overall status and the lines from the issue list; neither is derived from
// the other here. present sends blocked results to blockedCard first, so this card accompanies
// results that were not blocked overall.
FitCard readinessCard(const AnalysisReadiness& readiness) {
    FitCard c = card(QStringLiteral("Readiness"), statusLabel(readiness.status), QStringLiteral("readinessCard"));
    // Without this line an issue-free result would show a card with a heading and no content.
    if (readiness.issues.empty()) {
        c.lines.push_back({QStringLiteral("checkmark.seal"), QStringLiteral("No automated cautions"),
                           QStringLiteral("Sample and event checks passed."), LineTint::brand});
    }
    for (const AnalysisReadinessIssue& issue : readiness.issues) {
        // Severity is taken from the single issue, so a caution stays orange with the outlined
        // icon even beside a blocked one.
        const bool blocked = issue.status == AnalysisReadinessStatus::blocked;
        c.lines.push_back({blocked ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("exclamationmark.triangle"),
                           statusLabel(issue.status), q(issue.message), blocked ? LineTint::red : LineTint::orange});
    }
    return c;
}

// The 'g' format drops trailing zeros, so a code stored as 2.0 reads "2" and 1.5 reads "1.5".
// Twelve significant digits keep long integer codes out of exponent form up to that length.
QString codeText(double value) { return QString::number(value, 'g', 12); }

// The event coding sentence of the notes: the coding the run actually used.
QString codingSentence(const std::optional<SurvivalEventCoding>& coding) {
    // Only a recoded event names its codes: censored 1 and event 2 give "Event coding: 1 =
    // censored, 2 = event." No coding at all and a coding that was not recoded both fall through
    // to the default sentence.
    if (coding && coding->recoded) {
        return QStringLiteral("Event coding: ") + codeText(coding->censored) + QStringLiteral(" = censored, ") +
               codeText(coding->event) + QStringLiteral(" = event.");
    }
    return QStringLiteral("Event coding: 0 = censored, nonzero = event.");
}

// Expects a result that is not blocked; present checks that first. Cards are shown in the order
// they are pushed: curves, strata summary, one step table per stratum, then readiness.
void kmBody(const KaplanMeierResult& r, const SurvivalSnapshot& s, FitResultPage& page) {
    // The result carries events per stratum, so the total for the tile is summed here.
    std::int64_t events = 0;
    for (const auto& stratum : r.strata) events += stratum.events;
    // A single median can only be stated when there is exactly one stratum. With two or more, or
    // with none, the tile shows a dash and points to the strata table.
    const bool single = r.strata.size() == 1;
    page.tileColumns = 3;
    page.tiles = {
        {QStringLiteral("Strata"), fitCount(static_cast<long long>(r.strata.size())),
         fitCount(r.readiness.validCases) + QStringLiteral(" cases"), QStringLiteral("heart.text.square")},
        {QStringLiteral("Events"), fitCount(events), QStringLiteral("Across strata"), QStringLiteral("waveform.path.ecg")},
        {QStringLiteral("Median"), single ? fitFmt(r.strata.front().median, 3) : QStringLiteral("—"),
         single ? QStringLiteral("Overall") : QStringLiteral("See strata table"), QStringLiteral("chart.line.uptrend.xyaxis")},
    };

    FitCard curves = card(QStringLiteral("Survival curves"), QStringLiteral("KM"), QStringLiteral("curvesCard"));
    curves.curves = r;
    curves.curveCaption = QStringLiteral("Step curves of S(t) with 95% confidence bands (log scale); ticks mark censored cases.");
    page.cards.push_back(std::move(curves));

    FitTable strata;
    strata.headers = {QStringLiteral("Stratum"), QStringLiteral("n"), QStringLiteral("Events"), QStringLiteral("Median")};
    // One width per header, in the same order; a new column needs an entry in both lists and in
    // each row.
    strata.widths = {160, 70, 80, 90};
    for (const auto& stratum : r.strata) {
        strata.rows << QStringList{q(stratum.name), fitCount(stratum.n), fitCount(stratum.events), fitFmt(stratum.median, 3)};
    }
    FitCard strataCard = card(QStringLiteral("Strata"), QStringLiteral("KM"), QStringLiteral("strataCard"));
    strataCard.tables.push_back(std::move(strata));
    page.cards.push_back(std::move(strataCard));

    for (const auto& stratum : r.strata) {
        FitTable steps;
        steps.headers = {QStringLiteral("Time"), QStringLiteral("S(t)"), QStringLiteral("At risk"), QStringLiteral("Events")};
        steps.widths = {90, 90, 90, 80};
        steps.scrollsSideways = true;
        // The explicit template argument brings the int limit and the size_t count to one type,
        // which std::min requires. A stratum of 55 points gives 40 rows, one of 12 points gives
        // 12, and an empty one gives a table with headers only.
        const std::size_t shown = std::min<std::size_t>(stratum.points.size(), stepRowLimit);
        for (std::size_t i = 0; i < shown; ++i) {
            const auto& p = stratum.points[i];
            steps.rows << QStringList{fitFmt(p.time, 1), fitFmt(p.survival, 3), fitCount(p.nAtRisk), fitCount(p.events)};
        }
        // Strictly greater, so exactly 40 points show in full with no footnote, while 55 give
        // "Showing first 40 of 55 steps." The 40 is written out in the text and has to change
        // together with stepRowLimit.
        if (stratum.points.size() > static_cast<std::size_t>(stepRowLimit)) {
            steps.note = QStringLiteral("Showing first 40 of ") + fitCount(static_cast<long long>(stratum.points.size())) +
                         QStringLiteral(" steps.");
        }
        FitCard stepCard = card(QStringLiteral("Curve: ") + q(stratum.name), QStringLiteral("Steps"), QStringLiteral("stepsCard"));
        stepCard.tables.push_back(std::move(steps));
        page.cards.push_back(std::move(stepCard));
    }
    page.cards.push_back(readinessCard(r.readiness));
    // Passes the coding the run used, the same one present puts in the subtitle once a run exists.
    page.reportItem = kmReport(r, s.time, s.event, s.coding);
}

// Like kmBody, called by present only for a result that is not blocked. The sample size comes from
// the fit's own n here, not from the readiness count that kmBody uses.
void coxBody(const CoxResult& r, const SurvivalSnapshot& s, FitResultPage& page) {
    page.tileColumns = 4;
    page.tiles = {
        {QStringLiteral("n"), fitCount(r.n), fitCount(r.events) + QStringLiteral(" events"), QStringLiteral("person.3")},
        {QStringLiteral("logLik"), fitFmt(r.logLikelihood, 2), QStringLiteral("Null ") + fitFmt(r.nullLogLikelihood, 2),
         QStringLiteral("function")},
        {QStringLiteral("Converged"), r.converged ? QStringLiteral("Yes") : QStringLiteral("No"),
         fitCount(r.iterations) + QStringLiteral(" iters"), QStringLiteral("checkmark.seal")},
        {QStringLiteral("Predictors"), fitCount(static_cast<long long>(r.coefficients.size())), QStringLiteral("Breslow ties"),
         QStringLiteral("chart.xyaxis.line")},
    };
    FitTable table;
    table.style = FitTable::Style::upperBold;
    table.headers = {QStringLiteral("Term"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("HR"),
                     QStringLiteral("95% CI"), QStringLiteral("z"), QStringLiteral("p")};
    table.widths = {120, 80, 80, 80, 140, 70, 80};
    table.scrollsSideways = true;
    for (const CoxCoefficient& c : r.coefficients) {
        // The seven cells follow the header order; both limits of the interval share one cell,
        // joined by an en dash. coxReport splits them into two columns instead.
        table.rows << QStringList{q(c.name),
                                  fitFmt(c.estimate, 3),
                                  fitFmt(c.standardError, 3),
                                  fitFmt(c.hazardRatio, 3),
                                  fitFmt(c.lowerHR, 3) + QStringLiteral("–") + fitFmt(c.upperHR, 3),
                                  fitFmt(c.z, 2),
                                  survP(c.pValue)};
        // One flag per column, so this list must stay as long as the row. Only the p cell can be
        // highlighted, and the test is strict: 0.049 is marked, 0.05 is not, and a NaN p value is
        // not either, since the comparison is false.
        table.brandCells << QList<bool>{false, false, false, false, false, false, c.pValue < 0.05};
    }
    table.note = QStringLiteral("Hazard ratios use a normal (Wald) approximation. Time-varying covariates and frailty are not in v1.");
    FitCard coefficients = card(QStringLiteral("Coefficients"), QStringLiteral("Cox"), QStringLiteral("coefficientsCard"));
    coefficients.tables.push_back(std::move(table));
    page.cards.push_back(std::move(coefficients));
    page.cards.push_back(readinessCard(r.readiness));
    page.reportItem = coxReport(r, s.time, s.event);
}

}  // namespace

// Takes both the Kaplan–Meier and the Cox result whichever mode is current; present picks the one
// that belongs to the mode.
SurvivalSnapshot snapshot(const StudioState& state) {
    SurvivalSnapshot s;
    s.hasColumns = !state.dataset().headers.empty();
    s.mode = state.survMode();
    s.hasRun = state.survHasRun();
    s.isComputing = state.isComputing();
    s.computingLabel = state.computingLabel();
    s.km = state.survKMResult();
    s.cox = state.survCoxResult();
    s.coding = state.survEventCoding();
    s.time = state.survTime();
    s.event = state.survEvent();
    // The preview coding is looked up only before a run, as afterwards the run's own coding is
    // shown. It also needs an event that is chosen and differs from the time variable; otherwise
    // chosenCoding stays empty and the default sentence is used.
    if (!s.hasRun && !s.event.isEmpty() && s.event != s.time) s.chosenCoding = state.survEventCodingOf(s.event);
    return s;
}

// The order of the checks matters, since the first that matches decides the page. Title and
// subtitle are set before the run checks, so every page except the no-data one carries them.
FitResultPage present(const SurvivalSnapshot& s) {
    FitResultPage page;
    // Returns with only the empty-data title set, so no cards, tiles or report item exist without
    // columns.
    if (!s.hasColumns) {
        page.emptyDataTitle = QStringLiteral("Survival");
        return page;
    }
    const bool km = s.mode == SurvivalAnalysisMode::kaplanMeier;
    page.eyebrow = QStringLiteral("Advanced");
    page.title = km ? QStringLiteral("Kaplan–Meier") : QStringLiteral("Cox proportional hazards");
    // The coding the run used (before a run, the one the chosen event variable will be read
    // with), as the setup panel and the report's note say it.
    const QString coding = codingSentence(s.hasRun ? s.coding : s.chosenCoding);
    page.subtitle = (km ? QStringLiteral("Nonparametric survival curves with optional strata. ")
                        : QStringLiteral("Breslow-ties Cox regression. ")) +
                    coding;
    // Comes before the computing check, so a computation under way while no survival run has been
    // requested still leaves the setup card in place.
    if (!s.hasRun) {
        page.seedsOnShow = true;
        FitCard c = card(QStringLiteral("Set up on the right"), km ? QStringLiteral("KM") : QStringLiteral("Cox"), QStringLiteral("setupCard"));
        c.lines.push_back({QStringLiteral("arrow.right.circle"), QStringLiteral("Choose time and event"),
                           km ? QStringLiteral("Pick follow-up time, an event indicator, and an optional grouping factor, then Run.")
                              : QStringLiteral("Pick follow-up time, an event indicator, and at least one numeric covariate, then Run."),
                           LineTint::brand});
        page.cards.push_back(std::move(c));
        return page;
    }
    // Tested before the results, so a result still held from an earlier run is not shown while
    // work is in progress.
    if (s.isComputing) {
        FitCard c = card(QStringLiteral("Estimating"), QStringLiteral("Working"), QStringLiteral("runningCard"));
        c.lines.push_back({QStringLiteral("hourglass"), s.computingLabel, QStringLiteral("Survival estimation is running."), LineTint::brand});
        page.cards.push_back(std::move(c));
        return page;
    }
    // Looks only at the current mode's result. A blocked Cox fit therefore does not block the
    // Kaplan–Meier page, and a null pointer here means this mode has no result yet.
    const AnalysisReadiness* readiness = km ? (s.km ? &s.km->readiness : nullptr) : (s.cox ? &s.cox->readiness : nullptr);
    if (readiness && readiness->status == AnalysisReadinessStatus::blocked) {
        // A blocked fit shows why, and offers nothing to stage.
        page.cards.push_back(blockedCard(*readiness));
        return page;
    }
    if (km && s.km) {
        kmBody(*s.km, s, page);
        return page;
    }
    if (!km && s.cox) {
        coxBody(*s.cox, s, page);
        return page;
    }
    // Left for a run that is neither computing nor has a result for the current mode. No report
    // item is set on this path.
    FitCard c = card(QStringLiteral("Could not estimate"), QStringLiteral("Check setup"), QStringLiteral("failedCard"));
    c.lines.push_back({QStringLiteral("exclamationmark.triangle"), QStringLiteral("No survival result was returned"),
                       QStringLiteral("Confirm nonnegative times, a 0/1 (or nonzero) event indicator, and complete cases. Cox "
                                      "needs at least one predictor."),
                       LineTint::orange});
    page.cards.push_back(std::move(c));
    return page;
}

// Builds the summary sentence and the table from the same strata loop, so the medians in the text
// and in the rows have the same order and rounding.
ReportItem kmReport(const KaplanMeierResult& r, const QString& time, const QString& event,
                    const std::optional<SurvivalEventCoding>& coding) {
    QStringList medians;
    ReportTable table;
    table.headers = {QStringLiteral("Stratum"), QStringLiteral("n"), QStringLiteral("Events"), QStringLiteral("Median")};
    for (const auto& stratum : r.strata) {
        medians << q(stratum.name) + QStringLiteral(": ") + fitFmt(stratum.median, 3);
        table.rows << QStringList{q(stratum.name), fitCount(stratum.n), fitCount(stratum.events), fitFmt(stratum.median, 3)};
    }
    table.note = codingSentence(coding) + QStringLiteral(" Median is the smallest time at which S(t) ≤ .50.");
    table.title = QStringLiteral("Kaplan–Meier Survival by Stratum");
    ReportItem item;
    item.title = QStringLiteral("Kaplan–Meier Estimates of Survival");
    // join puts separators only between entries, so two strata read "A: …; B: …" and the closing
    // full stop is added once.
    item.apaSummary = QStringLiteral("Kaplan–Meier survival for ") + time + QStringLiteral(" with event ") + event +
                      QStringLiteral(" (n = ") + fitCount(r.readiness.validCases) + QStringLiteral("). Medians: ") +
                      medians.join(QStringLiteral("; ")) + QStringLiteral(".");
    item.table = table;
    item.caution = QStringLiteral("Nonparametric survival estimate; does not adjust for covariates.");
    return item;
}

// Writes the interval limits as separate LL and UL columns, which makes eight columns against
// seven on screen.
ReportItem coxReport(const CoxResult& r, const QString& time, const QString& event) {
    ReportTable table;
    table.headers = {QStringLiteral("Predictor"), QStringLiteral("B"),  QStringLiteral("SE"), QStringLiteral("HR"),
                     QStringLiteral("LL"),        QStringLiteral("UL"), QStringLiteral("z"),  QStringLiteral("p")};
    for (const CoxCoefficient& c : r.coefficients) {
        table.rows << QStringList{q(c.name),           fitFmt(c.estimate, 3), fitFmt(c.standardError, 3),
                                  fitFmt(c.hazardRatio, 3), fitFmt(c.lowerHR, 3), fitFmt(c.upperHR, 3),
                                  fitFmt(c.z, 2),      survReportP(c.pValue)};
    }
    table.note = QStringLiteral("HR = hazard ratio. CI = confidence interval for HR; LL = lower limit; UL = upper limit. "
                                "Breslow ties. Wald z and p values.");
    // The spans must add up to the number of headers: 1+1+1+1+2+1+1 = 8. The span of 2 covers
    // columns five and six, LL and UL, so inserting a column before them means adding an entry
    // here too.
    table.groupHeaders = QList<ReportGroupHeader>{{QString(), 1}, {QString(), 1}, {QString(), 1}, {QString(), 1},
                                                  {QStringLiteral("95% CI for HR"), 2}, {QString(), 1}, {QString(), 1}};
    table.title = QStringLiteral("Cox Proportional Hazards Coefficients");
    ReportItem item;
    item.title = QStringLiteral("Cox Proportional Hazards Regression");
    item.apaSummary = QStringLiteral("Cox proportional hazards model for ") + time + QStringLiteral(" with event ") + event +
                      QStringLiteral(" (n = ") + fitCount(r.n) + QStringLiteral(", events = ") + fitCount(r.events) +
                      QStringLiteral(", log-likelihood = ") + fitFmt(r.logLikelihood, 2) + QStringLiteral(").");
    item.table = table;
    item.caution = QStringLiteral("Association in a proportional-hazards model, not causation. PH diagnostics are not automated in v1.");
    return item;
}

// Mode and note are set before the first return, so the panel has them even when too few variables
// exist.
SurvivalSetupModel presentSetup(const StudioState& state) {
    SurvivalSetupModel model;
    const std::vector<DataVariable> numeric = state.survNumericVariables();
    model.mode = state.survMode();
    model.note = QStringLiteral("0 = censored, 1 = event. An event variable with two other codes (such as 1 = censored, "
                                "2 = dead) counts its higher code as the event.");
    // Time and event must be two different numeric variables, so fewer than two cannot be set up.
    // runEnabled keeps its default of false on this return.
    if (numeric.size() < 2) {
        model.needFields = LineText{QStringLiteral("exclamationmark.triangle"), QStringLiteral("Need time and event fields"),
                                    QStringLiteral("Confirm numeric time and event (0/1) variables in Variable Roles."),
                                    LineTint::orange};
        return model;
    }
    const bool km = model.mode == SurvivalAnalysisMode::kaplanMeier;
    model.time = state.survTime();
    model.event = state.survEvent();
    // Each list excludes what was chosen before it. With numeric months, died and age, time months
    // and event died, the time list has all three, the event list died and age, and the covariates
    // only age. Covariates are listed in either mode; their use is decided by the Run condition
    // below.
    for (const DataVariable& v : numeric) {
        const QString name = q(v.name);
        model.timeChoices << name;
        if (name != model.time) model.eventChoices << name;
        if (name != model.time && name != model.event) model.covariates.push_back({name, state.survPredictors().contains(name)});
    }
    // Must be added first: groupIndex defaults to 0, so a group that is empty or no longer among
    // the grouping variables selects this entry.
    model.groupChoices << noGroup;
    for (const DataVariable& v : state.anovaGroupingVariables()) {
        model.groupChoices << q(v.name);
        // The name was just appended, so size minus one is its position. The second grouping
        // variable, for example, gets index 2 because entry 0 is the "no group" choice.
        if (q(v.name) == state.survGroup()) model.groupIndex = static_cast<int>(model.groupChoices.size()) - 1;
    }
    // A setup problem takes the coding line over the recoding hint and also keeps Run disabled, so
    // the reason is visible whenever this check is what stops a run.
    const std::optional<QString> problem = state.survSetupProblem();
    if (problem) {
        model.codingLine = LineText{QStringLiteral("exclamationmark.triangle"), QStringLiteral("Check time and event"), *problem,
                                    LineTint::orange};
    } else if (!model.event.isEmpty() && model.time != model.event) {
        const auto coding = state.survEventCodingOf(model.event);
        // An event that needs no recoding leaves codingLine empty. For codes 1 and 2 with 2 as the
        // event, the line is titled "Event read as 2" and says that 2 counts as the event and 1 as
        // censored.
        if (coding && coding->recoded) {
            model.codingLine = LineText{QStringLiteral("info.circle"),
                                        QStringLiteral("Event read as ") + codeText(coding->event),
                                        model.event + QStringLiteral(" has the codes ") + codeText(coding->censored) +
                                            QStringLiteral(" and ") + codeText(coding->event) + QStringLiteral(": ") +
                                            codeText(coding->event) + QStringLiteral(" counts as the event, ") +
                                            codeText(coding->censored) + QStringLiteral(" as censored."),
                                        LineTint::brand};
        }
    }
    model.runLabel = km ? QStringLiteral("Run Kaplan–Meier") : QStringLiteral("Run Cox model");
    // The predictor condition applies to Cox alone: Kaplan–Meier runs with no predictors, Cox
    // needs at least one. A computation in progress disables Run in both modes.
    model.runEnabled = !model.time.isEmpty() && !model.event.isEmpty() && !state.isComputing() &&
                       !(!km && state.survPredictors().isEmpty()) && !problem;
    return model;
}

}  // namespace zentra::SurvivalPresenter
