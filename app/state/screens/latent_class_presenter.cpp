/*
 * Turns a latent class, latent profile or factor mixture analysis into view data for the page, the
 * setup panel and the report. Page data flows one way: snapshot reads the studio state once, and
 * present picks titles by kind and hands over to lcKindBody or fmBody. Each of these tests its
 * states in a fixed order and adds either one state card or the full result with its tiles, cards
 * and report item. The page and the report share the row builders, so their tables agree. Results
 * are read through bounds-checked lookups, so a short vector costs a cell, not a crash.
 * presentSetup stands apart and reads the state directly.
 */
#include "app/state/screens/latent_class_presenter.h"
#include "app/state/screens/family_formatters.h"

#include "app/state/screens/fit_formatters.h"
#include "core/latent/structural_equation_model.h"

#include <algorithm>

namespace zentra::LatentClassPresenter {

namespace {

// Stands in a cell whose value the result lacks, such as the proportion of a class without a
// profile.
const QString lcDash = QStringLiteral("—");

QString lcText(const std::string& text) { return QString::fromStdString(text); }

// Serves the whole analysis and single issues alike, so a card's tag and its lines use the same
// words for a status.
QString lcReadinessTag(AnalysisReadinessStatus status) {
    switch (status) {
    case AnalysisReadinessStatus::ready: return QStringLiteral("Ready");
    case AnalysisReadinessStatus::caution: return QStringLiteral("Ready with cautions");
    case AnalysisReadinessStatus::blocked: return QStringLiteral("Blocked");
    }
    // Reached when the status is none of the three cases above; it also gives every path a return
    // value.
    return QStringLiteral("Ready");
}

// Class indices are zero-based in the code and one-based on screen: index 0 reads "Class 1". Pass
// the raw index, not one already raised by one.
QString lcClassLabel(std::int64_t index) { return QStringLiteral("Class ") + QString::number(index + 1); }

// A value of a vector that may be shorter than the index asks: nothing then.
template <class T>
std::optional<T> lcAt(const std::vector<T>& values, std::int64_t index) {
    // The sign is tested before the cast, because a negative index turned into size_t would become
    // a huge number. An index equal to the size is out of range too: with 3 values, 2 is the last
    // that returns one.
    if (index < 0 || static_cast<size_t>(index) >= values.size()) return std::nullopt;
    return values[static_cast<size_t>(index)];
}

// Assignments hold one zero-based class index per case, so the count of entries equal to the index
// is the class size. For 0, 1, 1, 2 and index 1 it gives 2; a class nobody was assigned to gives
// 0. Each call scans the whole vector.
QString lcMapCount(const std::vector<std::int64_t>& assignments, std::int64_t index) {
    return fitCount(std::count(assignments.begin(), assignments.end(), index));
}

// Used for the report's title and summary; any mode other than profile is named as latent class
// analysis.
QString lcMethodName(LatentMixtureMode mode) {
    return mode == LatentMixtureMode::profile ? QStringLiteral("Latent Profile Analysis") : QStringLiteral("Latent Class Analysis");
}

// The common layout for all tables on these pages. Give one width per header, in the same order;
// callers fill in rows and notes afterwards.
FitTable lcTable(QStringList headers, QList<int> widths) {
    FitTable table;
    table.headers = std::move(headers);
    table.widths = std::move(widths);
    table.leadingColumns = 2;
    table.scrollsSideways = true;
    return table;
}

// A card with a single line and no table, used for the setup, running and failed states. The
// initialiser is positional, so a change in the order of FitCard's fields must be followed here
// and in the other cards built with braces.
FitCard lcStateCard(const QString& title, const QString& tag, const QString& objectName, LineText line) {
    return {title, tag, objectName, {std::move(line)}, {}, {}, {}};
}

// Fills the page for a finished solution. lcKindBody calls it after ruling out a blocked result,
// so nothing here handles that status apart from the tag text.
void lcResultBody(const LatentClassResult& r, FitResultPage& page) {
    page.tileColumns = 4;
    page.tiles = {
        {QStringLiteral("Classes"), fitCount(r.classCount), fitCount(r.n) + QStringLiteral(" complete cases"),
         QStringLiteral("circle.grid.3x3")},
        {QStringLiteral("BIC"), fitFmt(r.bic, 1), QStringLiteral("AIC ") + fitFmt(r.aic, 1), QStringLiteral("function")},
        {QStringLiteral("Entropy"), noLeadingZero(fitFmt(r.entropy, 3)), QStringLiteral("Relative, 0–1"), QStringLiteral("chart.bar.fill")},
        {QStringLiteral("Converged"), r.converged ? QStringLiteral("Yes") : QStringLiteral("No"),
         fitCount(r.iterations) + QStringLiteral(" iterations"), QStringLiteral("checkmark.seal")},
    };
    FitTable proportions = lcTable({QStringLiteral("Class"), QStringLiteral("Proportion"), QStringLiteral("MAP n")}, {110, 120, 100});
    // Runs over the class count rather than the profiles, so each class gets a row even if its
    // profile is absent. With 3 classes and 2 profiles, Class 3 shows a dash for its proportion
    // but still has its MAP count.
    for (std::int64_t i = 0; i < r.classCount; ++i) {
        const auto profile = lcAt(r.profiles, i);
        proportions.rows << QStringList{lcClassLabel(i), profile ? noLeadingZero(fitFmt(profile->proportion, 3)) : lcDash,
                                        lcMapCount(r.assignments, i)};
    }
    page.cards.push_back({QStringLiteral("Class proportions"), QStringLiteral("Mixture"), QStringLiteral("proportionsCard"), {}, {proportions}, {}, {}});

    // The result's own mode picks the table, not the screen kind, so the table matches what was
    // fitted. Class analysis shows category probabilities, otherwise means and SDs are shown.
    if (r.mode == LatentMixtureMode::classAnalysis) {
        FitTable responses = lcTable({QStringLiteral("Class"), QStringLiteral("Indicator"), QStringLiteral("Category"),
                                      QStringLiteral("Probability")},
                                     {90, 170, 130, 110});
        responses.rows = responseRows(r);
        responses.note = QStringLiteral("Probabilities sum to 1 within each class and indicator; local independence is assumed.");
        page.cards.push_back({QStringLiteral("Item-response probabilities"), QStringLiteral("Conditional"),
                              QStringLiteral("responseCard"), {}, {responses}, {}, {}});
    } else {
        FitTable profiles = lcTable({QStringLiteral("Class"), QStringLiteral("Indicator"), QStringLiteral("Mean"), QStringLiteral("SD")},
                                    {90, 180, 100, 100});
        profiles.rows = profileRows(r);
        page.cards.push_back({QStringLiteral("Profile estimates"), QStringLiteral("Mean (SD)"), QStringLiteral("profileCard"), {}, {profiles}, {}, {}});
    }

    // The tag gives the overall readiness, while each issue line below carries the status of that
    // issue, so the two can differ.
    FitCard diagnostics{QStringLiteral("Model diagnostics"), lcReadinessTag(r.readiness.status), QStringLiteral("diagnosticsCard"), {}, {}, {}, {}};
    diagnostics.lines.push_back({QStringLiteral("function"), QStringLiteral("Fit statistics"),
                                 QStringLiteral("logLik = ") + fitFmt(r.logLikelihood, 2) + QStringLiteral("; AIC = ") +
                                     fitFmt(r.aic, 1) + QStringLiteral("; BIC = ") + fitFmt(r.bic, 1) + QStringLiteral("."),
                                 LineTint::brand});
    for (const AnalysisReadinessIssue& issue : r.readiness.issues) {
        diagnostics.lines.push_back(
            {QStringLiteral("exclamationmark.triangle"), lcReadinessTag(issue.status), lcText(issue.message), LineTint::orange});
    }
    // The all-clear line depends on the issue list being empty, not on the overall status, so it
    // cannot stand next to a listed issue.
    if (r.readiness.issues.empty()) {
        diagnostics.lines.push_back({QStringLiteral("checkmark.seal"), QStringLiteral("No automated cautions"),
                                     QStringLiteral("The fitted solution passed the sample, convergence, and tiny-class checks."),
                                     LineTint::brand});
    }
    page.cards.push_back(std::move(diagnostics));
    // The report item is set where a result is drawn, here and in fmResultBody; the setup,
    // running, blocked and failed pages leave it unset.
    page.reportItem = reportItem(r);
}

// Chooses what the latent class and latent profile pages show. The order of tests matters: not
// run, blocked, result, computing, then failure. A result still held while a new run is computing
// therefore stays on screen, and the running card appears only when there is no result.
void lcKindBody(const LatentClassSnapshot& s, FitResultPage& page) {
    if (!s.hasRun) {
        // Set only on the page shown before a first run, here and in fmBody.
        page.seedsOnShow = true;
        page.cards.push_back(lcStateCard(
            QStringLiteral("Set up on the right"), s.kind == LatentScreenKind::classes ? QStringLiteral("LCA") : QStringLiteral("LPA"),
            QStringLiteral("setupCard"),
            {QStringLiteral("arrow.right.circle"), QStringLiteral("Choose indicators and classes"),
             QStringLiteral("Select at least two indicators, choose K from 2 to 6, then Run. Rows with any missing indicator are "
                            "excluded."),
             LineTint::brand}));
        return;
    }
    // Must come before the plain result test, since a blocked result is also present and would
    // otherwise be drawn with tiles and a report item. Every issue becomes its own red line.
    if (s.result && s.result->readiness.status == AnalysisReadinessStatus::blocked) {
        FitCard blocked{QStringLiteral("Analysis blocked"), QStringLiteral("Readiness"), QStringLiteral("blockedCard"), {}, {}, {}, {}};
        for (const AnalysisReadinessIssue& issue : s.result->readiness.issues) {
            blocked.lines.push_back({QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Cannot estimate this solution"),
                                     lcText(issue.message), LineTint::red});
        }
        page.cards.push_back(std::move(blocked));
        return;
    }
    if (s.result) {
        lcResultBody(*s.result, page);
        return;
    }
    if (s.isComputing) {
        // The number of starts is fixed text, not read from the engine, so it has to be kept in
        // step by hand.
        page.cards.push_back(lcStateCard(QStringLiteral("Estimating"), QStringLiteral("Working"), QStringLiteral("runningCard"),
                                         {QStringLiteral("hourglass"), s.computingLabel,
                                          QStringLiteral("Twelve deterministic random starts are being compared; the best "
                                                         "likelihood is kept."),
                                          LineTint::brand}));
        return;
    }
    // What remains is a run that has ended without a result. The hints repeat the limits of the
    // setup in words, as no error message reaches this point.
    page.cards.push_back(lcStateCard(QStringLiteral("Could not estimate"), QStringLiteral("Check setup"), QStringLiteral("failedCard"),
                                     {QStringLiteral("exclamationmark.triangle"), QStringLiteral("No solution was returned"),
                                      QStringLiteral("Use 2–6 classes, at least two valid indicators, and at least two complete "
                                                     "cases per class. Each LCA item must have two observed categories."),
                                      LineTint::orange}));
}

// One column for the indicator, then one per class: k = 2 gives "Indicator", "Class 1", "Class 2".
// The page and the report both use it, and its order must match the cells built by fmMeansRows.
QStringList fmMeansHeaders(std::int64_t k) {
    QStringList headers{QStringLiteral("Indicator")};
    for (std::int64_t c = 0; c < k; ++c) headers << lcClassLabel(c);
    return headers;
}

// One mean of a class, or nothing where the result holds fewer classes or indicators.
std::optional<double> fmMean(const FactorMixtureResult& r, std::int64_t k, qsizetype j) {
    // Means are stored by class first and indicator second. Both steps are checked, so a missing
    // class and a class with too few indicators both end as an empty value.
    const auto means = lcAt(r.means, k);
    if (!means) return std::nullopt;
    return lcAt(*means, static_cast<std::int64_t>(j));
}

// Turns the stored class-by-indicator layout on its side: one row per indicator, one cell per
// class. With 4 names and 3 classes that is 4 rows of 4 cells, the name included. Cells are added
// even for missing means, so that later classes do not slide into the wrong column.
QList<QStringList> fmMeansRows(const FactorMixtureResult& r, const QStringList& names) {
    QList<QStringList> rows;
    for (qsizetype j = 0; j < names.size(); ++j) {
        QStringList row{names[j]};
        for (std::int64_t k = 0; k < r.classCount; ++k) row << fitFmt(fmMean(r, k, j), 3);
        rows << row;
    }
    return rows;
}

// An issue as the screen shows it: the pooled CFA's Heywood caution names the indicator by the
// neutral name the engine fitted (v3), which becomes the data set's name.
QString fmDisplayedIssue(const FactorMixtureResult& r, const QStringList& names, const std::string& message) {
    // The caution sentence is rebuilt for each fitted name and compared with the whole message, so
    // a name that merely occurs inside another text is not replaced. Both name lists are read at
    // the same index, and the loop stops at the shorter one.
    for (size_t i = 0; i < r.variableNames.size() && static_cast<qsizetype>(i) < names.size(); ++i) {
        if (message == StructuralEquationModel::heywoodCaution(r.variableNames[i])) {
            return lcText(StructuralEquationModel::heywoodCaution(names[static_cast<qsizetype>(i)].toStdString()));
        }
    }
    // Any message that is not a Heywood caution for one of these names goes through unchanged.
    return lcText(message);
}

// Settles the names first and uses the same list for the means, the loadings, the cautions and the
// report, so an indicator has one name throughout.
void fmResultBody(const FactorMixtureResult& r, const QStringList& displayNames, FitResultPage& page) {
    const QStringList names = fmNames(r, displayNames);
    page.tileColumns = 4;
    page.tiles = {
        {QStringLiteral("Classes"), fitCount(r.classCount), fitCount(r.n) + QStringLiteral(" complete cases"),
         QStringLiteral("circle.grid.3x3")},
        {QStringLiteral("BIC"), fitFmt(r.bic, 1), QStringLiteral("Includes shared Σ"), QStringLiteral("function")},
        {QStringLiteral("Entropy"), fitBounded(r.entropy, 3), QStringLiteral("Relative, 0–1"), QStringLiteral("chart.bar.fill")},
        {QStringLiteral("CFA CFI"), fitBounded(r.cfaFit.cfi, 3), QStringLiteral("RMSEA ") + fitBounded(r.cfaFit.rmsea, 3),
         QStringLiteral("checkmark.seal")},
    };
    FitTable proportions = lcTable({QStringLiteral("Class"), QStringLiteral("Proportion"), QStringLiteral("MAP n")}, {120, 130, 110});
    for (std::int64_t i = 0; i < r.classCount; ++i) {
        proportions.rows << QStringList{lcClassLabel(i), fitBounded(lcAt(r.proportions, i), 3), lcMapCount(r.assignments, i)};
    }
    page.cards.push_back({QStringLiteral("Class proportions"), QStringLiteral("Mixture"), QStringLiteral("proportionsCard"), {}, {proportions}, {}, {}});

    // Widths are built alongside the headers: 190 for the indicator and 110 per class, so K = 3
    // gives four widths for the four headers of fmMeansHeaders.
    QList<int> meanWidths{190};
    for (std::int64_t k = 0; k < r.classCount; ++k) meanWidths << 110;
    FitTable means = lcTable(fmMeansHeaders(r.classCount), meanWidths);
    means.rows = fmMeansRows(r, names);
    page.cards.push_back({QStringLiteral("Class indicator means"), QStringLiteral("Profiles"), QStringLiteral("meansCard"), {}, {means}, {}, {}});

    FitTable loadings = lcTable({QStringLiteral("Indicator"), QStringLiteral("Loading"), QStringLiteral("Standardized")}, {190, 120, 120});
    for (size_t i = 0; i < r.cfaLoadings.size(); ++i) {
        const FactorMixtureLoading& loading = r.cfaLoadings[i];
        // Loadings are matched to names by position. Past the end of the names, the indicator name
        // held in the loading itself is used.
        const QString name = static_cast<qsizetype>(i) < names.size() ? names[static_cast<qsizetype>(i)] : lcText(loading.indicator);
        loadings.rows << QStringList{name, fitFmt(loading.estimate, 3),
                                     loading.standardized ? fitBounded(*loading.standardized, 3) : lcDash};
    }
    page.cards.push_back({QStringLiteral("Measurement (pooled CFA)"), QStringLiteral("Loadings"), QStringLiteral("loadingsCard"), {}, {loadings}, {}, {}});

    FitCard diagnostics{QStringLiteral("Model diagnostics"), lcReadinessTag(r.readiness.status), QStringLiteral("diagnosticsCard"), {}, {}, {}, {}};
    // This card has no fit statistics line, unlike the one in lcResultBody, so without this line
    // it would be empty when there are no issues.
    if (r.readiness.issues.empty()) {
        diagnostics.lines.push_back({QStringLiteral("checkmark.circle"), QStringLiteral("No cautions"),
                                     QStringLiteral("The solution converged cleanly."), LineTint::green});
    }
    for (const AnalysisReadinessIssue& issue : r.readiness.issues) {
        diagnostics.lines.push_back({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Caution"),
                                     fmDisplayedIssue(r, names, issue.message), LineTint::orange});
    }
    page.cards.push_back(std::move(diagnostics));
    page.reportItem = fmReportItem(r, names);
}

// The factor mixture counterpart of lcKindBody, reading its own run flag, result and names from
// the snapshot. It has no blocked card: any result goes to fmResultBody, where the diagnostics tag
// shows its status. As there, a held result wins over the running card.
void fmBody(const LatentClassSnapshot& s, FitResultPage& page) {
    if (!s.fmHasRun) {
        page.seedsOnShow = true;
        page.cards.push_back(lcStateCard(QStringLiteral("Set up on the right"), QStringLiteral("FMM"), QStringLiteral("setupCard"),
                                         {QStringLiteral("arrow.right.circle"), QStringLiteral("Choose at least three numeric indicators"),
                                          QStringLiteral("A one-factor CFA is built over the selected indicators automatically; "
                                                         "choose K from 2 to 6, then Run."),
                                          LineTint::brand}));
        return;
    }
    if (s.fmResult) {
        fmResultBody(*s.fmResult, s.fmDisplayNames, page);
        return;
    }
    if (s.isComputing) {
        page.cards.push_back(lcStateCard(QStringLiteral("Estimating"), QStringLiteral("Working"), QStringLiteral("runningCard"),
                                         {QStringLiteral("hourglass"), s.computingLabel, QStringLiteral("Pooled CFA, then multi-start EM."),
                                          LineTint::brand}));
        return;
    }
    page.cards.push_back(lcStateCard(QStringLiteral("Could not estimate"), QStringLiteral("Check setup"), QStringLiteral("failedCard"),
                                     {QStringLiteral("exclamationmark.triangle"), QStringLiteral("No solution was returned"),
                                      QStringLiteral("Use at least three numeric indicators with enough complete cases, and check "
                                                     "that the one-factor CFA can converge on these items."),
                                      LineTint::orange}));
}

}  // namespace

// Drops solutions that did not converge and keeps the others in their given order. Positions in
// the returned list differ from those in the input: if K = 2, 3, 4 were fitted and 3 failed, K = 4
// moves from index 2 to index 1.
std::vector<LatentSweepRow> listedSweepRows(const std::vector<LatentSweepRow>& rows) {
    std::vector<LatentSweepRow> listed;
    for (const LatentSweepRow& row : rows) {
        if (row.converged) listed.push_back(row);
    }
    return listed;
}

// Returns a position in the list it is given, so pass the filtered list and index that same list
// with the answer. For BICs 1510.0, 1498.2, 1498.2 it moves from 0 to 1 and stays there. An empty
// list has no star.
std::optional<size_t> sweepStarIndex(const std::vector<LatentSweepRow>& listed) {
    if (listed.empty()) return std::nullopt;
    size_t best = 0;
    // Strictly lower only: a tie keeps the smaller K, and a BIC that is not a number never wins.
    for (size_t i = 1; i < listed.size(); ++i) {
        if (listed[i].bic < listed[best].bic) best = i;
    }
    return best;
}

// Filters first and picks the star second, so a solution that did not converge can never be
// marked, however low its BIC.
FitCard sweepCard(const std::vector<LatentSweepRow>& rows, bool buttonsEnabled) {
    const std::vector<LatentSweepRow> listed = listedSweepRows(rows);
    const std::optional<size_t> star = sweepStarIndex(listed);
    // Six headers for five text cells per row: the last, unnamed column is for the button, whose
    // label goes into rowButtons.
    FitTable table = lcTable({QStringLiteral("K"), QStringLiteral("Log-likelihood"), QStringLiteral("AIC"), QStringLiteral("BIC"),
                              QStringLiteral("Entropy"), QString()},
                             {50, 130, 110, 110, 90, 110});
    for (size_t i = 0; i < listed.size(); ++i) {
        const LatentSweepRow& row = listed[i];
        // The star is an optional index, so it is tested before it is read.
        const bool starred = star && *star == i;
        table.rows << QStringList{QString::number(row.k) + (starred ? QStringLiteral(" ★") : QString()), fitFmt(row.logLik, 2),
                                  fitFmt(row.aic, 1), fitFmt(row.bic, 1), fitBounded(row.entropy, 3)};
        // Brand cells, bold flags and button labels are lists parallel to the rows. Each must gain
        // exactly one entry per pass, or the marks and buttons would belong to the wrong K.
        table.brandCells << QList<bool>{starred};
        table.boldRows << starred;
        table.rowButtons << QStringLiteral("Use K = ") + QString::number(row.k);
    }
    // One switch for all the buttons; present passes false while a computation is running, so K
    // cannot be picked from the table then.
    table.rowButtonsEnabled = buttonsEnabled;
    table.note = QStringLiteral("★ lowest BIC. Prefer the smallest K within ~2 BIC of the minimum, and confirm the classes are "
                                "interpretable. Non-converged rows are omitted.");
    return {QStringLiteral("How many classes?"), QStringLiteral("BIC comparison"), sweepCardName, {}, {table}, {}, {}};
}

// Lists every indicator of Class 1, then of Class 2 and so on: 3 classes and 4 indicators give 12
// rows. The page and the report both use it.
QList<QStringList> profileRows(const LatentClassResult& r) {
    QList<QStringList> rows;
    for (std::int64_t k = 0; k < r.classCount; ++k) {
        const auto profile = lcAt(r.profiles, k);
        for (size_t j = 0; j < r.variableNames.size(); ++j) {
            const auto index = static_cast<std::int64_t>(j);
            // Three things may be absent: the profile, its means, or this indicator's entry. Each
            // leads to an empty value, and the row is still added.
            const std::optional<double> mean = profile && profile->means ? lcAt(*profile->means, index) : std::nullopt;
            const std::optional<double> sd =
                profile && profile->standardDeviations ? lcAt(*profile->standardDeviations, index) : std::nullopt;
            rows << QStringList{lcClassLabel(k), lcText(r.variableNames[j]), fitFmt(mean, 3), fitFmt(sd, 3)};
        }
    }
    return rows;
}

// One row per class, indicator and category: 2 classes with indicators of 2 and 3 categories give
// 2 × 5 = 10 rows. Used for the page and the report.
QList<QStringList> responseRows(const LatentClassResult& r) {
    QList<QStringList> rows;
    // Category labels are optional in the result, and without them there is nothing to name the
    // rows by, so the table stays empty.
    if (!r.categoryLabels) return rows;
    for (std::int64_t k = 0; k < r.classCount; ++k) {
        const auto profile = lcAt(r.profiles, k);
        for (size_t j = 0; j < r.variableNames.size(); ++j) {
            const auto labels = lcAt(*r.categoryLabels, static_cast<std::int64_t>(j));
            // The labels decide which rows exist: an indicator without a label list is skipped,
            // whereas a label without a probability still gets its row.
            if (!labels) continue;
            const std::optional<std::vector<double>> probs =
                profile && profile->responseProbs ? lcAt(*profile->responseProbs, static_cast<std::int64_t>(j)) : std::nullopt;
            for (size_t c = 0; c < labels->size(); ++c) {
                const std::optional<double> p = probs ? lcAt(*probs, static_cast<std::int64_t>(c)) : std::nullopt;
                rows << QStringList{lcClassLabel(k), lcText(r.variableNames[j]), lcText((*labels)[c]), noLeadingZero(fitFmt(p, 3))};
            }
        }
    }
    return rows;
}

// Display names are taken only if there is one for each fitted variable, because they are matched
// by position alone. With 3 names for 4 variables the whole list is set aside for the engine's
// names, rather than mixing the two.
QStringList fmNames(const FactorMixtureResult& r, const QStringList& displayNames) {
    if (static_cast<size_t>(displayNames.size()) == r.variableNames.size()) return displayNames;
    QStringList names;
    for (const std::string& name : r.variableNames) names << lcText(name);
    return names;
}

// Gathers all that present needs, for all three kinds at once, so that present and its helpers
// work without the studio state. A new input to the page has to be added to the snapshot and
// filled here.
LatentClassSnapshot snapshot(const StudioState& state) {
    LatentClassSnapshot s;
    s.hasColumns = !state.dataset().headers.empty();
    s.kind = state.lcKind();
    s.sweepRows = state.lcSweepRows();
    s.hasRun = state.lcHasRun();
    s.result = state.lcResult();
    s.fmHasRun = state.fmHasRun();
    s.fmResult = state.fmResult();
    s.fmDisplayNames = state.fmDisplayNames();
    s.isComputing = state.isComputing();
    s.computingLabel = state.computingLabel();
    return s;
}

FitResultPage present(const LatentClassSnapshot& s) {
    FitResultPage page;
    // Without data the page carries just the title for the empty state; the header, cards and
    // report item are left at their defaults.
    if (!s.hasColumns) {
        page.emptyDataTitle = QStringLiteral("Latent Class");
        return page;
    }
    page.eyebrow = QStringLiteral("Advanced");
    switch (s.kind) {
    case LatentScreenKind::profile:
        page.title = QStringLiteral("Latent profile analysis");
        page.subtitle = QStringLiteral("Class-specific means and diagonal variances estimated by multi-start Gaussian-mixture EM.");
        break;
    case LatentScreenKind::classes:
        page.title = QStringLiteral("Latent class analysis");
        page.subtitle = QStringLiteral("Conditionally independent multinomial indicators estimated by multi-start EM.");
        break;
    case LatentScreenKind::factorMixture:
        page.title = QStringLiteral("Factor mixture");
        page.subtitle = QStringLiteral("A one-factor CFA anchors the measurement; EM estimates class proportions, class indicator "
                                       "means, and one shared within-class covariance.");
        break;
    }
    // Returns before the comparison card is added, so sweep rows left in the state from another
    // kind do not show on the factor mixture page.
    if (s.kind == LatentScreenKind::factorMixture) {
        fmBody(s, page);
        return page;
    }
    // The comparison stays under the header, above whatever the single fit shows.
    if (s.sweepRows) page.leadCards.push_back(sweepCard(*s.sweepRows, !s.isComputing));
    lcKindBody(s, page);
    return page;
}

// Builds the report entry from the result alone, so it does not depend on the current selection in
// the panel. A class analysis with 3 classes is titled "Latent Class Analysis: 3 Classes".
ReportItem reportItem(const LatentClassResult& r) {
    const QString method = lcMethodName(r.mode);
    ReportItem item;
    item.title = method + QStringLiteral(": ") + fitCount(r.classCount) + QStringLiteral(" Classes");
    item.apaSummary = method + QStringLiteral(" with ") + fitCount(r.classCount) + QStringLiteral(" classes and ") + fitCount(r.n) +
                      QStringLiteral(" complete cases: log-likelihood = ") + fitFmt(r.logLikelihood, 2) + QStringLiteral(", AIC = ") +
                      fitFmt(r.aic, 1) + QStringLiteral(", BIC = ") + fitFmt(r.bic, 1) + QStringLiteral(", relative entropy = ") +
                      fitBounded(r.entropy, 3) + QStringLiteral(".");
    ReportTable table;
    table.headers = {QStringLiteral("Class"), QStringLiteral("Estimated proportion"), QStringLiteral("MAP n")};
    // Goes by the profiles present, not the class count, so unlike the table on the page it has no
    // row for a class without a profile.
    for (size_t i = 0; i < r.profiles.size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        table.rows << QStringList{lcClassLabel(index), noLeadingZero(fitFmt(r.profiles[i].proportion, 3)), lcMapCount(r.assignments, index)};
    }
    QStringList names;
    for (const std::string& name : r.variableNames) names << lcText(name);
    table.note = QStringLiteral("Indicators: ") + names.join(QStringLiteral(", ")) +
                 QStringLiteral(". Classes use 1-based display labels; MAP assignments are based on the largest posterior probability.");
    table.title = QStringLiteral("Class Proportions and MAP Assignments");
    item.table = table;
    ReportTable extra;
    // The mode decides the second table and the caution together, since each model makes a
    // different assumption that the reader must be told of.
    if (r.mode == LatentMixtureMode::profile) {
        extra.headers = {QStringLiteral("Class"), QStringLiteral("Indicator"), QStringLiteral("M"), QStringLiteral("SD")};
        extra.rows = profileRows(r);
        extra.note = QStringLiteral("Class-specific means and standard deviations under a diagonal (conditionally independent) "
                                    "Gaussian profile model.");
        extra.title = QStringLiteral("Latent Profile Estimates");
        item.caution = QStringLiteral("Exploratory mixture model with class-specific diagonal covariance matrices; within-class "
                                      "indicator covariances are fixed to zero.");
    } else {
        extra.headers = {QStringLiteral("Class"), QStringLiteral("Indicator"), QStringLiteral("Category"), QStringLiteral("Probability")};
        extra.rows = responseRows(r);
        extra.note = QStringLiteral("Item-response probabilities sum to 1 within each class and indicator. Local independence is "
                                    "assumed.");
        extra.title = QStringLiteral("Item-Response Probabilities");
        item.caution = QStringLiteral("Exploratory mixture model assuming conditional independence of indicators within class.");
    }
    item.extraTables = QList<ReportTable>{extra};
    return item;
}

// Expects names already settled by fmNames, in the order of the fitted indicators, because the
// means are looked up by a name's position.
ReportItem fmReportItem(const FactorMixtureResult& r, const QStringList& names) {
    ReportItem item;
    item.title = QStringLiteral("Factor Mixture: ") + fitCount(r.classCount) + QStringLiteral(" Classes");
    item.apaSummary = QStringLiteral("Factor mixture with ") + fitCount(r.classCount) + QStringLiteral(" classes and ") + fitCount(r.n) +
                      QStringLiteral(" complete cases: log-likelihood = ") + fitFmt(r.logLikelihood, 2) + QStringLiteral(", BIC = ") +
                      fitFmt(r.bic, 1) + QStringLiteral(", relative entropy = ") + fitBounded(r.entropy, 3) +
                      QStringLiteral(". A pooled one-factor CFA anchors measurement; classes differ on indicator means with one "
                                     "shared within-class covariance.");
    ReportTable table;
    table.headers = {QStringLiteral("Class"), QStringLiteral("Estimated proportion"), QStringLiteral("MAP n")};
    for (std::int64_t i = 0; i < r.classCount; ++i) {
        table.rows << QStringList{lcClassLabel(i), fitBounded(lcAt(r.proportions, i), 3), lcMapCount(r.assignments, i)};
    }
    table.note = QStringLiteral("Classes are ordered by the first indicator mean. Classes use 1-based display labels; MAP "
                                "assignments are based on the largest posterior probability.");
    // The main table takes the item's title, so the title must be set before this line.
    table.title = item.title;
    item.table = table;
    ReportTable means;
    means.headers = fmMeansHeaders(r.classCount);
    means.rows = fmMeansRows(r, names);
    means.note = QStringLiteral("Cell values are class-specific indicator means. The within-class covariance is shared across "
                                "classes; loadings come from the pooled one-factor CFA.");
    means.title = QStringLiteral("Class Indicator Means");
    item.extraTables = QList<ReportTable>{means};
    item.caution = QStringLiteral("Exploratory mixture with a pooled measurement model; class-specific loadings and covariances "
                                  "are not modeled.");
    return item;
}

// Builds the setup panel from the live state: the eligible indicators with their ticks, the texts
// for the kind, and which buttons can be used.
LatentClassSetupModel presentSetup(const StudioState& state) {
    LatentClassSetupModel model;
    model.kind = state.lcKind();
    model.classCount = state.lcClassCount();
    const QStringList candidates = state.lcCandidates();
    // A set for quick lookup; its lack of order does no harm, since the loop below goes through
    // the data set's variables and so lists them in column order.
    const QSet<QString> eligible(candidates.begin(), candidates.end());
    for (const DataVariable& v : state.dataset().variables) {
        const QString name = lcText(v.name);
        if (!eligible.contains(name)) continue;
        model.indicators.push_back({name, state.lcItems().contains(name), v.uniqueCount});
    }
    // Counts ticks among the listed indicators, not the size of the stored selection. If three are
    // selected but one is no longer a candidate, chosen is 2: enough for classes or profiles, too
    // few for a factor mixture.
    qsizetype chosen = 0;
    for (const auto& indicator : model.indicators) chosen += indicator.checked ? 1 : 0;
    switch (model.kind) {
    case LatentScreenKind::profile:
        model.note = QStringLiteral("Listwise deletion. Class-specific diagonal variances.");
        model.runLabel = QStringLiteral("Run latent profiles");
        break;
    case LatentScreenKind::classes:
        model.note = QStringLiteral("Listwise deletion. String and integer categories are mapped in stable display order.");
        model.runLabel = QStringLiteral("Run latent classes");
        break;
    case LatentScreenKind::factorMixture:
        model.note = QStringLiteral("Listwise deletion. A one-factor CFA over the selected indicators anchors measurement; "
                                    "classes differ on indicator means with one shared within-class covariance.");
        model.runLabel = QStringLiteral("Run factor mixture");
        break;
    }
    const bool fm = model.kind == LatentScreenKind::factorMixture;
    // Factor mixture needs three indicators, the other two kinds need two, in line with the setup
    // cards. A running computation disables Run whatever the selection.
    model.runEnabled = !state.isComputing() && chosen >= (fm ? 3 : 2);
    model.showsSweep = !fm;
    // The limit is 2 for every kind; for a factor mixture the flag has no visible effect to rely
    // on, as showsSweep is false there.
    model.sweepEnabled = !state.isComputing() && chosen >= 2;
    return model;
}

}  // namespace zentra::LatentClassPresenter
