/*
 * Turns a snapshot of the window's data and choices into finished texts, tables and chart numbers.
 * Control starts in snapshot(), which gathers the choices, and continues in present(), which picks
 * the variable, pulls its numbers once and hands that same vector to the tiles, sentence,
 * normality tests, stem display and report. Grouped output runs through labelledColumns(), so the
 * table and the box plot cannot disagree on labels or order. Absent results travel as empty
 * optionals and become an empty state, a placeholder text or a missing block. The one state kept
 * between calls is the mutex-guarded cache of list figures.
 */
#include "app/state/screens/descriptives_presenter.h"

#include "app/state/screens/family_formatters.h"
#include "app/state/screens/workspace_formatters.h"
#include "app/state/studio_state.h"
#include "core/describe/descriptive_statistics.h"
#include "core/describe/group_label_order.h"
#include "core/describe/normality_tests.h"
#include "core/describe/stem_and_leaf.h"
#include "core/model/missing_value.h"
#include "core/model/text.h"
#include "core/model/variable_kind.h"


#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

namespace zentra::DescriptivesPresenter {

namespace {

QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Minimum and maximum come from the summary stored with the variable, not from the values passed
// around here. A variable without that summary yields nullopt, which storedBoundText() has to
// render.
std::optional<double> storedMinimum(const DataVariable& v) {
    return v.numericSummary ? std::optional<double>(v.numericSummary->minimum) : std::nullopt;
}
std::optional<double> storedMaximum(const DataVariable& v) {
    return v.numericSummary ? std::optional<double>(v.numericSummary->maximum) : std::nullopt;
}

// The flag true asks for the sample form of the deviation, matching the tile's "Sample standard
// deviation". The tiles, list rows, sentence and report all go through this helper so that they
// show the same SD.
std::optional<double> sampleSD(std::span<const double> values) {
    return DescriptiveStatistics::standardDeviation(values, true);
}

// W and D lie between 0 and 1: no zero before the point.
QString statisticText(double value) {
    // Formatting to three decimals comes before the zero is stripped: 0.97142 becomes "0.971" and
    // then ".971". A NaN or infinite statistic shows as "--".
    return std::isfinite(value) ? noLeadingZero(QString::fromStdString(Text::formatFixed(value, 3))) : QStringLiteral("--");
}

// Two sources meet here: n, mean, median, mode, SD and skewness are worked out from values, while
// minimum, maximum and the missing count are read from the variable. The caller must therefore
// pass the numbers of this same variable.
std::vector<DescriptivesTile> tiles(const DataVariable& variable, std::span<const double> values) {
    return {
        {"Valid n", QString::number(values.size()), "Non-missing numeric values", "number"},
        {"Mean", statText(DescriptiveStatistics::mean(values), 2), qs(variable.name), "sum"},
        {"Median", statText(DescriptiveStatistics::median(values), 2), "Middle value", "align.horizontal.center"},
        {"Mode", modeText(values), "Most frequent value", "chart.bar"},
        {"SD", statText(sampleSD(values), 2), "Sample standard deviation", "plus.forwardslash.minus"},
        {"Minimum", storedBoundText(storedMinimum(variable)), "Observed low", "arrow.down"},
        {"Maximum", storedBoundText(storedMaximum(variable)), "Observed high", "arrow.up"},
        {"Missing", QString::number(variable.missingCount), "Blank or missing markers", "questionmark.square"},
        {"Skewness", statText(DescriptiveStatistics::skewness(values), 2), "Shape check", "waveform.path"},
    };
}

// The digits are joined without a separator, so leaves 1, 1, 4 become "114". stemLineText() counts
// characters as leaves, which holds only while each leaf is a single digit.
DescriptivesStemRow displayedStemRow(const StemAndLeafRow& row) {
    DescriptivesStemRow out;
    out.stem = QString::number(row.stem) + QStringLiteral(" | ");
    out.leaves.reserve(static_cast<qsizetype>(row.leaves.size()));
    for (int leaf : row.leaves) out.leaves += QString::number(leaf);
    return out;
}

// A list row's figures depend on the column's numbers alone. The data set keeps those numbers as
// one shared object until the column is edited, so the figures are kept beside it: a screen that
// lists fifty long columns then sorts none of them again when only the chosen variable changes.
struct ListFigures {
    // Counts the numbers present, so missing entries are not included.
    std::size_t n = 0;
    // Empty when the statistic could not be worked out; listRow() passes that on to statText().
    std::optional<double> mean, median, sd;
};

// Looks the column up by the address of its shared number object and calculates only on a miss. An
// edit that gives the column a new object therefore leads to fresh figures without any explicit
// invalidation.
ListFigures listFigures(const ImportedDataset& dataset, const DataVariable& variable) {
    const auto numbers = dataset.numbers(variable.name);
    // A hit and a miss must give the same figures, so there is one place that calculates them. For
    // an empty list n is 0.
    const auto figuresOf = [](const std::vector<double>& values) {
        return ListFigures{values.size(), DescriptiveStatistics::mean(values), DescriptiveStatistics::median(values),
                           sampleSD(values)};
    };
    // Without a number object there is no address to use as a key, so the figures of an empty list
    // are returned and nothing is cached.
    if (!numbers) return figuresOf({});
    struct Kept {
        // A weak pointer lets the cache recognise the column without keeping its numbers in memory
        // after the data set has dropped them.
        std::weak_ptr<const ColumnNumbers> column;
        ListFigures figures;
    };
    // Shared by every call in the process, whichever data set it concerns. Any access to kept must
    // hold this mutex.
    static std::mutex mutex;
    static std::map<const ColumnNumbers*, Kept> kept;
    {
        const std::lock_guard lock(mutex);
        // An expired entry locks to a null pointer, which cannot equal the non-null numbers, so a
        // stale entry counts as a miss and is overwritten below.
        const auto found = kept.find(numbers.get());
        // The same address may belong to a newer column once the old one is gone.
        if (found != kept.end() && found->second.column.lock() == numbers) return found->second.figures;
    }
    // Calculated with the mutex released, so that a long column does not hold up other callers.
    // Two threads may work out the same column at once; the later store then replaces equal
    // figures.
    const ListFigures figures = figuresOf(numbers->present());
    const std::lock_guard lock(mutex);
    // The sweep runs before an insert once 1024 entries are held, and drops only those whose
    // column is gone. Entries of living columns stay, so 1024 is the point where cleaning starts
    // and not a hard cap.
    if (kept.size() >= 1024) std::erase_if(kept, [](const auto& entry) { return entry.second.column.expired(); });
    kept[numbers.get()] = Kept{numbers, figures};
    return figures;
}

// Only n, mean, median and SD come through the cache. The missing count and the bounds are read
// from the variable on each call, so they follow the variable passed in even on a cache hit.
DescriptivesListRow listRow(const ImportedDataset& dataset, const DataVariable& variable) {
    const ListFigures figures = listFigures(dataset, variable);
    return {qs(variable.name),
            {{"n", QString::number(figures.n)},
             {"missing", QString::number(variable.missingCount)},
             {"mean", statText(figures.mean, 2)},
             {"median", statText(figures.median, 2)},
             {"sd", statText(figures.sd, 2)},
             {"min", storedBoundText(storedMinimum(variable))},
             {"max", storedBoundText(storedMaximum(variable))}}};
}

}  // namespace

// Returns a copy, so the result does not depend on the snapshot's lifetime. A selection that is
// blank or no longer included falls through to the first included variable; nullopt means that
// none is included.
std::optional<DataVariable> selectedVariable(const DescriptivesSnapshot& snapshot) {
    const std::string wanted = snapshot.selectedVariableName.toStdString();
    for (const DataVariable& v : snapshot.descriptiveNumericVariables) {
        if (v.name == wanted) return v;
    }
    if (snapshot.descriptiveNumericVariables.empty()) return std::nullopt;
    return snapshot.descriptiveNumericVariables.front();
}

// A column for which the data set has no number object gives an empty vector, the same as a column
// with no numbers, so callers need to test only for emptiness.
std::vector<double> usableValues(const ImportedDataset& dataset, const DataVariable& variable) {
    const auto numbers = dataset.numbers(variable.name);
    return numbers ? numbers->present() : std::vector<double>();
}

namespace {

// The cells of a variable per group label, in the one order the table and the box plot share.
struct LabelledColumn {
    QString label;
    // Rows with a label but no number stay as empty entries. groupedSummaries() passes them on to
    // the statistics, while boxGroups() drops them.
    std::vector<std::optional<double>> cells;
};

// Groups rows in one pass and sorts the groups afterwards. Labels "b", "a", " b " with numbers 1,
// 2 and none give b {1, none} and a {2} in order of appearance; groupLabelLess() then settles the
// final order.
std::vector<LabelledColumn> labelledColumns(const ImportedDataset& dataset, const std::string& variableName,
                                            const std::string& groupName) {
    const std::vector<std::string> labels = dataset.values(groupName);
    const std::vector<std::optional<double>> numbers = dataset.numericValues(variableName);
    std::vector<LabelledColumn> columns;
    std::map<QString, std::size_t> index;
    // Row i of the labels belongs to row i of the numbers. Stopping at the shorter list keeps both
    // reads in range if the lengths differ.
    const std::size_t rows = std::min(labels.size(), numbers.size());
    for (std::size_t i = 0; i < rows; ++i) {
        // This view points into labels[i], so labels must stay alive and unchanged while it is
        // used. Trimming first makes "a" and " a" one group and lets padded missing markers be
        // recognised.
        const std::string_view label = Text::trimmedView(labels[i]);
        if (MissingValue::isMissing(label)) continue;
        const QString key = qs(label);
        // The size before the append is the slot the new group is about to take. For a label
        // already seen, try_emplace leaves the stored slot alone and the cell joins the existing
        // group.
        const auto [it, inserted] = index.try_emplace(key, columns.size());
        if (inserted) columns.push_back({key, {}});
        columns[it->second].cells.push_back(numbers[i]);
    }
    // Sorting moves the groups, so the slots in index are wrong from here on and must not be used
    // again. Labels that compare as equal keep their order of first appearance.
    std::stable_sort(columns.begin(), columns.end(), [](const LabelledColumn& a, const LabelledColumn& b) {
        return groupLabelLess(a.label, b.label);
    });
    return columns;
}

}  // namespace

bool groupLabelLess(const QString& a, const QString& b) {
    return GroupLabelOrder::less(a.toStdString(), b.toStdString());
}

// Dropping groups without numbers means the plot can show fewer groups than the table, which keeps
// a row for them with N 0. Do not match the two by position.
std::vector<DescriptivesChartGroup> boxGroups(const ImportedDataset& dataset, const DataVariable& variable,
                                              const DataVariable& groupingVariable) {
    std::vector<DescriptivesChartGroup> groups;
    for (const LabelledColumn& column : labelledColumns(dataset, variable.name, groupingVariable.name)) {
        DescriptivesChartGroup group{column.label.toStdString(), {}};
        for (const auto& cell : column.cells) {
            if (cell) group.values.push_back(*cell);
        }
        if (!group.values.empty()) groups.push_back(std::move(group));
    }
    return groups;
}

// The early return matters because the longer sentence would otherwise quote a mean, median and SD
// of nothing. The bounds and the missing count come from the variable, the other figures from
// values.
QString descriptiveSentence(const DataVariable& variable, std::span<const double> values) {
    const QString name = qs(variable.name);
    if (values.empty()) return name + QStringLiteral(" has no non-missing numeric values available for this summary.");
    return name + QStringLiteral(" has ") + QString::number(values.size()) + QStringLiteral(" usable values. The mean is ") +
           statText(DescriptiveStatistics::mean(values), 2) + QStringLiteral(", the median is ") +
           statText(DescriptiveStatistics::median(values), 2) + QStringLiteral(", and the standard deviation is ") +
           statText(sampleSD(values), 2) + QStringLiteral(", with observed values from ") +
           storedBoundText(storedMinimum(variable)) + QStringLiteral(" to ") + storedBoundText(storedMaximum(variable)) +
           QStringLiteral(". ") + QString::number(variable.missingCount) +
           QStringLiteral(" row(s) were missing or nonnumeric.");
}

namespace {

// One rule for the colour, the icon and the wording: significant only below .05, so a p of
// exactly .05 reads as no departure.
bool applyVerdict(DescriptivesLine& line, double p) {
    // The result is returned so that a caller can choose its wording by the same test that set the
    // icon and colour.
    const bool significant = p < 0.05;
    line.icon = significant ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("checkmark.seal");
    line.tint = significant ? EvidenceTint::orange : EvidenceTint::brand;
    return significant;
}

}  // namespace

DescriptivesLine shapiroWilkLine(const NormalityTestResult& result) {
    DescriptivesLine line;
    line.title = QStringLiteral("Shapiro-Wilk W = ") + statisticText(result.statistic) + QStringLiteral(", ") +
                 pStr(result.pValue);
    const QString n = QString::number(result.n);
    // The call does two jobs: it sets the line's icon and tint, and its result picks the sentence.
    // Replacing it with a plain comparison would leave the icon empty.
    line.detail = applyVerdict(line, result.pValue)
                      ? QStringLiteral("Significant departure from normality (n = ") + n +
                            QStringLiteral("); a rank-based test may be safer.")
                      : QStringLiteral("No significant departure from normality (n = ") + n + QStringLiteral(").");
    return line;
}

DescriptivesLine lillieforsLine(const NormalityTestResult& result) {
    DescriptivesLine line;
    line.title = QStringLiteral("Lilliefors KS D = ") + statisticText(result.statistic) + QStringLiteral(", ") +
                 pStr(result.pValue);
    line.detail = QStringLiteral("Kolmogorov-Smirnov test with estimated mean and SD.");
    // The verdict is not used for wording here, since the detail describes the test itself; only
    // the icon and tint show the outcome.
    applyVerdict(line, result.pValue);
    return line;
}

// Each test may decline on its own, so the result holds one or two test lines, Shapiro-Wilk first.
// The grey line appears only when both gave nothing, which means the list is never empty.
std::vector<DescriptivesLine> normalityLines(std::span<const double> values) {
    const NormalityReport report{NormalityTests::shapiroWilk(values), NormalityTests::lillieforsKS(values)};
    std::vector<DescriptivesLine> lines;
    if (report.shapiroWilk) lines.push_back(shapiroWilkLine(*report.shapiroWilk));
    if (report.lillieforsKS) lines.push_back(lillieforsLine(*report.lillieforsKS));
    if (lines.empty()) {
        lines.push_back({QStringLiteral("info.circle"), QStringLiteral("Normality not computed"),
                         QStringLiteral("Needs enough spread and a sufficient sample size."), EvidenceTint::grey});
    }
    return lines;
}

// Yields nothing for an empty column, so there is no report to stage. Mean, SD and bounds are
// formatted once and used in both the summary sentence and the table, which keeps the two
// identical.
std::optional<ReportItem> reportItem(const DataVariable& variable, std::span<const double> values) {
    if (values.empty()) return std::nullopt;
    const QString name = qs(variable.name);
    const QString mean = statText(DescriptiveStatistics::mean(values), 2);
    const QString sd = statText(sampleSD(values), 2);
    const QString minimum = storedBoundText(storedMinimum(variable));
    const QString maximum = storedBoundText(storedMaximum(variable));
    ReportItem item;
    item.title = QStringLiteral("Descriptives: ") + name;
    item.apaSummary = QStringLiteral("Descriptive statistics for ") + name + QStringLiteral(": M = ") + mean +
                      QStringLiteral(", SD = ") + sd + QStringLiteral(", N = ") + QString::number(values.size()) +
                      QStringLiteral(", range ") + minimum + QStringLiteral(" to ") + maximum + QStringLiteral(".");
    ReportTable table;
    table.headers = {QStringLiteral("Statistic"), QStringLiteral("Value")};
    table.rows = {
        {"N (valid)", QString::number(values.size())},
        {"Mean", mean},
        {"Median", statText(DescriptiveStatistics::median(values), 2)},
        {"Mode", modeText(values)},
        {"SD", sd},
        {"Minimum", minimum},
        {"Maximum", maximum},
        {"Skewness", statText(DescriptiveStatistics::skewness(values), 2)},
        {"Missing", QString::number(variable.missingCount)},
    };
    item.table = std::move(table);
    item.caution = QStringLiteral("Descriptive summaries describe this sample only. They are not evidence of validity.");
    return item;
}

// Labels and summaries are matched by position, so the lists must go to summaries() in the sorted
// order of the columns. Groups whose cells are all empty are passed along too.
std::vector<std::pair<QString, DescriptiveSummary>> groupedSummaries(const ImportedDataset& dataset,
                                                                      const std::string& variableName,
                                                                      const std::string& groupName) {
    std::vector<LabelledColumn> columns = labelledColumns(dataset, variableName, groupName);
    std::vector<std::vector<std::optional<double>>> lists;
    lists.reserve(columns.size());
    // Only the cells are moved out; the labels stay in columns and are still needed for pairing
    // below.
    for (LabelledColumn& column : columns) lists.push_back(std::move(column.cells));
    const std::vector<DescriptiveSummary> summaries = DescriptiveStatistics::summaries(
        lists, std::vector<std::optional<std::string>>(lists.size(), variableName), 0.95);
    std::vector<std::pair<QString, DescriptiveSummary>> out;
    for (std::size_t i = 0; i < columns.size() && i < summaries.size(); ++i) out.emplace_back(columns[i].label, summaries[i]);
    return out;
}

namespace {

// Builds rows and smallGroup in step, one entry each per pair, so that index i means the same
// group in both. With no pairs it sets only the empty state and leaves the headers empty.
DescriptivesGroupedTable tableOf(const std::vector<std::pair<QString, DescriptiveSummary>>& pairs,
                                 const DataVariable& groupingVariable) {
    DescriptivesGroupedTable table;
    if (pairs.empty()) {
        table.emptyState = DescriptivesEmptyState{
            "exclamationmark.triangle", "No grouped summary available",
            "This grouping variable does not have at least one non-missing group with numeric values.", {}, {}, {}};
        return table;
    }
    table.headers = {qs(groupingVariable.name), "N", "Missing", "Mean", "Median", "SD", "Q1", "Q3", "Min", "Max"};
    for (const auto& [label, s] : pairs) {
        // Counts valid numbers, not rows: a group of 12 rows with 3 missing has 9 and is marked,
        // while exactly 10 is not.
        const bool small = s.validN < 10;
        table.smallGroup.push_back(small);
        if (small) {
            // One small group is enough to bring in the footnote; further ones assign the same
            // text again.
            table.footnote = QStringLiteral(
                "⚠ Groups under n = 10 are kept visible rather than collapsed into an “other” category; read "
                "their estimates descriptively, not inferentially.");
        }
        // The cells must follow the order of the ten headers above. The marker is added only to
        // the displayed label, so the pairs keep the plain one for the report's sentence.
        table.rows.push_back({small ? label + QStringLiteral(" ⚠") : label, QString::number(s.validN), QString::number(s.missingN), statText(s.mean, 2),
                              statText(s.median, 2), statText(s.standardDeviation, 2), statText(s.firstQuartile, 2),
                              statText(s.thirdQuartile, 2), statText(s.minimum, 2), statText(s.maximum, 2)});
    }
    return table;
}

}  // namespace

// A shortcut for callers that need the table alone. present() calls the two steps itself because
// it uses the pairs for the report as well.
DescriptivesGroupedTable groupedTable(const ImportedDataset& dataset, const DataVariable& variable,
                                      const DataVariable& groupingVariable) {
    return tableOf(groupedSummaries(dataset, variable.name, groupingVariable.name), groupingVariable);
}

// Takes pairs already worked out, so the report holds the same figures as the table on the page.
// Going through tableOf() again also brings over the markers and the footnote.
std::optional<ReportItem> groupedReportItem(const DataVariable& variable, const DataVariable& groupingVariable,
                                            const std::vector<std::pair<QString, DescriptiveSummary>>& pairs) {
    const DescriptivesGroupedTable shown = tableOf(pairs, groupingVariable);
    if (shown.rows.isEmpty()) return std::nullopt;
    const QString name = qs(variable.name);
    const QString group = qs(groupingVariable.name);
    QStringList parts;
    for (const auto& [label, s] : pairs) {
        // A group without numbers gets no clause, though its row stays in the table. For variable
        // Sex and label F with 12 numbers the clause starts "Sex F: M = " and ends "n = 12".
        if (s.validN == 0) continue;
        parts << group + QStringLiteral(" ") + label + QStringLiteral(": M = ") + statText(s.mean, 2) +
                     QStringLiteral(", SD = ") + statText(s.standardDeviation, 2) + QStringLiteral(", n = ") +
                     QString::number(s.validN);
    }
    // Reached when groups exist but none has a number. present() then falls back to the ungrouped
    // reportItem().
    if (parts.isEmpty()) return std::nullopt;
    ReportItem item;
    item.title = QStringLiteral("Descriptives: ") + name + QStringLiteral(" by ") + group;
    item.apaSummary = QStringLiteral("Descriptive statistics for ") + name + QStringLiteral(" by ") + group +
                      QStringLiteral(": ") + parts.join(QStringLiteral("; ")) + QStringLiteral(".");
    ReportTable table;
    table.headers = shown.headers;
    table.rows = shown.rows;
    table.note = shown.footnote;
    item.table = std::move(table);
    item.caution = QStringLiteral("Descriptive summaries describe this sample only. They are not evidence of validity.");
    return item;
}

// With a limit of 68, a row of 70 leaves shows 68 digits and "+2", while a row of exactly 68 is
// shown whole. A limit of zero or less is raised to 1.
QString stemLineText(const DescriptivesStemRow& row, int maxLeaves) {
    const qsizetype shown = std::max(1, maxLeaves);
    if (row.leaves.size() <= shown) return row.stem + row.leaves;
    return row.stem + row.leaves.left(shown) + u'+' + QString::number(row.leaves.size() - shown);
}

// The variable lists are copied, but the data set is only pointed to. The lists and the selected
// name must be filled in before the weighted part, because selectedVariable() reads them from s.
DescriptivesSnapshot snapshot(const StudioState& state) {
    DescriptivesSnapshot s;
    s.dataset = &state.dataset();
    s.numericVariables = state.numericVariables();
    s.descriptiveNumericVariables = state.descriptiveNumericVariables();
    s.selectedVariableName = state.selectedDescriptiveVariableName();
    s.groupingVariable = state.selectedDescriptiveGroupingVariable();
    if (state.weightedCardsOn()) {
        s.weighted = true;
        s.design = {state.svWeight(), state.svStrata(), state.svCluster()};
        if (const auto variable = selectedVariable(s)) {
            // The fit is attached only if the state accepts the key of this very variable;
            // otherwise the pointer stays null, so that estimates of another variable are not
            // shown under this name.
            if (state.wdShownFit(state.wdFitKey(qs(variable->name)))) s.weightedFit = state.wdFit();
        }
    }
    return s;
}

// Fills the model in three independent parts: the empty state, the block of the chosen variable
// and the list of all included ones. Without a chosen variable the block stays unset, yet the list
// part still runs.
DescriptivesScreenModel present(const DescriptivesSnapshot& snapshot) {
    DescriptivesScreenModel model;
    // The order of the tests decides the advice: with no numeric variable at all the user is sent
    // to import data, and only when some exist but none is included to Variable Roles.
    if (snapshot.numericVariables.empty()) {
        model.variableEmptyState = DescriptivesEmptyState{
            "exclamationmark.triangle", "No numeric variables found",
            "Import an Excel or CSV file with numeric columns, or check that numeric cells do not contain extra symbols.",
            "Import data", "square.and.arrow.down", "importData"};
    } else if (snapshot.descriptiveNumericVariables.empty()) {
        model.variableEmptyState = DescriptivesEmptyState{
            "sum", "No variables are marked for descriptives",
            "Turn on the Descriptives toggle in Variable Roles for at least one numeric field.", "Open Variable Roles",
            "map", "instrumentMap"};
    }
    model.chooseLine = {"arrow.right.circle", "Choose a variable on the right",
                        "Pick the variable and optional grouping in the Setup panel. Summaries and charts update here.",
                        EvidenceTint::brand};

    // Stands in for a null pointer so that the code below can use a reference throughout. It is
    // static so that the reference stays valid for the whole call.
    static const ImportedDataset emptyDataset;
    const ImportedDataset& dataset = snapshot.dataset ? *snapshot.dataset : emptyDataset;

    if (const auto variable = selectedVariable(snapshot)) {
        const std::vector<double> values = usableValues(dataset, *variable);
        DescriptivesVariableBlock block;
        block.variableName = qs(variable->name);
        block.tiles = tiles(*variable, values);
        if (snapshot.weighted)
            block.weightedCard = WeightedCardsPresenter::descriptivesCard(snapshot.weightedFit.get(), qs(variable->name), snapshot.design);
        block.readoutTag = qs(displayName(variable->assignedType));
        block.readout = {"quote.opening", qs(variable->name), descriptiveSentence(*variable, values), EvidenceTint::brand};
        block.histogramValues = values;
        if (const auto& g = snapshot.groupingVariable) {
            block.grouped = true;
            block.distributionTag = QStringLiteral("By group");
            block.boxPlotCaption = QStringLiteral("Box plot of ") + qs(variable->name) + QStringLiteral(" by ") + qs(g->name);
            block.histogramCaption = QStringLiteral("Histogram (all cases)");
            block.boxGroups = boxGroups(dataset, *variable, *g);
            block.groupedTag = qs(g->name);
            // Worked out once and shared by the table and the report item below.
            const auto pairs = groupedSummaries(dataset, variable->name, g->name);
            block.groupedTable = tableOf(pairs, *g);
            // What is staged and copied is what the page shows: the grouped table.
            block.reportItem = groupedReportItem(*variable, *g, pairs);
        } else {
            block.distributionTag = QStringLiteral("Histogram + box");
            block.histogramCaption = QStringLiteral("Histogram");
            block.boxPlotCaption = QStringLiteral("Box plot");
            // Ungrouped, the box plot gets a single group named after the variable and holding all
            // its numbers, so a view can draw both cases from the same field.
            block.boxGroups = {{variable->name, values}};
        }
        block.normalityLines = normalityLines(values);
        // When no plot can be made, the tag, rows, lines and units line stay empty.
        if (const auto plot = StemAndLeaf::plot(values)) {
            block.stemTag = QStringLiteral("n = ") + QString::number(plot->n);
            for (const StemAndLeafRow& row : plot->rows) {
                block.stemRows.push_back(displayedStemRow(row));
                block.stemLines << stemLineText(block.stemRows.back(), stemLeafLimit);
            }
            block.stemUnitsLine = QStringLiteral("Stem unit ") + qs(cleanText(plot->stemUnit)) +
                                  QStringLiteral(" \u00B7 leaf unit ") + qs(cleanText(plot->leafUnit));
        }
        // Ungrouped, or grouped without a group to show: the summary of all cases the tiles show.
        if (!block.reportItem) block.reportItem = reportItem(*variable, values);
        // The block is moved from here, so anything that still needs to be added to it must come
        // before this line.
        model.block = std::move(block);
        // With weights on, the variable is chosen and its weighted estimates lead: a card asking
        // to choose one would only push them down.
        if (snapshot.weighted && !model.variableEmptyState) model.showsVariableCard = false;
    }

    const auto& included = snapshot.descriptiveNumericVariables;
    // The tag counts every included field, not just those listed: 200 fields give "200 fields",
    // 160 rows and the notice below.
    model.listTag = QString::number(included.size()) + QStringLiteral(" fields");
    if (included.empty()) {
        model.listEmptyState = DescriptivesEmptyState{
            "sum", "No included numeric fields",
            "Descriptive summary rows appear here as soon as numeric variables are included in Variable Roles.", {}, {}, {}};
    }
    // The cap also bounds the work, since each listRow() may have to calculate its column's
    // figures on a first visit. Exactly 160 fields are listed in full without a notice.
    const std::size_t shown = std::min<std::size_t>(included.size(), listRowLimit);
    for (std::size_t i = 0; i < shown; ++i) model.listRows.push_back(listRow(dataset, included[i]));
    if (included.size() > static_cast<std::size_t>(listRowLimit)) {
        model.listNotice = QStringLiteral("Showing the first 160 numeric fields to keep the screen responsive.");
    }
    return model;
}

}  // namespace zentra::DescriptivesPresenter
