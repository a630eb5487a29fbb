/*
 * Picks the rows a survey model may use and turns them into the design and layout its variance
 * needs. keepCases walks the input once and lists the surviving row numbers; buildKeptDesign then
 * copies weights and labels by those numbers, so entry j of the design belongs to input row
 * rows[j]. A structural error ends the work before the layout is made, so callers must look at
 * blocked before they use layout.
 */
#include "core/survey/survey_cases.h"

#include "core/model/missing_value.h"

#include <cmath>
#include <string_view>
#include <unordered_map>

namespace zentra::SurveyCases {

namespace {

// Missing-label test with one normalisation per distinct spelling.
class KeptLabelTest {
public:
    // Holds a reference, and the map keys are views into the same strings, so the labels must
    // outlive this object and stay unchanged.
    explicit KeptLabelTest(const std::vector<std::string>& labels) : labels_(labels) {}

    bool missing(std::size_t i) {
        const std::string& label = labels_[i];
        // A run of equal labels, as in data sorted by stratum, costs one string comparison and no
        // hashing. last_ starts at the largest size_t, so last_ + 1 wraps to 0 and would match row
        // 0; i > 0 keeps that first call from reading labels_[last_] out of range.
        if (i > 0 && i == last_ + 1 && label == labels_[last_]) {
            last_ = i;
            return lastMissing_;
        }
        auto it = known_.find(label);
        if (it == known_.end()) it = known_.emplace(label, MissingValue::isMissing(label)).first;
        last_ = i;
        lastMissing_ = it->second;
        return it->second;
    }

private:
    const std::vector<std::string>& labels_;
    std::unordered_map<std::string_view, bool> known_;
    std::size_t last_ = static_cast<std::size_t>(-1);
    bool lastMissing_ = false;
};

}  // namespace

double KeptCases::sumOfWeights() const {
    double sum = 0.0;
    for (const double w : design.weights) sum += w;
    return sum;
}

std::int64_t KeptCases::usableGroups() const { return design.strata ? layout.stratumCount() : 1; }

KeptCases keepCases(const std::vector<std::optional<double>>& weights,
                    const std::optional<std::vector<std::string>>& strata,
                    const std::optional<std::vector<std::string>>& clusters,
                    const std::function<bool(std::size_t)>& valuesComplete) {
    KeptCases cases;
    std::optional<KeptLabelTest> strataTest;
    std::optional<KeptLabelTest> clusterTest;
    if (strata) strataTest.emplace(*strata);
    if (clusters) clusterTest.emplace(*clusters);
    for (std::size_t i = 0; i < weights.size(); ++i) {
        const std::optional<double>& w = weights[i];
        if (!w || !std::isfinite(*w) || !(*w > 0.0)) continue;
        if (strataTest && strataTest->missing(i)) continue;
        if (clusterTest && clusterTest->missing(i)) continue;
        // The model's own test comes last, so it runs just for rows whose weight and labels have
        // passed.
        if (!valuesComplete(i)) continue;
        cases.rows.push_back(static_cast<std::int64_t>(i));
    }
    buildKeptDesign(cases, weights, strata, clusters);
    return cases;
}

void buildKeptDesign(KeptCases& cases, const std::vector<std::optional<double>>& weights,
                     const std::optional<std::vector<std::string>>& strata,
                     const std::optional<std::vector<std::string>>& clusters) {
    SurveyDesign& design = cases.design;
    design.weights.clear();
    design.weights.reserve(cases.rows.size());
    // The dereference needs a weight present in each listed row. keepCases has checked this;
    // another caller must list its rows under the same rule.
    for (const std::int64_t row : cases.rows) design.weights.push_back(*weights[static_cast<std::size_t>(row)]);
    const auto keptLabels = [&](const std::vector<std::string>& labels) {
        std::vector<std::string> out;
        out.reserve(cases.rows.size());
        for (const std::int64_t row : cases.rows) out.push_back(labels[static_cast<std::size_t>(row)]);
        return out;
    };
    design.strata = strata ? std::optional(keptLabels(*strata)) : std::nullopt;
    design.clusters = clusters ? std::optional(keptLabels(*clusters)) : std::nullopt;
    design.fpc.reset();
    design.replicateWeights.reset();
    design.confidenceLevel = 0.95;
    cases.hasStructure = strata.has_value() || clusters.has_value();
    const std::vector<std::string> errors = design.structuralErrors();
    if (!errors.empty()) {
        cases.blocked = true;
        for (const std::string& message : errors) cases.issues.push_back({AnalysisReadinessStatus::blocked, message});
        return;
    }
    cases.layout = SurveyLayout::layoutOf(design);
    cases.issues = SurveyLayout::readinessIssues(design, cases.layout);
}

}  // namespace zentra::SurveyCases
