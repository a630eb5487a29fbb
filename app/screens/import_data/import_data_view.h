#pragma once

// The import data screen: the "Current dataset" card with its tiles, the actions that bring
// data in or keep it, the outcome of the last save and either the pending error or the readiness
// verdict. All work is done by the window state; importing a file and starting a blank grid are
// handed to the window (signals), which asks its questions first.

#include "app/screens/shared/data_screen_widgets.h"
#include "app/state/screens/import_data_presenter.h"

namespace zentra {

class StudioState;

class ImportDataView final : public DataScreenPage {
    Q_OBJECT
public:
    explicit ImportDataView(StudioState& state, QWidget* parent = nullptr);

signals:
    // "Import Excel or CSV": the window's import entry shows its file picker.
    void importFileRequested();
    // "Create new dataset…": the window starts the blank grid and shows its inspector.
    void createDatasetRequested();

private:
    void rebuild();
    void trigger(ImportAction action);

    StudioState& state_;
};

}  // namespace zentra
