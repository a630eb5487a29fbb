#pragma once

// The inspector beside the editable grid: names the data set, sizes it, lists a name field per
// column, adds rows and columns, undoes the last removal and saves or exports the work. It keeps
// no copy of the data: every control reads the window state and writes through its operations.

#include "app/state/screens/table_inspector_presenter.h"

#include <QScrollArea>

#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace zentra {

class StudioState;

class DatasetTableInspector final : public QScrollArea {
    Q_OBJECT
public:
    explicit DatasetTableInspector(StudioState& state, QWidget* parent = nullptr);
    ~DatasetTableInspector() override;

    QLineEdit* tableNameField() const { return name_; }
    QSpinBox* rowsStepper() const { return rows_; }
    QSpinBox* columnsStepper() const { return columns_; }
    // The name fields in column order.
    const std::vector<QLineEdit*>& nameFields() const { return nameFields_; }
    QPushButton* addRowButton() const { return addRow_; }
    QPushButton* addColumnButton() const { return addColumn_; }
    // Visible only while an undo copy exists.
    QPushButton* undoButton() const { return undo_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* exportButton() const { return export_; }
    // The "Saved" line, or null while there is no save message.
    QWidget* savedLine() const { return saved_; }

private:
    void refresh();
    void rebuildNameRows(const TableInspectorModel& model);

    StudioState& state_;
    QLineEdit* name_ = nullptr;
    QSpinBox* rows_ = nullptr;
    QSpinBox* columns_ = nullptr;
    QVBoxLayout* nameRows_ = nullptr;
    std::vector<QLineEdit*> nameFields_;
    std::vector<QLabel*> letters_;
    QStringList identities_;
    QPushButton* addRow_ = nullptr;
    QPushButton* addColumn_ = nullptr;
    QPushButton* undo_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* export_ = nullptr;
    QVBoxLayout* saveSection_ = nullptr;
    QWidget* saved_ = nullptr;
    std::optional<QString> savedShown_;
    bool rebuildPending_ = false;
    // The table name is being typed: the field keeps the typed text until it is left.
    bool nameTyping_ = false;
    // A name field was typed in since the names were last repaired.
    bool namesDirty_ = false;
};

}  // namespace zentra
