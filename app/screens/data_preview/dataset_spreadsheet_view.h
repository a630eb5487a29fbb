#pragma once

// The spreadsheet on which a data set is typed in by hand: lettered columns, numbered rows, an
// editable row of variable names (row 1) and a text cell for every value. It draws straight
// from the window state through a table model, so only the cells on screen are ever read, and
// every edit goes through the state's grid operations. Hosted by the data preview screen while
// the data set is editable; the table inspector beside it edits the same data set.

#include <QPointer>
#include <QTableView>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace zentra {

class DatasetGridModel;
class GridColumnHeader;
class StudioState;

// The table itself: spreadsheet keys (Return moves down, Up from the first row edits the name).
class GridTableView final : public QTableView {
    Q_OBJECT
public:
    explicit GridTableView(QWidget* parent = nullptr);

signals:
    // Up was pressed in the first data row: the user wants the variable name above.
    void headerEditRequested(int column);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class GridCellDelegate;
    bool returnPressed_ = false;
};

class DatasetSpreadsheetView final : public QWidget {
    Q_OBJECT
public:
    // `model` lets a caller supply its own (for measuring); by default the view makes one.
    explicit DatasetSpreadsheetView(StudioState& state, QWidget* parent = nullptr, DatasetGridModel* model = nullptr);
    ~DatasetSpreadsheetView() override;

    GridTableView* table() const { return table_; }
    DatasetGridModel* gridModel() const { return model_; }
    QString titleText() const;

    // Opens the name field of a column (as a click on it does); the open field, if any.
    void editHeader(int column);
    QLineEdit* headerEditor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void paintCorner(QWidget* corner);

    StudioState& state_;
    QPointer<StudioState> stateAlive_;
    DatasetGridModel* model_ = nullptr;
    GridTableView* table_ = nullptr;
    GridColumnHeader* columns_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* titleBar_ = nullptr;
    QWidget* corner_ = nullptr;
};

// The name the data preview screen embeds.
using DataGridView = DatasetSpreadsheetView;

}  // namespace zentra
