#pragma once

// The data quality screen and the cards it hosts that compare groups and the population:
// missing values per variable, the variables carrying warnings, nonresponse across the levels of
// a grouping variable, and the sample's composition against typed-in population percentages.
// Also the demographics table card (counts and column percentages of categorical variables).
// QtCore only; every text here is tested without a display.

#include "app/report/report_item.h"
#include "app/state/screens/screen_blocks.h"
#include "core/describe/data_representation.h"
#include "core/model/imported_dataset.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace zentra {

// ---- Data quality screen: missing values per variable and the quality flags ----

struct MissingBar {
    QString name;
    std::int64_t missing = 0;
    bool operator==(const MissingBar&) const = default;
};

struct DataQualityModel {
    std::vector<MissingBar> bars;      // the first 80 variables, in column order
    std::optional<QString> chartNote;  // from 81 variables on
    std::vector<LineText> flags;       // one per variable with warnings
};

namespace DataQualityPresenter {
constexpr std::size_t chartVariableLimit = 80;
DataQualityModel present(const ImportedDataset& dataset);
}  // namespace DataQualityPresenter

// ---- Missingness by group ----

struct MissingnessTableRow {
    QString variable;
    QStringList groupPercents;  // "12.5%"
    QString spread;             // "12.5"
    bool flagged = false;
    bool operator==(const MissingnessTableRow&) const = default;
};

struct MissingnessCardModel {
    // Exactly one of: the introduction, a single line (cannot compute / no missing data), or the
    // table with what follows it.
    std::optional<QString> intro;
    std::optional<LineText> line;
    QStringList headers;  // "Variable", "<level> (n=<size>)"..., "Spread"
    std::vector<MissingnessTableRow> rows;  // at most 25
    std::optional<QString> footnote;
    std::vector<LineText> cautions;
    std::optional<LineText> evenLine;
    std::optional<ReportItem> item;
};

namespace MissingnessByGroupPresenter {
constexpr std::size_t tableLimit = 25;
constexpr double flagThresholdPoints = 10.0;
constexpr std::int64_t minimumGroupSize = 10;

// Variables of 2 to 12 distinct values, in column order: the grouping and demographic choices
// of both representativeness cards.
QStringList groupChoices(const ImportedDataset& dataset);
// Every other column (each header on its own, also when names repeat) against the group column.
std::optional<SubgroupMissingnessResult> compute(const ImportedDataset& dataset, const QString& groupName);
MissingnessCardModel present(const QString& groupName, const std::optional<SubgroupMissingnessResult>& result);
ReportItem reportItem(const SubgroupMissingnessResult& result, const QString& groupName);
}  // namespace MissingnessByGroupPresenter

// ---- Sample composition against population benchmarks ----

struct ObservedLabel {
    QString label;
    std::int64_t count = 0;
    bool operator==(const ObservedLabel&) const = default;
};

struct CompositionRowText {
    QString label;
    QString sample;  // "52.0% (n=26)"
    bool operator==(const CompositionRowText&) const = default;
};

struct CompositionCardModel {
    std::optional<QString> intro;  // no variable chosen
    std::vector<CompositionRowText> rows;
    bool canCheck = false;
    // Present only with a result:
    std::vector<LineText> findings;
    std::optional<QString> fitText;
    std::vector<LineText> cautions;
    bool showsWeightingHint = false;
    std::optional<ReportItem> item;
};

namespace CompositionPresenter {
constexpr double flagThresholdPoints = 5.0;

// The column's non-missing cells (trimmed of spaces and line breaks) counted per text, in
// ascending text order.
std::vector<ObservedLabel> observedLabels(const ImportedDataset& dataset, const QString& variable);
// A typed population percentage: the whole text is one finite number greater than 0 with a
// point as decimal separator; "40%", "4,5", "abc", 0 and negatives give nothing.
std::optional<double> readPercent(const QString& text);
// Two or more fields read as percentages exactly as typed.
bool canCheck(const QMap<QString, QString>& benchmarkText);
// The fields trimmed of spaces and tabs, then read; nothing when the engine declines.
std::optional<CompositionResult> runCheck(const ImportedDataset& dataset, const QString& variable,
                                          const QMap<QString, QString>& benchmarkText);
CompositionCardModel present(const ImportedDataset& dataset, const QString& variable,
                             const QMap<QString, QString>& benchmarkText, const std::optional<CompositionResult>& result);
// "Goodness of fit vs benchmarks: χ²(df) = x.xx, p = .xxx." or nothing without a test.
std::optional<QString> fitSentence(const CompositionResult& result);
ReportItem reportItem(const CompositionResult& result, const QString& variable,
                      const QMap<QString, QString>& benchmarkText);
}  // namespace CompositionPresenter

// ---- Demographics table ----

struct DemographicsCardModel {
    bool hasCategorical = false;  // otherwise only the "No categorical fields" line
    QStringList choices;          // the offered characteristics, in column order
    std::optional<LineText> pickLine;
    std::optional<ReportItem> item;
};

namespace DemographicsPresenter {
// The first two offered variables, chosen when nothing is chosen yet.
QSet<QString> seed(const QSet<QString>& chosen, const QStringList& offered);
// The table of counts and column percentages; nothing when no chosen name is offered. Cells
// that the missing-value rule calls missing count in no category, and rows whose grouping cell
// is missing join no group column (they stay in the full sample).
std::optional<ReportItem> demographicItem(const ImportedDataset& dataset, const QStringList& offered,
                                          const QSet<QString>& chosen, const QString& group);
DemographicsCardModel present(const ImportedDataset& dataset, const QStringList& offered, const QSet<QString>& chosen,
                              const QString& group);
}  // namespace DemographicsPresenter

// A finding's id derived from its title and inputs: staging it again replaces it, and the
// action bar finds it staged while the inputs stay the same.
QUuid stableFindingId(const QString& title, const QStringList& inputs);

}  // namespace zentra
