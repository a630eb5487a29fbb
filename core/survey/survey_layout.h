#pragma once

// The design's labels as small integer codes, built once per analysis: a stratum code and a PSU
// code per observation, the stratum of each PSU, and which labels are missing-value markers.
// Every label is tested and normalised once per distinct spelling, so a million rows cost one
// hash lookup each.

#include "core/survey/survey_design.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zentra::SurveyLayout {

inline constexpr std::string_view kWholeSampleStratum = "__all__";

struct DesignLayout {
    std::int64_t rows = 0;
    bool hasStrata = false;
    bool hasClusters = false;
    std::vector<std::int32_t> stratumOf;     // per row
    std::vector<std::int32_t> psuOf;         // per row
    std::vector<std::int32_t> stratumOfPsu;  // per PSU
    std::vector<std::string> stratumLabels;  // per stratum: its first spelling
    std::vector<std::string> stratumKeys;    // per stratum: its canonical (NFC) form
    // Per row: its stratum or cluster label (when given) is empty or a missing-value marker.
    std::vector<char> labelMissing;

    std::int64_t stratumCount() const { return static_cast<std::int64_t>(stratumLabels.size()); }
    std::int64_t psuCount() const { return static_cast<std::int64_t>(stratumOfPsu.size()); }
};

// The first `rows` observations of the design (rows at most the design's size; the label columns,
// when present, at least that long).
DesignLayout layoutOf(const SurveyDesign& design, std::int64_t rows);
DesignLayout layoutOf(const SurveyDesign& design);

// The number of PSUs of each stratum.
std::vector<std::int64_t> psusPerStratum(const DesignLayout& layout);

// Stratum codes of single-PSU strata, in code-point order of their labels.
std::vector<std::int32_t> singlePSUStrataCodes(const DesignLayout& layout);

// Readiness of a design whose layout is already built (the same issues as
// SurveyDesign::readinessIssues()).
std::vector<AnalysisReadinessIssue> readinessIssues(const SurveyDesign& design, const DesignLayout& layout);
std::int64_t designDegreesOfFreedom(const SurveyDesign& design, const DesignLayout& layout);

// A structurally valid design's layout, or nothing when the design has structural errors.
bool hasBlockingIssue(const std::vector<AnalysisReadinessIssue>& issues);
AnalysisReadinessStatus statusOf(const std::vector<AnalysisReadinessIssue>& issues);

// A label test shared by the models' case selection: empty, or a missing-value marker once
// trimmed and lower-cased.
bool labelIsMissing(std::string_view label);

// Between-PSU covariance of the score totals: `u` is rows x p, row-major, one row per observation
// of the layout.
std::vector<double> scoreCovariance(std::span<const double> u, std::int64_t p, const DesignLayout& layout);

}  // namespace zentra::SurveyLayout
