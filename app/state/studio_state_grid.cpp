// Editing the blank grid by hand, and the one-level undo of data changes.

#include "app/state/studio_state.h"

#include "core/model/dataset_grid_editor.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <type_traits>

namespace zentra {

namespace {

constexpr std::int64_t kMinRows = 1;
constexpr std::int64_t kMaxRows = 10000;
constexpr std::int64_t kMinColumns = 1;
constexpr std::int64_t kMaxColumns = 200;

// What the classifier would choose for the inclusion flags of a kind.
DataVariable defaultsFor(VariableKind kind) {
    DataVariableInit init;
    init.inferredType = kind;
    return DataVariable::make(std::move(init));
}

// The choices of a record follow the variables back across an undone change: a variable the
// change renamed takes its former name again, one the change created is no longer chosen. A
// record whose choices named neither is not written.
template <class Record>
void carryChoicesBack(Published<Record>& record, const std::map<QString, QString>& formerName,
                      const QSet<QString>& created) {
    const auto back = [&](const QString& name) -> std::optional<QString> {
        if (const auto found = formerName.find(name); found != formerName.end()) return found->second;
        if (created.contains(name)) return std::nullopt;
        return name;
    };
    Record choices = record();
    choices.forEachVariable([&](auto& field) {
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, QString>) {
            field = back(field).value_or(QString());
        } else {
            QSet<QString> carried;
            for (const QString& name : field) {
                if (const auto former = back(name)) carried.insert(*former);
            }
            field = std::move(carried);
        }
    });
    if (!(choices == record())) record.set(std::move(choices));
}

}  // namespace

void StudioState::refreshGridMetadata(ImportedDataset& data, const std::vector<DataVariable>& before) const {
    DatasetGridEditor::refreshMetadata(data);
    // Records are matched by header (the n-th column of a name to the n-th earlier one): a role,
    // construct or inclusion flag the user chose differs from what the classifier derives and
    // survives the edit; what the classifier derived is derived afresh from the new cells.
    std::vector<bool> used(before.size(), false);
    for (auto& fresh : data.variables) {
        for (size_t k = 0; k < before.size(); ++k) {
            const DataVariable& old = before[k];
            if (used[k] || old.name != fresh.name) continue;
            used[k] = true;
            fresh.id = old.id;
            if (old.assignedType != old.inferredType) fresh.assignType(old.assignedType);
            const DataVariable defaults = defaultsFor(old.assignedType);
            if (old.includeInReliability != defaults.includeInReliability) {
                fresh.includeInReliability = old.includeInReliability;
            }
            if (old.includeInDescriptives != defaults.includeInDescriptives) {
                fresh.includeInDescriptives = old.includeInDescriptives;
            }
            if (old.assignedConstruct) fresh.assignedConstruct = old.assignedConstruct;
            if (old.label) fresh.label = old.label;
            break;
        }
    }
}

void StudioState::invalidateDataChangeUndo() {
    if (!dataChangeUndo()) return;
    dataChangeUndo.set(std::nullopt);
    dataChangeUndoLabel.set({});
}

void StudioState::updateDatasetName(const QString& name) {
    if (!isDatasetEditable()) return;
    QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) trimmed = QStringLiteral("Untitled dataset");
    invalidateDataChangeUndo();
    dataset.edit([&](ImportedDataset& data) { data.name = trimmed.toStdString(); });
}

void StudioState::updateDatasetCell(std::int64_t row, std::int64_t column, const QString& value) {
    if (!isDatasetEditable()) return;
    const auto& current = dataset();
    if (row < 0 || column < 0 || row >= current.rowCount() || column >= current.columnCount()) return;
    invalidateDataChangeUndo();
    const std::vector<DataVariable> before = current.variables;
    dataset.edit([&](ImportedDataset& data) {
        data.setCell(row, column, value.toStdString());
        refreshGridMetadata(data, before);
    });
    refreshAnalysisDefaults();
}

void StudioState::addDatasetRow() {
    if (!isDatasetEditable()) return;
    invalidateDataChangeUndo();
    const std::vector<DataVariable> before = dataset().variables;
    dataset.edit([&](ImportedDataset& data) {
        data.insertRows(data.rowCount(), 1);
        refreshGridMetadata(data, before);
    });
    refreshAnalysisDefaults();
    const QString entry = QStringLiteral("Added row ") + QString::number(dataset().rowCount()) + u'.';
    transformationLog.edit([&](QStringList& log) { log.append(entry); });
}

void StudioState::addDatasetColumn(const std::optional<QString>& name) {
    if (!isDatasetEditable()) return;
    QString header = name ? name->trimmed() : QString();
    if (header.isEmpty()) header = uniqueHeaderNameWithPrefix(QStringLiteral("Var"));
    invalidateDataChangeUndo();
    const std::vector<DataVariable> before = dataset().variables;
    dataset.edit([&](ImportedDataset& data) {
        // A row that was already short stays short by the same number of cells.
        data.appendColumn(header.toStdString());
        refreshGridMetadata(data, before);
    });
    refreshAnalysisDefaults();
    transformationLog.edit([&](QStringList& log) { log.append(QStringLiteral("Added column \"") + header + "\"."); });
}

void StudioState::setDatasetRowCount(std::int64_t count) {
    if (!isDatasetEditable()) return;
    const std::int64_t target = std::clamp(count, kMinRows, kMaxRows);
    const std::int64_t current = dataset().rowCount();
    if (target < current) {
        takeDataChangeUndo(QStringLiteral("removal of ") + QString::number(current - target) + QStringLiteral(" row(s)"),
                           false);
    } else if (target > current) {
        invalidateDataChangeUndo();
    }
    const std::vector<DataVariable> before = dataset().variables;
    dataset.edit([&](ImportedDataset& data) {
        if (data.rowCount() < target) data.insertRows(data.rowCount(), target - data.rowCount());
        if (data.rowCount() > target) data.removeRows(target, data.rowCount() - target);
        refreshGridMetadata(data, before);
    });
    if (selectedDatasetRow() && *selectedDatasetRow() >= target) {
        selectedDatasetRow.set(std::nullopt);
        selectedDatasetColumn.set(std::nullopt);
    }
    refreshAnalysisDefaults();
}

void StudioState::setDatasetColumnCount(std::int64_t count) {
    if (!isDatasetEditable()) return;
    const std::int64_t target = std::clamp(count, kMinColumns, kMaxColumns);
    while (dataset().columnCount() < target) addDatasetColumn(std::nullopt);
    const std::int64_t current = dataset().columnCount();
    if (target < current) {
        takeDataChangeUndo(
            QStringLiteral("removal of ") + QString::number(current - target) + QStringLiteral(" column(s)"), false);
    }
    while (dataset().columnCount() > target) removeGridColumn(dataset().columnCount() - 1);
}

void StudioState::finalizeDatasetHeaders() {
    if (!isDatasetEditable()) return;
    const auto sanitized = DatasetGridEditor::sanitizeHeaders(dataset().headers);
    // Settling headers that were already clean changes no data and keeps the undo snapshot.
    if (sanitized != dataset().headers) invalidateDataChangeUndo();
    const std::vector<DataVariable> before = dataset().variables;
    dataset.edit([&](ImportedDataset& data) {
        data.headers = sanitized;
        refreshGridMetadata(data, before);
    });
    refreshAnalysisDefaults();
}

DataOpResult StudioState::undoLastDataChange() {
    if (!dataChangeUndo()) return {DataOpOutcome::nothingToDo, QStringLiteral("There is no data change to undo.")};
    const AnnouncementBatch batch(*this);
    const QString label = dataChangeUndoLabel();
    ImportedDataset restored = *dataChangeUndo();
    const ImportedDataset& current = dataset();

    // The snapshot brings back the cells and columns as they were before the change. Choices made
    // on the variables since (roles, inclusion, constructs, question texts) are later work: they
    // are kept for every variable that is still there, under the name it had then.
    std::map<Uuid, const DataVariable*> present;
    for (const auto& variable : current.variables) present.emplace(variable.id, &variable);
    std::map<QString, QString> formerName;  // name now -> name in the snapshot
    std::set<Uuid> restoredIds;
    QStringList reappearing;                // variables the change removed
    for (auto& variable : restored.variables) {
        restoredIds.insert(variable.id);
        const auto found = present.find(variable.id);
        if (found == present.end()) {
            reappearing.append(QString::fromStdString(variable.name));
            continue;
        }
        const DataVariable& now = *found->second;
        variable.assignedType = now.assignedType;
        variable.includeInReliability = now.includeInReliability;
        variable.includeInDescriptives = now.includeInDescriptives;
        variable.assignedConstruct = now.assignedConstruct;
        variable.label = now.label;
        formerName.emplace(QString::fromStdString(now.name), QString::fromStdString(variable.name));
    }
    QSet<QString> created;  // variables the change added
    for (const auto& variable : current.variables) {
        if (!restoredIds.contains(variable.id)) created.insert(QString::fromStdString(variable.name));
    }
    const bool recorded = undoRecordValid_;
    const bool flagsApply = dataChangeUndoFlags && dataChangeUndoFlags->label == label;
    const auto carriedBack = [&](const QSet<QString>& names, const QSet<QString>* before) {
        QSet<QString> out;
        for (const QString& name : names) {
            if (const auto found = formerName.find(name); found != formerName.end()) {
                out.insert(found->second);
            } else if (!created.contains(name)) {
                out.insert(name);
            }
        }
        for (const QString& name : reappearing) {
            if (before && before->contains(name)) out.insert(name);
        }
        return out;
    };
    const QSet<QString> reverseCoded =
        carriedBack(reverseCodedItemNames(), flagsApply ? &dataChangeUndoFlags->reverseCoded : nullptr);
    const QSet<QString> unreliable =
        carriedBack(unreliableItemNames(), flagsApply ? &dataChangeUndoFlags->unreliable : nullptr);

    dataset.set(std::move(restored));
    reverseCodedItemNames.set(reverseCoded);
    unreliableItemNames.set(unreliable);
    if (recorded) scaleClassifications.set(undoClassifications_);
    dataChangeUndoFlags.reset();
    forEachChoiceRecord([&](auto& record) { carryChoicesBack(record, formerName, created); });

    // The reverted change's own lines leave the log: it no longer tells of data that is gone.
    const QString sentence = QStringLiteral("Reverted the ") + label + u'.';
    transformationLog.edit([&](QStringList& log) {
        for (const QString& line : recorded ? undoLogLines_ : QStringList()) {
            const auto at = log.indexOf(line, std::min(undoLogFrom_, log.size()));
            if (at >= 0) log.removeAt(at);
        }
        log.append(sentence);
    });
    undoLogLines_.clear();
    rcMessage.set(sentence);
    rcOutcome.set(DataOpOutcome::reverted);
    if (recorded && undoIsVariableChange_) {
        dvMessage.set(sentence);
        dvOutcome.set(DataOpOutcome::reverted);
        dvChange.set(std::nullopt);
    }
    dataChangeUndo.set(std::nullopt);
    dataChangeUndoLabel.set({});
    refreshAnalysisDefaults();
    return {DataOpOutcome::reverted, sentence};
}

}  // namespace zentra
