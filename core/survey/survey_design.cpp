/*
 * Turns a survey design record into its text names, its problems and its basic counts.
 * structuralErrors() is the gate: it collects the failed checks as sentences and builds a layout
 * only once the label and correction columns have matching lengths. readinessIssues() wraps those
 * sentences as blocking issues, and only for a design without them goes on to the cautions from
 * SurveyLayout. The counting methods rebuild the layout on each call and index the label columns
 * by row, so they need a design that has passed structuralErrors().
 */
#include "core/survey/survey_design.h"

#include "core/survey/survey_layout.h"

#include <algorithm>
#include <cmath>

namespace zentra {

std::string_view rawValue(ReplicateType type) {
    switch (type) {
        case ReplicateType::balancedRepeatedReplication: return "balancedRepeatedReplication";
        case ReplicateType::fayBRR: return "fayBRR";
        case ReplicateType::jackknife: return "jackknife";
    }
    return "jackknife";
}

std::string_view displayName(ReplicateType type) {
    switch (type) {
        case ReplicateType::balancedRepeatedReplication: return "Balanced repeated replication";
        case ReplicateType::fayBRR: return "Fay balanced repeated replication";
        case ReplicateType::jackknife: return "Jackknife";
    }
    return "Jackknife";
}

// Searches the known types for an exact, case-sensitive match with rawValue(), so a new type is
// readable only after it is added to both allReplicateTypes and that switch. Unknown text gives
// nothing instead of a default.
std::optional<ReplicateType> replicateTypeFromRawValue(std::string_view text) {
    for (const ReplicateType type : allReplicateTypes)
        if (rawValue(type) == text) return type;
    return std::nullopt;
}

namespace {

bool positiveFinite(double value) { return std::isfinite(value) && value > 0.0; }

std::string designCount(std::int64_t value) { return std::to_string(value); }

// The labels and the correction can be paired row by row.
bool labelsAligned(const SurveyDesign& design) {
    const auto n = design.weights.size();
    // An absent column counts as aligned, since layoutOf() reads a label column only when it is
    // present.
    return (!design.strata || design.strata->size() == n) && (!design.clusters || design.clusters->size() == n);
}

}  // namespace

std::vector<std::string> SurveyDesign::structuralErrors() const {
    std::vector<std::string> errors;
    const std::int64_t n = observationCount();
    if (n == 0) errors.emplace_back("No observations were supplied.");
    if (n > 0 && !std::all_of(weights.begin(), weights.end(), positiveFinite))
        errors.emplace_back("Sampling weights must all be finite and positive.");
    if (strata && static_cast<std::int64_t>(strata->size()) != n)
        errors.push_back("Stratum count (" + designCount(static_cast<std::int64_t>(strata->size())) +
                         ") does not match the number of weights (" + designCount(n) + ").");
    if (clusters && static_cast<std::int64_t>(clusters->size()) != n)
        errors.push_back("Cluster/PSU count (" + designCount(static_cast<std::int64_t>(clusters->size())) +
                         ") does not match the number of weights (" + designCount(n) + ").");
    // Stays false unless the correction can be compared row by row with the layout. layoutOf()
    // reads strata[i] and clusters[i] for each weight, so building it with a shorter label column
    // would read past that column's end.
    bool fpcUsable = false;
    if (fpc) {
        const bool lengthOk = static_cast<std::int64_t>(fpc->size()) == n;
        if (!lengthOk)
            errors.push_back("Finite population correction count (" +
                             designCount(static_cast<std::int64_t>(fpc->size())) +
                             ") does not match the number of weights (" + designCount(n) + ").");
        const bool valuesOk = std::all_of(fpc->begin(), fpc->end(), positiveFinite);
        if (!valuesOk) errors.emplace_back("Finite population correction values must be finite and positive.");
        fpcUsable = lengthOk && valuesOk && n > 0 && labelsAligned(*this);
    }
    // A population smaller than the sample drawn from it is a mistake in the data (often a
    // sampling fraction given where a population count belongs), not a census.
    if (fpcUsable) {
        const SurveyLayout::DesignLayout layout = SurveyLayout::layoutOf(*this);
        const std::vector<std::int64_t> sampled = SurveyLayout::psusPerStratum(layout);
        // One flag per stratum, so a stratum with many offending rows yields a single message.
        std::vector<char> tooSmall(sampled.size(), 0);
        for (std::int64_t i = 0; i < n; ++i) {
            const auto h = static_cast<std::size_t>(layout.stratumOf[static_cast<std::size_t>(i)]);
            // Equality passes, as a stratum may be sampled completely. With 10 sampled PSUs, a
            // correction of 10 is accepted and 0.2 is reported; without clusters the PSU count is
            // the stratum's row count.
            if ((*fpc)[static_cast<std::size_t>(i)] < static_cast<double>(sampled[h])) tooSmall[h] = 1;
        }
        // Stratum codes follow first appearance in the data, so they are sorted by normalised key
        // to keep the message order independent of row order.
        std::vector<std::int32_t> order(sampled.size());
        for (std::size_t h = 0; h < order.size(); ++h) order[h] = static_cast<std::int32_t>(h);
        std::sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
            return layout.stratumKeys[static_cast<std::size_t>(a)] < layout.stratumKeys[static_cast<std::size_t>(b)];
        });
        for (const std::int32_t h : order)
            if (tooSmall[static_cast<std::size_t>(h)])
                errors.push_back("The finite population correction for stratum " +
                                 layout.stratumLabels[static_cast<std::size_t>(h)] + " is smaller than its " +
                                 designCount(sampled[static_cast<std::size_t>(h)]) + " sampled PSUs.");
    }
    if (replicateWeights) {
        const ReplicateWeights& rep = *replicateWeights;
        if (rep.weights.empty()) errors.emplace_back("Replicate weights were supplied but contain no replicates.");
        if (std::any_of(rep.weights.begin(), rep.weights.end(),
                        [&](const std::vector<double>& w) { return static_cast<std::int64_t>(w.size()) != n; }))
            errors.push_back("Each replicate weight vector must match the number of observations (" + designCount(n) +
                             ").");
        // Written as a negated range so that NaN, which fails both comparisons, is reported too.
        // Both ends are excluded, and the factor is not checked for the other types.
        if (rep.type == ReplicateType::fayBRR && !(rep.fayRho > 0.0 && rep.fayRho < 1.0))
            errors.emplace_back("Fay perturbation factor must be between 0 and 1.");
        if (rep.replicateScale && rep.replicateScale->size() != rep.weights.size())
            errors.emplace_back("Replicate scale count must match the number of replicates.");
    }
    if (!(confidenceLevel > 0.0 && confidenceLevel < 1.0))
        errors.emplace_back("Confidence level must be between 0 and 1.");
    return errors;
}

std::vector<AnalysisReadinessIssue> SurveyDesign::readinessIssues() const {
    const std::vector<std::string> errors = structuralErrors();
    if (!errors.empty()) {
        std::vector<AnalysisReadinessIssue> issues;
        for (const std::string& message : errors) issues.push_back({AnalysisReadinessStatus::blocked, message});
        return issues;
    }
    return SurveyLayout::readinessIssues(*this, SurveyLayout::layoutOf(*this));
}

std::int64_t SurveyDesign::stratumCount() const {
    if (weights.empty()) return 0;
    return SurveyLayout::layoutOf(*this).stratumCount();
}

std::int64_t SurveyDesign::sampledPSUCount() const { return SurveyLayout::layoutOf(*this).psuCount(); }

// Each label returned is the first spelling met for that stratum, while the order comes from the
// normalised keys.
std::vector<std::string> SurveyDesign::singlePSUStrata() const {
    const SurveyLayout::DesignLayout layout = SurveyLayout::layoutOf(*this);
    std::vector<std::string> labels;
    for (const std::int32_t h : SurveyLayout::singlePSUStrataCodes(layout))
        labels.push_back(layout.stratumLabels[static_cast<std::size_t>(h)]);
    return labels;
}

// Given labels come back as spelled, without the merging of equivalent spellings or the nesting in
// strata that layoutOf() applies, so the number of distinct strings can differ from
// sampledPSUCount().
std::vector<std::string> SurveyDesign::resolvedClusters() const {
    if (clusters) return *clusters;
    std::vector<std::string> labels;
    labels.reserve(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i) labels.push_back("__elt_" + std::to_string(i));
    return labels;
}

std::int64_t SurveyDesign::designDegreesOfFreedom() const {
    return SurveyLayout::designDegreesOfFreedom(*this, SurveyLayout::layoutOf(*this));
}

}  // namespace zentra
