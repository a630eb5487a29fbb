// Editing the blank grid by hand, and the one-level undo of data changes.

#include "app/state/studio_state.h"

#include "core/model/dataset_grid_editor.h"

#include <algorithm>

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
        dataChangeUndo.set(dataset());
        dataChangeUndoLabel.set(QStringLiteral("removal of ") + QString::number(current - target) +
                                QStringLiteral(" row(s)"));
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
        dataChangeUndo.set(dataset());
        dataChangeUndoLabel.set(QStringLiteral("removal of ") + QString::number(current - target) +
                                QStringLiteral(" column(s)"));
    }
    while (dataset().columnCount() > target) deleteDatasetColumn(dataset().columnCount() - 1, false);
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

void StudioState::undoLastDataChange() {
    if (!dataChangeUndo()) return;
    const QString label = dataChangeUndoLabel();
    dataset.set(*dataChangeUndo());
    if (dataChangeUndoFlags && dataChangeUndoFlags->label == label) {
        reverseCodedItemNames.set(dataChangeUndoFlags->reverseCoded);
        unreliableItemNames.set(dataChangeUndoFlags->unreliable);
    }
    dataChangeUndoFlags.reset();
    const QString sentence = QStringLiteral("Reverted the ") + label + u'.';
    transformationLog.edit([&](QStringList& log) { log.append(sentence); });
    rcMessage.set(sentence);
    if (label.contains(QStringLiteral("deletion of")) || label.contains(QStringLiteral("rename of"))) {
        dvMessage.set(sentence);
    }
    dataChangeUndo.set(std::nullopt);
    dataChangeUndoLabel.set({});
    refreshAnalysisDefaults();
}

}  // namespace zentra
