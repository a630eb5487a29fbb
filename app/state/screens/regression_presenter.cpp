/*
 * Runs one of four regression estimators and turns its answer into the texts, tables and report
 * finding of the regression screen. Columns go through fitRegression into a variant, and
 * regressionResultBlock picks the builder for the type held there, so an estimator that gave
 * nothing ends as a message instead of numbers. Which card shows is decided separately by
 * presentRegressionScreen, which needs no fit. No state is kept between calls. Within a builder
 * the finding comes last, because it is withheld when the fit may not be reported while the tiles
 * and rows still appear on screen.
 */
#include "app/state/screens/regression_presenter.h"
#include "app/state/screens/workspace_formatters.h"

#include "app/state/screens/family_formatters.h"
#include "core/model/imported_dataset.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace zentra {

namespace regression_presenter_detail {

// Goes to all four estimators. The linear report table spells out "95% CI" as fixed text, so a new
// level here needs a new heading there.
constexpr double regressionConfidence = 0.95;
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// QString converts to UTF-8 here, and the builders read coefficient names back with fromStdString,
// which also expects UTF-8, so accented names survive the round trip. Order is kept, because
// labels belong to predictor columns by position.
std::vector<std::string> stdNames(const QStringList& names) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names) out.push_back(name.toStdString());
    return out;
}

// A report table's p cell: the screen's p text without its "= ".
QString reportP(double p) { return famP(p).remove(QStringLiteral("= ")); }

QString yesNo(bool value) { return value ? QStringLiteral("Yes") : QStringLiteral("No"); }

QString countText(std::int64_t n) { return QString::number(n); }

// Only the overall status counts. A result that is ready with cautions still shows its numbers and
// can still yield a finding.
bool isBlocked(const AnalysisReadiness& readiness) { return readiness.status == AnalysisReadinessStatus::blocked; }

// A blocked result carries no statistics of its own; its zero fields must read as absent.
double shown(double value, const AnalysisReadiness& readiness) { return isBlocked(readiness) ? notANumber : value; }

// The symbol is the same for each tile built here; only the three texts vary. They are taken by
// value and moved on, so callers can pass temporaries without a copy.
TileText tile(QString title, QString value, QString detail) {
    return {std::move(title), std::move(value), std::move(detail), QStringLiteral("function")};
}

// Takes the table by value, so a builder hands its finished table over with std::move and must not
// use it afterwards. Fields not set here keep the defaults of ReportItem.
ReportItem reportItem(QString title, QString summary, ReportTable table, QString caution) {
    ReportItem item;
    item.title = std::move(title);
    item.apaSummary = std::move(summary);
    item.table = std::move(table);
    item.caution = std::move(caution);
    return item;
}

// Fills the screen table and the report table in one pass over the coefficients. They differ in
// columns: the screen shows t, while the report shows the interval limits in its place. Statistics
// in the tiles go through shown(), but n and the degrees of freedom are printed as they come.
void linearBlock(RegressionResultBlock& block, const QString& outcome, const QString& predictors,
                 const MultipleRegressionResult& r) {
    const AnalysisReadiness& ready = r.readiness;
    block.tiles = {tile(QStringLiteral("R squared"), famBounded(shown(r.rSquared, ready), 3),
                        QStringLiteral("adj ") + famBounded(shown(r.adjustedRSquared, ready), 3)),
                   tile(QStringLiteral("F"), famN(shown(r.fStatistic, ready), 2),
                        QStringLiteral("F(%1, %2)").arg(countText(r.dfModel), countText(r.dfResidual))),
                   tile(QStringLiteral("p"), famP(shown(r.pValue, ready)), QStringLiteral("model")),
                   tile(QStringLiteral("n"), countText(r.n), QStringLiteral("cases"))};
    block.headers = {QStringLiteral("Term"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("t"),
                     QStringLiteral("p")};
    ReportTable table;
    // Six headers, so each report row below must hold six cells in this order: name, B, SE, lower
    // limit, upper limit, p.
    table.headers = {QStringLiteral("Predictor"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("LL"),
                     QStringLiteral("UL"), QStringLiteral("p")};
    for (const RegressionCoefficient& c : r.coefficients) {
        const QString name = QString::fromStdString(c.name);
        block.rows.append({name, famN(c.estimate, 3), famN(c.standardError, 3), famN(c.t, 2), famP(c.pValue)});
        table.rows.append({name, famN(c.estimate, 3), famN(c.standardError, 3), famN(c.lowerBound, 3),
                           famN(c.upperBound, 3), reportP(c.pValue)});
    }
    table.note = QStringLiteral("CI = confidence interval; LL = lower limit; UL = upper limit.");
    // The spans must add up to the six columns of the table: 1 + 1 + 1 + 2 + 1 = 6. That puts the
    // interval heading over LL and UL, the fourth and fifth columns. Adding or moving a column
    // means changing this list as well.
    table.groupHeaders = QList<ReportGroupHeader>{
        {QString(), 1}, {QString(), 1}, {QString(), 1}, {QStringLiteral("95% CI"), 2}, {QString(), 1}};
    // Leaves block.item empty for a blocked fit, while the tiles and rows set above stay.
    // Readiness is the only gate here; the other three builders also require convergence.
    if (isBlocked(ready)) return;
    // The summary passes all its texts to a single arg() call, which replaces the markers in one
    // pass. With chained calls, a column name that contains "%3" would be taken for a marker and
    // swallow a later value.
    block.item = reportItem(
        QStringLiteral("Linear Regression: ") + outcome,
        QStringLiteral("Linear regression of %1 on %2: R² = %3, F(%4, %5) = %6, %7.")
            .arg(outcome, predictors, famBounded(r.rSquared, 3), countText(r.dfModel), countText(r.dfResidual),
                 famN(r.fStatistic, 2), pClauseOf(famP(r.pValue))),
        std::move(table), QStringLiteral("Regression shows association after adjusting for the predictors, not causation."));
}

// The Wald rows of a GLM's coefficients, on screen (p after the letter) and in the finding's
// table (APA p), with the exponentiated estimate (odds or rate ratio) last.
template <class Coefficient>
ReportTable waldRows(RegressionResultBlock& block, const std::vector<Coefficient>& coefficients,
                     double Coefficient::*ratio) {
    // Copies block.headers, so the caller must set them before calling. Both tables then share six
    // columns, and the ratio heading chosen by the caller (OR or RR) appears in both.
    ReportTable table;
    table.headers = block.headers;
    for (const Coefficient& c : coefficients) {
        const QString name = QString::fromStdString(c.name);
        // The ratio is read through a member pointer, because the logistic and Poisson
        // coefficients keep it under different names, oddsRatio and rateRatio. The four shared
        // texts are made once and used in both rows; only the p cell differs.
        const QString b = famN(c.estimate, 3), se = famN(c.standardError, 3), z = famN(c.z, 2), ratioText = famN(c.*ratio, 3);
        block.rows.append({name, b, se, z, famP(c.pValue), ratioText});
        table.rows.append({name, b, se, z, reportP(c.pValue), ratioText});
    }
    return table;
}

// Sets tiles and headers, lets waldRows fill the screen rows, and then decides whether the
// returned table becomes a finding.
void logisticBlock(RegressionResultBlock& block, const QString& outcome, const QString& predictors,
                   const LogisticRegressionResult& r) {
    const AnalysisReadiness& ready = r.readiness;
    block.tiles = {tile(QStringLiteral("McFadden R2"), famBounded(shown(r.mcFaddenR2, ready), 3), QStringLiteral("pseudo")),
                   tile(QStringLiteral("Residual dev"), famN(shown(r.residualDeviance, ready), 2), QStringLiteral("fit")),
                   tile(QStringLiteral("n"), countText(r.n), QStringLiteral("cases")),
                   tile(QStringLiteral("Converged"), yesNo(r.converged), QStringLiteral("IRLS"))};
    block.headers = {QStringLiteral("Term"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("z"),
                     QStringLiteral("p"), QStringLiteral("OR")};
    // Must follow the header assignment, since waldRows copies the headers. The call also appends
    // the screen rows, so it has to run even when the returned table is dropped by the check
    // below.
    ReportTable table = waldRows(block, r.coefficients, &LogisticCoefficient::oddsRatio);
    // Either condition is enough to withhold the finding. A fit that did not converge keeps its
    // rows on screen, with "No" in the Converged tile telling the reader why no finding is
    // offered.
    if (isBlocked(ready) || !r.converged) return;
    block.item = reportItem(QStringLiteral("Logistic Regression: ") + outcome,
                            QStringLiteral("Binary logistic regression of %1 on %2: McFadden R² = %3, residual deviance = %4, n = %5.")
                                .arg(outcome, predictors, famBounded(r.mcFaddenR2, 3), famN(r.residualDeviance, 2), countText(r.n)),
                            std::move(table),
                            QStringLiteral("Odds ratios above 1 mean higher odds, below 1 mean lower odds. This is "
                                           "association, not causation."));
}

// Follows the same steps as logisticBlock, with rate ratios in the last column and the
// log-likelihood in place of the pseudo R squared.
void poissonBlock(RegressionResultBlock& block, const QString& outcome, const QString& predictors,
                  const PoissonRegressionResult& r) {
    const AnalysisReadiness& ready = r.readiness;
    block.tiles = {tile(QStringLiteral("Residual dev"), famN(shown(r.residualDeviance, ready), 2), QStringLiteral("fit")),
                   tile(QStringLiteral("logLik"), famN(shown(r.logLikelihood, ready), 2), QString()),
                   tile(QStringLiteral("n"), countText(r.n), QStringLiteral("cases")),
                   tile(QStringLiteral("Converged"), yesNo(r.converged), QStringLiteral("IRLS"))};
    block.headers = {QStringLiteral("Term"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("z"),
                     QStringLiteral("p"), QStringLiteral("RR")};
    // Naming PoissonCoefficient::rateRatio also fixes the template's coefficient type, which must
    // match the element type of r.coefficients.
    ReportTable table = waldRows(block, r.coefficients, &PoissonCoefficient::rateRatio);
    // By now the screen rows are in the block; only the report table is discarded.
    if (isBlocked(ready) || !r.converged) return;
    block.item = reportItem(QStringLiteral("Poisson Regression: ") + outcome,
                            QStringLiteral("Poisson regression of %1 on %2: residual deviance = %3, log-likelihood = %4, n = %5.")
                                .arg(outcome, predictors, famN(r.residualDeviance, 2), famN(r.logLikelihood, 2), countText(r.n)),
                            std::move(table),
                            QStringLiteral("Rate ratios above 1 mean a higher expected count, below 1 mean a lower "
                                           "count. This is association, not causation."));
}

// Builds its rows itself instead of calling waldRows, because they come from predictorEffects. The
// cell order is the same as there, so a change to the row layout of one should be made in the
// other.
void ordinalBlock(RegressionResultBlock& block, const QString& outcome, const QString& predictors,
                  const OrdinalRegressionResult& r) {
    const AnalysisReadiness& ready = r.readiness;
    block.tiles = {tile(QStringLiteral("Levels"), countText(r.levelCount), QStringLiteral("ordered")),
                   tile(QStringLiteral("logLik"), famN(shown(r.logLikelihood, ready), 2), QString()),
                   tile(QStringLiteral("n"), countText(r.n), QStringLiteral("cases")),
                   tile(QStringLiteral("Converged"), yesNo(r.converged), QStringLiteral("Newton"))};
    block.headers = {QStringLiteral("Predictor"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("z"),
                     QStringLiteral("p"), QStringLiteral("OR")};
    ReportTable table;
    // Both tables have the same six headers, so the two rows appended per effect must keep the
    // same cell order and differ only in how p is written.
    table.headers = block.headers;
    for (const OrdinalPredictorEffect& c : r.predictorEffects) {
        const QString name = QString::fromStdString(c.name);
        block.rows.append({name, famN(c.estimate, 3), famN(c.standardError, 3), famN(c.z, 2), famP(c.pValue),
                           famN(c.oddsRatio, 3)});
        table.rows.append({name, famN(c.estimate, 3), famN(c.standardError, 3), famN(c.z, 2), reportP(c.pValue),
                           famN(c.oddsRatio, 3)});
    }
    // The same double gate as in the logistic and Poisson builders: readiness may be fine while
    // the iteration did not settle, and the estimates are then not reportable.
    if (isBlocked(ready) || !r.converged) return;
    block.item = reportItem(QStringLiteral("Ordinal Regression: ") + outcome,
                            QStringLiteral("Proportional-odds ordinal regression of %1 (%2 ordered levels) on %3: "
                                           "log-likelihood = %4, n = %5.")
                                .arg(outcome, countText(r.levelCount), predictors, famN(r.logLikelihood, 2), countText(r.n)),
                            std::move(table),
                            QStringLiteral("Odds ratios describe the odds of being in a higher outcome category. This "
                                           "is association, not causation."));
}

// Used only when the estimator gave no result at all. A result that exists but is marked blocked
// takes the normal path and explains itself through its readiness lines.
QString blockedMessageOf(RegressionModel model) {
    switch (model) {
    case RegressionModel::linear: return QStringLiteral("The model could not be estimated with the current data.");
    case RegressionModel::logistic:
        return QStringLiteral("Logistic needs a binary (two-level) outcome and convergent data.");
    case RegressionModel::poisson: return QStringLiteral("Poisson needs a non-negative count outcome.");
    case RegressionModel::ordinal:
        return QStringLiteral("Ordinal needs an outcome with at least three ordered levels.");
    }
    // Reached only for a value outside the enumerators. The switch has no default, so compilers
    // that check enum switches can point out a model added later without a message.
    return {};
}

}  // namespace regression_presenter_detail

namespace rpd = regression_presenter_detail;

// These texts are also the lookup keys of regressionModelNamed, so they must stay distinct from
// one another.
QString regressionModelName(RegressionModel model) {
    switch (model) {
    case RegressionModel::linear: return QStringLiteral("Linear");
    case RegressionModel::logistic: return QStringLiteral("Logistic");
    case RegressionModel::poisson: return QStringLiteral("Poisson");
    case RegressionModel::ordinal: return QStringLiteral("Ordinal");
    }
    return {};
}

// Compares the text with what regressionModelName returns, so the two directions cannot drift
// apart. The match is case-sensitive: "Poisson" gives a model, "poisson" gives nothing. A new
// model must be added to this list, or its name will not be recognised.
std::optional<RegressionModel> regressionModelNamed(const QString& name) {
    for (const RegressionModel model :
         {RegressionModel::linear, RegressionModel::logistic, RegressionModel::poisson, RegressionModel::ordinal}) {
        if (regressionModelName(model) == name) return model;
    }
    return std::nullopt;
}

// Shared by the screen header and the setup panel, which therefore show the same heading for a
// model.
QString regressionModelTitle(RegressionModel model) {
    switch (model) {
    case RegressionModel::linear: return QStringLiteral("Linear Regression (OLS)");
    case RegressionModel::logistic: return QStringLiteral("Binary Logistic Regression");
    case RegressionModel::poisson: return QStringLiteral("Poisson Regression");
    case RegressionModel::ordinal: return QStringLiteral("Ordinal Regression (Proportional Odds)");
    }
    return {};
}

QString weightedRegressionModelTitle(RegressionModel model) {
    switch (model) {
    case RegressionModel::linear: return QStringLiteral("Survey-Weighted Linear Regression");
    case RegressionModel::logistic: return QStringLiteral("Survey-Weighted Binary Logistic Regression");
    case RegressionModel::poisson: return QStringLiteral("Survey-Weighted Poisson Regression");
    case RegressionModel::ordinal: return QStringLiteral("Survey-Weighted Ordinal Regression (Proportional Odds)");
    }
    return {};
}

QString weightedRegressionModelSubtitle(const QString& weight) {
    return QStringLiteral("Weighted by ") + weight +
           QStringLiteral(", with standard errors from the design declared on the Survey Design screen.");
}

QString regressionModelSubtitle(RegressionModel model) {
    switch (model) {
    case RegressionModel::linear: return QStringLiteral("Predict a continuous outcome from one or more predictors.");
    case RegressionModel::logistic:
        return QStringLiteral("Model the odds of a binary (0/1) outcome. Reports odds ratios.");
    case RegressionModel::poisson: return QStringLiteral("Model a count outcome. Reports rate ratios.");
    case RegressionModel::ordinal: return QStringLiteral("Model an ordered categorical outcome. Reports odds ratios.");
    }
    return {};
}

// Works in two passes: collect the sorted distinct levels, then look each entry up by binary
// search. The outcome {5, missing, 2, 5, 9} gives the levels {2, 5, 9} and the ranks {1, missing,
// 0, 1, 2}. The result has one entry per input entry, so ranks stay aligned with the predictor
// columns.
std::vector<std::optional<std::int64_t>> ordinalRanks(const RegressionColumn& outcome) {
    std::vector<double> levels;
    for (const auto& value : outcome) {
        // NaN must be kept out before sorting: it compares false with everything, which breaks the
        // ordering that std::sort and std::lower_bound depend on.
        if (value && !std::isnan(*value)) levels.push_back(*value);
    }
    std::sort(levels.begin(), levels.end());
    // std::unique only removes neighbouring duplicates, hence the sort before it. Equal values
    // then share one rank and ranks have no gaps.
    levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
    std::vector<std::optional<std::int64_t>> ranks;
    ranks.reserve(outcome.size());
    for (const auto& value : outcome) {
        if (!value) {
            ranks.emplace_back();
            continue;
        }
        // A NaN has no place among ordered levels: it stays missing.
        const auto at = std::lower_bound(levels.begin(), levels.end(), *value);
        // The equality test is what catches NaN. No level is less than NaN, so lower_bound returns
        // the first level rather than the end, and without this test NaN would get rank 0. The end
        // test covers an outcome without any level.
        if (at == levels.end() || !(*at == *value)) ranks.emplace_back();
        else ranks.emplace_back(static_cast<std::int64_t>(at - levels.begin()));
    }
    return ranks;
}

// The columns in predictors and the entries in names must match by position, since the estimators
// receive them as parallel lists. The alternative held by the returned variant follows from the
// model, or is monostate.
RegressionFit fitRegression(RegressionModel model, const std::vector<RegressionColumn>& predictors,
                            const QStringList& names, const RegressionColumn& outcome) {
    const std::vector<std::string> labels = rpd::stdNames(names);
    // Turns an estimator's optional answer into the variant: empty becomes monostate, and a value
    // is moved into the alternative of its own type. The return type is spelled out because the
    // two return statements have different types.
    auto wrap = [](auto result) -> RegressionFit {
        if (!result) return std::monostate{};
        return std::move(*result);
    };
    switch (model) {
    case RegressionModel::linear:
        return wrap(RegressionTests::ordinaryLeastSquares(predictors, labels, outcome, rpd::regressionConfidence));
    case RegressionModel::logistic:
        return wrap(LogisticRegressionTests::binaryLogistic(predictors, labels, outcome, rpd::regressionConfidence));
    case RegressionModel::poisson:
        return wrap(PoissonRegressionTests::poisson(predictors, labels, outcome, rpd::regressionConfidence));
    case RegressionModel::ordinal: {
        // Only the order of the outcome values reaches this model, not their spacing: outcomes
        // coded 1, 2, 3 and 10, 20, 90 give the same ranks 0, 1, 2.
        const auto ranks = ordinalRanks(outcome);
        return wrap(OrdinalRegressionTests::proportionalOdds(predictors, labels, ranks, std::nullopt, rpd::regressionConfidence));
    }
    }
    return std::monostate{};
}

// Copies the columns out of the data set in the order of names, so column i belongs to names[i],
// and then hands over to the column-based overload.
RegressionFit fitRegression(RegressionModel model, const ImportedDataset& dataset, const QStringList& names,
                            const QString& outcome) {
    std::vector<RegressionColumn> predictors;
    predictors.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : names) predictors.push_back(dataset.numericValues(name.toStdString()));
    return fitRegression(model, predictors, names, dataset.numericValues(outcome.toStdString()));
}

QString readinessStatusText(AnalysisReadinessStatus status) {
    switch (status) {
    case AnalysisReadinessStatus::ready: return QStringLiteral("Ready");
    case AnalysisReadinessStatus::caution: return QStringLiteral("Ready with cautions");
    case AnalysisReadinessStatus::blocked: return QStringLiteral("Blocked");
    }
    return {};
}

// Symbol and colour follow the status of the single issue, not the overall one, so a blocked
// result can list orange cautions beside its red line. Lines keep the order of the issues.
std::vector<LineText> readinessLines(const AnalysisReadiness& readiness, const QString& noIssueDetail) {
    if (readiness.issues.empty()) {
        return {{QStringLiteral("checkmark.seal"), QStringLiteral("No automated cautions"), noIssueDetail, LineTint::brand}};
    }
    std::vector<LineText> lines;
    for (const AnalysisReadinessIssue& issue : readiness.issues) {
        const bool blocked = issue.status == AnalysisReadinessStatus::blocked;
        lines.push_back({blocked ? QStringLiteral("exclamationmark.triangle.fill") : QStringLiteral("exclamationmark.triangle"),
                         readinessStatusText(issue.status), QString::fromStdString(issue.message),
                         blocked ? LineTint::red : LineTint::orange});
    }
    return lines;
}

// The type held by fit selects the builder; model is used only for the message when there is no
// result. Callers must therefore pass the model that the fit was made with, or the message will
// describe the wrong one.
RegressionResultBlock regressionResultBlock(RegressionModel model, const QString& outcome, const QStringList& names,
                                            const RegressionFit& fit) {
    RegressionResultBlock block;
    // Returns with the message alone. The early exit also guarantees that the visit below meets a
    // real result and sets the readiness pointer that is read after it.
    if (std::holds_alternative<std::monostate>(fit)) {
        block.blockedMessage = rpd::blockedMessageOf(model);
        return block;
    }
    const QString predictors = names.join(QStringLiteral(", "));
    const AnalysisReadiness* readiness = nullptr;
    std::visit(
        [&](const auto& result) {
            using R = std::decay_t<decltype(result)>;
            if constexpr (std::is_same_v<R, MultipleRegressionResult>) rpd::linearBlock(block, outcome, predictors, result);
            else if constexpr (std::is_same_v<R, LogisticRegressionResult>) rpd::logisticBlock(block, outcome, predictors, result);
            else if constexpr (std::is_same_v<R, PoissonRegressionResult>) rpd::poissonBlock(block, outcome, predictors, result);
            else if constexpr (std::is_same_v<R, OrdinalRegressionResult>) rpd::ordinalBlock(block, outcome, predictors, result);
            // The lambda is compiled for monostate too, which has no readiness member, so the
            // constexpr test is needed for the code to build. The pointer refers into fit, which
            // outlives this call.
            if constexpr (!std::is_same_v<R, std::monostate>) readiness = &result.readiness;
        },
        fit);
    block.readinessTag = readinessStatusText(readiness->status);
    block.readinessLines = readinessLines(*readiness, QStringLiteral("No sample-size or fit warnings for this setup."));
    return block;
}

// The checks run from the most basic obstacle to the result, and the first that applies wins. With
// two numeric fields, Run pressed and no predictor ticked, the first two checks pass and the stage
// becomes addPredictor.
RegressionScreenModel presentRegressionScreen(const RegressionScreenInputs& inputs) {
    RegressionScreenModel model;
    model.title = regressionModelTitle(inputs.model);
    model.subtitle = regressionModelSubtitle(inputs.model);
    // Findings of an assumption check are hidden for the other three models, even if they exist.
    // The flag is copied only into the setup and result stages; the other two leave the panel off.
    const bool assumptions = inputs.model == RegressionModel::linear && inputs.hasAssumptionFindings;
    if (inputs.numericNames.size() < 2) {
        model.stage = RegressionStage::needFields;
        return model;
    }
    if (!inputs.hasRun) {
        model.stage = RegressionStage::setupPrompt;
        model.showAssumptions = assumptions;
        return model;
    }
    // The selection is worked out only after Run, so model.names stays empty in the earlier
    // stages.
    model.names = selectedPredictorNames(inputs.numericNames, inputs.outcome, inputs.predictors);
    if (model.names.isEmpty()) {
        model.stage = RegressionStage::addPredictor;
        return model;
    }
    model.stage = RegressionStage::result;
    model.showAssumptions = assumptions;
    return model;
}

// Offers each numeric field as an outcome, and each except the current outcome as a predictor, so
// a field cannot be ticked against itself.
RegressionSetupModel presentRegressionSetup(RegressionModel model, const QStringList& numericNames,
                                            const QString& outcome, const QSet<QString>& ticked) {
    RegressionSetupModel setup;
    setup.title = regressionModelTitle(model);
    setup.needFields = numericNames.size() < 2;
    for (const RegressionModel each :
         {RegressionModel::linear, RegressionModel::logistic, RegressionModel::poisson, RegressionModel::ordinal}) {
        // Taken before the append, so the list size is the index the name is about to get. For
        // Poisson, two names are already in the list and the index is 2.
        if (each == model) setup.modelIndex = static_cast<int>(setup.modelNames.size());
        setup.modelNames.append(regressionModelName(each));
    }
    setup.outcomes = numericNames;
    setup.outcome = outcome;
    for (const QString& name : numericNames) {
        // The tick comes from the given set; names in it that are not numeric fields, or that are
        // the outcome, produce no row.
        if (name != outcome) setup.predictors.push_back({name, ticked.contains(name)});
    }
    if (model == RegressionModel::logistic) setup.note = QStringLiteral("Outcome must be binary (two values).");
    if (model == RegressionModel::ordinal)
        setup.note = QStringLiteral("Outcome is treated as ordered ranks of its distinct values.");
    setup.showCheckAssumptions = model == RegressionModel::linear;
    setup.runLabel = QStringLiteral("Run ") + regressionModelName(model) + QStringLiteral(" regression");
    return setup;
}

}  // namespace zentra
