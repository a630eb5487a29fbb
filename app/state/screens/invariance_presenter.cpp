/*
 * Presents a multi-group invariance run as a result page, a report item and a setup panel. A
 * snapshot gathers what the page needs from the state, and the page then picks one of five views:
 * no data, not yet run, result, working or failed. The result view and the report share the same
 * ladder cells, so their figures agree. Verdicts arrive as sentences, and whether a step held, or
 * was left unsupported by a lower one, is read from their wording.
 */
#include "app/state/screens/invariance_presenter.h"
#include "app/state/screens/family_formatters.h"

#include "app/state/screens/fit_formatters.h"
#include "app/state/studio_state.h"

namespace zentra::InvariancePresenter {

namespace {

QString invText(const std::string& text) { return QString::fromStdString(text); }

// Cautions and blocks are named in the tag itself; the return after the switch covers a value
// outside the enumerators.
QString invReadinessTag(AnalysisReadinessStatus status) {
    switch (status) {
    case AnalysisReadinessStatus::ready: return QStringLiteral("Ready");
    case AnalysisReadinessStatus::caution: return QStringLiteral("Ready with cautions");
    case AnalysisReadinessStatus::blocked: return QStringLiteral("Blocked");
    }
    return QStringLiteral("Ready");
}

// The metric (0) or scalar (1) verdict; a result without it reads as not supported.
bool invStepHolds(const MeasurementInvarianceResult& r, size_t step) {
    return step < r.verdicts.size() && verdictHolds(r.verdicts[step]);
}

// The level below a step that failed and so leaves the step unsupported ("metric",
// "configural"), or nothing when the step was judged on its own test.
std::optional<QString> invFailedBelow(const MeasurementInvarianceResult& r, size_t step) {
    // A missing verdict gives nothing here, so the tile goes on to invStepHolds, which reads the
    // same gap as "Fails".
    if (step >= r.verdicts.size()) return std::nullopt;
    const std::string& sentence = r.verdicts[step];
    const std::string lead = " invariance not supported: ";
    // The level is the single word after the lead. In "Scalar invariance not supported: metric
    // invariance failed" the search lands after "Scalar", from points at "metric", to at the space
    // behind it, and the result is "metric". A verdict without this phrase was judged on its own
    // test.
    const auto at = sentence.find(lead);
    if (at == std::string::npos) return std::nullopt;
    const auto from = at + lead.size();
    const auto to = sentence.find(' ', from);
    // When no space follows, the rest of the sentence is taken as the level.
    return invText(sentence.substr(from, to == std::string::npos ? std::string::npos : to - from));
}

// A verdict tile: "Holds", "Fails", or "Not supported" with the failed level below it named.
TileText invStepTile(const MeasurementInvarianceResult& r, size_t step, const QString& title, const QString& detail,
                    const QString& symbol) {
    // Checked before the hold test, because a step blocked from below does not hold either and
    // would otherwise be shown as "Fails", as if its own test had been negative.
    if (const auto below = invFailedBelow(r, step)) {
        return {title, QStringLiteral("Not supported"), *below + QStringLiteral(" invariance failed"), symbol};
    }
    return {title, invStepHolds(r, step) ? QStringLiteral("Holds") : QStringLiteral("Fails"), detail, symbol};
}

// The lead and tail let the tile and the report share one loop. For groups A and B of 120 and 98
// cases the tile reads "A n=120, B n=98" and the report "A (n = 120), B (n = 98)". A group without
// a recorded size gets a dash.
QString invGroupsDetail(const MeasurementInvarianceResult& r, const QString& sizeLead, const QString& sizeTail) {
    QStringList parts;
    for (size_t i = 0; i < r.groups.size(); ++i) {
        const QString size = i < r.groupSizes.size() ? fitCount(r.groupSizes[i]) : QStringLiteral("—");
        parts << invText(r.groups[i]) + sizeLead + size + sizeTail;
    }
    return parts.join(QStringLiteral(", "));
}

// The order here is a contract: ladderCells fills its cells in this order, the widths below follow
// it, and the report takes the first nine columns and addresses its p columns by position.
const QStringList invLadderHeaders{QStringLiteral("Model"), QStringLiteral("χ²"), QStringLiteral("df"), QStringLiteral("p"),
                                   QStringLiteral("CFI"), QStringLiteral("RMSEA"), QStringLiteral("Δχ²"), QStringLiteral("Δdf"),
                                   QStringLiteral("Δp"), QStringLiteral("ΔCFI")};
// Narrow enough that all ten columns show in the card at the default window width (1320 px):
// each fits its longest text ("Scalar (equal intercepts)", "p = 1.000", "-0.148") and its header.
const QList<int> invLadderWidths{166, 64, 38, 70, 52, 58, 64, 38, 70, 56};

// Fills the page for a finished run: three tiles, then the ladder, verdict and readiness cards in
// that order, and last the report item. The title and subtitle are already set by present.
void invResultBody(const InvarianceSnapshot& s, const MeasurementInvarianceResult& r, FitResultPage& page) {
    page.tileColumns = 3;
    page.tiles = {
        {QStringLiteral("Groups"), fitCount(static_cast<long long>(r.groups.size())),
         invGroupsDetail(r, QStringLiteral(" n="), QString()), QStringLiteral("person.2")},
        invStepTile(r, 0, QStringLiteral("Metric"), QStringLiteral("equal loadings"), QStringLiteral("equal.square")),
        invStepTile(r, 1, QStringLiteral("Scalar"), QStringLiteral("equal intercepts"), QStringLiteral("equal.circle")),
    };

    FitTable ladder;
    ladder.headers = invLadderHeaders;
    ladder.widths = invLadderWidths;
    ladder.scrollsSideways = true;
    for (const InvarianceLevelFit& level : r.levels) ladder.rows << ladderCells(level);
    ladder.note = QStringLiteral("Each step adds equality constraints. A non-significant Δχ² (p ≥ .05) and ΔCFI ≥ −.01 "
                                 "support the added constraints.");
    page.cards.push_back({QStringLiteral("Invariance ladder"), QStringLiteral("χ² / CFI"), QStringLiteral("ladderCard"), {}, {ladder}, {}, {}});

    FitCard verdicts{QStringLiteral("What this means"), QStringLiteral("Verdicts"), QStringLiteral("verdictsCard"), {}, {}, {}, {}};
    // Goes through every verdict sentence, whereas the tiles read just the first two. A step
    // blocked from below and a step that failed its own test look the same here; the sentence
    // itself carries the difference.
    for (const std::string& sentence : r.verdicts) {
        if (verdictHolds(sentence)) {
            verdicts.lines.push_back({QStringLiteral("checkmark.circle"), QStringLiteral("Supported"), invText(sentence), LineTint::green});
        } else {
            verdicts.lines.push_back(
                {QStringLiteral("exclamationmark.triangle"), QStringLiteral("Not supported"), invText(sentence), LineTint::orange});
        }
    }
    page.cards.push_back(std::move(verdicts));

    // The card is added even without issues, and then its tag alone tells the status.
    FitCard readiness{QStringLiteral("Readiness"), invReadinessTag(r.readiness.status), QStringLiteral("readinessCard"), {}, {}, {}, {}};
    for (const AnalysisReadinessIssue& issue : r.readiness.issues) {
        readiness.lines.push_back(
            {QStringLiteral("exclamationmark.triangle"), QStringLiteral("Caution"), invText(issue.message), LineTint::orange});
    }
    page.cards.push_back(std::move(readiness));
    page.reportItem = reportItem(r, s.group);
}

}  // namespace

// The ladder's p and Δp columns both go through this one function. reportItem depends on its "p "
// prefix when it shortens the cells.
QString pText(double p) { return medPText(p); }

// The verdict is recognised by the lowercase word "holds", so the wording of the sentences and
// this test have to change together. The tiles and the verdict card both rely on it.
bool verdictHolds(const std::string& sentence) { return sentence.find("holds") != std::string::npos; }

// One row of ten cells, shared by the screen and the report. The four change columns are optional
// in a level, and each prints a dash when absent, so a row keeps its full length and its cells
// stay under their headers.
QStringList ladderCells(const InvarianceLevelFit& level) {
    return {invText(level.label),
            fitFmt(level.chiSquare, 2),
            fitCount(level.degreesOfFreedom),
            // At df 0 the model is saturated: its p of 1 is no test, so none is shown.
            level.degreesOfFreedom < 1 ? QStringLiteral("—") : pText(level.pValue),
            fitBounded(level.cfi, 3),
            fitBounded(level.rmsea, 3),
            level.deltaChiSquare ? fitFmt(*level.deltaChiSquare, 2) : QStringLiteral("—"),
            level.deltaDF ? fitCount(*level.deltaDF) : QStringLiteral("—"),
            level.deltaP ? pText(*level.deltaP) : QStringLiteral("—"),
            // A change bounded by 1: sign kept, no leading zero (-.004); not a number prints "—".
            level.deltaCFI ? noLeadingZero(fitFmt(*level.deltaCFI, 3)) : QStringLiteral("—")};
}

// The one place where the page's inputs are read from the state; present works from the snapshot
// alone and can be called without a StudioState.
InvarianceSnapshot snapshot(const StudioState& state) {
    InvarianceSnapshot s;
    s.hasColumns = !state.dataset().headers.empty();
    s.hasRun = state.invHasRun();
    s.result = state.invResult();
    s.isComputing = state.isComputing();
    s.computingLabel = state.computingLabel();
    s.group = state.invGroup();
    return s;
}

// The order of the checks is the logic: each view returns at once, and each later check relies on
// the earlier ones having failed.
FitResultPage present(const InvarianceSnapshot& s) {
    FitResultPage page;
    // Without columns just the empty-data title is set, so the page has no heading and no cards.
    if (!s.hasColumns) {
        page.emptyDataTitle = QStringLiteral("Invariance");
        return page;
    }
    page.eyebrow = QStringLiteral("Advanced");
    page.title = QStringLiteral("Measurement invariance");
    page.subtitle = QStringLiteral("Does the scale measure the same construct the same way in every group? Configural, "
                                   "metric, and scalar models compared by Δχ² and ΔCFI.");
    if (!s.hasRun) {
        // Set in this view alone, before the first run; once a run exists the flag keeps its
        // default.
        page.seedsOnShow = true;
        page.cards.push_back({QStringLiteral("Set up on the right"), QStringLiteral("Multi-group CFA"), QStringLiteral("setupCard"),
                              {{QStringLiteral("arrow.right.circle"), QStringLiteral("Choose scale items and a grouping variable"),
                                QStringLiteral("Select at least three numeric indicators of one construct and a grouping variable "
                                               "with 2+ groups, then Run."),
                                LineTint::brand}},
                              {}, {}, {}});
        return page;
    }
    // Tested before isComputing, so a result that is still held stays on screen while something is
    // being computed.
    if (s.result) {
        invResultBody(s, *s.result, page);
        return page;
    }
    if (s.isComputing) {
        page.cards.push_back({QStringLiteral("Estimating"), QStringLiteral("Working"), QStringLiteral("runningCard"),
                              {{QStringLiteral("hourglass"), s.computingLabel,
                                QStringLiteral("Three nested multi-group models are being fitted."), LineTint::brand}},
                              {}, {}, {}});
        return page;
    }
    // Reached when a run was made, nothing is being computed and there is no result. By the rule
    // in the text, four indicators call for at least nine complete cases in each group.
    page.cards.push_back({QStringLiteral("Could not estimate"), QStringLiteral("Check setup"), QStringLiteral("failedCard"),
                          {{QStringLiteral("exclamationmark.triangle"), QStringLiteral("No result was returned"),
                            QStringLiteral("Each group needs at least (indicators + 5) complete cases, and the indicators must "
                                           "form a positive-definite covariance in every group."),
                            LineTint::orange}},
                          {}, {}, {}});
    return page;
}

// Builds the report's title, summary sentence and table from the same result as the page. The
// verdict sentences are joined with just a space, so each must bring its own full stop.
ReportItem reportItem(const MeasurementInvarianceResult& r, const QString& group) {
    ReportItem item;
    item.title = QStringLiteral("Measurement Invariance Across ") + group;
    QStringList sentences;
    for (const std::string& sentence : r.verdicts) sentences << invText(sentence);
    item.apaSummary = QStringLiteral("Invariance testing across ") + group + QStringLiteral(" (N = ") + fitCount(r.n) +
                      QStringLiteral("): ") + sentences.join(QLatin1Char(' '));
    ReportTable table;
    // Nine of the ten columns are kept, which drops ΔCFI. The cells below are cut at the same
    // place so that headers and rows stay aligned.
    table.headers = invLadderHeaders.mid(0, 9);
    for (const InvarianceLevelFit& level : r.levels) {
        QStringList cells = ladderCells(level).mid(0, 9);
        // The report's p cells drop "p " and keep the relation: "< .001", "= .043", "—".
        for (const int column : {3, 8}) {
            // The prefix check leaves a dash untouched; cutting two characters from it would empty
            // the cell.
            if (cells[column].startsWith(QStringLiteral("p "))) cells[column] = cells[column].mid(2);
        }
        table.rows << cells;
    }
    table.note = QStringLiteral("Groups: ") + invGroupsDetail(r, QStringLiteral(" (n = "), QStringLiteral(")")) +
                 QStringLiteral(". Configural = free loadings and intercepts; metric adds equal loadings; scalar adds "
                                "equal intercepts.");
    table.title = item.title;
    item.table = table;
    item.caution = QStringLiteral("One-factor model with full (not partial) invariance constraints at each step.");
    return item;
}

// Works out the setup panel: which variables may split the groups, which may be items, and whether
// a run can start.
InvarianceSetupModel presentSetup(const StudioState& state) {
    InvarianceSetupModel model;
    // This entry comes first whatever the data holds, so the list is never empty.
    model.groupChoices << noGroup;
    for (const DataVariable& v : state.dataset().variables) {
        // A grouping needs at least two distinct values to compare anything, and a variable with
        // more than eight is not offered. Both limits are inclusive.
        if (v.uniqueCount >= 2 && v.uniqueCount <= 8) model.groupChoices << invText(v.name);
    }
    model.group = state.invGroup();
    for (const DataVariable& v : state.numericVariables()) {
        const QString name = invText(v.name);
        // The chosen grouping variable is left out of the item list, so a numeric grouping cannot
        // be ticked as an indicator of the scale it splits.
        if (name == model.group) continue;
        model.items.push_back({name, state.invItems().contains(name)});
    }
    // The gate counts the items the run would fit: never the grouping variable.
    model.runEnabled = state.invRunItems().size() >= 3 && !model.group.isEmpty() && !state.isComputing();
    return model;
}

}  // namespace zentra::InvariancePresenter
