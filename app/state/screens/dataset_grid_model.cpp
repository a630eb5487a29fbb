/*
 * Presents the studio state's data set to Qt views as an editable table with spreadsheet-style
 * column letters. Cell and header text is read from the state on each request, while the row and
 * column counts are cached here. Edits go the other way: setData and setHeaderData pass changed
 * text to the state and emit no change signal themselves. The state's datasetChanged signal runs
 * sync, which compares the cached counts with the live ones, announces the difference and then has
 * views refresh everything.
 */
#include "app/state/screens/dataset_grid_model.h"

#include "app/state/studio_state.h"

#include <algorithm>
#include <climits>

namespace zentra {

// Bijective base 26: there is no zero digit, hence the extra minus 1 after each division. Letters
// come out last first, so they are prepended. Index 25 gives Z; 26 gives A, then 26 / 26 - 1 = 0
// gives another A, so AA; 701 gives ZZ. Negative indexes count as 0.
QString columnLetter(std::int64_t index) {
    QString result;
    std::int64_t n = std::max<std::int64_t>(index, 0);
    while (true) {
        result.prepend(QChar(u'A' + static_cast<char16_t>(n % 26)));
        if (n <= 25) break;
        n = n / 26 - 1;
    }
    return result;
}

namespace {

// Qt models count in int, so rows or columns beyond INT_MAX are not exposed.
int clampedCount(std::int64_t count) { return static_cast<int>(std::min<std::int64_t>(count, INT_MAX)); }

}  // namespace

DatasetGridModel::DatasetGridModel(StudioState& state, QObject* parent)
    : QAbstractTableModel(parent), state_(state),
      rows_(clampedCount(state.dataset().rowCount())), columns_(clampedCount(state.dataset().columnCount())) {
    connect(&state_, &StudioState::datasetChanged, this, &DatasetGridModel::sync);
}

// A table has no child items, so a valid parent has no rows. The cached count is returned because
// it must change only between sync's begin and end calls.
int DatasetGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int DatasetGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

// Checks against the live data set, not the cached counts, since a view may still ask for a cell
// that has gone before sync has run. Such a cell reads as an empty string.
QString DatasetGridModel::cellValue(std::int64_t row, std::int64_t column) const {
    const auto& data = state_.dataset();
    if (row < 0 || column < 0 || row >= data.rowCount() || column >= data.columnCount()) return {};
    const std::string_view text = data.cell(row, column);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool DatasetGridModel::isEditable() const { return state_.isDatasetEditable(); }

QVariant DatasetGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return cellValue(index.row(), index.column());
    case Qt::TextAlignmentRole: return QVariant::fromValue(Qt::Alignment(Qt::AlignLeading | Qt::AlignVCenter));
    case Qt::AccessibleTextRole: {
        const QString text = cellValue(index.row(), index.column());
        // Row 0 is spoken as 2, the same number the vertical header shows, so the top left cell
        // reads as "A2: " and its text.
        return columnLetter(index.column()) + QString::number(index.row() + 2) + QStringLiteral(": ") +
               (text.isEmpty() ? QStringLiteral("empty") : text);
    }
    default: return {};
    }
}

bool DatasetGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !isEditable()) return false;
    const QString text = value.toString();
    // Closing an editor without a change must not re-classify the whole data set.
    if (text == cellValue(index.row(), index.column())) return true;
    state_.updateDatasetCell(index.row(), index.column(), text);
    return true;
}

Qt::ItemFlags DatasetGridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (isEditable()) f |= Qt::ItemIsEditable;
    return f;
}

QVariant DatasetGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section < 0) return {};
    if (orientation == Qt::Vertical) {
        if (role == Qt::DisplayRole) return QString::number(static_cast<qint64>(section) + 2);
        return {};
    }
    switch (role) {
    case Qt::DisplayRole: return columnLetter(section);
    case HeaderNameRole:
    case Qt::EditRole: return state_.datasetHeader(section);
    case Qt::ToolTipRole: return state_.datasetHeader(section);
    default: return {};
    }
}

bool DatasetGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) {
    if (orientation != Qt::Horizontal || (role != Qt::EditRole && role != HeaderNameRole) || !isEditable()) return false;
    if (section < 0 || section >= state_.dataset().columnCount()) return false;
    const QString text = value.toString();
    // Unchanged text counts as success but never reaches the state.
    if (text == state_.datasetHeader(section)) return true;
    state_.updateDatasetHeader(section, text);
    return true;
}

void DatasetGridModel::finishHeaderEditing() { state_.finalizeDatasetHeaders(); }

// Each cached count must change between its begin and end calls. Going from 5 to 8 rows announces
// rows 5 to 7 as inserted; going from 8 to 5 announces the same range as removed.
void DatasetGridModel::sync() {
    const auto& data = state_.dataset();
    const int columns = clampedCount(data.columnCount());
    const int rows = clampedCount(data.rowCount());
    // The grid only ever grows or shrinks at its end (undo may jump by many at once), so the
    // change is announced as rows and columns added or removed there; views keep their scroll
    // position and open editors.
    if (columns > columns_) {
        beginInsertColumns({}, columns_, columns - 1);
        columns_ = columns;
        endInsertColumns();
    } else if (columns < columns_) {
        beginRemoveColumns({}, columns, columns_ - 1);
        columns_ = columns;
        endRemoveColumns();
    }
    if (rows > rows_) {
        beginInsertRows({}, rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows({}, rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    // Equal counts say nothing about the contents, so all headers and cells are reported as
    // changed. The guards avoid a last index of -1 when the table is empty.
    if (columns_ > 0) {
        emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
        if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1));
    }
}

}  // namespace zentra
