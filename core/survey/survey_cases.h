#pragma once

// Listwise case selection shared by the survey models: a row is kept when its weight is present,
// finite and positive, its stratum and cluster labels (when those columns are given) are neither
// empty nor missing-value markers, and the model's own values are complete. The kept design is
// built from exactly those rows, in their order, with no correction, no replicates and level 0.95.

#include "core/survey/survey_design.h"
#include "core/survey/survey_layout.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zentra::SurveyCases {

struct KeptCases {
    std::vector<std::int64_t> rows;  // input rows kept, ascending
    SurveyDesign design;             // weights and labels of the kept rows
    SurveyLayout::DesignLayout layout;
    std::vector<AnalysisReadinessIssue> issues;  // the kept design's readiness
    bool blocked = false;                        // the kept design has a structural error
    bool hasStructure = false;                   // strata or clusters were given

    std::int64_t size() const { return static_cast<std::int64_t>(rows.size()); }
    double sumOfWeights() const;
    // Distinct kept strata (1 without strata).
    std::int64_t usableGroups() const;
};

// `valuesComplete(i)` tells whether row i's model values are all usable. The label columns, when
// given, must be as long as the weights (the caller checks).
KeptCases keepCases(const std::vector<std::optional<double>>& weights,
                    const std::optional<std::vector<std::string>>& strata,
                    const std::optional<std::vector<std::string>>& clusters,
                    const std::function<bool(std::size_t)>& valuesComplete);

// The design of the kept rows and its layout, from the kept rows already listed.
void buildKeptDesign(KeptCases& cases, const std::vector<std::optional<double>>& weights,
                     const std::optional<std::vector<std::string>>& strata,
                     const std::optional<std::vector<std::string>>& clusters);

}  // namespace zentra::SurveyCases
