#pragma once

// How a survey sample was drawn: a sampling weight per observation, optional stratum and cluster
// (primary sampling unit) labels, an optional finite population correction, optional replicate
// weights, and the confidence level of the intervals built on it. The record accepts anything;
// its problems are reported by structuralErrors() and readinessIssues(), which every estimator
// asks first.
//
// Labels are compared by canonical equivalence (NFC): a precomposed letter and the same letter
// with a combining mark name one stratum or cluster. Clusters are nested in strata: one cluster
// label in two strata names two PSUs.

#include "core/model/analysis_readiness.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

enum class ReplicateType { balancedRepeatedReplication, fayBRR, jackknife };

inline constexpr std::array<ReplicateType, 3> allReplicateTypes{
    ReplicateType::balancedRepeatedReplication, ReplicateType::fayBRR, ReplicateType::jackknife};

// The stored text ("balancedRepeatedReplication", "fayBRR", "jackknife"); also the type's id.
std::string_view rawValue(ReplicateType type);
std::string_view displayName(ReplicateType type);
std::optional<ReplicateType> replicateTypeFromRawValue(std::string_view text);

struct ReplicateWeights {
    std::vector<std::vector<double>> weights;  // weights[r][i]: replicate r, observation i
    ReplicateType type = ReplicateType::jackknife;
    double fayRho = 0.0;                               // fayBRR only
    std::optional<std::vector<double>> replicateScale;  // jackknife only: one multiplier per replicate

    std::int64_t replicateCount() const { return static_cast<std::int64_t>(weights.size()); }

    bool operator==(const ReplicateWeights&) const = default;
};

struct SurveyDesign {
    std::vector<double> weights;
    std::optional<std::vector<std::string>> strata;
    std::optional<std::vector<std::string>> clusters;
    // Population count of PSUs in the observation's stratum (of elements without clusters).
    std::optional<std::vector<double>> fpc;
    std::optional<ReplicateWeights> replicateWeights;
    double confidenceLevel = 0.95;

    std::int64_t observationCount() const { return static_cast<std::int64_t>(weights.size()); }

    // One user-facing sentence per failed check, in a fixed order; empty for a usable design.
    std::vector<std::string> structuralErrors() const;
    // The structural errors as blocking issues, or else the design cautions (none for a
    // replicate design).
    std::vector<AnalysisReadinessIssue> readinessIssues() const;

    // The members below pair strata[i] with clusters[i]; they need a design without structural
    // errors.
    std::int64_t stratumCount() const;
    std::int64_t sampledPSUCount() const;
    // Strata whose observations share one cluster label, in code-point order.
    std::vector<std::string> singlePSUStrata() const;
    // clusters[i], or "__elt_" and the row number from 0 when there are no clusters.
    std::vector<std::string> resolvedClusters() const;
    // PSUs minus strata (at least 1); R - 1 (at least 1) for a replicate design without strata
    // or clusters.
    std::int64_t designDegreesOfFreedom() const;

    bool operator==(const SurveyDesign&) const = default;
};

}  // namespace zentra
