#pragma once

// The overview screen's texts: the data set's name over four counts and the most recently
// staged finding.

#include "app/report/report_item.h"
#include "app/state/screens/screen_blocks.h"
#include "core/model/imported_dataset.h"

#include <QList>

#include <cstdint>
#include <optional>
#include <vector>

namespace zentra {

struct LatestFindingText {
    QString title;
    QString apaSummary;
    bool operator==(const LatestFindingText&) const = default;
};

struct OverviewModel {
    QString eyebrow;
    QString title;
    QString subtitle;
    std::vector<TileText> tiles;
    // The "Latest finding" card; absent while nothing is staged.
    std::optional<LatestFindingText> latestFinding;
};

// Distinct non-empty construct texts among the variables, compared exactly.
std::int64_t constructCount(const ImportedDataset& dataset);

OverviewModel overviewModel(const ImportedDataset& dataset, const QList<ReportItem>& reportItems);

}  // namespace zentra
