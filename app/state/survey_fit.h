#pragma once

// What the survey estimate screen computes for one set of design choices, kept by the window
// state so a redraw or a second Run on unchanged choices only formats it again. Computing reads
// nothing but the data set it is given, so it runs as well on a worker's copy as on the window's
// data.

#include "core/model/imported_dataset.h"
#include "core/survey/weighted_estimators.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zentra {

// The choices an estimate depends on; empty strata or cluster means the design has none.
// `dataRevision` counts every change of the data.
struct SvFitKey {
    QString weight;
    QString strata;
    QString cluster;
    QString variable;
    QString estimand;  // "mean", "total", "proportion"; any other text reads as "mean"
    std::uint64_t dataRevision = 0;
    bool operator==(const SvFitKey&) const = default;
};

struct SvFit {
    SvFitKey key;
    // No weight chosen, or no row with a present positive weight.
    bool noDesign = false;
    // A proportion asked of a variable holding a value other than 0 and 1.
    bool codingInvalid = false;
    // Nothing when the engine gave nothing (for example no variable chosen).
    std::optional<WeightedEstimate> estimate;
    bool operator==(const SvFit&) const = default;
};

namespace SurveyFits {

// The design of the key's weight, strata and cluster with the values of `variable` (empty: no
// values), keeping only rows whose weight is present and positive; nothing when no weight is
// chosen or no row is kept. Confidence level 0.95, no finite population correction.
struct DesignInput {
    SurveyDesign design;
    WeightedEstimators::OptionalColumn values;
};
std::optional<DesignInput> build(const SvFitKey& key, const ImportedDataset& data);

// The estimate for `key` on `data` (the key's data revision is not checked).
SvFit compute(const SvFitKey& key, const ImportedDataset& data);

// The columns an estimate reads: what decides whether it runs in the background.
std::int64_t columnsRead(const SvFitKey& key);

}  // namespace SurveyFits

}  // namespace zentra
