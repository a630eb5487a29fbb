/*
 * Serves a data set's cells and headers to Qt views, reading the text from the state on each
 * request and caching just the row and column counts. The constructor sets those counts and
 * datasetChanged refreshes them, resetting the model when the shape changes and otherwise
 * announcing a repaint. The state is held by reference, so it must outlive the model.
 */
#include "app/state/screens/data_preview_table_model.h"

#include "app/state/studio_state.h"

#include <algorithm>
#include <limits>

namespace zentra {

namespace {

// 120 rows with a limit of 14 give 14, and without a limit 120. A limit must not be negative,
// since std::clamp requires that its lower bound does not exceed its upper one.
int clampedCount(std::int64_t count, const std::optional<int>& limit) {
    const std::int64_t cap = limit ? *limit : std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp<std::int64_t>(count, 0, cap));
}

// Cells are shown on one line; a line break inside a cell would make a row taller than its
// neighbours.
QString oneLine(std::string_view text) {
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (shown.contains(u'\n') || shown.contains(u'\r')) {
        // Replaced first so that a two-character line break becomes one space; the
        // single-character passes would turn it into two.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        shown.replace(u'\n', u' ');
        shown.replace(u'\r', u' ');
    }
    return shown;
}

}  // namespace

DataPreviewTableModel::DataPreviewTableModel(const StudioState& state, Limits limits, QObject* parent)
    : QAbstractTableModel(parent), state_(state), limits_(limits) {
    rows_ = clampedCount(dataset().rowCount(), limits_.rows);
    columns_ = clampedCount(dataset().columnCount(), limits_.columns);
    connect(&state_, &StudioState::datasetChanged, this, &DataPreviewTableModel::datasetChanged);
}

const ImportedDataset& DataPreviewTableModel::dataset() const { return state_.dataset(); }

void DataPreviewTableModel::datasetChanged() {
    const int rows = clampedCount(dataset().rowCount(), limits_.rows);
    const int columns = clampedCount(dataset().columnCount(), limits_.columns);
    if (rows != rows_ || columns != columns_) {
        beginResetModel();
        rows_ = rows;
        columns_ = columns;
        endResetModel();
        return;
    }
    // Same shape (a cell or header edit): views keep their scroll position and repaint what
    // they show.
    if (rows_ > 0 && columns_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, columns_ - 1), {Qt::DisplayRole});
    // A set with columns but no rows still has headers to repaint, so this does not depend on
    // rows_.
    if (columns_ > 0) emit headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
}

int DataPreviewTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int DataPreviewTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant DataPreviewTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    const ImportedDataset& data = dataset();
    const std::int64_t r = index.row();
    const std::int64_t c = index.column();
    // rows_ can be behind the data set until datasetChanged has run, so the live row count is
    // checked before the cell is read.
    if (r >= data.rowCount()) return {};
    if (role == Qt::DisplayRole) ++displayReads_;
    // A row shorter than the headers shows empty cells for its missing trailing entries.
    if (c >= data.rowWidth(r)) return QString();
    const std::string_view text = data.cell(r, c);
    // The tooltip keeps the line breaks that oneLine removes from the display, and an empty cell
    // returns an invalid QVariant so that no tooltip appears.
    if (role == Qt::ToolTipRole) {
        return text.empty() ? QVariant() : QVariant(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    return oneLine(text);
}

QVariant DataPreviewTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    const auto& headers = dataset().headers;
    if (section < 0 || static_cast<size_t>(section) >= headers.size()) return {};
    return oneLine(headers[static_cast<size_t>(section)]);
}

}  // namespace zentra
