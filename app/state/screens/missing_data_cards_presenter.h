#pragma once

// The data quality screen's missing-data, imputation and cleaning cards and the inspector panel
// that sets up imputation and cleaning: every text they show, derived from the window state and
// the engine's diagnostics on each redraw. QtCore only; tested without a display.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "app/state/screens/screen_blocks.h"
#include "core/prep/data_cleaning.h"
#include "core/prep/missing_data_analysis.h"

namespace zentra {

class ImportedDataset;
class StudioState;
struct ColumnNumbers;
struct DataVariable;
struct NamedNumericColumns;

// ---- Missing-data diagnostics ----

struct MissingRowText {
    QString name;
    QString count;    // "12"
    QString percent;  // "7.8%"
    bool operator==(const MissingRowText&) const = default;
};

struct PatternRowText {
    QString flags;  // "✓   —   ✓"
    QString cases;  // "35 cases"
    std::vector<bool> present;  // per variable, in the header's order: what the grid draws
    bool operator==(const PatternRowText&) const = default;
};

struct MissingDataCardModel {
    // No numeric variable: this line alone (grey tint), nothing else.
    std::optional<LineText> noNumericLine;
    std::vector<TileText> tiles;
    std::vector<MissingRowText> rows;       // variables with a missing value, column order
    std::optional<LineText> noMissingLine;  // instead of the rows when nothing is missing
    bool showsPatterns = false;             // at least two distinct patterns
    QString patternHeader;                  // "Ozo Sol Win ..."
    QStringList patternHeads;               // "Ozo", "Sol", ...: one per grid column
    QStringList patternNames;               // the whole names of the grid's columns
    std::vector<PatternRowText> patterns;   // most frequent first, at most 50
    std::optional<LineText> verdict;        // absent when the test returned nothing
};

namespace MissingDataCardPresenter {
// "%.1f%%"; "--" when not finite.
QString percentText(double value);
// "p = --", "p < .001" or "p = .088" (1 gives "p = 1.000").
QString pText(double p);
// " Little's MCAR: chi-square = 12.40, df = 7, p = .088."
QString testLine(const LittleMCARResult& result);
std::optional<LineText> verdict(const MissingDataSummary& summary,
                                const std::optional<LittleMCARResult>& test);
MissingDataCardModel present(const MissingDataSummary& summary,
                             const std::optional<LittleMCARResult>& test);
MissingDataCardModel present(const NamedNumericColumns& input);

// The numbers the card reads: the numeric variables' names and their columns' numbers as the
// data set shares them. Taking it costs nothing per cell; equal inputs give an equal card (a
// change of the log or of other columns leaves it equal), and presenting it is safe on any
// thread, so a large data set's diagnostics can be worked out off the GUI thread.
struct MissingDataCardInput {
    QStringList names;
    std::vector<std::shared_ptr<const ColumnNumbers>> columns;
    std::int64_t cellCount() const;
    bool operator==(const MissingDataCardInput&) const = default;
};
MissingDataCardInput input(const StudioState& state);
MissingDataCardModel present(const MissingDataCardInput& input);
}  // namespace MissingDataCardPresenter

// ---- Imputation results ----

struct PooledCoefficientText {
    QString term, b, se, t, p, ci, fmi;
    bool operator==(const PooledCoefficientText&) const = default;
};

struct ImputationCardModel {
    QString tag;                           // "MICE m = 5" or "Set up on the right"
    LineText lead;                         // result line, message banner or the prompt
    std::optional<QString> caption;        // "Rubin-pooled ..."
    std::vector<TileText> tiles;           // pooled mean or correlation
    std::optional<LineText> choosePrompt;  // regression without coefficients
    std::optional<LineText> refusal;       // a pooled mean Rubin's rules could not combine
    std::vector<PooledCoefficientText> coefficients;
    std::optional<LineText> exploratoryLine;
    std::optional<QString> undoLabel;  // "Undo the single imputation"
    bool operator==(const ImputationCardModel&) const = default;
};

namespace ImputationCardPresenter {
inline const QStringList coefficientHeaders{"Term", "b", "SE", "t", "p", "95% CI", "FMI"};
inline constexpr int coefficientWidths[] = {150, 80, 80, 60, 70, 120, 60};
// Fixed-point with `decimals` digits, "--" when not finite.
QString fixed(double value, int decimals);
// "1.23–4.56", each bound through fixed().
QString interval(double lower, double upper, int decimals);
// The coefficient table's p: "--", "<.001" or ".031".
QString tableP(double p);
ImputationCardModel present(const StudioState& state);
}  // namespace ImputationCardPresenter

// ---- Cleaning results ----

struct PillText {
    QString text;
    QString symbol;
    LineTint tint = LineTint::brand;
    bool operator==(const PillText&) const = default;
};

struct CleaningCardModel {
    QString tag;                            // the variable, or "Set up on the right"
    std::optional<LineText> noNumericLine;  // alone when there is no numeric variable
    std::vector<PillText> rangePills;       // below, above, observed
    std::vector<PillText> outlierPills;     // flagged, fences
    std::optional<LineText> duplicates;
    std::optional<LineText> messageLine;
    bool operator==(const CleaningCardModel&) const = default;
};

namespace CleaningCardPresenter {
QString methodLabel(OutlierMethod method);
// Every row of the data set, all columns, compared as text.
DuplicateReport duplicateRows(const ImportedDataset& dataset);
// Whether two data sets hold the very same columns (shared, not copied) and rows, so a
// duplicate report of one is the other's. A copy that shares the columns keeps them: an edit of
// the data set then gives it a column of its own, and the two no longer match.
bool sameCells(const ImportedDataset& a, const ImportedDataset& b);
CleaningCardModel present(const StudioState& state);
// The same with the duplicate report worked out elsewhere (nothing: no duplicates line yet).
CleaningCardModel present(const StudioState& state, const std::optional<DuplicateReport>& duplicates);
}  // namespace CleaningCardPresenter

// ---- The inspector's imputation and cleaning panel ----

struct PickerEntry {
    QString text;
    QString value;
    bool operator==(const PickerEntry&) const = default;
};

namespace DataQualitySetupPresenter {
inline constexpr int minimumM = 2;
inline constexpr int maximumM = 50;
inline constexpr int filterThreshold = 10;
const std::vector<PickerEntry>& methodEntries();
const std::vector<PickerEntry>& analysisEntries();
const std::vector<PickerEntry>& outlierEntries();
// The m stepper shows while the method is "mice".
bool showsMStepper(const StudioState& state);
// The pooled section shows while the method is "mice" and a chained-equation result is held.
bool showsPooledSection(const StudioState& state);
// The result's variable names, in their order (the pooled pickers' entries).
QStringList resultNames(const StudioState& state);
// The result's names without the outcome, each matched to the numeric variable of that name;
// names that are no longer numeric variables are left out.
std::vector<DataVariable> regressionPredictorOptions(const StudioState& state);
}  // namespace DataQualitySetupPresenter

}  // namespace zentra
