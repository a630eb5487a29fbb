/*
 * Builds the view data of the multivariate tests screen and its setup panel from the studio state.
 * Control runs in two steps: snapshot copies what the screen needs out of the state, then present
 * works from that copy alone and picks one state of the page: empty data, a warning, results,
 * computing or ready. For results it hands the fit to the body function of the chosen test, which
 * fills tiles and cards and takes the report finding from the matching report function.
 * presentSetup is a separate path that reads the state directly for the panel.
 */
#include "app/state/screens/multivariate_presenter.h"

#include "app/state/screens/multivariate_formatters.h"
#include "app/state/studio_state.h"

#include <algorithm>
#include <cmath>

namespace zentra::MultivariatePresenter {

using MultivariateFormat::fmt;
using MultivariateFormat::fmtBounded;
using MultivariateFormat::pCell;
using MultivariateFormat::pTxt;
using MultivariateFormat::percent;

namespace {

QString mvText(const std::string& text) { return QString::fromStdString(text); }
QString mvCount(long long value) { return QString::number(value); }

// A result shorter than its counts say: the missing cell reads as an em dash.
const QString mvAbsent = QStringLiteral("—");

// Two kinds of gap stay apart here: an index past the end gives the em dash, while a stored NaN or
// infinity goes through fmt and gives "--". With two values, index 2 is the first to give the em
// dash.
QString mvEntry(const std::vector<double>& values, std::size_t index, int decimals) {
    return index < values.size() ? fmt(values[index], decimals) : mvAbsent;
}
// The bounds rule of mvEntry for a fraction: a stored 0.8734 reads "87.3%", an entry past the end
// the em dash.
QString mvPercentEntry(const std::vector<double>& values, std::size_t index) {
    return index < values.size() ? percent(values[index]) : mvAbsent;
}
// front() on an empty vector is undefined behaviour, so an empty list gives 0 here, which percent
// prints as "0.0%".
double mvFirstOrZero(const std::vector<double>& values) { return values.empty() ? 0.0 : values.front(); }

// The strings are taken by value and moved into the card, so temporaries are not copied again.
// Lines and tables are left for the caller to add.
FitCard mvCard(QString title, QString tag, QString objectName) {
    FitCard card;
    card.title = std::move(title);
    card.tag = std::move(tag);
    card.objectName = std::move(objectName);
    return card;
}

// Shared by the two-variable check, a blocked MANOVA and a test whose fit holds no usable result,
// so these states have the same object name and differ only in their text.
FitCard warn(const QString& text) {
    FitCard card = mvCard(QStringLiteral("Check setup"), QStringLiteral("Multivariate"), QStringLiteral("checkSetupCard"));
    card.lines.push_back({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Cannot run yet"), text, LineTint::orange});
    return card;
}

// Callers pass one width per header, in the same order, so a column added to a table needs a width
// as well.
FitTable mvTable(QStringList headers, QList<int> widths) {
    FitTable table;
    table.headers = std::move(headers);
    table.widths = std::move(widths);
    table.scrollsSideways = true;
    return table;
}

// k counts from 0 and the printed number from 1: "LD" with k = 0 gives "LD1".
QString functionLabel(const char* prefix, std::size_t k) { return QLatin1String(prefix) + QString::number(k + 1); }

// A MANOVA statistic's value: Wilks' lambda lies between 0 and 1 and drops the zero before the
// point; Pillai's trace, the Hotelling-Lawley trace and Roy's largest root can pass 1 and keep it.
QString manovaValue(const MANOVAResult& r, const MANOVATestStatistic& s) {
    // Wilks is recognised by its address, not its name, so s must refer into r itself; a copy of
    // the Wilks statistic would fail this test and keep its zero. A lambda of 0.4213 prints
    // ".4213", a Pillai trace of the same size "0.4213".
    return r.wilks && &s == &*r.wilks ? fmtBounded(s.statistic, 4) : fmt(s.statistic, 4);
}

// The pointers lead into the optionals inside r, so they hold only while r lives unchanged, and
// manovaValue depends on them being the originals. The order of the list below is the row order of
// both the card and the report; an absent statistic leaves no row.
std::vector<const MANOVATestStatistic*> manovaStatistics(const MANOVAResult& r) {
    std::vector<const MANOVATestStatistic*> out;
    for (const auto* s : {&r.pillai, &r.wilks, &r.hotellingLawley, &r.roy}) {
        if (*s) out.push_back(&**s);
    }
    return out;
}

void manovaBody(const MANOVAResult& r, FitResultPage& page) {
    // A blocked result returns before tiles, table or finding are set, so the page shows the
    // reason and has nothing for the report.
    if (r.readiness.status == AnalysisReadinessStatus::blocked) {
        // This general text stands unless an issue is itself blocking. The first blocking issue
        // wins, and cautions ahead of it in the list are passed over.
        QString message = manovaBlocked;
        for (const AnalysisReadinessIssue& issue : r.readiness.issues) {
            if (issue.status == AnalysisReadinessStatus::blocked) {
                message = mvText(issue.message);
                break;
            }
        }
        page.cards.push_back(warn(message));
        return;
    }
    const QString group = mvText(r.groupFactorName);
    page.tiles = {
        {QStringLiteral("Groups"), mvCount(r.numberOfGroups), group, QStringLiteral("person.3")},
        {QStringLiteral("Outcomes"), mvCount(r.numberOfDependentVariables), QStringLiteral("dependent vars"),
         QStringLiteral("list.bullet")},
        {QStringLiteral("n"), mvCount(r.n), QStringLiteral("complete cases"), QStringLiteral("number")},
        {QStringLiteral("Wilks p"), r.wilks ? pTxt(r.wilks->pValue) : QStringLiteral("--"), QStringLiteral("omnibus"),
         QStringLiteral("function")},
    };
    FitTable table = mvTable({QStringLiteral("Test"), QStringLiteral("Statistic"), QStringLiteral("Approx F"), QStringLiteral("df"),
                              QStringLiteral("p")},
                             {190, 90, 90, 90, 80});
    // The df cell packs both degrees of freedom into one text, so 6 and 188 read "6, 188". The
    // report table gives them a column each, which is why this card builds its own rows instead of
    // reusing the report's.
    for (const MANOVATestStatistic* s : manovaStatistics(r)) {
        table.rows << QStringList{mvText(s->name), manovaValue(r, *s), fmt(s->approxF, 3),
                                  fmt(s->dfNumerator, 0) + QStringLiteral(", ") + fmt(s->dfDenominator, 0), pCell(s->pValue)};
    }
    FitCard card = mvCard(QStringLiteral("Multivariate tests of ") + group, QStringLiteral("Four statistics"), QStringLiteral("manovaCard"));
    card.tables.push_back(std::move(table));
    page.cards.push_back(std::move(card));
    page.reportItem = manovaReport(r);
}

// Discriminant and canonical tables read every entry through a bounds check: a result shorter
// than its function count prints an em dash rather than reading past its end.
void discriminantBody(const DiscriminantResult& r, const QString& group, FitResultPage& page) {
    // A negative count is raised to 0 before the cast; -1 cast straight to size_t would become a
    // huge loop bound.
    const std::size_t m = static_cast<std::size_t>(std::max<std::int64_t>(r.functionCount, 0));
    page.tiles = {
        {QStringLiteral("Functions"), mvCount(r.functionCount), QStringLiteral("discriminant"), QStringLiteral("function")},
        {QStringLiteral("Accuracy"), percent(r.resubstitutionAccuracy), QStringLiteral("resubstitution"),
         QStringLiteral("checkmark.seal")},
        {QStringLiteral("Misclassified"), mvCount(r.misclassifiedCount), QStringLiteral("of ") + mvCount(r.casesUsed),
         QStringLiteral("xmark.circle")},
        {QStringLiteral("Var. LD1"), percent(mvFirstOrZero(r.proportionOfTrace)), QStringLiteral("first function"),
         QStringLiteral("chart.pie")},
    };
    FitTable functions = mvTable({QStringLiteral("Function"), QStringLiteral("Eigenvalue"), QStringLiteral("% Trace"),
                                  QStringLiteral("Canonical r")},
                                 {90, 100, 90, 110});
    // The loop follows the declared count, not the length of a list, and each list may fall short
    // on its own. With m = 2 and only one canonical correlation, the LD2 row still appears, with
    // an em dash in that cell.
    for (std::size_t k = 0; k < m; ++k) {
        functions.rows << QStringList{functionLabel("LD", k), mvEntry(r.eigenvalues, k, 3), mvPercentEntry(r.proportionOfTrace, k),
                                      mvEntry(r.canonicalCorrelations, k, 3)};
    }
    FitCard functionsCard =
        mvCard(QStringLiteral("Discriminant functions"), QStringLiteral("Variance + canonical r"), QStringLiteral("functionsCard"));
    functionsCard.tables.push_back(std::move(functions));
    page.cards.push_back(std::move(functionsCard));

    // The card takes its cells from the report's table, so screen and report cannot drift apart.
    // Dereferencing item.table relies on discriminantReport always setting it.
    const ReportItem item = discriminantReport(r, group);
    FitTable coefficients = mvTable(item.table->headers, {130});
    // One width of 130 for the predictor name and 80 for each function match the headers: m = 2
    // gives {130, 80, 80} for Predictor, LD1 and LD2.
    for (std::size_t k = 0; k < m; ++k) coefficients.widths << 80;
    coefficients.rows = item.table->rows;
    FitCard coefficientsCard =
        mvCard(QStringLiteral("Standardized coefficients"), QStringLiteral("Predictor weights"), QStringLiteral("coefficientsCard"));
    coefficientsCard.tables.push_back(std::move(coefficients));
    page.cards.push_back(std::move(coefficientsCard));
    page.reportItem = item;
}

// Needs at least one canonical correlation, because the second tile reads front() unchecked.
// present tests for that before it calls.
void canonicalBody(const CanonicalCorrelationResult& r, FitResultPage& page) {
    page.tiles = {
        {QStringLiteral("Functions"), mvCount(r.functionCount), QStringLiteral("canonical"), QStringLiteral("function")},
        {QStringLiteral("Canonical r1"), fmtBounded(r.canonicalCorrelations.front(), 3), QStringLiteral("first pair"), QStringLiteral("link")},
        {QStringLiteral("Set X"), mvCount(r.pCount), QStringLiteral("variables"), QStringLiteral("x.square")},
        {QStringLiteral("Set Y"), mvCount(r.qCount), QStringLiteral("variables"), QStringLiteral("y.square")},
    };
    const ReportItem item = canonicalReport(r);
    // The six widths belong to the six headers canonicalReport sets; a column added there needs a
    // width here. As with the discriminant card, the rows are the report's own.
    FitTable table = mvTable(item.table->headers, {70, 90, 70, 70, 40, 70});
    table.rows = item.table->rows;
    FitCard card = mvCard(QStringLiteral("Canonical functions"), QStringLiteral("Wilks' lambda tests"), QStringLiteral("canonicalCard"));
    card.tables.push_back(std::move(table));
    page.cards.push_back(std::move(card));
    page.reportItem = item;
}

}  // namespace

// The MANOVA case leaves the switch for the final return, so a value outside the enumerators also
// gets a text. Without a default label, a compiler can still warn about an enumerator that has no
// case.
QString title(MVTest test) {
    switch (test) {
    case MVTest::discriminant: return QStringLiteral("Discriminant (LDA)");
    case MVTest::canonical: return QStringLiteral("Canonical correlation");
    case MVTest::manova: break;
    }
    return QStringLiteral("MANOVA");
}

QString subtitle(MVTest test) {
    switch (test) {
    case MVTest::discriminant: return QStringLiteral("Find the variable combinations that best separate groups, and classify cases.");
    case MVTest::canonical: return QStringLiteral("Measure the shared association between two sets of numeric variables.");
    case MVTest::manova: break;
    }
    return QStringLiteral("Compare groups on several numeric outcomes at once.");
}

// Inverts title by trying each test, so the two cannot disagree. The comparison is case-sensitive:
// "manova" finds nothing.
std::optional<MVTest> testFromTitle(const QString& text) {
    for (MVTest test : {MVTest::manova, MVTest::discriminant, MVTest::canonical}) {
        if (title(test) == text) return test;
    }
    return std::nullopt;
}

MultivariateSnapshot snapshot(const StudioState& state) {
    MultivariateSnapshot s;
    s.hasColumns = !state.dataset().headers.empty();
    s.numericCount = static_cast<std::int64_t>(state.numericVariables().size());
    s.test = state.mvTest();
    s.hasRun = state.mvHasRun();
    if (const MvFit* fit = state.mvShownFit()) s.fit = *fit;
    s.running = state.mvFitRunning();
    s.computingLabel = state.computingLabel();
    s.group = state.mvGroup();
    return s;
}

// The checks run in a fixed order and each one returns, so an earlier state hides the later ones:
// no columns, fewer than two numeric variables, a kept fit, a running computation, and last the
// ready card.
MultivariatePage present(const MultivariateSnapshot& s) {
    MultivariatePage out;
    FitResultPage& page = out.page;
    for (MVTest test : {MVTest::manova, MVTest::discriminant, MVTest::canonical}) out.methods << title(test);
    // This is an index into the list filled just above, so the enumerators must count from 0 in
    // the order of that loop: manova 0, discriminant 1, canonical 2.
    out.methodIndex = static_cast<int>(s.test);
    out.methodNote = QStringLiteral("Configure variables and run on the right. Results appear here.");
    // Leaves only after the method list is filled, so the chooser has its segments even without
    // data, while the page keeps an empty title and no cards.
    if (!s.hasColumns) {
        page.emptyDataTitle = QStringLiteral("Multivariate");
        return out;
    }
    page.eyebrow = QStringLiteral("Multivariate");
    page.title = title(s.test);
    page.subtitle = subtitle(s.test);
    if (s.numericCount < 2) {
        page.cards.push_back(warn(needTwoNumeric));
        return out;
    }
    // The fit is tested before the running flag, so a result that is there is shown even if
    // running is set too. A fit without a Run is not shown.
    if (s.hasRun && s.fit) {
        const MvFit& fit = *s.fit;
        // Each case expects the member of the fit that belongs to its test. If that member is
        // empty, the card lists what the test needs.
        switch (s.test) {
        case MVTest::manova:
            if (fit.manova) manovaBody(*fit.manova, page);
            else page.cards.push_back(warn(manovaNeeds));
            break;
        case MVTest::discriminant:
            if (fit.discriminant) discriminantBody(*fit.discriminant, s.group, page);
            else page.cards.push_back(warn(discriminantNeeds));
            break;
        case MVTest::canonical:
            // The emptiness check is what makes front() in canonicalBody valid; a result without
            // correlations is reported like no result.
            if (fit.canonical && !fit.canonical->canonicalCorrelations.empty()) canonicalBody(*fit.canonical, page);
            else page.cards.push_back(warn(canonicalNeeds));
            break;
        }
        return out;
    }
    // Reached only when there is no fit to show. A Run with neither a fit nor a running
    // computation falls through to the ready card.
    if (s.hasRun && s.running) {
        FitCard card = mvCard(QStringLiteral("Computing"), QStringLiteral("Working"), QStringLiteral("runningCard"));
        card.lines.push_back({QStringLiteral("hourglass"), s.computingLabel,
                              QStringLiteral("Large data run off the main thread; Cancel returns to the setup."), LineTint::brand});
        page.cards.push_back(std::move(card));
        return out;
    }
    // Not run since the last change of the choices or the data.
    page.seedsOnShow = true;
    FitCard card = mvCard(QStringLiteral("Ready to run"), QStringLiteral("Setup on the right"), QStringLiteral("readyCard"));
    card.lines.push_back({QStringLiteral("arrow.right.circle"), QStringLiteral("Configure on the right"),
                          QStringLiteral("Pick the fields for ") + title(s.test) + QStringLiteral(" in the Setup panel, then Run."),
                          LineTint::brand});
    page.cards.push_back(std::move(card));
    return out;
}

ReportItem manovaReport(const MANOVAResult& r) {
    const QString group = mvText(r.groupFactorName);
    // Takes the place of an absent Wilks or Pillai statistic. Its NaN fields print as "--", so the
    // sentence keeps its shape and no empty optional is dereferenced.
    const MANOVATestStatistic none{{}, NAN, NAN, NAN, NAN, NAN};
    // Both arms are const lvalues of one type, so the reference binds to the original without a
    // copy; none must therefore be declared first and live as long.
    const MANOVATestStatistic& wilks = r.wilks ? *r.wilks : none;
    const MANOVATestStatistic& pillai = r.pillai ? *r.pillai : none;
    ReportItem item;
    item.title = QStringLiteral("MANOVA: outcomes by ") + group;
    item.apaSummary = QStringLiteral("A one-way MANOVA tested ") + mvCount(r.numberOfDependentVariables) + QStringLiteral(" outcomes across ") +
                      mvCount(r.numberOfGroups) + QStringLiteral(" levels of ") + group + QStringLiteral(" (N = ") + mvCount(r.n) +
                      QStringLiteral("). Wilks' lambda = ") + fmtBounded(wilks.statistic, 3) + QStringLiteral(", F(") +
                      fmt(wilks.dfNumerator, 0) + QStringLiteral(", ") + fmt(wilks.dfDenominator, 0) + QStringLiteral(") = ") +
                      fmt(wilks.approxF, 2) + QStringLiteral(", ") + pTxt(wilks.pValue) + QStringLiteral("; Pillai's trace = ") +
                      fmtBounded(pillai.statistic, 3) + QStringLiteral(", ") + pTxt(pillai.pValue) + QLatin1Char('.');
    ReportTable table;
    table.headers = {QStringLiteral("Test"), QStringLiteral("Statistic"), QStringLiteral("Approx F"), QStringLiteral("df1"),
                     QStringLiteral("df2"), QStringLiteral("p")};
    for (const MANOVATestStatistic* s : manovaStatistics(r)) {
        table.rows << QStringList{mvText(s->name), manovaValue(r, *s), fmt(s->approxF, 3), fmt(s->dfNumerator, 0),
                                  fmt(s->dfDenominator, 0), pCell(s->pValue)};
    }
    table.note = QStringLiteral("Pillai's trace is the most robust to assumption violations; report it when group sizes are unequal.");
    item.table = table;
    item.caution = QStringLiteral("A multivariate group difference is association, not causation. Follow up with univariate tests cautiously.");
    return item;
}

ReportItem discriminantReport(const DiscriminantResult& r, const QString& group) {
    // The same clamp as in discriminantBody. Both must agree on m, because the column widths
    // counted there belong to the headers made here.
    const std::size_t m = static_cast<std::size_t>(std::max<std::int64_t>(r.functionCount, 0));
    ReportItem item;
    item.title = QStringLiteral("Discriminant analysis by ") + group;
    item.apaSummary = QStringLiteral("A linear discriminant analysis separated ") + mvCount(r.groupCount) + QStringLiteral(" groups using ") +
                      mvCount(r.predictorCount) + QStringLiteral(" predictors (N = ") + mvCount(r.casesUsed) + QStringLiteral("). ") +
                      mvCount(r.functionCount) + QStringLiteral(" function(s); the first explained ") +
                      percent(mvFirstOrZero(r.proportionOfTrace)) + QStringLiteral(" of between-group variance (canonical r = ") +
                      fmtBounded(mvFirstOrZero(r.canonicalCorrelations), 2) + QStringLiteral("). Resubstitution accuracy was ") +
                      percent(r.resubstitutionAccuracy) + QLatin1Char('.');
    ReportTable table;
    table.headers << QStringLiteral("Predictor");
    for (std::size_t k = 0; k < m; ++k) table.headers << functionLabel("LD", k);
    // Rows are predictors and columns are functions: standardizedCoefficients[i][k] is the weight
    // of predictor i in function k. The names decide the number of rows, and each row gets 1 + m
    // cells, like the headers.
    for (std::size_t i = 0; i < r.predictorNames.size(); ++i) {
        QStringList row{mvText(r.predictorNames[i])};
        // A predictor without a coefficient row borrows this empty vector, so its LD cells all
        // read as an em dash. It is a named object because a temporary in the conditional below
        // would make it copy each coefficient row instead of referring to it.
        static const std::vector<double> noRow;
        const std::vector<double>& weights = i < r.standardizedCoefficients.size() ? r.standardizedCoefficients[i] : noRow;
        for (std::size_t k = 0; k < m; ++k) row << mvEntry(weights, k, 3);
        table.rows << row;
    }
    table.note = QStringLiteral("Standardized discriminant function coefficients. Resubstitution accuracy is optimistic; "
                                "cross-validate before trusting classification.");
    item.table = table;
    item.caution = QStringLiteral("Resubstitution accuracy overstates performance; it reuses the cases that built the model.");
    return item;
}

ReportItem canonicalReport(const CanonicalCorrelationResult& r) {
    ReportItem item;
    item.title = QStringLiteral("Canonical correlation: X vs Y");
    QString test;
    // Without functions the clause stays empty and the sentence ends right after the first
    // correlation. Otherwise the first function's test is quoted, since it covers the correlations
    // from the first onward, as the table's note explains.
    if (!r.functions.empty()) {
        const CanonicalFunction& f = r.functions.front();
        test = QStringLiteral(", Wilks' lambda = ") + fmtBounded(f.wilksLambda, 3) + QStringLiteral(", chi-square(") + fmt(f.degreesOfFreedom, 0) +
               QStringLiteral(") = ") + fmt(f.chiSquare, 2) + QStringLiteral(", ") + pTxt(f.pValue);
    }
    item.apaSummary = QStringLiteral("A canonical correlation analysis related ") + mvCount(r.pCount) + QStringLiteral(" X variables to ") +
                      mvCount(r.qCount) + QStringLiteral(" Y variables (N = ") + mvCount(r.casesUsed) +
                      QStringLiteral("). The first canonical correlation was ") + fmtBounded(mvFirstOrZero(r.canonicalCorrelations), 3) + test +
                      QLatin1Char('.');
    ReportTable table;
    table.headers = {QStringLiteral("Function"), QStringLiteral("Canonical r"), QStringLiteral("Wilks"), QStringLiteral("chi-sq"),
                     QStringLiteral("df"), QStringLiteral("p")};
    // The rows follow the functions themselves rather than a separate count, so no entry needs a
    // bounds check here.
    for (std::size_t k = 0; k < r.functions.size(); ++k) {
        const CanonicalFunction& f = r.functions[k];
        table.rows << QStringList{functionLabel("CV", k), fmtBounded(f.canonicalCorrelation, 3), fmtBounded(f.wilksLambda, 3), fmt(f.chiSquare, 2),
                                  fmt(f.degreesOfFreedom, 0), pCell(f.pValue)};
    }
    table.note = QStringLiteral("Each row tests the canonical correlations from that function onward (dimension-reduction sequence).");
    item.table = table;
    item.caution = QStringLiteral("Canonical correlations describe shared variance between sets, not causal direction.");
    return item;
}

// Which fields are filled depends on the test: canonical correlation gets two lists and no group
// picker, the other two get a group picker and one list.
MultivariateSetupModel presentSetup(const StudioState& state) {
    MultivariateSetupModel model;
    const MVTest test = state.mvTest();
    model.title = title(test);
    model.runLabel = QStringLiteral("Run ") + title(test);
    // The rows come from the options, so a chosen name that is no longer offered gets no row at
    // all.
    auto rows = [](const std::vector<DataVariable>& options, const QSet<QString>& chosen) {
        std::vector<MultivariateSetupModel::Row> out;
        for (const DataVariable& v : options) {
            const QString name = mvText(v.name);
            out.push_back({name, chosen.contains(name)});
        }
        return out;
    };
    if (test == MVTest::canonical) {
        // Each set offers the numeric variables the other set has not taken.
        std::vector<DataVariable> forX, forY;
        // Relies on the two sets having no name in common, since a name in both would be left out
        // of both lists. With variables a, b and c, a chosen in X and Y empty, X offers a, b and c
        // (a checked) and Y offers b and c.
        for (const DataVariable& v : state.numericVariables()) {
            const QString name = mvText(v.name);
            if (!state.mvSetY().contains(name)) forX.push_back(v);
            if (!state.mvSetX().contains(name)) forY.push_back(v);
        }
        model.lists.push_back({QStringLiteral("SET X (numeric)"), QStringLiteral("setX"), rows(forX, state.mvSetX())});
        model.lists.push_back({QStringLiteral("SET Y (numeric)"), QStringLiteral("setY"), rows(forY, state.mvSetY())});
        return model;
    }
    model.showsGroup = true;
    for (const DataVariable& v : state.anovaGroupingVariables()) model.groupChoices << mvText(v.name);
    // An empty choice gives -1 without a search, so it cannot match a candidate whose name is
    // empty. For a name that is not offered, indexOf gives -1 by itself.
    model.groupIndex = state.mvGroup().isEmpty() ? -1 : static_cast<int>(model.groupChoices.indexOf(state.mvGroup()));
    // MANOVA and discriminant analysis share one list, one key and one chosen set; only the
    // caption tells outcomes from predictors.
    model.lists.push_back({test == MVTest::manova ? QStringLiteral("OUTCOMES (2+ numeric)") : QStringLiteral("PREDICTORS (1+ numeric)"),
                           QStringLiteral("vars"), rows(state.mvVariableOptions(), state.mvVars())});
    return model;
}

}  // namespace zentra::MultivariatePresenter
