/*
 * Reads the window state once and fills the model; nothing is written back to the state.
 */
#include "app/state/screens/table_inspector_presenter.h"

#include "app/state/screens/dataset_grid_model.h"
#include "app/state/studio_state.h"

namespace zentra::TableInspectorPresenter {

TableInspectorModel present(const StudioState& state) {
    const auto& data = state.dataset();
    TableInspectorModel model;
    model.tableName = QString::fromStdString(data.name);
    model.rows = data.rowCount();
    model.columns = data.columnCount();
    // The column count is part of each identity: three columns give var-0-3, var-1-3 and var-2-3,
    // and removing one turns the rest into var-0-2 and var-1-2, so no field keeps its old
    // identity.
    const QString suffix = u'-' + QString::number(model.columns);
    model.names.reserve(data.headers.size());
    for (size_t i = 0; i < data.headers.size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        model.names.push_back({columnLetter(index), QString::fromStdString(data.headers[i]),
                               QStringLiteral("var-") + QString::number(index) + suffix});
    }
    if (state.dataChangeUndo()) model.undoLabel = QStringLiteral("Undo the ") + state.dataChangeUndoLabel();
    model.savedDetail = state.saveStatusMessage();
    return model;
}

}  // namespace zentra::TableInspectorPresenter
