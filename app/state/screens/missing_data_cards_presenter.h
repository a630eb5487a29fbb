#pragma once

// The data quality screen's missing-data, imputation and cleaning cards and the inspector panel
// that sets up imputation and cleaning: every text they show, derived from the window state and
// the engine's diagnostics on each redraw. QtCore only; tested without a display.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "app/state/screens/screen_blocks.h"
#include "core/prep/data_cleaning.h"
#include "core/prep/missing_data_analysis.h"

namespace zentra {

class ImportedDataset;
class StudioState;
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
    std::vector<PooledCoefficientText> coefficients;
    std::optional<LineText> exploratoryLine;
    std::optional<QString> undoLabel;  // "Undo the single imputation"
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
};

namespace CleaningCardPresenter {
QString methodLabel(OutlierMethod method);
// Every row of the data set, all columns, compared as text.
DuplicateReport duplicateRows(const ImportedDataset& dataset);
CleaningCardModel present(const StudioState& state);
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
