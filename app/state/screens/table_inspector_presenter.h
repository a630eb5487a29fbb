#pragma once

// The side panel of the editable grid: the data set's name and size, one name field per column,
// growth and the undo of the last removal, and saving. Everything it shows is read from the
// window state on each redraw; the panel keeps no copy.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace zentra {

class StudioState;

struct TableInspectorNameRow {
    QString letter;    // the grid's column letter
    QString name;      // the header as stored, also while it is being typed
    QString identity;  // "var-<index>-<column count>": a new field whenever the column count changes
    bool operator==(const TableInspectorNameRow&) const = default;
};

struct TableInspectorModel {
    static constexpr std::int64_t minRows = 1;
    static constexpr std::int64_t maxRows = 10000;
    static constexpr std::int64_t minColumns = 1;
    static constexpr std::int64_t maxColumns = 200;

    QString tableName;
    std::int64_t rows = 0;
    std::int64_t columns = 0;
    QString headerRows = QStringLiteral("1");
    std::vector<TableInspectorNameRow> names;
    // "Undo the …" while an undo copy exists.
    std::optional<QString> undoLabel;
    // The last save or export sentence, shown under "Saved".
    std::optional<QString> savedDetail;

    bool canRemoveRow() const { return rows > minRows; }
    bool canAddRow() const { return rows < maxRows; }
    bool canRemoveColumn() const { return columns > minColumns; }
    bool canAddColumn() const { return columns < maxColumns; }
    bool operator==(const TableInspectorModel&) const = default;
};

namespace TableInspectorPresenter {

inline const QString saveNote = QStringLiteral(
    "Save as a project (.vtq) to keep variable roles and analyses. Export CSV for spreadsheets. Zentra also "
    "autosaves locally when you quit.");

TableInspectorModel present(const StudioState& state);

}  // namespace TableInspectorPresenter

}  // namespace zentra
