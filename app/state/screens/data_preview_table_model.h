#pragma once

// A read-only table model over the window's working data set. It reads cells straight from the
// state on each data() call, so a view asks only for what it paints: nothing is copied, and a
// 100,000-row data set costs no more to show than a small one. Optional limits cut the model to
// the first rows and columns (the preview's 14 × 9).

#include "core/model/imported_dataset.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <optional>

namespace zentra {

class StudioState;

class DataPreviewTableModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Limits {
        std::optional<int> rows;
        std::optional<int> columns;
    };

    DataPreviewTableModel(const StudioState& state, Limits limits, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // How often data() was asked for a cell's text: lets tests and benchmarks prove that a
    // paint reads only the visible cells.
    std::int64_t displayReads() const { return displayReads_; }
    void resetDisplayReads() { displayReads_ = 0; }

private:
    void datasetChanged();
    const ImportedDataset& dataset() const;

    const StudioState& state_;
    Limits limits_;
    int rows_ = 0;
    int columns_ = 0;
    mutable std::int64_t displayReads_ = 0;
};

}  // namespace zentra
