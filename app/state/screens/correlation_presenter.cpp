/*
 * Turns columns of a dataset into the texts, table and report findings of a correlation screen.
 * presentCorrelationScreen first settles a stage from the chosen x and y, and only the result
 * stage computes coefficients, scatter data and a finding for the pair. The matrix finding is
 * built in each stage once two numeric names exist. Both findings come from correlationMatrixItem,
 * so a pair is simply a matrix of two. Nothing is cached between calls: columns are read from the
 * dataset again each time.
 */
#include "app/state/screens/correlation_presenter.h"
#include "app/state/screens/workspace_formatters.h"

#include "app/state/screens/family_formatters.h"
#include "core/describe/descriptive_statistics.h"
#include "core/model/imported_dataset.h"
#include "core/model/text.h"

#include <QLocale>
#include <QUuid>

#include <cmath>
#include <limits>

namespace zentra {

namespace correlation_presenter_detail {

using Column = std::vector<std::optional<double>>;

Column columnOf(const ImportedDataset& dataset, const QString& name) { return dataset.numericValues(name.toStdString()); }

// Drops the missing cells, so the size of the result is the variable's own n. Row positions are
// lost, which suits one-variable statistics but not pairing two columns.
std::vector<double> presentValues(const Column& column) {
    std::vector<double> values;
    for (const auto& value : column) {
        if (value) values.push_back(*value);
    }
    return values;
}

// Keeps one entry per row, with NaN for a missing cell, so index i of two converted columns still
// means the same dataset row.
std::vector<double> withNaN(const Column& column) {
    std::vector<double> values;
    values.reserve(column.size());
    for (const auto& value : column) values.push_back(value ? *value : std::numeric_limits<double>::quiet_NaN());
    return values;
}

// Counts in the English style (1,204) whatever the desktop's locale: a report is written in one
// style throughout.
QString groupedCount(std::int64_t n) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(static_cast<qint64>(n)); }

// Version 5 ids are computed from this namespace and a name. Changing the value changes every
// matrix finding's id, and a finding staged again would no longer match its earlier copy.
const QUuid matrixFindingNamespace{QStringLiteral("{6f1c8e52-3b7d-4c1a-9e55-0d3f4b8a2c71}")};

}  // namespace correlation_presenter_detail

namespace cpd = correlation_presenter_detail;

// A test that gave no result still yields a labelled row, with "--" in its three value cells.
CorrelationRowText correlationRowText(const QString& label, const std::optional<CorrelationResult>& result) {
    if (!result) return {label, QStringLiteral("--"), QStringLiteral("--"), QStringLiteral("--")};
    return {label, famBounded(result->r, 3), pClauseOf(famP(result->pValue)),
            QStringLiteral("n = ") + QString::number(result->n)};
}

QString correlationStrength(double r) {
    const double size = std::abs(r);
    if (size >= 0.50) return QStringLiteral("strong");
    if (size >= 0.30) return QStringLiteral("moderate");
    if (size >= 0.10) return QStringLiteral("weak");
    return QStringLiteral("negligible");
}

// Two decimals without the leading zero: 0.45 becomes ".45" and -0.45 becomes "-.45". A value of
// 1.00 keeps its digit, as neither prefix matches.
QString correlationRText(double r) {
    QString text = QString::fromStdString(Text::formatFixed(r, 2));
    if (text.startsWith(QStringLiteral("0."))) text.remove(0, 1);
    else if (text.startsWith(QStringLiteral("-0."))) text.remove(1, 1);
    return text;
}

// Gives nothing for fewer than two names; callers pass their selection unchecked and rely on this.
// The order of names sets the row and column numbers and also enters the id.
std::optional<ReportItem> correlationMatrixItem(const ImportedDataset& dataset, const QStringList& names) {
    const qsizetype k = names.size();
    if (k < 2) return std::nullopt;
    std::vector<cpd::Column> columns;
    for (const QString& name : names) columns.push_back(cpd::columnOf(dataset, name));

    ReportTable table;
    table.headers = {QStringLiteral("Variable"), QStringLiteral("n"), QStringLiteral("M"), QStringLiteral("SD")};
    // Columns are headed by number only; the matching row carries the number and the name, as in
    // "2. " plus the name.
    for (qsizetype j = 1; j <= k; ++j) table.headers.append(QString::number(j));
    for (qsizetype i = 0; i < k; ++i) {
        const std::vector<double> values = cpd::presentValues(columns[static_cast<std::size_t>(i)]);
        // NaN stands for a mean or deviation that could not be computed, so the formatter still
        // receives a number.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QStringList row{QString::number(i + 1) + QStringLiteral(". ") + names[i],
                        cpd::groupedCount(static_cast<std::int64_t>(values.size())),
                        famN(DescriptiveStatistics::mean(values).value_or(nan), 3),
                        famN(DescriptiveStatistics::standardDeviation(values, true).value_or(nan), 3)};
        // Only the cells below the diagonal are computed, since r is the same both ways round.
        // Each branch appends exactly one cell, keeping the row as long as the headers (4 + k).
        for (qsizetype j = 0; j < k; ++j) {
            if (j == i) {
                row.append(QStringLiteral("—"));
            } else if (j > i) {
                row.append(QString());
            } else {
                const auto r = RelationshipTests::pearson(columns[static_cast<std::size_t>(i)], columns[static_cast<std::size_t>(j)]);
                if (!r) {
                    row.append(QString());
                    continue;
                }
                // One threshold for stars and words: p exactly .05 earns no star.
                const QString stars = r->pValue < 0.01 ? QStringLiteral("**") : (r->pValue < 0.05 ? QStringLiteral("*") : QString());
                row.append(famBounded(r->r, 2) + stars);
            }
        }
        table.rows.append(row);
    }
    table.note = QStringLiteral("M and SD are the mean and standard deviation; values on the diagonal are omitted. *p < .05. **p < .01.");

    QString summary;
    // The sentence with figures needs exactly two variables and a computable r; otherwise the
    // general summary is used.
    const auto pair = k == 2 ? RelationshipTests::pearson(columns[0], columns[1]) : std::nullopt;
    if (pair) {
        std::int64_t both = 0;
        // Counts rows where both cells hold a number, which can be fewer than either variable's n
        // in the table. With 58 such rows the sentence reads n = 58 and r(56).
        const std::size_t reach = std::min(columns[0].size(), columns[1].size());
        for (std::size_t row = 0; row < reach; ++row) {
            if (columns[0][row] && columns[1][row]) ++both;
        }
        const std::int64_t df = std::max<std::int64_t>(0, both - 2);
        // All nine texts go into one arg call, so a variable name that itself contains "%1" is not
        // substituted again.
        summary = QStringLiteral("A Pearson correlation between %1 and %2 (n = %3) was %4, r(%5) = %6, %7. The association was %8 and %9.")
                      .arg(names[0], names[1], QString::number(both),
                           pair->pValue < 0.05 ? QStringLiteral("statistically significant") : QStringLiteral("not statistically significant"),
                           QString::number(df), correlationRText(pair->r), pClauseOf(famP(pair->pValue)), correlationStrength(pair->r),
                           pair->r >= 0 ? QStringLiteral("positive") : QStringLiteral("negative"));
    } else {
        summary = QStringLiteral("Descriptive statistics and Pearson correlations for %1 variables. See the table for means, "
                                 "standard deviations, and pairwise correlations with significance markers.")
                      .arg(k);
    }

    ReportItem item;
    // The same variables give the same finding (staging again replaces it); other variables a
    // finding of their own, even when the summary sentence reads the same.
    item.id = QUuid::createUuidV5(cpd::matrixFindingNamespace, names.join(QLatin1Char('\n')));
    item.title = QStringLiteral("Descriptive Statistics and Correlations for ") + names.join(QStringLiteral(", "));
    item.apaSummary = summary;
    item.table = std::move(table);
    item.caution = QStringLiteral("Correlation is association, not causation; check for outliers and nonlinearity.");
    return item;
}

CorrelationScreenModel presentCorrelationScreen(const ImportedDataset& dataset, const QStringList& numericNames,
                                                const QString& x, const QString& y, const QString& control,
                                                const QSet<QString>& matrixVars) {
    CorrelationScreenModel model;
    // With fewer than two numeric variables the model goes back with its defaults.
    if (numericNames.size() < 2) return model;
    if (x.isEmpty() || y.isEmpty()) model.stage = CorrelationStage::readyPrompt;
    else if (x == y) model.stage = CorrelationStage::sameField;
    else model.stage = CorrelationStage::result;

    if (model.stage == CorrelationStage::result) {
        const cpd::Column xv = cpd::columnOf(dataset, x);
        const cpd::Column yv = cpd::columnOf(dataset, y);
        model.pairTitle = x + QStringLiteral(" and ") + y;
        const auto pearson = RelationshipTests::pearson(xv, yv);
        model.rows.push_back(correlationRowText(QStringLiteral("Pearson r"), pearson));
        model.rows.push_back(correlationRowText(QStringLiteral("Spearman rho"), RelationshipTests::spearman(xv, yv)));
        model.rows.push_back(correlationRowText(QStringLiteral("Kendall tau-b"), RelationshipTests::kendallTauB(xv, yv)));
        if (!control.isEmpty()) {
            model.rows.push_back(correlationRowText(QStringLiteral("Partial r (control: ") + control + QStringLiteral(")"),
                                                    RelationshipTests::partialCorrelation(xv, yv, {cpd::columnOf(dataset, control)})));
        }
        // The Bayes factor is derived from Pearson's r and n, so it is left unset when Pearson
        // gave no result.
        if (pearson) model.bayesFactor = BayesFactors::correlationBF(pearson->r, pearson->n);
        model.scatterX = cpd::withNaN(xv);
        model.scatterY = cpd::withNaN(yv);
        model.xLabel = x;
        model.yLabel = y;
        QStringList pair;
        // A name that is not in numericNames is left out, and correlationMatrixItem then gives no
        // pair finding.
        for (const QString& name : {x, y}) {
            if (numericNames.contains(name)) pair.append(name);
        }
        model.pairItem = correlationMatrixItem(dataset, pair);
    }

    model.showMatrix = true;
    // Walking numericNames rather than the unordered set fixes the matrix order, so the same ticks
    // give the same id. Ticked names no longer in the list are ignored.
    QStringList selected;
    for (const QString& name : numericNames) {
        const bool ticked = matrixVars.contains(name);
        model.chips.push_back({name, ticked});
        if (ticked) selected.append(name);
    }
    model.matrixItem = correlationMatrixItem(dataset, selected);
    return model;
}

// Offers as controls the variables not already used as x or y: from a, b, c, d with x = a and y =
// b, that leaves c and d. An empty x or y excludes nothing.
CorrelationSetupModel presentCorrelationSetup(const QStringList& numericNames, const QString& x, const QString& y) {
    CorrelationSetupModel setup;
    setup.needFields = numericNames.size() < 2;
    setup.variables = numericNames;
    for (const QString& name : numericNames) {
        if (name != x && name != y) setup.controlOptions.append(name);
    }
    return setup;
}

}  // namespace zentra
