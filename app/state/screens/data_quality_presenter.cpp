/*
 * Turns a data set and the window's choices into the models of four cards: missing counts with
 * variable warnings, missingness by group, sample composition against benchmarks, and a
 * demographics table. In the middle two, computing is separate from presenting: compute and
 * runCheck call DataRepresentation, and present takes such a result, lays out the card and
 * attaches a report item. The demographics table is counted here directly. Report items get their
 * ids from stableFindingId, so the same title and inputs lead to the same id.
 */
#include "app/state/screens/data_quality_presenter.h"

#include "app/state/screens/workspace_formatters.h"
#include "core/model/missing_value.h"

#include <QUuid>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zentra {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

// Difference in points with its sign always written ("+8.0", "-3.5", "+0.0").
QString signedOneDecimal(double value) {
    // A small negative difference can round to "-0.0"; dropping that sign lets it read "+0.0" like
    // an exact zero.
    QString text = oneDecimal(value);
    if (text == QLatin1String("-0.0")) text = QStringLiteral("0.0");
    return text.startsWith(QLatin1Char('-')) ? text : QStringLiteral("+") + text;
}

// The result is a view into the caller's text and lives only as long as that text; an all-blank
// input gives an empty view. Line breaks stay in place, unlike in trimSpacesAndBreaks.
std::string_view trimSpacesAndTabs(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string_view trimSpacesAndBreaks(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

QString trimmedSpacesAndTabs(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && (text[first] == QLatin1Char(' ') || text[first] == QLatin1Char('\t'))) ++first;
    while (last > first && (text[last - 1] == QLatin1Char(' ') || text[last - 1] == QLatin1Char('\t'))) --last;
    return text.mid(first, last - first);
}

// A category cell of the demographics table: trimmed, and neither empty nor a missing marker.
std::optional<std::string_view> categoryCell(std::string_view cell) {
    // Trimming comes before the marker test and before the value serves as a key, so " Yes" and
    // "Yes" fall into one category. Case is not folded: "yes" stays a category of its own.
    const std::string_view trimmed = trimSpacesAndTabs(cell);
    if (trimmed.empty() || MissingValue::isMissing(trimmed)) return std::nullopt;
    return trimmed;
}

LineText orangeLine(const QString& symbol, const QString& title, const QString& detail) {
    return {symbol, title, detail, LineTint::orange};
}

LineText greenLine(const QString& symbol, const QString& title, const QString& detail) {
    return {symbol, title, detail, LineTint::green};
}

}  // namespace

// A version 5 UUID is a hash of the namespace and the joined text, so an equal title and inputs
// give the same id, across runs too. The order of inputs counts, so callers must pass them in a
// fixed order, and changing the namespace would change every id.
QUuid stableFindingId(const QString& title, const QStringList& inputs) {
    // A fixed namespace of this application's findings.
    static const QUuid findingNamespace(QStringLiteral("{6f1c2a4e-9b3d-4c57-8e21-5a7d0c9e4b13}"));
    QStringList parts{title};
    parts << inputs;
    // The separator keeps neighbouring parts apart: without it, the inputs "ab", "c" and "a", "bc"
    // would join to the same text and share an id.
    return QUuid::createUuidV5(findingNamespace, parts.join(QChar(0x1f)));
}

// ---- Data quality ----

namespace DataQualityPresenter {

// Bars stop at chartVariableLimit, while the loop for the flags runs over all variables, so a
// warning on a variable beyond the chart still appears.
DataQualityModel present(const ImportedDataset& dataset) {
    DataQualityModel model;
    const auto& variables = dataset.variables;
    const std::size_t shown = std::min(variables.size(), chartVariableLimit);
    model.bars.reserve(shown);
    for (std::size_t i = 0; i < shown; ++i) model.bars.push_back({qs(variables[i].name), variables[i].missingCount});
    if (variables.size() > chartVariableLimit) {
        // The 80 is written into the text and does not follow chartVariableLimit, so the two have
        // to be changed together.
        model.chartNote = QStringLiteral("Showing the first 80 variables to keep the preview responsive.");
    }
    for (const DataVariable& variable : variables) {
        if (variable.warnings.empty()) continue;
        QStringList warnings;
        for (const auto& warning : variable.warnings) warnings << qs(warning);
        model.flags.push_back(orangeLine(QStringLiteral("exclamationmark.triangle"), qs(variable.name),
                                         warnings.join(QLatin1Char(' '))));
    }
    return model;
}

}  // namespace DataQualityPresenter

// ---- Missingness by group ----

namespace MissingnessByGroupPresenter {

QStringList groupChoices(const ImportedDataset& dataset) {
    QStringList names;
    for (const DataVariable& variable : dataset.variables) {
        // Both ends are included: a variable with 12 distinct values is offered and one with 13 is
        // not. A constant variable is left out because it forms no groups to compare.
        if (variable.uniqueCount >= 2 && variable.uniqueCount <= 12) names << qs(variable.name);
    }
    return names;
}

// Splits the columns into the grouping column and the rest, then leaves the statistics to
// DataRepresentation::missingnessByGroup. names and columns are filled in step, so an index means
// the same variable in both. The views point into the data set, which must not change during the
// call.
std::optional<SubgroupMissingnessResult> compute(const ImportedDataset& dataset, const QString& groupName) {
    if (groupName.isEmpty()) return std::nullopt;
    const std::string group = groupName.toStdString();
    // Views of the stored cells: a 100,000 x 50 data set is five million cells, never copied.
    const std::int64_t rows = dataset.rowCount();
    auto columnCells = [&](std::int64_t column) {
        std::vector<std::string_view> cells;
        cells.reserve(static_cast<std::size_t>(rows));
        for (std::int64_t row = 0; row < rows; ++row) cells.push_back(dataset.cell(row, column));
        return cells;
    };
    std::vector<std::string> names;
    std::vector<std::vector<std::string_view>> columns;
    std::vector<std::string_view> groupColumn;
    bool groupFound = false;
    for (std::int64_t column = 0; column < dataset.columnCount(); ++column) {
        const std::string& header = dataset.headers[static_cast<std::size_t>(column)];
        if (header == group) {
            // With duplicate headers the first match supplies the groups; later columns of that
            // name are neither used as groups nor passed on as variables.
            if (!groupFound) groupColumn = columnCells(column);
            groupFound = true;
            continue;
        }
        names.push_back(header);
        columns.push_back(columnCells(column));
    }
    return DataRepresentation::missingnessByGroup(columns, names, groupColumn, flagThresholdPoints, minimumGroupSize);
}

// Settles the cases in order: no grouping variable gives the intro, no result an explanation, and
// no rows in the result a green line. The table and the report item are filled only past these
// three returns.
MissingnessCardModel present(const QString& groupName, const std::optional<SubgroupMissingnessResult>& result) {
    MissingnessCardModel model;
    if (groupName.isEmpty()) {
        model.intro = QStringLiteral(
            "Pick a grouping variable to see whether nonresponse falls evenly across groups. Differential nonresponse "
            "quietly changes who your results describe.");
        return model;
    }
    if (!result) {
        // The "10+" is literal text; it does not follow minimumGroupSize, which compute passes on.
        model.line = orangeLine(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Could not compute"),
                                QStringLiteral("The grouping variable needs at least two groups with 10+ cases each."));
        return model;
    }
    if (result->rows.empty()) {
        model.line = greenLine(QStringLiteral("checkmark.circle"), QStringLiteral("No missing data"),
                               QStringLiteral("Every variable is complete within the analyzed groups."));
        return model;
    }
    model.headers << QStringLiteral("Variable");
    for (std::size_t g = 0; g < result->groups.size(); ++g) {
        // Cells are matched to these headers by position, so each row's missingPercentByGroup must
        // run in the order of groups. Two groups give four columns: Variable, the two groups and
        // Spread.
        model.headers << qs(result->groups[g]) + QStringLiteral(" (n=") + QString::number(result->groupSizes[g]) +
                             QStringLiteral(")");
    }
    model.headers << QStringLiteral("Spread");
    // The first tableLimit rows are taken in the order they arrive. Nothing here sorts them, so
    // the footnote's claim of the widest spread rests on result->rows being sorted that way.
    const std::size_t shown = std::min(result->rows.size(), tableLimit);
    for (std::size_t i = 0; i < shown; ++i) {
        const SubgroupMissingnessRow& row = result->rows[i];
        MissingnessTableRow text;
        text.variable = qs(row.variable);
        for (double percent : row.missingPercentByGroup) text.groupPercents << oneDecimal(percent) + QStringLiteral("%");
        text.spread = oneDecimal(row.spreadPoints);
        text.flagged = std::find(result->flaggedVariables.begin(), result->flaggedVariables.end(), row.variable) !=
                       result->flaggedVariables.end();
        model.rows.push_back(std::move(text));
    }
    if (result->rows.size() > tableLimit) model.footnote = QStringLiteral("Showing the 25 variables with the widest spread.");
    for (const auto& caution : result->cautions) {
        model.cautions.push_back(orangeLine(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Caution"), qs(caution)));
    }
    if (result->flaggedVariables.empty()) {
        model.evenLine = greenLine(QStringLiteral("checkmark.circle"), QStringLiteral("Nonresponse looks even"),
                                   QStringLiteral("No variable's missingness differs across groups by 10 points or more."));
    }
    model.item = reportItem(*result, groupName);
    return model;
}

// The id depends on the grouping variable alone, since the title is built from it too, so the
// finding keeps its id when the percentages change. The summary names all flagged variables, even
// those beyond the rows that tableLimit lets into the table.
ReportItem reportItem(const SubgroupMissingnessResult& result, const QString& groupName) {
    ReportItem item;
    item.title = QStringLiteral("Missing Data by ") + groupName;
    item.id = stableFindingId(item.title, {groupName});
    if (!result.flaggedVariables.empty()) {
        QStringList flagged;
        for (const auto& name : result.flaggedVariables) flagged << qs(name);
        item.apaSummary = QStringLiteral("Missing data rates differed across ") + groupName + QStringLiteral(" groups for ") +
                          flagged.join(QStringLiteral(", ")) +
                          QStringLiteral("; results on these variables may not represent all groups equally.");
        item.caution = QStringLiteral("Differential nonresponse can bias comparisons even when overall missingness looks small.");
    } else {
        item.apaSummary = QStringLiteral("Missing data rates did not differ meaningfully across ") + groupName +
                          QStringLiteral(" groups (all spreads < 10 percentage points).");
    }
    ReportTable table;
    table.headers << QStringLiteral("Variable");
    for (const auto& group : result.groups) table.headers << qs(group);
    table.headers << QStringLiteral("Spread");
    const std::size_t shown = std::min(result.rows.size(), tableLimit);
    for (std::size_t i = 0; i < shown; ++i) {
        const SubgroupMissingnessRow& row = result.rows[i];
        QStringList cells{qs(row.variable)};
        for (double percent : row.missingPercentByGroup) cells << oneDecimal(percent);
        cells << oneDecimal(row.spreadPoints);
        table.rows << cells;
    }
    QStringList sizes;
    for (std::size_t g = 0; g < result.groups.size(); ++g) {
        sizes << qs(result.groups[g]) + QStringLiteral(" n = ") + QString::number(result.groupSizes[g]);
    }
    table.note = QStringLiteral("Cell values are percent missing within each level of ") + groupName +
                 QStringLiteral(". Spread = highest minus lowest group percentage. Group sizes: ") +
                 sizes.join(QStringLiteral(", ")) + QStringLiteral(".");
    table.title = item.title;
    item.table = std::move(table);
    return item;
}

}  // namespace MissingnessByGroupPresenter

// ---- Composition ----

namespace CompositionPresenter {

// Counts each distinct trimmed label, leaving missing cells out. The map's keys are views into the
// data set; only the returned labels are converted to QString. Byte order puts uppercase ASCII
// letters before lowercase ones, so "Other" comes before "female". An empty or unknown variable
// gives an empty list.
std::vector<ObservedLabel> observedLabels(const ImportedDataset& dataset, const QString& variable) {
    if (variable.isEmpty()) return {};
    const auto column = dataset.columnIndex(variable.toStdString());
    if (!column) return {};
    std::map<std::string_view, std::int64_t> counts;  // ascending byte order
    for (std::int64_t row = 0; row < dataset.rowCount(); ++row) {
        const std::string_view trimmed = trimSpacesAndBreaks(dataset.cell(row, *column));
        if (MissingValue::isMissing(trimmed)) continue;
        ++counts[trimmed];
    }
    std::vector<ObservedLabel> labels;
    labels.reserve(counts.size());
    for (const auto& [label, count] : counts) {
        labels.push_back({QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size())), count});
    }
    return labels;
}

// Reads the whole text as a finite number above zero, independent of locale: "12.5" and "+12.5"
// give 12.5, while "", "0", "-3", "12,5" and "12.5%" give nothing. There is no upper bound, so
// "150" is accepted.
std::optional<double> readPercent(const QString& text) {
    const std::string bytes = text.toStdString();
    std::string_view number = bytes;
    // std::from_chars does not accept a leading plus, so one is removed by hand first.
    if (!number.empty() && number.front() == '+') {
        number.remove_prefix(1);
        if (!number.empty() && (number.front() == '+' || number.front() == '-')) return std::nullopt;
    }
    double value = 0;
    const char* end = number.data() + number.size();
    const auto [ptr, ec] = std::from_chars(number.data(), end, value, std::chars_format::general);
    if (ec != std::errc() || ptr != end || !std::isfinite(value) || value <= 0) return std::nullopt;
    return value;
}

// Two readable benchmarks are enough: unreadable entries are passed over rather than blocking the
// check, and the sum is not tested. "60", "40" and "abc" give true.
bool canCheck(const QMap<QString, QString>& benchmarkText) {
    int readable = 0;
    for (const QString& text : benchmarkText) {
        if (readPercent(text)) ++readable;
    }
    return readable >= 2;
}

namespace {

// Entries that cannot be read are dropped, and values are kept as entered rather than scaled to a
// sum of 100. Iteration is ordered by key, which reportItem relies on for a repeatable id.
std::map<std::string, double> benchmarksOf(const QMap<QString, QString>& benchmarkText) {
    std::map<std::string, double> benchmarks;
    for (auto entry = benchmarkText.cbegin(); entry != benchmarkText.cend(); ++entry) {
        if (const auto value = readPercent(trimmedSpacesAndTabs(entry.value()))) benchmarks[entry.key().toStdString()] = *value;
    }
    return benchmarks;
}

}  // namespace

std::optional<CompositionResult> runCheck(const ImportedDataset& dataset, const QString& variable,
                                          const QMap<QString, QString>& benchmarkText) {
    if (variable.isEmpty()) return std::nullopt;
    const auto values = dataset.values(variable.toStdString());
    return DataRepresentation::compositionCheck(values, benchmarksOf(benchmarkText), flagThresholdPoints);
}

// Shared by the card and the report so that both word the test alike. It ends in a full stop, and
// present appends " N = " after it, so that ending has to stay if the wording changes.
std::optional<QString> fitSentence(const CompositionResult& result) {
    if (!result.goodnessOfFit) return std::nullopt;
    const GoodnessOfFitResult& fit = *result.goodnessOfFit;
    return QStringLiteral("Goodness of fit vs benchmarks: \u03c7\u00b2(") + QString::number(fit.degreesOfFreedom) +
           QStringLiteral(") = ") + QString::number(fit.statistic, 'f', 2) + QStringLiteral(", ") + pStr(fit.pValue) +
           QStringLiteral(".");
}

// The observed percentages and canCheck are filled before the test for a result, so the card can
// already show its labels while no check has been run.
CompositionCardModel present(const ImportedDataset& dataset, const QString& variable,
                             const QMap<QString, QString>& benchmarkText, const std::optional<CompositionResult>& result) {
    CompositionCardModel model;
    if (variable.isEmpty()) {
        model.intro = QStringLiteral(
            "Pick a demographic, enter the population percentages you know (census, enrollment, headcount), and Zentra "
            "compares your sample against them with a goodness-of-fit test.");
        return model;
    }
    const auto labels = observedLabels(dataset, variable);
    std::int64_t total = 0;
    for (const auto& label : labels) total += label.count;
    // Percentages are of the cells with a value, not of all rows: 30 out of 120 such cells give
    // "25.0% (n=30)", however many others are missing. The floor of 1 keeps the divisor above
    // zero.
    const double base = static_cast<double>(std::max<std::int64_t>(total, 1));
    for (const auto& label : labels) {
        model.rows.push_back({label.label, oneDecimal(static_cast<double>(label.count) * 100.0 / base) +
                                               QStringLiteral("% (n=") + QString::number(label.count) + QStringLiteral(")")});
    }
    model.canCheck = canCheck(benchmarkText);
    if (!result) return model;
    for (const auto& finding : result->findings) {
        const QString text = qs(finding);
        // Agreement is recognised by the wording of the finding, so changing "No category" where
        // the findings are written would turn a match into a gap and set the weighting hint.
        if (text.contains(QStringLiteral("No category"))) {
            model.findings.push_back(greenLine(QStringLiteral("checkmark.circle"), QStringLiteral("Composition matches"), text));
        } else {
            model.showsWeightingHint = true;
            model.findings.push_back(
                orangeLine(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Representation gap"), text));
        }
    }
    if (const auto fit = fitSentence(*result)) {
        model.fitText = *fit + QStringLiteral(" N = ") + QString::number(result->n) + QStringLiteral(".");
    }
    for (const auto& caution : result->cautions) {
        model.cautions.push_back(orangeLine(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Caution"), qs(caution)));
    }
    model.item = reportItem(*result, variable, benchmarkText);
    return model;
}

ReportItem reportItem(const CompositionResult& result, const QString& variable,
                      const QMap<QString, QString>& benchmarkText) {
    const auto fit = fitSentence(result);
    // The leading space belongs to testText, so a result without a fit leaves no double space in
    // the summary or the note.
    const QString testText = fit ? QStringLiteral(" ") + *fit : QString();
    QStringList findings;
    for (const auto& finding : result.findings) findings << qs(finding);

    ReportItem item;
    item.title = QStringLiteral("Sample Composition vs Population: ") + variable;
    QStringList inputs{variable};
    for (const auto& [label, value] : benchmarksOf(benchmarkText)) {
        // 17 significant digits tell any two distinct doubles apart, so a changed benchmark gives
        // a new id. The parsed value is used, so "50" and "50.0" give the same one.
        inputs << qs(label) + QStringLiteral("=") + QString::number(value, 'g', 17);
    }
    item.id = stableFindingId(item.title, inputs);
    item.apaSummary = QStringLiteral("Sample composition on ") + variable +
                      QStringLiteral(" compared with population benchmarks (N = ") + QString::number(result.n) +
                      QStringLiteral("):") + testText + QStringLiteral(" ") + findings.join(QLatin1Char(' '));
    ReportTable table;
    table.headers = {QStringLiteral("Category"), QStringLiteral("n"), QStringLiteral("Sample %"),
                     QStringLiteral("Population %"), QStringLiteral("Difference")};
    for (const CompositionCategory& category : result.categories) {
        table.rows << QStringList{qs(category.label), QString::number(category.observedCount),
                                  oneDecimal(category.observedPercent), oneDecimal(category.benchmarkPercent),
                                  signedOneDecimal(category.differencePoints)};
    }
    table.note = QStringLiteral("N = ") + QString::number(result.n) +
                 QStringLiteral(". Difference = sample minus population, in percentage points.") + testText;
    table.title = item.title;
    item.table = std::move(table);
    item.caution = QStringLiteral("Benchmark percentages are user-supplied; cite their source when reporting this comparison.");
    return item;
}

}  // namespace CompositionPresenter

// ---- Demographics ----

namespace DemographicsPresenter {

// A choice already made is returned as it is, without checking it against the offered names.
// Otherwise the first two offered names are taken, or fewer if the list is shorter.
QSet<QString> seed(const QSet<QString>& chosen, const QStringList& offered) {
    if (!chosen.isEmpty()) return chosen;
    QSet<QString> first;
    for (qsizetype i = 0; i < offered.size() && i < 2; ++i) first.insert(offered[i]);
    return first;
}

// Works in two stages: first each row gets its group level and the column sizes are counted, then
// each characteristic is tallied against those levels. Returns nothing when none of the chosen
// names is offered. An empty or unknown group leaves just the full-sample column.
std::optional<ReportItem> demographicItem(const ImportedDataset& dataset, const QStringList& offered,
                                          const QSet<QString>& chosen, const QString& group) {
    QStringList characteristics;
    // Walking offered rather than the set fixes the order of the characteristics, since QSet has
    // none, and that order feeds the finding's id as well.
    for (const QString& name : offered) {
        if (chosen.contains(name)) characteristics << name;
    }
    if (characteristics.isEmpty()) return std::nullopt;
    const std::int64_t n = dataset.rowCount();

    // Columns: the group levels in order of first appearance, then the full sample. Each row
    // holds the index of its level, or -1.
    QStringList columnLabels;
    std::vector<std::int64_t> columnSizes;
    std::vector<int> rowLevel(static_cast<std::size_t>(n), -1);
    if (!group.isEmpty()) {
        if (const auto groupColumn = dataset.columnIndex(group.toStdString())) {
            std::unordered_map<std::string_view, int> levels;
            for (std::int64_t row = 0; row < n; ++row) {
                const auto level = categoryCell(dataset.cell(row, *groupColumn));
                if (!level) continue;
                // The next free index equals the number of labels so far, so levels, columnLabels
                // and columnSizes stay in step. A row whose level is missing keeps -1 and counts
                // only in the full sample.
                auto [found, added] = levels.emplace(*level, static_cast<int>(columnLabels.size()));
                if (added) {
                    columnLabels << QString::fromUtf8(level->data(), static_cast<qsizetype>(level->size()));
                    columnSizes.push_back(0);
                }
                rowLevel[static_cast<std::size_t>(row)] = found->second;
                ++columnSizes[static_cast<std::size_t>(found->second)];
            }
        }
    }
    columnLabels << QStringLiteral("Full sample");
    columnSizes.push_back(n);
    const std::size_t fullColumn = columnSizes.size() - 1;

    ReportTable table;
    table.headers << QStringLiteral("Characteristic");
    // One blank cell stands over the first column, then each label spans its n and % pair. Two
    // levels plus the full sample give 1 + 3 × 2 = 7 columns.
    QList<ReportGroupHeader> spans{{QString(), 1}};
    for (const QString& label : columnLabels) {
        table.headers << QStringLiteral("n") << QStringLiteral("%");
        spans.append({label, 2});
    }
    table.groupHeaders = spans;
    // Holds one entry of width cells per table row, so each append to table.rows below is paired
    // with an append here.
    QList<QList<bool>> bold;
    const qsizetype width = table.headers.size();

    for (const QString& name : characteristics) {
        QStringList heading{name};
        for (qsizetype i = 1; i < width; ++i) heading << QString();
        table.rows << heading;
        QList<bool> headingBold(width, false);
        headingBold[0] = true;
        bold << headingBold;

        const auto column = dataset.columnIndex(name.toStdString());
        // Categories in order of first appearance with their counts per column.
        std::unordered_map<std::string_view, std::size_t> index;
        std::vector<std::string_view> categories;
        std::vector<std::vector<std::int64_t>> counts;  // [category][column]
        if (column) {
            for (std::int64_t row = 0; row < n; ++row) {
                const auto category = categoryCell(dataset.cell(row, *column));
                if (!category) continue;
                auto [found, added] = index.emplace(*category, categories.size());
                if (added) {
                    categories.push_back(*category);
                    counts.emplace_back(columnSizes.size(), 0);
                }
                auto& tally = counts[found->second];
                ++tally[fullColumn];
                if (const int level = rowLevel[static_cast<std::size_t>(row)]; level >= 0) ++tally[static_cast<std::size_t>(level)];
            }
        }
        // Most frequent first; equal counts keep the order of first appearance.
        std::vector<std::size_t> order(categories.size());
        // Indexes are sorted instead of the vectors themselves, which keeps categories and counts
        // matched.
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return counts[a][fullColumn] > counts[b][fullColumn]; });
        for (const std::size_t c : order) {
            QStringList cells{QStringLiteral("  ") +
                              QString::fromUtf8(categories[c].data(), static_cast<qsizetype>(categories[c].size()))};
            for (std::size_t col = 0; col < columnSizes.size(); ++col) {
                cells << QString::number(counts[c][col]);
                // The divisor is every row of the column, including those where this
                // characteristic is missing. In a level of 50 rows with 20 Yes, 25 No and 5
                // missing, the cells read 40.0 and 50.0 and do not add up to 100.
                cells << (columnSizes[col] == 0 ? QStringLiteral("--")
                                                : oneDecimal(static_cast<double>(counts[c][col]) * 100.0 /
                                                             static_cast<double>(columnSizes[col])));
            }
            table.rows << cells;
            bold << QList<bool>(width, false);
        }
    }
    table.boldMask = bold;
    table.note = QStringLiteral("N = ") + QString::number(n) + QStringLiteral(". Cell entries are counts and column percentages.");

    ReportItem item;
    item.title = QStringLiteral("Sociodemographic Characteristics of Participants");
    QStringList inputs = characteristics;
    // The group takes the last place, with its prefix even when it is empty, so the table without
    // a group has a different id from a grouped one.
    inputs << QStringLiteral("by:") + group;
    item.id = stableFindingId(item.title, inputs);
    item.apaSummary = QStringLiteral("Sociodemographic characteristics of the sample (N = ") + QString::number(n) +
                      QStringLiteral(")") + (group.isEmpty() ? QString() : QStringLiteral(" by ") + group) +
                      QStringLiteral(".");
    item.table = std::move(table);
    item.caution = QStringLiteral("Percentages are within each column. Rounding may make a column sum slightly off 100%.");
    return item;
}

// Does not call seed, so an empty choice gives the pick line here; a caller that wants the default
// has to apply it beforehand. Without offered variables the model comes back with no line and no
// item.
DemographicsCardModel present(const ImportedDataset& dataset, const QStringList& offered, const QSet<QString>& chosen,
                              const QString& group) {
    DemographicsCardModel model;
    model.choices = offered;
    model.hasCategorical = !offered.isEmpty();
    if (!model.hasCategorical) return model;
    if (chosen.isEmpty()) {
        model.pickLine = orangeLine(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Pick a characteristic"),
                                    QStringLiteral("Select at least one categorical variable."));
        return model;
    }
    model.item = demographicItem(dataset, offered, chosen, group);
    return model;
}

}  // namespace DemographicsPresenter

}  // namespace zentra
