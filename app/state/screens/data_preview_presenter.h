#pragma once

// The data preview screen's texts. Two modes: the editable grid's short header, or the
// read-only "Import preview" of the first rows and columns with the import readiness report
// (structural warnings, missing-value markers met, row and column summaries) below it.

#include "app/state/screens/screen_blocks.h"
#include "core/model/imported_dataset.h"

#include <QList>
#include <QStringList>

#include <optional>
#include <vector>

namespace zentra {

namespace DataPreviewLimits {
inline constexpr int rows = 14;
inline constexpr int columns = 9;
// Rows listed in the readiness report's row table; the note counts the rest.
inline constexpr int listedRows = 50;
}  // namespace DataPreviewLimits

struct ReadinessTable {
    QStringList headers;
    QList<QStringList> rows;
    QString note;  // under the table; may be empty
    bool operator==(const ReadinessTable&) const = default;
};

struct ReadinessReportText {
    QString title;
    QString tag;
    QString summary;
    std::vector<LineText> structural;  // one line per issue, or one "none" line
    LineText markers;
    ReadinessTable rowTable;
    ReadinessTable columnTable;
};

struct DataPreviewModel {
    bool editable = false;

    // Editable mode: the header, and the "Assign roles" button and grid only with columns.
    QString editEyebrow;
    QString editTitle;
    QString editLine;
    bool showsGrid = false;

    // Read-only mode.
    QString eyebrow;
    QString title;
    QString subtitle;
    QString cardTitle;
    QString cardTag;
    // With no columns: the empty state (symbol, title, detail; two fixed actions).
    std::optional<LineText> emptyState;
    int shownRows = 0;
    int shownColumns = 0;
    QString caption;
    std::optional<ReadinessReportText> readiness;
};

// "120 rows, 14 columns": the whole data set, words always plural.
QString previewCardTag(const ImportedDataset& dataset);

ReadinessReportText readinessReport(const ImportReadinessMetadata& metadata);

DataPreviewModel dataPreviewModel(const ImportedDataset& dataset, bool editable);

}  // namespace zentra
