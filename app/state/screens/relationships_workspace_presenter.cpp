/*
 * Prepares a workspace with two independent halves: a linear regression with its pills, tiles and
 * report lines, and a set of correlations between two chosen fields with scatter data. Empty
 * choices are first filled by seedRelationshipsFields; presentRelationships then reads the choices
 * without changing them and computes everything anew on each call, fit included. The halves share
 * only the data set and the list of numeric names, so a regression that cannot be estimated leaves
 * the correlations untouched. Values that are absent or not finite appear as "--".
 */
#include "app/state/screens/relationships_workspace_presenter.h"
#include "app/state/screens/family_formatters.h"
#include "app/state/screens/workspace_formatters.h"

#include "app/state/screens/regression_presenter.h"
#include "core/model/imported_dataset.h"
#include "core/model/text.h"

#include <cmath>
#include <limits>

namespace zentra {

namespace relationships_workspace_detail {

using Column = std::vector<std::optional<double>>;

// A missing result still gives a row, with dashes in its three value cells, so the label stays
// visible and the table keeps its shape.
CorrelationRowText workspaceCorrelationRow(const QString& label, const std::optional<CorrelationResult>& result) {
    if (!result) return {label, QStringLiteral("--"), QStringLiteral("--"), QStringLiteral("--")};
    return {label, noLeadingZero(relationshipsFmt(result->r, 3)), starredP(result->pValue), QString::number(result->n)};
}

// Missing entries become NaN instead of being dropped, because the two scatter columns are paired
// by position. {1, missing, 3} becomes {1, NaN, 3}; without the placeholder, 3 would be plotted
// against the wrong case.
std::vector<double> nanFilled(const Column& column) {
    std::vector<double> values;
    values.reserve(column.size());
    for (const auto& value : column) values.push_back(value ? *value : std::numeric_limits<double>::quiet_NaN());
    return values;
}

}  // namespace relationships_workspace_detail

namespace rwd = relationships_workspace_detail;

// Fills only what is empty, so existing choices survive repeated calls. With the fields age,
// income, score and nothing chosen, the outcome becomes score, the predictor age, and the
// correlation pair age and income. With fewer than two fields nothing is touched, as no pair could
// be formed.
void seedRelationshipsFields(RelationshipsFields& fields, const QStringList& numericNames) {
    if (numericNames.size() < 2) return;
    // Predictors are seeded only together with the outcome, replacing whatever was ticked. Once an
    // outcome is set, a user who unticks all predictors does not get one back.
    if (fields.outcomeName.isEmpty()) {
        fields.outcomeName = numericNames.last();
        for (const QString& name : numericNames) {
            if (name != fields.outcomeName) {
                fields.predictorNames = {name};
                break;
            }
        }
    }
    // X must be settled before Y, because Y takes the first name that differs from X.
    if (fields.corrXName.isEmpty()) fields.corrXName = numericNames.first();
    if (fields.corrYName.isEmpty()) {
        for (const QString& name : numericNames) {
            if (name != fields.corrXName) {
                fields.corrYName = name;
                break;
            }
        }
    }
}

QString relationshipsFmt(double value, int decimals) {
    if (!std::isfinite(value)) return QStringLiteral("--");
    return QString::fromStdString(Text::formatFixed(value, decimals));
}

// Cut-offs are strict, so exactly 0.05 gets no star. Stars follow the unrounded p: 0.0496 earns
// one, although it rounds to 0.050 at three decimals. A p of 0.0004 reads "< .001***". The finite
// test comes first because NaN would fail each comparison and go on to be formatted as a number.
QString starredP(double p) {
    if (!std::isfinite(p)) return QStringLiteral("--");
    QString text = p < 0.001 ? QStringLiteral("< .001") : noLeadingZero(QString::fromStdString(Text::formatFixed(p, 3)));
    if (p < 0.001) text += QStringLiteral("***");
    else if (p < 0.01) text += QStringLiteral("**");
    else if (p < 0.05) text += QStringLiteral("*");
    return text;
}

QString relationshipsModelSentence(const MultipleRegressionResult& r) {
    QStringList significant;
    // Starts at 1, so the first coefficient is never named as a significant predictor. This relies
    // on the estimator putting the term that is not a predictor, the intercept, first.
    for (std::size_t i = 1; i < r.coefficients.size(); ++i) {
        if (r.coefficients[i].pValue < 0.05) significant.append(QString::fromStdString(r.coefficients[i].name));
    }
    const QString predictors = significant.isEmpty()
                                   ? QStringLiteral("No individual predictor reached p < .05.")
                                   : QStringLiteral("Significant predictor(s): ") + significant.join(QStringLiteral(", ")) + QStringLiteral(".");
    const QString p = starredP(r.pValue);
    const QString pClause = pClauseOf(p);
    // One arg() call fills all seven markers in a single pass, so a percent sign with a digit in a
    // predictor's name is left as it is.
    return QStringLiteral("The model explained R² = %1 (adjusted %2) of the variance, F(%3, %4) = %5, %6. %7")
        .arg(noLeadingZero(relationshipsFmt(r.rSquared, 3)), noLeadingZero(relationshipsFmt(r.adjustedRSquared, 3)),
             QString::number(r.dfModel),
             QString::number(r.dfResidual), relationshipsFmt(r.fStatistic, 2), pClause, predictors);
}

// Builds the regression half first, then the correlation half. Selected names are filtered through
// selectedPredictorNames before the fit, while the pill counts the raw choice.
RelationshipsScreenModel presentRelationships(const ImportedDataset& dataset, const QStringList& numericNames,
                                              const RelationshipsFields& fields) {
    RelationshipsScreenModel model;
    model.needFields = numericNames.size() < 2;
    model.outcomes = numericNames;
    for (const QString& name : numericNames) {
        if (name != fields.outcomeName) model.predictorRows.push_back({name, fields.predictorNames.contains(name)});
    }

    // Stays empty when there is no outcome, no usable predictor, or no answer from the estimator.
    // All three cases lead to the same "Pick predictors" pill.
    std::optional<MultipleRegressionResult> regression;
    const QStringList names = selectedPredictorNames(numericNames, fields.outcomeName, fields.predictorNames);
    if (!fields.outcomeName.isEmpty() && !names.isEmpty()) {
        const RegressionFit fit = fitRegression(RegressionModel::linear, dataset, names, fields.outcomeName);
        if (const auto* result = std::get_if<MultipleRegressionResult>(&fit)) regression = *result;
    }
    // Also false when there is no regression at all, so the pill below has to test for that first.
    const bool blocked = regression && regression->readiness.status == AnalysisReadinessStatus::blocked;
    model.pills = {
        {QStringLiteral("Outcome: ") + (fields.outcomeName.isEmpty() ? QStringLiteral("none") : fields.outcomeName), LineTint::brand,
         QStringLiteral("target")},
        {QString::number(fields.predictorNames.size()) + QStringLiteral(" predictor(s)"), LineTint::brand,
         QStringLiteral("slider.horizontal.3")},
        !regression ? RelationshipsPill{QStringLiteral("Pick predictors"), LineTint::orange, QStringLiteral("exclamationmark.triangle")}
        : blocked   ? RelationshipsPill{QStringLiteral("Cannot estimate"), LineTint::orange, QStringLiteral("exclamationmark.triangle")}
                    : RelationshipsPill{QStringLiteral("Ready"), LineTint::green, QStringLiteral("checkmark.seal")},
    };

    if (regression) {
        const MultipleRegressionResult& r = *regression;
        model.readinessTag = readinessStatusText(r.readiness.status);
        model.readinessLines = readinessLines(
            r.readiness, QStringLiteral("Veritrace did not flag sample size, cases-per-predictor, or missingness issues for this setup."));
        // Readiness tag and lines are set above for a blocked fit as well, so the user can see the
        // cause. Tiles, coefficients and report lines are filled only in the other branch, which
        // keeps a blocked fit's numbers off the screen.
        if (blocked) {
            model.area = RelationshipsScreenModel::Area::blocked;
        } else {
            model.area = RelationshipsScreenModel::Area::result;
            model.tiles = {
                {QStringLiteral("R squared"), noLeadingZero(relationshipsFmt(r.rSquared, 3)),
                 QStringLiteral("Adjusted ") + noLeadingZero(relationshipsFmt(r.adjustedRSquared, 3)),
                 QStringLiteral("r.square")},
                {QStringLiteral("Model F"), relationshipsFmt(r.fStatistic, 2),
                 QStringLiteral("F(%1, %2)").arg(r.dfModel).arg(r.dfResidual), QStringLiteral("function")},
                {QStringLiteral("p-value"), starredP(r.pValue), QStringLiteral("Overall model"), QStringLiteral("p.circle")},
                {QStringLiteral("Cases used"), QString::number(r.n), QStringLiteral("Residual SE ") + relationshipsFmt(r.residualStandardError, 2),
                 QStringLiteral("person.3")},
            };
            model.coefficientHeaders = {QStringLiteral("Term"), QStringLiteral("B"), QStringLiteral("SE"), QStringLiteral("t"),
                                        QStringLiteral("p"), QStringLiteral("95% CI"), QStringLiteral("Beta")};
            // Each row has seven cells to match the headers. Interval limits use two decimals, the
            // estimates three. The standardized estimate is optional, and a term without one shows
            // dashes.
            for (const RegressionCoefficient& c : r.coefficients) {
                model.coefficientRows.append(
                    {QString::fromStdString(c.name), relationshipsFmt(c.estimate, 3), relationshipsFmt(c.standardError, 3),
                     relationshipsFmt(c.t, 2), starredP(c.pValue),
                     QStringLiteral("[") + relationshipsFmt(c.lowerBound, 2) + QStringLiteral(", ") + relationshipsFmt(c.upperBound, 2) +
                         QStringLiteral("]"),
                     c.standardizedEstimate ? relationshipsFmt(*c.standardizedEstimate, 3) : QStringLiteral("--")});
            }
            // Uses the same strict 0.05 limit as the first star in starredP, so heading and stars
            // agree.
            const bool significant = r.pValue < 0.05;
            model.reportLines = {
                {significant ? QStringLiteral("checkmark.seal") : QStringLiteral("exclamationmark.triangle"),
                 significant ? QStringLiteral("Statistically significant model") : QStringLiteral("Model not statistically significant"),
                 relationshipsModelSentence(r), significant ? LineTint::brand : LineTint::orange},
                {QStringLiteral("xmark.seal"), QStringLiteral("Do not overclaim"),
                 QStringLiteral("Regression shows association after adjusting for the included predictors, not causation. Unmeasured "
                                "variables may explain the relationship."),
                 LineTint::orange},
            };
        }
    } else if (!fields.outcomeName.isEmpty()) {
        // An outcome is chosen but there is no fit. Without an outcome, area keeps its default.
        model.area = RelationshipsScreenModel::Area::addPredictor;
    }

    for (const QString& name : numericNames) {
        // The control list leaves out both correlated fields, since a partial correlation needs a
        // third one.
        if (name != fields.corrXName && name != fields.corrYName) model.controlOptions.append(name);
    }
    // Also true while both names are empty. The correlation rows, Bayes factor and scatter data
    // then stay unset.
    model.sameField = fields.corrXName == fields.corrYName;
    if (!model.sameField) {
        const rwd::Column x = dataset.numericValues(fields.corrXName.toStdString());
        const rwd::Column y = dataset.numericValues(fields.corrYName.toStdString());
        // Kept in a variable because the Bayes factor below needs its r and n.
        const auto pearson = RelationshipTests::pearson(x, y);
        model.correlationRows = {rwd::workspaceCorrelationRow(QStringLiteral("Pearson r"), pearson),
                                 rwd::workspaceCorrelationRow(QStringLiteral("Spearman rho"), RelationshipTests::spearman(x, y)),
                                 rwd::workspaceCorrelationRow(QStringLiteral("Kendall tau-b"), RelationshipTests::kendallTauB(x, y))};
        if (!fields.controlName.isEmpty()) {
            std::optional<CorrelationResult> partial;
            // The chosen control can coincide with X or Y after one of those was changed. The
            // partial correlation is then not computed, and its row shows dashes under the
            // control's name.
            if (fields.controlName != fields.corrXName && fields.controlName != fields.corrYName) {
                partial = RelationshipTests::partialCorrelation(x, y, {dataset.numericValues(fields.controlName.toStdString())});
            }
            model.correlationRows.push_back(rwd::workspaceCorrelationRow(
                QStringLiteral("Partial r (control: ") + fields.controlName + QStringLiteral(")"), partial));
        }
        // Takes r and n from the same Pearson result, so both describe the same cases; without
        // that result there is no Bayes factor.
        if (pearson) model.bayesFactor = BayesFactors::correlationBF(pearson->r, pearson->n);
        model.scatterX = rwd::nanFilled(x);
        model.scatterY = rwd::nanFilled(y);
    }
    return model;
}

}  // namespace zentra
