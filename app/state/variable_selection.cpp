// Candidate variable lists, scale-item seeding, selection lookups, preselection and the
// re-validation of the screens' selections after every data change.

#include "app/state/studio_state.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <unordered_set>

namespace zentra {

namespace {

// These kinds may join reliability even when the column has no numeric summary, which
// isNumericAndAnalysable would demand.
bool isItemKind(VariableKind kind) {
    return kind == VariableKind::psychometricItem || kind == VariableKind::testItem || kind == VariableKind::rubricItem;
}

// A column counts as numeric when it has a numeric summary. The two kinds ruled out here keep
// number columns that are not measurements, or that were set aside, out of the analysis lists.
bool isNumericAndAnalysable(const DataVariable& variable) {
    return variable.numericSummary.has_value() && variable.assignedType != VariableKind::administrative &&
           variable.assignedType != VariableKind::exclude;
}

// Returns copies in the column order of the data set. That order matters to callers: it decides
// which variable firstName and the preferred-variable searches meet first.
template <class Keep>
std::vector<DataVariable> variablesWhere(const ImportedDataset& data, Keep keep) {
    std::vector<DataVariable> kept;
    for (const auto& variable : data.variables) {
        if (keep(variable)) kept.push_back(variable);
    }
    return kept;
}

// An empty name means nothing is selected and matches no column. Otherwise the match is exact and
// case-sensitive, and the first of several columns with the same name is returned.
std::optional<DataVariable> firstNamed(const std::vector<DataVariable>& candidates, const QString& name) {
    if (name.isEmpty()) return std::nullopt;
    const std::string wanted = name.toStdString();
    for (const auto& variable : candidates) {
        if (variable.name == wanted) return variable;
    }
    return std::nullopt;
}

QString nameOf(const std::optional<DataVariable>& variable) {
    return variable ? QString::fromStdString(variable->name) : QString();
}

QString firstName(const std::vector<DataVariable>& variables) {
    return variables.empty() ? QString() : QString::fromStdString(variables.front().name);
}

// The classifier's advice to the user to pick a role; moot once the column is an item.
constexpr std::string_view roleAdvice = "assign Grouping, Outcome, or Item";

}  // namespace

std::vector<DataVariable> StudioState::numericVariables() const {
    return variablesWhere(dataset(), isNumericAndAnalysable);
}

std::vector<DataVariable> StudioState::descriptiveNumericVariables() const {
    return variablesWhere(dataset(), [](const DataVariable& variable) {
        return isNumericAndAnalysable(variable) && variable.includeInDescriptives;
    });
}

std::vector<DataVariable> StudioState::anovaOutcomeVariables() const {
    return variablesWhere(dataset(), [](const DataVariable& variable) { return variable.isOutcomeSelectionCandidate(); });
}

// Whether a column can serve as a grouping depends on the number of rows as well as on the column,
// so the row count is read once and handed to each test.
std::vector<DataVariable> StudioState::anovaGroupingVariables() const {
    const std::int64_t rows = dataset().rowCount();
    return variablesWhere(dataset(),
                          [rows](const DataVariable& variable) { return variable.isGroupingSelectionCandidate(rows); });
}

// The tick alone is not enough: a column that is neither an item nor numeric stays out of the list
// even if includeInReliability is set.
std::vector<DataVariable> StudioState::reliabilityVariables() const {
    return variablesWhere(dataset(), [](const DataVariable& variable) {
        return variable.includeInReliability && (isItemKind(variable.assignedType) || isNumericAndAnalysable(variable));
    });
}

std::vector<DataVariable> StudioState::computedSourceVariables() const { return numericVariables(); }

std::vector<DataVariable> StudioState::selectedComputedVariables() const {
    std::vector<DataVariable> selected;
    // The loop owns this list of copies, so a chosen variable can be moved out without touching
    // the data set. The result keeps column order, whatever order the IDs were ticked in.
    for (auto& variable : computedSourceVariables()) {
        if (selectedComputedVariableIDs().contains(variable.id)) selected.push_back(std::move(variable));
    }
    return selected;
}

// The stored name is looked up among the current candidates, not among all columns, so a variable
// that has lost its descriptives tick gives nothing here even though the column still exists. The
// three lookups below work the same way.
std::optional<DataVariable> StudioState::selectedDescriptiveVariable() const {
    return firstNamed(descriptiveNumericVariables(), selectedDescriptiveVariableName());
}

std::optional<DataVariable> StudioState::selectedDescriptiveGroupingVariable() const {
    return firstNamed(anovaGroupingVariables(), selectedDescriptiveGroupName());
}

std::optional<DataVariable> StudioState::selectedANOVAOutcomeVariable() const {
    return firstNamed(anovaOutcomeVariables(), selectedANOVAOutcomeName());
}

std::optional<DataVariable> StudioState::selectedANOVAGroupingVariable() const {
    return firstNamed(anovaGroupingVariables(), selectedANOVAGroupName());
}

std::optional<ScaleItemClassification> StudioState::classification(const QString& columnName) const {
    const std::string wanted = columnName.toStdString();
    for (const auto& item : scaleClassifications()) {
        if (item.columnName == wanted) return item;
    }
    return std::nullopt;
}

// Entry i of names belongs to entry i of columns. Both follow the data set, not the set passed in:
// with columns a, b, c and the names c and a, the result is a, c. Names that match no analysable
// numeric column are left out without notice.
NamedNumericColumns StudioState::numericColumns(const QSet<QString>& names) const {
    NamedNumericColumns result;
    for (const auto& variable : numericVariables()) {
        const QString name = QString::fromStdString(variable.name);
        if (!names.contains(name)) continue;
        result.names.append(name);
        result.columns.push_back(dataset().numericValues(variable.name));
    }
    return result;
}

// Gives the name back only while it is still a candidate, so callers can chain value_or to supply
// the fallback.
std::optional<QString> StudioState::firstExistingName(const QString& name, const std::vector<DataVariable>& variables) {
    if (firstNamed(variables, name)) return name;
    return std::nullopt;
}

// Column labels serve as question text for the classifier. Empty labels are not entered, so the
// classifier sees no entry for those columns, and where columns share a name the last non-empty
// label counts.
std::vector<ScaleItemClassification> StudioState::scaleClassificationsOf(const ImportedDataset& data) {
    if (data.headers.empty()) return {};
    std::map<std::string, std::string> questionText;
    for (const auto& variable : data.variables) {
        if (variable.label && !variable.label->empty()) questionText[variable.name] = *variable.label;
    }
    // Read in place: a large data set is not copied column by column to be classified.
    return ScaleItemClassifier::classify(data, questionText);
}

// Stores the classifications and, if asked, reshapes the variables to match them. A ready result
// passed in classified is used as it is and must therefore belong to the current data; without one
// the classifier runs here. With seedSelection false, types and ticks stay as they are.
void StudioState::classifyAndSeedScaleItems(bool seedSelection,
                                            std::optional<std::vector<ScaleItemClassification>> classified) {
    const ImportedDataset& data = dataset();
    if (data.headers.empty()) {
        scaleClassifications.set({});
        return;
    }
    scaleClassifications.set(classified ? std::move(*classified) : scaleClassificationsOf(data));
    if (!seedSelection) return;

    // First classification of a name counts when two columns share it.
    std::map<std::string, const ScaleItemClassification*> byName;
    std::unordered_set<std::string> autoSelected;
    for (const auto& item : scaleClassifications()) {
        byName.emplace(item.columnName, &item);
        if (item.autoSelectAsScale) autoSelected.insert(item.columnName);
    }
    // byName holds pointers into the classification list, so that list must not be replaced before
    // this edit has finished.
    dataset.edit([&](ImportedDataset& working) {
        for (auto& variable : working.variables) {
            const auto found = byName.find(variable.name);
            const bool likelyScale =
                found != byName.end() && found->second->category == ScaleItemClassification::Category::likelyScale;
            // The classifier's verdict does not override an administrative or excluded column:
            // such a column passes neither test and keeps its type.
            if (likelyScale && (isItemKind(variable.assignedType) || isNumericAndAnalysable(variable))) {
                variable.assignedType = VariableKind::psychometricItem;
                variable.includeInDescriptives = true;
                variable.includeInReliability = true;
                std::erase_if(variable.warnings,
                              [](const std::string& warning) { return warning.find(roleAdvice) != std::string::npos; });
            }
            // Tested again because the type may just have changed. This assignment has the last
            // word on the reliability tick: a likely scale column that is not auto-selected
            // becomes an item and is ticked for descriptives, but ends up unticked for
            // reliability. Columns that are neither items nor numeric keep their tick.
            if (isItemKind(variable.assignedType) || isNumericAndAnalysable(variable)) {
                variable.includeInReliability = autoSelected.contains(variable.name);
            }
        }
    });
}

void StudioState::setDescriptivesIncluded(bool included, const Uuid& variableId) {
    const auto& variables = dataset().variables;
    const auto found = std::find_if(variables.begin(), variables.end(),
                                    [&](const DataVariable& variable) { return variable.id == variableId; });
    if (found == variables.end()) return;
    // The position is carried into the edit instead of the iterator, because the edit works
    // through its own reference to the data set. An unknown ID has already returned without any
    // change.
    const auto at = static_cast<size_t>(found - variables.begin());
    dataset.edit([&](ImportedDataset& data) { data.variables[at].includeInDescriptives = included; });
    // Unticking can remove the selected variable from the candidates, so the selections are
    // checked again after the edit.
    refreshAnalysisDefaults();
}

void StudioState::setReliabilityIncluded(bool included, const Uuid& variableId) {
    const auto& variables = dataset().variables;
    const auto found = std::find_if(variables.begin(), variables.end(),
                                    [&](const DataVariable& variable) { return variable.id == variableId; });
    if (found == variables.end()) return;
    const auto at = static_cast<size_t>(found - variables.begin());
    // Copied before the edit, since the name is still needed afterwards, when found may no longer
    // be valid.
    const QString name = QString::fromStdString(found->name);
    const bool canJoin = isItemKind(found->assignedType) || isNumericAndAnalysable(*found);
    // A request to include a column that cannot join is stored as false, and is then handled below
    // exactly like an untick.
    const bool value = canJoin && included;
    dataset.edit([&](ImportedDataset& data) { data.variables[at].includeInReliability = value; });
    // Leaving reliability also drops the reverse-coding mark, so the item does not come back
    // reversed when it is ticked again. Joining clears its unreliable mark instead.
    if (!value) reverseCodedItemNames.edit([&](QSet<QString>& names) { names.remove(name); });
    if (canJoin && value) unreliableItemNames.edit([&](QSet<QString>& names) { names.remove(name); });
    refreshAnalysisDefaults();
}

void StudioState::selectLikertCandidateItemsForReliability() {
    dataset.edit([](ImportedDataset& data) {
        for (auto& variable : data.variables) {
            // The inferred type decides, so a column the user has since given another role can be
            // turned back into an item; only an assigned outcome is spared. The limit of 12
            // distinct values lets a full 0 to 10 scale through with its 11 values, while 13
            // values are too many. Columns that fail keep their present ticks.
            const bool likelyItem = isItemKind(variable.inferredType) && variable.assignedType != VariableKind::outcome &&
                                    variable.numericSummary.has_value() && variable.scaleRange.has_value() &&
                                    variable.scaleRange->minimum.has_value() && variable.scaleRange->maximum.has_value() &&
                                    variable.uniqueCount <= 12;
            if (!likelyItem) continue;
            variable.assignedType = VariableKind::psychometricItem;
            variable.includeInReliability = true;
            variable.includeInDescriptives = true;
        }
    });
    refreshAnalysisDefaults();
}

std::optional<DataVariable> StudioState::preferredOutcomeVariable() const {
    static constexpr std::array<std::string_view, 8> keywords{"outcome",     "score",       "total",  "satisfaction",
                                                              "achievement", "performance", "rating", "result"};
    const auto candidates = anovaOutcomeVariables();
    // Column order outranks keyword order: with "Rating" before "Total score", "Rating" is chosen
    // although "score" and "total" stand earlier in the list. Keywords match anywhere in the
    // lowered name, so "Subtotal" matches "total".
    for (const auto& variable : candidates) {
        const std::string lowered = QString::fromStdString(variable.name).toLower().toStdString();
        for (const auto keyword : keywords) {
            if (lowered.find(keyword) != std::string::npos) return variable;
        }
    }
    // The assigned outcome role counts only when no candidate's name contains a keyword.
    for (const auto& variable : candidates) {
        if (variable.assignedType == VariableKind::outcome) return variable;
    }
    return std::nullopt;
}

std::optional<DataVariable> StudioState::preferredGroupingVariable() const {
    const auto candidates = anovaGroupingVariables();
    // A full pass for assigned groupings comes first, so a grouping column far to the right still
    // beats a demographic one before it. In the second pass demographic and status columns rank
    // equally and the first one wins.
    for (const auto& variable : candidates) {
        if (variable.assignedType == VariableKind::grouping) return variable;
    }
    for (const auto& variable : candidates) {
        if (variable.assignedType == VariableKind::demographicBackground || variable.assignedType == VariableKind::status) {
            return variable;
        }
    }
    return std::nullopt;
}

// Keeps each selection that is still a candidate and replaces the others with a default. Run it
// after any change to types or ticks, since both decide the candidate lists. When a list is empty
// its selection becomes an empty name.
void StudioState::refreshAnalysisDefaults() {
    const auto descriptive = descriptiveNumericVariables();
    const auto outcomes = anovaOutcomeVariables();
    const auto groupings = anovaGroupingVariables();
    const auto numeric = numericVariables();

    selectedDescriptiveVariableName.set(
        firstExistingName(selectedDescriptiveVariableName(), descriptive).value_or(firstName(descriptive)));
    // The descriptives screen works ungrouped unless the user picks a grouping variable.
    selectedDescriptiveGroupName.set(firstExistingName(selectedDescriptiveGroupName(), groupings).value_or(QString()));

    // The order is the current choice, then the preferred variable, then the first candidate. A
    // valid choice by the user is therefore never replaced by a better-looking default.
    auto outcome = firstExistingName(selectedANOVAOutcomeName(), outcomes);
    if (!outcome) {
        const auto preferred = preferredOutcomeVariable();
        outcome = preferred ? nameOf(preferred) : firstName(outcomes);
    }
    selectedANOVAOutcomeName.set(*outcome);

    auto group = firstExistingName(selectedANOVAGroupName(), groupings);
    if (!group) {
        const auto preferred = preferredGroupingVariable();
        group = preferred ? nameOf(preferred) : firstName(groupings);
    }
    selectedANOVAGroupName.set(*group);

    // Binning draws on all analysable numeric variables, so unticking a variable for descriptives
    // does not disturb this choice.
    selectedBinningVariableName.set(
        firstExistingName(selectedBinningVariableName(), numeric).value_or(firstName(numeric)));
}

// The outcome is left out even if it is ticked, so that it cannot predict itself. The order comes
// from numericNames: with a, b, c, outcome b and all three ticked, the result is a, c.
QStringList selectedPredictorNames(const QStringList& numericNames, const QString& outcome,
                                   const QSet<QString>& ticked) {
    QStringList names;
    for (const QString& name : numericNames) {
        if (name != outcome && ticked.contains(name)) names.append(name);
    }
    return names;
}

}  // namespace zentra
