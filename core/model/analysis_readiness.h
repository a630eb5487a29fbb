#pragma once

// The verdict every analysis result carries: could it run, what does it need at the least, how
// many rows and cases it saw, and the issues it found, in the order it found them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zentra {

enum class AnalysisReadinessStatus { ready, caution, blocked };

inline constexpr std::array<AnalysisReadinessStatus, 3> allAnalysisReadinessStatuses{
    AnalysisReadinessStatus::ready, AnalysisReadinessStatus::caution,
    AnalysisReadinessStatus::blocked};

// The stored text value ("ready", "caution", "blocked"); also the status's id.
std::string_view rawValue(AnalysisReadinessStatus status);
std::string_view displayName(AnalysisReadinessStatus status);
// Any text other than the three raw values gives no status.
std::optional<AnalysisReadinessStatus> analysisReadinessStatusFromRawValue(std::string_view text);

struct AnalysisReadinessIssue {
    AnalysisReadinessStatus status = AnalysisReadinessStatus::ready;
    std::string message;

    // Status text, a hyphen-minus, then the message: equal issues share one id.
    std::string id() const;

    bool operator==(const AnalysisReadinessIssue&) const = default;
};

struct AnalysisReadiness {
    AnalysisReadinessStatus status = AnalysisReadinessStatus::ready;
    std::string minimumRequired;
    std::int64_t totalRows = 0;
    std::int64_t validCases = 0;
    std::optional<std::int64_t> usableGroups;
    std::vector<AnalysisReadinessIssue> issues;

    bool canRun() const { return status != AnalysisReadinessStatus::blocked; }

    bool operator==(const AnalysisReadiness&) const = default;
};

// JSON form. Decoding throws nlohmann::json exceptions (the same family every other decoder of
// the project file throws): a missing required key, a value of the wrong type, or a status text
// that is none of the three.
void to_json(nlohmann::json& j, AnalysisReadinessStatus status);
void from_json(const nlohmann::json& j, AnalysisReadinessStatus& status);
void to_json(nlohmann::json& j, const AnalysisReadinessIssue& issue);
void from_json(const nlohmann::json& j, AnalysisReadinessIssue& issue);
void to_json(nlohmann::json& j, const AnalysisReadiness& readiness);
void from_json(const nlohmann::json& j, AnalysisReadiness& readiness);

}  // namespace zentra

template <>
struct std::hash<zentra::AnalysisReadinessStatus> {
    std::size_t operator()(zentra::AnalysisReadinessStatus status) const noexcept;
};
template <>
struct std::hash<zentra::AnalysisReadinessIssue> {
    std::size_t operator()(const zentra::AnalysisReadinessIssue& issue) const noexcept;
};
template <>
struct std::hash<zentra::AnalysisReadiness> {
    std::size_t operator()(const zentra::AnalysisReadiness& readiness) const noexcept;
};
