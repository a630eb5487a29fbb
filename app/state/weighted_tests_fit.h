#pragma once

// The design-weighted tests that stand beside the unweighted ones when the window treats its
// data as a weighted survey file: the Rao-Scott chi-square of the nonparametric screen and the
// weighted two-group comparison of the compare-means screen; and the unweighted chi-square test
// the Rao-Scott card stands above. Each result is kept by the window state under the choices and
// data revision it was computed for, so a redraw only formats it; computing reads nothing but the
// data set it is given, so it runs as well on a worker's copy.

#include "core/describe/chi_square_test.h"
#include "core/model/imported_dataset.h"
#include "core/survey/survey_categorical.h"
#include "core/survey/survey_regression.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace zentra {

// The sampling design the weighted tests read: empty strata or cluster means none.
struct WtDesignKey {
    QString weight;
    QString strata;
    QString cluster;
    bool operator==(const WtDesignKey&) const = default;
};

struct NpRaoScottKey {
    QString row;
    QString column;
    WtDesignKey design;
    std::uint64_t dataRevision = 0;
    bool operator==(const NpRaoScottKey&) const = default;
};

struct NpRaoScottFit {
    NpRaoScottKey key;
    // Nothing when the engine refused the inputs.
    std::optional<RaoScottResult> result;
    bool operator==(const NpRaoScottFit&) const = default;
};

struct NpChiSquareKey {
    QString row;
    QString column;
    std::uint64_t dataRevision = 0;
    bool operator==(const NpChiSquareKey&) const = default;
};

struct NpChiSquareFit {
    NpChiSquareKey key;
    // Nothing when no contingency table could be built.
    std::optional<ChiSquareResult> result;
    bool operator==(const NpChiSquareFit&) const = default;
};

struct CmWeightedKey {
    QString outcome;
    QString grouping;
    QString group1;
    QString group2;
    WtDesignKey design;
    std::uint64_t dataRevision = 0;
    bool operator==(const CmWeightedKey&) const = default;
};

struct CmWeightedFit {
    CmWeightedKey key;
    // Nothing when the engine refused the inputs (no usable row in a group, no fit).
    std::optional<SurveyMeansComparison> result;
    bool operator==(const CmWeightedFit&) const = default;
};

namespace WeightedTests {

// The weighted comparisons always use a 95% interval, whatever the screen's own setting.
inline constexpr double kConfidenceLevel = 0.95;

// Whole columns go to the engines, which keep the usable rows themselves.
NpRaoScottFit compute(const NpRaoScottKey& key, const ImportedDataset& data);
CmWeightedFit compute(const CmWeightedKey& key, const ImportedDataset& data);
NpChiSquareFit compute(const NpChiSquareKey& key, const ImportedDataset& data);

// The columns a test reads: what decides whether it runs in the background.
std::int64_t columnsRead(const NpRaoScottKey& key);
std::int64_t columnsRead(const CmWeightedKey& key);
std::int64_t columnsRead(const NpChiSquareKey& key);

}  // namespace WeightedTests

}  // namespace zentra
