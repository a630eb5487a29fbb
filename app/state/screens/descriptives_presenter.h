#pragma once

// Everything the Descriptives & Explore screen shows, worked out from a read-only snapshot of
// the window's data and choices. QtCore only: every text here is tested without a display.

#include "app/report/report_item.h"
#include "app/state/screens/weighted_cards_presenter.h"
#include "core/describe/descriptive_summary.h"
#include "core/describe/normality_tests.h"
#include "core/model/data_variable.h"
#include "core/model/imported_dataset.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zentra {

enum class EvidenceTint { brand, orange, grey };

struct DescriptivesTile {
    QString title;
    QString value;
    QString detail;
    QString icon;
    bool operator==(const DescriptivesTile&) const = default;
};

struct DescriptivesLine {
    QString icon;
    QString title;
    QString detail;
    EvidenceTint tint = EvidenceTint::brand;
    bool operator==(const DescriptivesLine&) const = default;
};

struct DescriptivesEmptyState {
    QString icon;
    QString title;
    QString detail;
    QString buttonLabel;  // empty: no button
    QString buttonIcon;
    QString targetScreen;  // raw value of the screen the button opens
    bool operator==(const DescriptivesEmptyState&) const = default;
};

struct DescriptivesChartGroup {
    std::string name;
    std::vector<double> values;
    bool operator==(const DescriptivesChartGroup&) const = default;
};

struct DescriptivesCell {
    QString label;  // shown upper-cased
    QString value;
    bool operator==(const DescriptivesCell&) const = default;
};

struct DescriptivesListRow {
    QString name;
    std::vector<DescriptivesCell> cells;
    bool operator==(const DescriptivesListRow&) const = default;
};

// The grouped descriptives card: one row per group label, or its empty state.
struct DescriptivesGroupedTable {
    QStringList headers;  // the grouping variable's name first
    QList<QStringList> rows;
    // Per row: a group under n = 10, whose label carries " ⚠" and is drawn in orange. Small
    // groups stay in the table; the footnote says how to read them.
    QList<bool> smallGroup;
    std::optional<QString> footnote;
    std::optional<DescriptivesEmptyState> emptyState;
    bool operator==(const DescriptivesGroupedTable&) const = default;
};

// One line of the stem-and-leaf display: the stem with its bar ("12 | ") and the leaf digits.
struct DescriptivesStemRow {
    QString stem;
    QString leaves;
    bool operator==(const DescriptivesStemRow&) const = default;
};

struct DescriptivesVariableBlock {
    QString variableName;
    std::vector<DescriptivesTile> tiles;
    QString readoutTag;
    DescriptivesLine readout;
    bool grouped = false;
    QString distributionTag;
    QString histogramCaption;
    QString boxPlotCaption;
    std::vector<double> histogramValues;
    std::vector<DescriptivesChartGroup> boxGroups;
    std::vector<DescriptivesLine> normalityLines;
    std::optional<QString> stemTag;
    // The display's lines, each cut at stemLeafLimit leaves; the rows keep every leaf so a view
    // can cut them to its own width.
    QStringList stemLines;
    std::vector<DescriptivesStemRow> stemRows;
    QString stemUnitsLine;
    std::optional<QString> groupedTag;  // the grouping variable's name when grouped
    std::optional<DescriptivesGroupedTable> groupedTable;
    // Built anew (with a new id) on every presentation; staging it again is matched by title
    // and summary.
    std::optional<ReportItem> reportItem;    // While survey weights are on: the weighted estimates card under the tiles.
    std::optional<WeightedCardModel> weightedCard;
};

struct DescriptivesScreenModel {
    std::optional<DescriptivesEmptyState> variableEmptyState;  // none: the "choose" line shows
    DescriptivesLine chooseLine;
    // The "Choose variable" card; left out while survey weights are on and a variable's results
    // show, where the weighted estimates lead the page.
    bool showsVariableCard = true;
    std::optional<DescriptivesVariableBlock> block;
    QString listTag;
    std::optional<DescriptivesEmptyState> listEmptyState;
    std::vector<DescriptivesListRow> listRows;
    std::optional<QString> listNotice;
};

class StudioState;

// What the presenter reads of the window state.
struct DescriptivesSnapshot {
    const ImportedDataset* dataset = nullptr;
    std::vector<DataVariable> numericVariables;
    std::vector<DataVariable> descriptiveNumericVariables;
    QString selectedVariableName;
    std::optional<DataVariable> groupingVariable;
    // Survey weights are on: the block carries the weighted card, from the kept fit of the
    // selected variable (null while it is computed).
    bool weighted = false;
    std::shared_ptr<const WdFit> weightedFit{};
    WeightedCardsPresenter::Design design{};
};

namespace DescriptivesPresenter {

inline constexpr int listRowLimit = 160;
// Leaves shown on one stem line at most: R's stem() at its default width of 80 characters shows
// 68 (the width less 12).
inline constexpr int stemLeafLimit = 68;

// The row's line with at most maxLeaves leaves (at least one); a longer row ends with "+k", k
// being the number of leaves left out, the marker R's stem() puts on the lines it cuts. (R counts
// only the leaves beyond its width, not all that it leaves out; here the count is exact.)
QString stemLineText(const DescriptivesStemRow& row, int maxLeaves);

DescriptivesScreenModel present(const DescriptivesSnapshot& snapshot);

// The window state's data set, candidate lists and choices; the dataset pointer lives as long as
// the state keeps that data set.
DescriptivesSnapshot snapshot(const StudioState& state);

// The variable described: the included one named by the selection, else the first included.
std::optional<DataVariable> selectedVariable(const DescriptivesSnapshot& snapshot);

// The column's numbers with missing entries dropped, in row order.
std::vector<double> usableValues(const ImportedDataset& dataset, const DataVariable& variable);

// The order of group labels in the grouped table and the box plot alike: the engine's one group
// order (GroupLabelOrder::less), which the group comparisons list their groups in too.
bool groupLabelLess(const QString& a, const QString& b);

// Groups of the grouped box plot: the groups of the grouped table (labels trimmed, missing-value
// markers skipped, in groupLabelLess order) with their numbers; groups without a number are left out.
std::vector<DescriptivesChartGroup> boxGroups(const ImportedDataset& dataset, const DataVariable& variable,
                                              const DataVariable& groupingVariable);

QString descriptiveSentence(const DataVariable& variable, std::span<const double> values);
std::vector<DescriptivesLine> normalityLines(std::span<const double> values);
DescriptivesLine shapiroWilkLine(const NormalityTestResult& result);
DescriptivesLine lillieforsLine(const NormalityTestResult& result);
std::optional<ReportItem> reportItem(const DataVariable& variable, std::span<const double> values);

// Summaries of the variable per group label: labels trimmed, missing-value markers skipped,
// groups in groupLabelLess order.
std::vector<std::pair<QString, DescriptiveSummary>> groupedSummaries(const ImportedDataset& dataset,
                                                                      const std::string& variableName,
                                                                      const std::string& groupName);
DescriptivesGroupedTable groupedTable(const ImportedDataset& dataset, const DataVariable& variable,
                                      const DataVariable& groupingVariable);
// The finding staged and copied while the page is grouped: the grouped table as shown (with its
// footnote) and one APA clause per group with numbers. Nothing when no group has a number.
std::optional<ReportItem> groupedReportItem(const DataVariable& variable, const DataVariable& groupingVariable,
                                            const std::vector<std::pair<QString, DescriptiveSummary>>& pairs);

}  // namespace DescriptivesPresenter

}  // namespace zentra
