#pragma once

// The working data set as a table model for the spreadsheet grid. It keeps no copy of the cells:
// every read goes to the window state, so a view asks only for the cells it paints and a data set
// of any length costs nothing until it is drawn. Edits go through the state's grid operations,
// which do nothing while the data set is not editable.

#include <QAbstractTableModel>
#include <QString>

#include <cstdint>

namespace zentra {

class StudioState;

// The label of a zero-based column in bijective base 26: A … Z, AA, AB, … ZZ, AAA.
QString columnLetter(std::int64_t index);

class DatasetGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The horizontal header's variable name (the letter is its display text).
    static constexpr int HeaderNameRole = Qt::UserRole + 1;

    explicit DatasetGridModel(StudioState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Horizontal: the column letter (display) and the variable name (HeaderNameRole, edit);
    // vertical: the spreadsheet row number, counting the header row as 1.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Stores a typed variable name as it is; repair waits for finishHeaderEditing().
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;

    // Ends a header edit, however it ended: blank and repeated names are repaired.
    void finishHeaderEditing();

    // The text of one cell: empty outside the grid and past the end of a short row.
    QString cellValue(std::int64_t row, std::int64_t column) const;
    bool isEditable() const;

private:
    // Brings the announced shape in line with the state's data set and repaints what is shown.
    void sync();

    StudioState& state_;
    int rows_ = 0;
    int columns_ = 0;
};

}  // namespace zentra
