/*
 * Turns the text of a structural equation model and the result of its fit into the words, tables
 * and tiles that a screen and a report show. The state is first gathered into a snapshot, and the
 * page is then built from that snapshot alone, as one of six kinds running from no data through
 * preview and fitting to results. Before a run the page comes from parsing the model text;
 * afterwards its numbers come from the fit result, and the text is parsed again only for the
 * diagram. The report entry is built from the same result with the same number formatters, and can
 * carry a rendered figure and the diagram's data as well. The functions keep nothing between
 * calls.
 */
#include "app/state/screens/sem_presenter.h"
#include "app/state/screens/family_formatters.h"

#include "app/state/screens/fit_formatters.h"
#include "app/state/studio_state.h"
#include "core/compare/bayes_factors.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace zentra {

namespace {

// Stands in for an estimate that is absent, so a table cell is never left blank.
const QString semDash = QStringLiteral("—");

QString semText(const std::string& text) { return QString::fromStdString(text); }

// Sort key for the report table: loadings, then regressions, then whatever else comes, which
// covers "~~".
int semOpOrder(const std::string& op) {
    if (op == "=~") return 0;
    if (op == "~") return 1;
    return 2;
}

QString semCountText(long long value) { return QString::number(value); }

// The fit statistics as the end of a sentence, shared by the report's summary and its table note.
// `beforeCfi` is the separator between the p value and CFI (", " in the summary, "; " in the
// note). No equals sign is written after "p", so the text from pRelation has to bring its own
// relation.
QString semFitSentenceTail(const SEMFitIndices& fit, const QString& beforeCfi) {
    return QStringLiteral("chi-square(") + semCountText(fit.degreesOfFreedom) + QStringLiteral(") = ") +
           SemPresenter::fmt(fit.chiSquare, 2) + QStringLiteral(", p ") + SemPresenter::pRelation(fit.pValue) + beforeCfi +
           QStringLiteral("CFI = ") + noLeadingZero(SemPresenter::fmt(fit.cfi, 3)) + QStringLiteral(", TLI = ") +
           noLeadingZero(SemPresenter::fmt(fit.tli, 3)) + QStringLiteral(", RMSEA = ") + noLeadingZero(SemPresenter::fmt(fit.rmsea, 3)) +
           QStringLiteral(", SRMR = ") + noLeadingZero(SemPresenter::fmt(fit.srmr, 3)) + QStringLiteral(".");
}

QString semOptionalFmt(const std::optional<double>& value, int decimals) {
    return value ? SemPresenter::fmt(*value, decimals) : semDash;
}

// A standardized loading, residual variance or correlation lies within 1 in a proper solution: no
// zero before the point, on the screen as in the report. A value of 1 or more in size (a latent
// variance of 1, a Heywood case) keeps its digit.
QString semStandardizedText(const SEMParameter& p) { return noLeadingZero(semOptionalFmt(p.standardized, 3)); }

}  // namespace

namespace SemPresenter {

// Has three outcomes: a spec, an error message, or neither when the text holds only blank lines
// and comments. "# draft" followed by a line of spaces gives neither, so an empty editor gets an
// invitation to write instead of a syntax issue.
SemParseOutcome parse(const QString& model) {
    QStringList kept;
    for (const QString& piece : model.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        qsizetype begin = 0;
        qsizetype end = piece.size();
        while (begin < end && (piece[begin] == u' ' || piece[begin] == u'\t')) ++begin;
        while (end > begin && (piece[end - 1] == u' ' || piece[end - 1] == u'\t')) --end;
        // The trimmed copy only serves to find out whether any model line exists; comments
        // indented with spaces or tabs are recognised too.
        const QString line = piece.mid(begin, end - begin);
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) kept << line;
    }
    if (kept.isEmpty()) return {};
    try {
        // The parser receives the whole original text, comments included, not the lines kept
        // above.
        return {SEMModelSpecParser::parse(model.toStdString()), std::nullopt};
    } catch (const SEMSyntaxError& error) {
        // The parser's own message reaches the user; any other standard exception is reduced to
        // the general sentence below.
        return {std::nullopt, semText(error.message)};
    } catch (const std::exception&) {
        return {std::nullopt, QStringLiteral("Could not parse the model.")};
    }
}

// Collects the indicators of each factor, with factors in the order of their first appearance. The
// terms f =~ a, g =~ b, f =~ c give f with a and c, then g with b. An indicator that is repeated
// for a factor is listed again.
std::vector<std::pair<QString, QStringList>> factorGroups(const SEMParsedSpec& spec) {
    std::vector<std::pair<QString, QStringList>> groups;
    for (const SEMSyntaxTerm& term : spec.terms) {
        if (term.op != SEMSyntaxOperator::measurement) continue;
        const QString factor = semText(term.lhs);
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& group) { return group.first == factor; });
        if (it == groups.end()) {
            groups.emplace_back(factor, QStringList{});
            // The iterator is taken anew because emplace_back may reallocate the vector and
            // invalidate the old one.
            it = std::prev(groups.end());
        }
        it->second << semText(term.rhs);
    }
    return groups;
}

// The names a model uses that are neither latent nor among the known fields, each once and sorted,
// so the message does not depend on the order of the terms.
QStringList unknownFields(const SEMParsedSpec& spec, const QStringList& knownNames) {
    QStringList known;
    // Dataset names go through the parser's canonicalName before the comparison; compared raw, a
    // column whose canonical form differs from its header would be reported as unknown.
    for (const QString& name : knownNames) known << semText(SEMModelSpecParser::canonicalName(name.toStdString()));
    QStringList unknown;
    for (const std::string& name : spec.allVariables) {
        if (std::find(spec.latentVariables.begin(), spec.latentVariables.end(), name) != spec.latentVariables.end()) continue;
        const QString text = semText(name);
        if (!known.contains(text) && !unknown.contains(text)) unknown << text;
    }
    std::sort(unknown.begin(), unknown.end());
    return unknown;
}

// The lines shown before a fit. An error or an empty model gives a single line; a parsed spec
// gives factors, regressions and covariances in that order, closed by one line that says either
// that the model is ready or which fields are unknown.
std::vector<LineText> previewLines(const SemParseOutcome& outcome, const QStringList& knownNames) {
    if (outcome.error) {
        return {{QStringLiteral("exclamationmark.triangle"), QStringLiteral("Syntax issue"), *outcome.error, LineTint::orange}};
    }
    // Neither an error nor a spec means that parse found no model line.
    if (!outcome.spec) {
        return {{QStringLiteral("arrow.right.circle"), QStringLiteral("Write a model on the right"),
                 QStringLiteral("Start from a template or tap fields to insert them. The parsed model previews here, then press "
                                "Fit model."),
                 LineTint::brand}};
    }
    const SEMParsedSpec& spec = *outcome.spec;
    std::vector<LineText> lines;
    const auto groups = factorGroups(spec);
    for (const auto& [factor, indicators] : groups) {
        lines.push_back({QStringLiteral("circle.dashed"), QStringLiteral("Factor ") + factor,
                         QStringLiteral("measured by ") + indicators.join(QStringLiteral(", ")), LineTint::brand});
    }
    for (const SEMSyntaxTerm& term : spec.terms) {
        if (term.op != SEMSyntaxOperator::regression) continue;
        lines.push_back({QStringLiteral("arrow.right"), semText(term.lhs) + QStringLiteral(" regressed on ") + semText(term.rhs),
                         QStringLiteral("structural path"), LineTint::brand});
    }
    for (const SEMSyntaxTerm& term : spec.terms) {
        if (term.op != SEMSyntaxOperator::covariance) continue;
        // The same operator covers both cases: x ~~ x is a variance, x ~~ y a covariance.
        lines.push_back({QStringLiteral("arrow.left.and.right"), semText(term.lhs) + QStringLiteral(" ~~ ") + semText(term.rhs),
                         term.lhs == term.rhs ? QStringLiteral("variance") : QStringLiteral("covariance"), LineTint::brand});
    }
    const QStringList unknown = unknownFields(spec, knownNames);
    if (unknown.isEmpty()) {
        // Latent names are counted in allVariables too, so one factor with three indicators gives
        // 4 − 1 = 3 observed fields. The casts make the subtraction signed.
        const auto observed = static_cast<long long>(spec.allVariables.size()) - static_cast<long long>(spec.latentVariables.size());
        lines.push_back({QStringLiteral("checkmark.seal"), QStringLiteral("Ready to fit"),
                         semCountText(static_cast<long long>(groups.size())) + QStringLiteral(" factor(s), ") +
                             semCountText(observed) + QStringLiteral(" observed field(s). Press Fit model on the right."),
                         LineTint::brand});
    } else {
        lines.push_back({QStringLiteral("exclamationmark.triangle"), QStringLiteral("Unknown field(s)"),
                         QStringLiteral("Not in the dataset: ") + unknown.join(QStringLiteral(", ")) +
                             QStringLiteral(". Fix before fitting."),
                         LineTint::orange});
    }
    return lines;
}

QString fmt(double value, int decimals) { return fitFmt(value, decimals); }

QString pRelation(double p) { return survP(p); }

// For the report table; the table on the screen formats its p values through pRelation instead.
QString pCell(std::optional<double> p) { return p ? survReportP(*p) : semDash; }

// The first matching rule wins, so the order runs from the strictest verdict down. CFI .96, RMSEA
// .05 and SRMR .09 miss "Good" through SRMR alone and land on "Acceptable".
LineText fitVerdict(const SEMFitIndices& fit) {
    const QString detail = QStringLiteral(
        "Common cutoffs: CFI ≥ .95, RMSEA ≤ .06, SRMR ≤ .08 (good); CFI ≥ .90, RMSEA ≤ .08 (acceptable). Treat indices as "
        "guidance, not proof.");
    if (fit.cfi >= 0.95 && fit.rmsea <= 0.06 && fit.srmr <= 0.08)
        return {QStringLiteral("checkmark.seal"), QStringLiteral("Good fit"), detail, LineTint::brand};
    // SRMR plays no part from here on; CFI and RMSEA decide.
    if (fit.cfi >= 0.90 && fit.rmsea <= 0.08)
        return {QStringLiteral("checkmark.circle"), QStringLiteral("Acceptable fit"), detail, LineTint::brand};
    // Outside both incremental and absolute cutoffs a model does not fit at all; "marginal" would
    // undersell it.
    if (fit.cfi < 0.90 && fit.rmsea > 0.10)
        return {QStringLiteral("exclamationmark.triangle"), QStringLiteral("Poor fit"), detail, LineTint::red};
    // Takes the mixed cases, such as CFI .96 with RMSEA .09, or CFI .88 with RMSEA .09. A CFI or
    // RMSEA that is not a number also ends here, since every comparison with it is false.
    return {QStringLiteral("exclamationmark.triangle"), QStringLiteral("Marginal fit"), detail, LineTint::orange};
}

// Needs only chi-square, its degrees of freedom and n, so nothing is refitted. When no Bayes
// factor can be given the result is empty, and so is the page's Bayes entry.
std::optional<SemBayesLine> bayesLine(const SEMResult& result) {
    const auto bf = BayesFactors::semApproximateBF(result.fit.chiSquare, result.fit.degreesOfFreedom, result.n);
    if (!bf) return std::nullopt;
    return SemBayesLine{bf->bf10, bf->logBF10, QStringLiteral("the fitted model over the saturated model"),
                        QStringLiteral("the saturated model over the fitted model"),
                        QStringLiteral("Approximate: BIC-based Bayes factor (Raftery 1995), not a JZS prior. Values above 1 "
                                       "support the model's restrictions")};
}

std::vector<TileText> fitTiles(const SEMResult& result) {
    const SEMFitIndices& fit = result.fit;
    // The interval is shown only when both limits are known; otherwise the tile falls back on the
    // cutoff.
    const QString rmseaDetail = fit.rmseaLower && fit.rmseaUpper
                                    ? QStringLiteral("90% CI ") + noLeadingZero(fmt(*fit.rmseaLower, 3)) + QStringLiteral("–") + noLeadingZero(fmt(*fit.rmseaUpper, 3))
                                    : QStringLiteral("≤ .06 good");
    return {
        {QStringLiteral("chi-square"), fmt(fit.chiSquare, 2), QStringLiteral("df ") + semCountText(fit.degreesOfFreedom),
         QStringLiteral("function")},
        {QStringLiteral("p"), pRelation(fit.pValue), QStringLiteral("model test"), QStringLiteral("number")},
        {QStringLiteral("CFI / TLI"), noLeadingZero(fmt(fit.cfi, 3)) + QStringLiteral(" / ") + noLeadingZero(fmt(fit.tli, 3)), QStringLiteral("incremental fit"),
         QStringLiteral("checkmark.seal")},
        {QStringLiteral("RMSEA"), noLeadingZero(fmt(fit.rmsea, 3)), rmseaDetail, QStringLiteral("arrow.down.right")},
    };
}

std::vector<TileText> modelTiles(const SEMResult& result) {
    QStringList latent;
    for (const std::string& name : result.latent) latent << semText(name);
    return {
        {QStringLiteral("SRMR"), noLeadingZero(fmt(result.fit.srmr, 3)), QStringLiteral("residual fit"), QStringLiteral("square.dashed")},
        {QStringLiteral("n"), semCountText(result.n), QStringLiteral("complete cases"), QStringLiteral("person.3")},
        {QStringLiteral("Free params"), semCountText(result.freeParameters), QStringLiteral("estimated"),
         QStringLiteral("slider.horizontal.3")},
        {QStringLiteral("Latents"), semCountText(static_cast<long long>(result.latent.size())), latent.join(QStringLiteral(", ")),
         QStringLiteral("circle.dashed")},
    };
}

// One table for the parameters whose operator equals `op` exactly, in the order of the result.
// Without a matching row there is no table at all, so the page shows no heading over an empty one.
std::optional<SemParamTable> paramTable(const SEMResult& result, const QString& title, const QString& op) {
    SemParamTable table;
    table.title = title;
    table.headers = {QStringLiteral("Parameter"), QStringLiteral("Est."), QStringLiteral("SE"),
                     QStringLiteral("z"), QStringLiteral("p"), QStringLiteral("Std.")};
    // One width per header, in the same order; a new column needs an entry in both lists and in
    // each row below.
    table.widths = {200, 80, 80, 70, 70, 70};
    for (const SEMParameter& p : result.parameters) {
        if (semText(p.op) != op) continue;
        QString name = semText(p.lhs) + u' ' + semText(p.op) + u' ' + semText(p.rhs);
        // Fixed parameters are marked because they were set, not estimated; their missing
        // statistics appear as dashes.
        if (p.isFixed) name += QStringLiteral("  (fixed)");
        table.rows.push_back({name, fmt(p.estimate, 3), semOptionalFmt(p.standardError, 3), semOptionalFmt(p.z, 2),
                              p.pValue ? pRelation(*p.pValue) : semDash, semStandardizedText(p)});
    }
    if (table.rows.isEmpty()) return std::nullopt;
    return table;
}

ReportItem reportItem(const SEMResult& result) {
    const SEMFitIndices& fit = result.fit;
    ReportItem item;
    item.title = reportTitle;
    const QString kind = result.latent.size() <= 1 ? QStringLiteral("confirmatory factor analysis")
                                                   : QStringLiteral("structural equation model");
    item.apaSummary = QStringLiteral("A ") + kind + QStringLiteral(" was estimated by maximum likelihood (N = ") +
                      semCountText(result.n) + QStringLiteral("). Model fit: ") + semFitSentenceTail(fit, QStringLiteral(", "));
    ReportTable table;
    table.headers = {QStringLiteral("Parameter"), QStringLiteral("Estimate"), QStringLiteral("SE"),
                     QStringLiteral("z"), QStringLiteral("p"), QStringLiteral("Std.")};
    // Pointers into result.parameters let the rows be reordered without copying the parameters or
    // touching the caller's result.
    std::vector<const SEMParameter*> ordered;
    for (const SEMParameter& p : result.parameters) ordered.push_back(&p);
    // The sort is stable so that parameters with the same operator keep the order of the result: a
    // ~~, f =~ x, f =~ y become f =~ x, f =~ y, a ~~.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const SEMParameter* a, const SEMParameter* b) { return semOpOrder(a->op) < semOpOrder(b->op); });
    for (const SEMParameter* p : ordered) {
        table.rows.push_back({semText(p->lhs) + u' ' + semText(p->op) + u' ' + semText(p->rhs), fmt(p->estimate, 3),
                              semOptionalFmt(p->standardError, 3), semOptionalFmt(p->z, 2), pCell(p->pValue),
                              semStandardizedText(*p)});
    }
    table.note = QStringLiteral("Maximum-likelihood estimates (marker-variable identification). Model fit: ") +
                 semFitSentenceTail(fit, QStringLiteral("; "));
    item.table = table;
    item.caution = QStringLiteral(
        "Fit indices are guidance, not proof; a fitting model is one of many that could fit. Indicators are treated as "
        "continuous.");
    return item;
}

// The fit in a form the report item can carry for its diagram: parameters, latent and observed
// names, and a short line of fit indices.
SEMDiagramPayload diagramPayload(const SEMResult& result) {
    SEMDiagramPayload payload;
    for (const SEMParameter& p : result.parameters) {
        std::optional<double> standardized;
        // An infinite or undefined estimate is passed on as absent, so whoever reads the payload
        // has one case to handle instead of two.
        if (p.standardized && std::isfinite(*p.standardized)) standardized = *p.standardized;
        payload.parameters.push_back({semText(p.lhs), semText(p.op), semText(p.rhs), standardized});
    }
    for (const std::string& name : result.latent) payload.latent << semText(name);
    for (const std::string& name : result.observed) payload.observed << semText(name);
    payload.fit = QStringLiteral("CFI = ") + noLeadingZero(fmt(result.fit.cfi, 3)) + QStringLiteral(", RMSEA = ") +
                  noLeadingZero(fmt(result.fit.rmsea, 3)) + QStringLiteral(", SRMR = ") + noLeadingZero(fmt(result.fit.srmr, 3));
    return payload;
}

// The plain report item plus a picture made by the caller's `render`, which keeps this code free
// of painting. An exception from the parser or from `render` costs only the figure: the text and
// the table are already complete by then.
ReportItem reportItemWithDiagram(const SEMResult& result, const QString& model,
                                 const std::function<std::optional<QByteArray>(const SEMParsedSpec&)>& render) {
    ReportItem item = reportItem(result);
    try {
        const SEMParsedSpec spec = SEMModelSpecParser::parse(model.toStdString());
        // Calling an empty std::function would throw, hence the test.
        if (render) item.figure = render(spec);
        item.figureCaption = figureCaption;
    } catch (const std::exception&) {
        // The text was edited into something that does not parse: staged without the figure.
    }
    // Set outside the try block and taken from the result, so the diagram data describes the
    // fitted model even when the text no longer parses.
    item.semDiagram = diagramPayload(result);
    return item;
}

// Gathers all that present reads, which lets a page be built from plain values without a
// StudioState.
SemSnapshot snapshot(const StudioState& state) {
    SemSnapshot s;
    s.hasColumns = !state.dataset().headers.empty();
    s.model = state.semModel();
    s.hasRun = state.semHasRun();
    s.isComputing = state.isComputing();
    s.result = state.semResult();
    // Only numeric variables count as known, so a text column used in a model is reported as an
    // unknown field.
    for (const DataVariable& v : state.numericVariables()) s.knownNames << QString::fromStdString(v.name);
    return s;
}

// The checks are ordered, and each later one relies on those before it: the result is read only
// once there are columns, a run has been made, nothing is computing and a result exists.
SemPage present(const SemSnapshot& s) {
    SemPage page;
    if (!s.hasColumns) {
        page.kind = SemPageKind::noData;
        return page;
    }
    // Tested before isComputing, so the preview stays up while no run has been made, even if the
    // state reports a computation.
    if (!s.hasRun) {
        page.kind = SemPageKind::preview;
        const SemParseOutcome outcome = parse(s.model);
        page.diagramSpec = outcome.spec;
        page.lines = previewLines(outcome, s.knownNames);
        return page;
    }
    // Tested before the result, so neither an earlier result nor the message about a missing one
    // appears while a fit is under way.
    if (s.isComputing) {
        page.kind = SemPageKind::fitting;
        return page;
    }
    if (!s.result) {
        page.kind = SemPageKind::cannotFit;
        page.lines = {{QStringLiteral("exclamationmark.triangle"), QStringLiteral("Model did not parse"),
                       QStringLiteral("Check the syntax and that every name matches a numeric field. Use =~ for factors, ~ for "
                                      "regressions, ~~ for (co)variances."),
                       LineTint::orange}};
        return page;
    }
    const SEMResult& r = *s.result;
    // A fit that did not converge still supplies its degrees of freedom and n for the message, but
    // its estimates are not shown.
    if (!r.converged) {
        page.kind = SemPageKind::notConverged;
        page.lines = {{QStringLiteral("exclamationmark.triangle"), QStringLiteral("Estimation blocked"),
                       QStringLiteral("The model did not converge or the covariance was not usable (df = ") +
                           semCountText(r.fit.degreesOfFreedom) + QStringLiteral(", n = ") + semCountText(r.n) +
                           QStringLiteral("). Simplify the model or check the data."),
                       LineTint::orange}};
        return page;
    }
    page.kind = SemPageKind::results;
    // The spec is empty when the current text does not parse; the tiles and tables below come from
    // the result and are unaffected.
    page.diagramSpec = parse(s.model).spec;
    page.fitTiles = fitTiles(r);
    page.modelTiles = modelTiles(r);
    page.bayes = bayesLine(r);
    page.verdict = fitVerdict(r.fit);
    for (const auto& [title, op] : {std::pair{QStringLiteral("Factor loadings"), QStringLiteral("=~")},
                                    std::pair{QStringLiteral("Regressions"), QStringLiteral("~")},
                                    std::pair{QStringLiteral("(Co)variances"), QStringLiteral("~~")}}) {
        // An operator without parameters adds nothing: a pure factor model has no "Regressions"
        // table.
        if (auto table = paramTable(r, title, op)) page.tables.push_back(std::move(*table));
    }
    page.reportItem = reportItem(r);
    return page;
}

// The model text and field names for the setup side, using the same numeric variables as the
// snapshot. Fitting is disabled only while this screen's own run is in progress; a syntax error
// does not disable it.
SemSetupModel presentSetup(const StudioState& state) {
    SemSetupModel model;
    model.model = state.semModel();
    for (const DataVariable& v : state.numericVariables()) model.fields << QString::fromStdString(v.name);
    model.fitEnabled = !state.isScreenRunning(runScreen);
    model.message = state.semMessage();
    return model;
}

}  // namespace SemPresenter

}  // namespace zentra
