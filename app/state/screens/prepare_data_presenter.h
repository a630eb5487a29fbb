#pragma once

// The prepare-data screen and its cards: compute, rename or delete, recode, computed score,
// grouped variable and the transformation history. Everything a card shows is worked out here
// from the window's state on each redraw (QtCore only); the widgets only draw it. Banners come
// from each operation's explicit outcome, never from the words of its sentence.

#include "app/state/data_ops.h"
#include "app/state/screens/screen_blocks.h"
#include "core/model/data_variable.h"
#include "core/model/uuid.h"
#include "core/prep/data_transforms.h"
#include "core/prep/derived_variables.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace zentra {

class StudioState;

namespace PrepareDataPresenter {

// ---- Screen ----
QString headerEyebrow();
QString headerTitle();
QString headerSubtitle();
// "{n} selected" for the computed-score card, "{n} step(s)" for the history.
QString computedScoreTag(std::size_t selected);
QString historyTag(std::size_t steps);

// ---- Compute card ----
struct ComputeCardModel {
    bool empty = true;  // no numeric variables: the card shows only its note
    std::vector<DataVariable> numericVariables;
    QStringList numericNames;
    bool pair = false;  // "pair" shows the two pickers, anything else the aggregate rows
    QString completionText;
    std::optional<LineText> verdict;
    std::optional<QString> undoText;  // "Undo the creation of …" when the undo is this card's kind
};
ComputeCardModel computeCard(const StudioState& state);
// cvMinCompletion in whole percent, cut toward zero ("80%").
QString completionPercent(double share);
LineText computeVerdict(DataOpOutcome outcome, const QString& message);

// ---- Rename or delete card ----
struct ManageCardModel {
    QStringList options;  // "Choose a variable", then every header
    int currentIndex = 0;  // of dvName among the options; 0 for none
    bool renameEnabled = false;
    bool deleteEnabled = false;
    std::optional<LineText> banner;
    std::optional<QString> undoText;
};
ManageCardModel manageCard(const StudioState& state);
LineText manageBanner(DataOpOutcome outcome, std::optional<VariableChange> change, const QString& message);

// ---- Recode card ----
// One typed row of the value map, and of the range bands.
struct ValueRowText {
    QString src;
    QString out;
};
struct RangeRowText {
    QString lo;
    QString hi;
    QString out;
};
// The typed old values: pieces split at commas, semicolons and spaces, each read as a whole
// number text; pieces that do not read are skipped. Nothing when no number is left.
std::optional<ValueRecodeRule> valueRule(const ValueRowText& row);
// Both bounds must read; the band is taken as typed (a lower above the upper matches nothing).
std::optional<RangeRecodeRule> rangeRule(const RangeRowText& row);
// The new value: blank, "missing" in any case, or text that does not read give missing.
std::optional<double> newValue(const QString& typed);
std::vector<ValueRecodeRule> valueRules(const std::vector<ValueRowText>& rows);
std::vector<RangeRecodeRule> rangeRules(const std::vector<RangeRowText>& rows);

enum class RecodeMode { value, range, reverse };
RecodeMode recodeMode(const QString& raw);

struct RecodeCardModel {
    bool empty = true;
    QStringList sources;
    RecodeMode mode = RecodeMode::value;
    bool showsCopyUnmatched = true;
    bool showsName = true;
    QString reverseMinText;
    QString reverseMaxText;
    std::optional<LineText> banner;
    std::optional<QString> undoText;  // any undoable change
};
RecodeCardModel recodeCard(const StudioState& state);
LineText recodeBanner(DataOpOutcome outcome, const QString& message);
// A scale end as the stepper shows it: a whole number, the fraction cut off.
QString scaleEndLabel(double value);

// ---- Computed score card ----
inline constexpr std::size_t sourceRowLimit = 220;

struct SourceRow {
    Uuid id;
    QString name;
    QString samples;  // the first three sample values joined by ", "
    QString roleText;
    bool itemRole = false;  // brand tint for item roles, secondary otherwise
    QString missingText;    // "missing {n}"
    QString scaleText;      // "continuous" or the scale range
    bool ticked = false;
};

struct ComputedScoreCardModel {
    bool empty = true;
    std::vector<SourceRow> rows;  // at most sourceRowLimit
    bool showsLimitNote = false;
    QString limitNote;
    std::size_t selectedCount = 0;
    bool createEnabled = false;
    bool sliderEnabled = true;
    QString completionText;  // "80%", or "Not used" for a count
    std::optional<LineText> verdict;
};
ComputedScoreCardModel computedScoreCard(const StudioState& state);
SourceRow sourceRow(const DataVariable& variable, bool ticked);
// How many ticked sources a method needs before it can create: 1 for a count, 2 otherwise.
std::size_t sourcesNeeded(ComputedVariableMethod method);
QString computedScoreCompletion(ComputedVariableMethod method, double share);
LineText computedScoreVerdict(DataOpOutcome outcome, const QString& message);

// ---- Grouped variable card ----
inline constexpr std::int64_t minimumGroups = 2;
inline constexpr std::int64_t maximumGroups = 8;

struct GroupedCardModel {
    bool empty = true;
    QStringList sources;
    int sourceIndex = -1;
    std::int64_t groups = 4;
    QString groupsLabel;  // "{n} groups"
    LineText why;
    std::optional<LineText> verdict;
};
GroupedCardModel groupedCard(const StudioState& state);
// The stepper's count kept within 2 to 8.
std::int64_t steppedGroups(std::int64_t count);
LineText groupedVerdict(DataOpOutcome outcome, const QString& message);

// ---- Transformation history ----
struct HistoryStep {
    QString symbol;  // "checkmark.circle" for the newest step, "clock" for the others
    QString title;   // "Step {k}"
    QString detail;  // the log line as stored
    bool newest = false;
};
std::vector<HistoryStep> history(const QStringList& log);
LineText historyEmptyState();

}  // namespace PrepareDataPresenter

}  // namespace zentra
