#pragma once

// The data preview screen. For a hand-made grid it shows the short "Edit dataset" header over
// the editable grid; otherwise the read-only "Import preview" of the first 14 rows and 9 columns
// with its caption and the import readiness report, or the empty state with the two ways to
// begin. Tables read the state's data set through models: nothing is copied per paint.

#include "app/screens/shared/data_screen_widgets.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace zentra {

class DataPreviewTableModel;
class StudioState;

class DataPreviewView final : public QWidget {
    Q_OBJECT
public:
    explicit DataPreviewView(StudioState& state, QWidget* parent = nullptr);

    bool isEditableMode() const;
    // The table showing the working data set in the current mode, or null when none is shown.
    QTableView* previewTable() const { return previewTable_; }
    QWidget* editableGrid() const { return editableGrid_; }

signals:
    // "Create new dataset": the window starts the blank grid and shows its inspector.
    void createDatasetRequested();

private:
    void refresh();
    void buildEditablePage();
    void rebuildReadOnlyPage();

    StudioState& state_;
    QStackedWidget* pages_ = nullptr;
    QWidget* editablePage_ = nullptr;
    QPushButton* assignRoles_ = nullptr;
    QWidget* editableGrid_ = nullptr;
    DataScreenPage* readOnlyPage_ = nullptr;
    DataPreviewTableModel* previewModel_ = nullptr;
    QTableView* previewTable_ = nullptr;
};

}  // namespace zentra
