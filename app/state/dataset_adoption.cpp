// Adopting a data set, the editable blank grid and variable roles.

#include "app/state/studio_state.h"

#include "core/model/blank_dataset_factory.h"
#include "core/model/dataset_grid_editor.h"

#include <algorithm>

namespace zentra {

namespace {

// Decides two things in assignVariable: whether a kind counts toward reliability, and whether a
// reverse-coding mark may stay on the variable.
bool isItemKind(VariableKind kind) {
    return kind == VariableKind::psychometricItem || kind == VariableKind::testItem || kind == VariableKind::rubricItem;
}

}  // namespace

// Replaces the data and cuts its ties to a file, nothing more. Result messages, the log, the
// selection and analysis state are left to the caller, as adoptDataset shows.
void StudioState::replaceWorkingDataset(ImportedDataset newDataset, bool editable) {
    // A new generation first, so a fit finishing during the steps below is already stale.
    ++datasetGeneration_;
    dataset.set(std::move(newDataset));
    isDatasetEditable.set(editable);
    // Whatever came in is not the open project's data: a plain Save must ask for a file again.
    currentProjectURL.set(std::nullopt);
    // "Opened study.vtq." or "Saved study.vtq." in the status line spoke of the data just replaced.
    saveStatusMessage.set(std::nullopt);
    packetExportMessage.set(std::nullopt);
}

// The new data goes in first, what was derived from the old data is cleared next, and only then
// are scale items and analysis defaults worked out, so they are based on the new data and not on
// leftovers.
void StudioState::adoptDataset(ImportedDataset newDataset, const QString& logMessage, StudioScreen screen,
                               bool editable, std::optional<std::vector<ScaleItemClassification>> classified) {
    const AnnouncementBatch batch(*this);
    replaceWorkingDataset(std::move(newDataset), editable);
    reverseCodedItemNames.set({});
    unreliableItemNames.set({});
    computedVariableMessage.set(std::nullopt);
    computedVariableOutcome.set(std::nullopt);
    binningMessage.set(std::nullopt);
    binningOutcome.set(std::nullopt);
    scaleScoreCreationMessage.set(std::nullopt);
    scaleScoreCreationOutcome.set(std::nullopt);
    resetAnalysisState();
    clearReport();
    classifyAndSeedScaleItems(true, std::move(classified));
    // Replaces the whole log instead of appending, and does so after the steps above, so the
    // history starts with this one entry whatever they wrote.
    transformationLog.set(QStringList{logMessage});
    refreshAnalysisDefaults();
    selection.set(screen);
    importError.set(std::nullopt);
    // Stays last, so that the changes made by this adoption are already in place when the work is
    // marked as saved.
    markWorkSaved();
}

// Builds an empty grid and adopts it as editable, which is what lets the header and column methods
// below act on it. A name of spaces only is trimmed to nothing and becomes "Untitled dataset".
void StudioState::createBlankDataset(const QString& name, std::int64_t rows, std::int64_t columns,
                                     const std::optional<QStringList>& headers) {
    const AnnouncementBatch batch(*this);
    QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) trimmed = QStringLiteral("Untitled dataset");

    // No list and an empty list stay distinct: without headers the factory gets nullopt, with an
    // empty list it gets an empty vector.
    std::optional<std::vector<std::string>> headerTexts;
    if (headers) {
        headerTexts.emplace();
        for (const auto& header : *headers) headerTexts->push_back(header.toStdString());
    }
    ImportedDataset blank = BlankDatasetFactory::make(trimmed.toStdString(), rows, columns, headerTexts);
    // Built before blank is moved away, with the counts read from the finished grid and not from
    // the arguments. Passing all three texts to one arg() call keeps a "%2" inside the name from
    // being taken for a placeholder.
    const QString log = QStringLiteral("Created blank dataset \"%1\" with %2 row(s) and %3 variable(s).")
                            .arg(trimmed, QString::number(blank.rowCount()), QString::number(blank.columnCount()));
    adoptDataset(std::move(blank), log, StudioScreen::dataPreview, true);
    selectedDatasetRow.set(std::nullopt);
    selectedDatasetColumn.set(std::nullopt);
    saveStatusMessage.set(std::nullopt);
}

// Brings the list of draft names to the chosen column count. With three names and five columns
// wanted, Var4 and Var5 are added; with two wanted, the third name is cut and does not come back
// when the count grows again. A negative count is treated as zero.
void StudioState::syncDatasetDraftHeaders() {
    const std::int64_t wanted = std::max<std::int64_t>(0, datasetDraftColumns());
    const auto count = static_cast<std::int64_t>(datasetDraftHeaders().size());
    if (count == wanted) return;
    QStringList headers = datasetDraftHeaders();
    if (count < wanted) {
        for (std::int64_t k = count + 1; k <= wanted; ++k) headers.append(QStringLiteral("Var") + QString::number(k));
    } else {
        headers = headers.mid(0, static_cast<qsizetype>(wanted));
    }
    datasetDraftHeaders.set(std::move(headers));
}

void StudioState::updateDatasetHeader(std::int64_t column, const QString& name) {
    if (!isDatasetEditable() || column < 0) return;
    const auto index = static_cast<size_t>(column);
    if (index >= dataset().headers.size()) return;
    // A snapshot from before the rename still holds the old header. It is dropped only after the
    // checks, so a refused rename leaves the undo as it was.
    invalidateDataChangeUndo();
    dataset.edit([&](ImportedDataset& data) {
        const std::string text = name.toStdString();
        data.headers[index] = text;
        // The name is kept in two places, the header and the variable, and both must change
        // together. The index is checked again because only the header list was tested above.
        if (index < data.variables.size()) data.variables[index].name = text;
    });
}

// An index out of range gives an empty text, which a caller cannot tell from a column whose header
// is empty.
QString StudioState::datasetHeader(std::int64_t column) const {
    if (column < 0 || static_cast<size_t>(column) >= dataset().headers.size()) return {};
    return QString::fromStdString(dataset().headers[static_cast<size_t>(column)]);
}

// Settles the undo and then removes the column. The checks come before the undo is touched, so a
// refused deletion neither takes nor drops a snapshot. The last remaining column cannot be
// deleted.
void StudioState::deleteDatasetColumn(std::int64_t index, bool snapshot) {
    const auto& current = dataset();
    if (!isDatasetEditable() || index < 0 || static_cast<size_t>(index) >= current.headers.size() ||
        current.headers.size() < 2) {
        return;
    }
    if (snapshot) {
        takeDataChangeUndo(
            QStringLiteral("deletion of column ") + QString::fromStdString(current.headers[static_cast<size_t>(index)]),
            false);
    } else {
        // An older snapshot would bring the column back unasked.
        invalidateDataChangeUndo();
    }
    removeGridColumn(index);
}

// Does the removal without touching the undo, which the caller has to settle first.
void StudioState::removeGridColumn(std::int64_t index) {
    const auto& current = dataset();
    if (!isDatasetEditable() || index < 0 || index >= current.columnCount() || current.columnCount() < 2) return;
    // Columns to the right move one place left, so a kept selection could point at a different
    // column or past the end.
    selectedDatasetRow.set(std::nullopt);
    selectedDatasetColumn.set(std::nullopt);
    // A copy, not a reference: the edit below changes the list, and refreshGridMetadata needs the
    // variables as they were before the removal.
    const std::vector<DataVariable> before = current.variables;
    dataset.edit([&](ImportedDataset& data) {
        data.removeColumn(index);
        refreshGridMetadata(data, before);
    });
    refreshAnalysisDefaults();
    // The log counts columns from one, so index 0 reads "Deleted column 1."
    logDataChange(QStringLiteral("Deleted column ") + QString::number(index + 1) + QStringLiteral("."));
}

// Starts at the header count plus one and goes up until the name is free. With three headers and
// the prefix "Var", Var4 is tried first, then Var5; a gap such as an unused Var2 is not filled.
QString StudioState::uniqueHeaderNameWithPrefix(const QString& prefix) const {
    const auto& headers = dataset().headers;
    auto k = static_cast<std::int64_t>(headers.size()) + 1;
    const std::string stem = prefix.toStdString();
    while (std::find(headers.begin(), headers.end(), stem + std::to_string(k)) != headers.end()) ++k;
    return prefix + QString::number(k);
}

void StudioState::assignVariable(const Uuid& variableId, VariableKind kind) {
    const auto& variables = dataset().variables;
    const auto found = std::find_if(variables.begin(), variables.end(),
                                    [&](const DataVariable& variable) { return variable.id == variableId; });
    if (found == variables.end()) return;
    // Position and name are taken before the edit, so nothing after it depends on an iterator into
    // the list being changed.
    const auto at = static_cast<size_t>(found - variables.begin());
    const QString name = QString::fromStdString(found->name);
    dataset.edit([&](ImportedDataset& data) {
        auto& variable = data.variables[at];
        variable.assignedType = kind;
        // Item kinds get both flags, administrative and exclude get neither, and the remaining
        // kinds count in descriptives only.
        variable.includeInDescriptives = kind != VariableKind::administrative && kind != VariableKind::exclude;
        variable.includeInReliability = isItemKind(kind);
    });
    // Reverse coding is kept by name and applies to items only. A change from testItem to
    // rubricItem keeps the mark; a change to a kind that is no item removes it.
    if (!isItemKind(kind)) {
        reverseCodedItemNames.edit([&](QSet<QString>& names) { names.remove(name); });
    }
    refreshAnalysisDefaults();
}

}  // namespace zentra
