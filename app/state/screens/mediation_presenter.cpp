/*
 * Turns the mediation and moderation results held by the studio state into a result page, a report
 * finding and a setup panel. snapshot() copies what the page needs, and present() hands that copy
 * to one of two bodies by mode. Both bodies pass the same gates in the same order: nothing run
 * yet, no result, then the full page. The report builders take the result and the variable names
 * as arguments, while presentSetup() reads the state directly.
 */
#include "app/state/screens/mediation_presenter.h"

#include "app/state/screens/fit_formatters.h"
#include "app/state/studio_state.h"
#include "core/regression/mediation_analysis.h"

namespace zentra::MediationPresenter {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// The switch has no default; the return after it serves a value that matches no case, which then
// reads as "Ready".
QString readinessTag(AnalysisReadinessStatus status) {
    switch (status) {
    case AnalysisReadinessStatus::ready: return QStringLiteral("Ready");
    case AnalysisReadinessStatus::caution: return QStringLiteral("Ready with cautions");
    case AnalysisReadinessStatus::blocked: return QStringLiteral("Blocked");
    }
    return QStringLiteral("Ready");
}

// The tag comes from the overall status and the lines from the issue list, so the two are read
// separately. An empty list gives one green line, so the card is never without a line.
FitCard readinessCard(const AnalysisReadiness& readiness) {
    FitCard card{QStringLiteral("Readiness"), readinessTag(readiness.status), QStringLiteral("readinessCard"), {}, {}, {}, {}};
    if (readiness.issues.empty()) {
        card.lines.push_back({QStringLiteral("checkmark.circle"), QStringLiteral("No cautions"),
                              QStringLiteral("Assumptions and sample size look adequate."), LineTint::green});
    }
    for (const AnalysisReadinessIssue& issue : readiness.issues) {
        card.lines.push_back({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Caution"), q(issue.message),
                              LineTint::orange});
    }
    return card;
}

// Called once a run has been asked for and the result of the current mode is absent. Computing is
// tested first, because the result is also absent while the first estimate is under way and would
// otherwise read as a failure.
FitCard computingOrFailed(const MediationSnapshot& s) {
    if (s.isComputing) {
        return {QStringLiteral("Estimating"), QStringLiteral("Working"), QStringLiteral("runningCard"),
                {{QStringLiteral("hourglass"), s.computingLabel, QStringLiteral("Bootstrap resampling runs off the main thread."),
                  LineTint::brand}},
                {}, {}, {}};
    }
    return {QStringLiteral("Could not estimate"), QStringLiteral("Check setup"), QStringLiteral("failedCard"),
            {{QStringLiteral("exclamationmark.triangle"), QStringLiteral("No result was returned"),
              QStringLiteral("X, M/W, and Y must be distinct numeric variables with enough complete cases."), LineTint::orange}},
            {}, {}, {}};
}

// Gives one row for the on-screen tables and the report tables alike; just the p formatter depends
// on the flag. The cell order has to match the five headers that the callers set: label, B, SE, t,
// p.
QStringList pathCells(const MediationPath& path, bool report) {
    return {q(path.label), fitFmt(path.estimate, 3), fitFmt(path.standardError, 3), fitFmt(path.t, 2),
            report ? medReportP(path.pValue) : medPText(path.pValue)};
}

// One width for each of the five columns. The mediation paths and the moderation coefficients
// share this list, so a new column in pathCells() needs a new width here and a new header in each
// table.
const QList<int> pathWidths{190, 100, 100, 90, 100};
const QList<int> slopeWidths{170, 100, 100, 100, 100};

// Fills the page for mediation mode and leaves at the first gate that applies, so each early exit
// shows exactly one card and no tiles.
void mediationBody(const MediationSnapshot& s, FitResultPage& page) {
    if (!s.hasRun) {
        // Set just on this branch, in both bodies; once something has been run the field keeps its
        // default.
        page.seedsOnShow = true;
        page.cards.push_back({QStringLiteral("Set up on the right"), QStringLiteral("X → M → Y"), QStringLiteral("setupCard"),
                              {{QStringLiteral("arrow.right.circle"), QStringLiteral("Choose predictor, mediator, and outcome"),
                                QStringLiteral("Pick numeric X, M, and Y (plus optional covariates), then Run. The indirect "
                                               "effect is judged by its bootstrap interval, not the Sobel test."),
                                LineTint::brand}},
                              {}, {}, {}});
        return;
    }
    // The result is tested before the computing flag, so a result still held during a new run
    // stays on the page instead of giving way to the working card.
    if (!s.mediation) {
        page.cards.push_back(computingOrFailed(s));
        return;
    }
    const MediationResult& r = *s.mediation;
    page.tileColumns = 4;
    // Four tiles for the four columns set above, so they fill one row. The proportion mediated is
    // tested before it is formatted, and a dash stands in when there is none.
    page.tiles = {
        {QStringLiteral("Indirect (a·b)"), fitFmt(r.indirect, 3), QStringLiteral("of c = ") + fitFmt(r.cTotal.estimate, 3),
         QStringLiteral("arrow.triangle.branch")},
        {QStringLiteral("Bootstrap 95% CI"),
         QStringLiteral("[") + fitFmt(r.bootLower, 3) + QStringLiteral(", ") + fitFmt(r.bootUpper, 3) + QStringLiteral("]"),
         fitCount(r.bootstrapSamples) + QStringLiteral(" resamples"), QStringLiteral("repeat")},
        {QStringLiteral("Sobel z"), fitFmt(r.sobelZ, 2), medPText(r.sobelP), QStringLiteral("function")},
        {QStringLiteral("Mediated"), r.proportionMediated ? fitBounded(r.proportionMediated, 2) : QStringLiteral("—"),
         QStringLiteral("proportion of total"), QStringLiteral("chart.pie")},
    };
    FitTable table;
    table.headers = {QStringLiteral("Path"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("t"), QStringLiteral("p")};
    table.widths = pathWidths;
    // Looping over pointers avoids copying the paths. The order a, b, c′, c is the one in which
    // the note below explains them.
    for (const MediationPath* path : {&r.a, &r.b, &r.cPrime, &r.cTotal}) table.rows << pathCells(*path, false);
    table.note = QStringLiteral("The indirect effect is significant when the bootstrap interval excludes zero. a: X → M. "
                                "b: M → Y controlling X. c′: direct effect controlling M. c: total effect.");
    // The tag is taken from the bootstrap bounds and not from the Sobel p, in line with the note's
    // rule for significance.
    page.cards.push_back({QStringLiteral("Paths"), pathsTag(r.bootLower, r.bootUpper), QStringLiteral("pathsCard"), {}, {table}, {}, {}});
    page.cards.push_back(readinessCard(r.readiness));
    // When canRun() is false the tiles and tables still show, and the readiness card gives the
    // issues, but the page carries no finding for the report.
    if (r.readiness.canRun()) page.reportItem = mediationReportItem(r, s.x, s.m, s.y);
}

// Goes through the same gates as mediationBody(), but reads the moderation result and names W
// where the other names M.
void moderationBody(const MediationSnapshot& s, FitResultPage& page) {
    if (!s.hasRun) {
        page.seedsOnShow = true;
        page.cards.push_back({QStringLiteral("Set up on the right"), QStringLiteral("X × W"), QStringLiteral("setupCard"),
                              {{QStringLiteral("arrow.right.circle"), QStringLiteral("Choose predictor, moderator, and outcome"),
                                QStringLiteral("Pick numeric X, W, and Y (plus optional covariates), then Run."), LineTint::brand}},
                              {}, {}, {}});
        return;
    }
    if (!s.moderation) {
        page.cards.push_back(computingOrFailed(s));
        return;
    }
    const ModerationResult& r = *s.moderation;
    page.tileColumns = 3;
    // The last tile uses a strict comparison: p = .049 reads "Present", while p = .05 exactly
    // reads "Not detected".
    page.tiles = {
        {QStringLiteral("Interaction"), fitFmt(r.interaction.estimate, 3), medPText(r.interaction.pValue),
         QStringLiteral("xmark.square")},
        {QStringLiteral("R²"), fitBounded(r.rSquared, 3), fitCount(r.n) + QStringLiteral(" cases"), QStringLiteral("chart.bar")},
        {QStringLiteral("Moderation"),
         r.interaction.pValue < 0.05 ? QStringLiteral("Present") : QStringLiteral("Not detected"),
         QStringLiteral("at α = .05"), QStringLiteral("slider.horizontal.3")},
    };
    FitTable coefficients;
    coefficients.headers = {QStringLiteral("Term"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("t"), QStringLiteral("p")};
    coefficients.widths = pathWidths;
    for (const MediationPath& path : r.coefficients) coefficients.rows << pathCells(path, false);
    page.cards.push_back({QStringLiteral("Model coefficients"), QStringLiteral("OLS"), QStringLiteral("coefficientsCard"), {}, {coefficients}, {}, {}});

    FitTable slopes;
    slopes.headers = {QStringLiteral("Moderator level"), QStringLiteral("W value"), QStringLiteral("Slope"), QStringLiteral("SE"),
                      QStringLiteral("p")};
    slopes.widths = slopeWidths;
    // These rows are built by hand and not through pathCells(), because a slope has a W value in
    // its second column and no t. W gets two decimals, the slope and its error three.
    for (const SimpleSlope& slope : r.simpleSlopes) {
        slopes.rows << QStringList{q(slope.label), fitFmt(slope.moderatorValue, 2), fitFmt(slope.slope, 3),
                                   fitFmt(slope.standardError, 3), medPText(slope.pValue)};
    }
    // The names come from the snapshot's pickers; the result supplies just the numbers and the
    // level labels.
    slopes.note = QStringLiteral("Each row is the effect of ") + s.x + QStringLiteral(" on ") + s.y +
                  QStringLiteral(" at that level of ") + s.w + QStringLiteral(".");
    page.cards.push_back({QStringLiteral("Simple slopes of ") + s.x, QStringLiteral("At W levels"), QStringLiteral("slopesCard"), {}, {slopes}, {}, {}});
    page.cards.push_back(readinessCard(r.readiness));
    if (r.readiness.canRun()) page.reportItem = moderationReportItem(r, s.x, s.w, s.y);
}

}  // namespace

// An interval of 0.02 to 0.31 lies above zero and -0.31 to -0.02 below it, so both give "Indirect
// ≠ 0"; -0.05 to 0.20 gives "Indirect n.s.". Both comparisons are strict, so a bound of exactly 0
// counts as including zero.
QString pathsTag(double lower, double upper) {
    return (upper < 0 || lower > 0) ? QStringLiteral("Indirect ≠ 0") : QStringLiteral("Indirect n.s.");
}

// Copies both results whatever the mode is, and present() then reads the one that belongs to the
// mode. With the copy in hand, the page can be built without the state, which also makes it easy
// to test with made-up values.
MediationSnapshot snapshot(const StudioState& state) {
    MediationSnapshot s;
    // Judged by the headers, so a data set with columns but no rows still counts as having
    // columns.
    s.hasColumns = !state.dataset().headers.empty();
    s.mode = state.medMode();
    // One run flag serves both modes, which is why each body pairs it with the result of its own
    // kind.
    s.hasRun = state.medHasRun();
    s.mediation = state.medResult();
    s.moderation = state.modResult();
    s.x = state.medX();
    s.m = state.medM();
    s.w = state.medW();
    s.y = state.medY();
    s.isComputing = state.isComputing();
    s.computingLabel = state.computingLabel();
    return s;
}

FitResultPage present(const MediationSnapshot& s) {
    FitResultPage page;
    // Without columns just the empty title is set and the other fields keep their defaults. The
    // mode has not been looked at yet, so the title names both analyses.
    if (!s.hasColumns) {
        page.emptyDataTitle = QStringLiteral("Mediation & Moderation");
        return page;
    }
    const bool mediation = s.mode == MediationScreenMode::mediation;
    page.eyebrow = QStringLiteral("Advanced");
    page.title = mediation ? QStringLiteral("Mediation") : QStringLiteral("Moderation");
    // The 5,000 is fixed text here and in the setup caption, while the tile and the report take
    // the count from the result. A change to the number of resamples has to be carried into both
    // texts.
    page.subtitle = mediation ? QStringLiteral("Indirect effect of X on Y through M, with a percentile-bootstrap confidence "
                                               "interval (5,000 resamples).")
                              : QStringLiteral("Interaction of X and W predicting Y, with simple slopes at the moderator mean "
                                               "and ±1 SD.");
    if (mediation) mediationBody(s, page);
    else moderationBody(s, page);
    return page;
}

// The estimate, the bounds and the resample count are formatted once and used in both the summary
// and the table note, so the two cannot disagree in rounding.
ReportItem mediationReportItem(const MediationResult& r, const QString& x, const QString& m, const QString& y) {
    const QString ab = fitFmt(r.indirect, 3);
    const QString lo = fitFmt(r.bootLower, 3);
    const QString hi = fitFmt(r.bootUpper, 3);
    const QString k = fitCount(r.bootstrapSamples);
    ReportItem item;
    item.title = QStringLiteral("Mediation: ") + x + QStringLiteral(" → ") + m + QStringLiteral(" → ") + y;
    item.apaSummary = QStringLiteral("The indirect effect of ") + x + QStringLiteral(" on ") + y + QStringLiteral(" through ") + m +
                      QStringLiteral(" was ") + ab + QStringLiteral(", 95% percentile bootstrap CI [") + lo + QStringLiteral(", ") +
                      hi + QStringLiteral("] (") + k + QStringLiteral(" resamples, N = ") + fitCount(r.n) +
                      QStringLiteral("); the direct effect was ") + fitFmt(r.cPrime.estimate, 3) + QStringLiteral(" (") +
                      medPText(r.cPrime.pValue) + QStringLiteral(").");
    ReportTable table;
    table.headers = {QStringLiteral("Path"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("t"), QStringLiteral("p")};
    // Same rows and order as the on-screen table, with the p values in the report's form; the
    // summary sentence above keeps the on-screen form.
    for (const MediationPath* path : {&r.a, &r.b, &r.cPrime, &r.cTotal}) table.rows << pathCells(*path, true);
    table.note = QStringLiteral("B = unstandardized coefficient; SE = standard error. Indirect effect a·b = ") + ab +
                 QStringLiteral(", 95% percentile bootstrap CI [") + lo + QStringLiteral(", ") + hi + QStringLiteral("] (") + k +
                 QStringLiteral(" resamples).");
    table.title = QStringLiteral("Mediation of ") + y + QStringLiteral(" by ") + m;
    item.table = table;
    item.caution = QStringLiteral("Mediation describes a causal pathway only under strong assumptions (no unmeasured "
                                  "confounding of X–M and M–Y). With cross-sectional data, treat this as consistency with, "
                                  "not proof of, mediation.");
    return item;
}

// Unlike the mediation finding, this one has two tables and sets no caution. The coefficients take
// the item's main table.
ReportItem moderationReportItem(const ModerationResult& r, const QString& x, const QString& w, const QString& y) {
    ReportItem item;
    item.title = QStringLiteral("Moderation: ") + x + QStringLiteral(" × ") + w + QStringLiteral(" → ") + y;
    item.apaSummary = QStringLiteral("The ") + x + QStringLiteral(" × ") + w + QStringLiteral(" interaction was ") +
                      fitFmt(r.interaction.estimate, 3) + QStringLiteral(" (SE = ") + fitFmt(r.interaction.standardError, 3) +
                      QStringLiteral(", ") + medPText(r.interaction.pValue) + QStringLiteral(", N = ") + fitCount(r.n) +
                      QStringLiteral(").");
    ReportTable table;
    table.headers = {QStringLiteral("Term"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("t"), QStringLiteral("p")};
    for (const MediationPath& path : r.coefficients) table.rows << pathCells(path, true);
    table.note = QStringLiteral("B = unstandardized coefficient; SE = standard error. R² = ") + fitBounded(r.rSquared, 3) +
                 QStringLiteral(".");
    table.title = QStringLiteral("Moderation of ") + x + QStringLiteral(" → ") + y + QStringLiteral(" by ") + w;
    item.table = table;
    ReportTable slopes;
    slopes.headers = {QStringLiteral("Moderator level"), QStringLiteral("W"), QStringLiteral("Slope"), QStringLiteral("SE"),
                      QStringLiteral("p")};
    // Mirrors the on-screen slopes row for row, apart from the p format, so a change to the
    // columns belongs in both places.
    for (const SimpleSlope& slope : r.simpleSlopes) {
        slopes.rows << QStringList{q(slope.label), fitFmt(slope.moderatorValue, 2), fitFmt(slope.slope, 3),
                                   fitFmt(slope.standardError, 3), medReportP(slope.pValue)};
    }
    slopes.note = QStringLiteral("Simple slopes of ") + x + QStringLiteral(" at the moderator mean and ±1 SD.");
    slopes.title = QStringLiteral("Simple Slopes");
    // The main table slot is already taken by the coefficients, so the slopes travel as an extra
    // table.
    item.extraTables = QList<ReportTable>{slopes};
    return item;
}

// Builds the panel for the current mode. The third picker stands for M or W, so its value, its
// caption and the run label all follow the same mode test.
MediationSetupModel presentSetup(const StudioState& state) {
    MediationSetupModel model;
    model.mode = state.medMode();
    const bool mediation = model.mode == MediationScreenMode::mediation;
    // The dash goes into the choices but not into names, so it can be picked as "no variable" yet
    // never turns up among the covariates below.
    model.choices << noVariable;
    QStringList names;
    for (const DataVariable& v : state.numericVariables()) names << q(v.name);
    model.choices << names;
    model.x = state.medX();
    model.third = mediation ? state.medM() : state.medW();
    model.y = state.medY();
    model.thirdCaption = mediation ? QStringLiteral("MEDIATOR (M)") : QStringLiteral("MODERATOR (W)");
    for (const QString& name : names) {
        // All four role names are left out in both modes, so a variable held as W is not offered
        // as a covariate in mediation mode either.
        if (name == state.medX() || name == state.medM() || name == state.medW() || name == state.medY()) continue;
        // The tick is read from the stored covariates. A covariate that is given a role drops out
        // of these rows, but nothing here removes it from the stored set.
        model.covariates.push_back({name, state.medCovariates().contains(name)});
    }
    model.caption = mediation ? QStringLiteral("Indirect effect judged by a 5,000-resample percentile bootstrap. Listwise deletion.")
                              : QStringLiteral("Simple slopes at the moderator mean and ±1 SD. Listwise deletion.");
    model.runLabel = mediation ? QStringLiteral("Run mediation") : QStringLiteral("Run moderation");
    // Any computation the state reports blocks the button, even when the selection is valid, so a
    // second run cannot be started from here meanwhile.
    model.runEnabled = state.medSelectionValid() && !state.isComputing();
    return model;
}

}  // namespace zentra::MediationPresenter
