/*
 * Fixes the contract of the readiness record: its status texts and their lookup, the id of an
 * issue, equality with a matching hash, and the JSON form with its failures. The equality and JSON
 * tests start from sampleReadiness, which builds a fresh caution record with two issues and no
 * group count, and they alter copies of it. An absent group count stays distinct from a count of 0
 * in both comparison and JSON.
 */
#include "core/model/analysis_readiness.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unordered_set>

namespace zentra {
namespace {

// The values follow the member order, so the empty optional is usableGroups. Two issues are needed
// for the tests that swap them or damage the second one.
AnalysisReadiness sampleReadiness() {
    return AnalysisReadiness{AnalysisReadinessStatus::caution,
                             "at least two groups with two cases each",
                             120,
                             114,
                             std::nullopt,
                             {{AnalysisReadinessStatus::caution, "Group sizes are unequal."},
                              {AnalysisReadinessStatus::ready, "Variances look similar."}}};
}

TEST(AnalysisReadinessStatus, TextsAndLookup) {
    struct Case {
        AnalysisReadinessStatus status;
        const char* raw;
        const char* display;
        bool canRun;
    };
    const Case cases[] = {{AnalysisReadinessStatus::ready, "ready", "Ready", true},
                          {AnalysisReadinessStatus::caution, "caution", "Ready with cautions", true},
                          {AnalysisReadinessStatus::blocked, "blocked", "Blocked", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(rawValue(c.status), c.raw);
        EXPECT_EQ(displayName(c.status), c.display);
        EXPECT_EQ(analysisReadinessStatusFromRawValue(c.raw), c.status);
        // Only the status is set here, so canRun has to follow from it without any issues or row
        // counts.
        AnalysisReadiness r;
        r.status = c.status;
        EXPECT_EQ(r.canRun(), c.canRun) << c.raw;
    }
    // Lookup takes the exact raw text: a capital letter, as in the display name, is enough to
    // miss.
    EXPECT_EQ(analysisReadinessStatusFromRawValue("Ready"), std::nullopt);
    EXPECT_EQ(analysisReadinessStatusFromRawValue(""), std::nullopt);
    EXPECT_EQ(allAnalysisReadinessStatuses.front(), AnalysisReadinessStatus::ready);
    EXPECT_EQ(allAnalysisReadinessStatuses.back(), AnalysisReadinessStatus::blocked);
}

TEST(AnalysisReadinessIssue, IdJoinsStatusAndMessage) {
    const AnalysisReadinessIssue issue{AnalysisReadinessStatus::blocked,
                                       "Fewer than three complete cases are available."};
    EXPECT_EQ(issue.id(), "blocked-Fewer than three complete cases are available.");
    // An empty message still leaves the hyphen in place.
    EXPECT_EQ((AnalysisReadinessIssue{AnalysisReadinessStatus::caution, ""}).id(), "caution-");
}

TEST(AnalysisReadiness, EqualityIsFieldwiseAndOrdered) {
    const auto base = sampleReadiness();
    auto withZeroGroups = base;
    withZeroGroups.usableGroups = 0;
    // No group count and a count of 0 are different records.
    EXPECT_NE(base, withZeroGroups);

    auto reordered = base;
    std::swap(reordered.issues[0], reordered.issues[1]);
    EXPECT_NE(base, reordered);

    auto otherCases = base;
    otherCases.validCases = 113;
    EXPECT_NE(base, otherCases);

    EXPECT_EQ(base, sampleReadiness());
    // The two records are built separately, so equal hashes must come from their contents, as
    // unordered containers require.
    EXPECT_EQ(std::hash<AnalysisReadiness>{}(base), std::hash<AnalysisReadiness>{}(sampleReadiness()));
    // Four records go in, but the last equals base, so three remain.
    std::unordered_set<AnalysisReadiness> set{base, withZeroGroups, reordered, sampleReadiness()};
    EXPECT_EQ(set.size(), 3u);
}

TEST(AnalysisReadinessJson, RoundTripsAndOmitsAbsentGroups) {
    const auto absent = sampleReadiness();
    const nlohmann::json encoded = absent;
    // An absent count leaves the key out altogether; it is not written as null.
    EXPECT_FALSE(encoded.contains("usableGroups"));
    EXPECT_EQ(encoded.at("status"), "caution");
    EXPECT_TRUE(encoded.at("totalRows").is_number_integer());
    // The id can be rebuilt from status and message, so it is not stored.
    EXPECT_FALSE(encoded.at("issues").at(0).contains("id"));
    EXPECT_EQ(encoded.get<AnalysisReadiness>(), absent);

    auto present = absent;
    present.usableGroups = 0;
    const nlohmann::json encodedPresent = present;
    // A count of 0 is written, since dropping it would read back as absent.
    EXPECT_EQ(encodedPresent.at("usableGroups"), 0);
    EXPECT_EQ(encodedPresent.get<AnalysisReadiness>(), present);

    auto withNull = encoded;
    // On reading, null means the same as a missing key.
    withNull["usableGroups"] = nullptr;
    EXPECT_EQ(withNull.get<AnalysisReadiness>().usableGroups, std::nullopt);
}

// One bad field, even inside a nested issue, must throw and not yield a partly filled record.
TEST(AnalysisReadinessJson, MalformedInputFailsTheWholeRecord) {
    const nlohmann::json good = sampleReadiness();
    // Each call changes its own copy of the good record, so a case holds just one defect.
    const auto mutated = [&](auto&& change) {
        auto j = good;
        change(j);
        return j;
    };
    // Numbers are not converted: the text "120" is refused as a count, and 114.5 is refused too
    // and not cut to 114. An unknown status text must also surface as a JSON exception, not as a
    // default status.
    const nlohmann::json bad[] = {
        mutated([](nlohmann::json& j) { j["status"] = "unknown"; }),
        mutated([](nlohmann::json& j) { j["status"] = 1; }),
        mutated([](nlohmann::json& j) { j.erase("minimumRequired"); }),
        mutated([](nlohmann::json& j) { j.erase("issues"); }),
        mutated([](nlohmann::json& j) { j["totalRows"] = "120"; }),
        mutated([](nlohmann::json& j) { j["validCases"] = 114.5; }),
        mutated([](nlohmann::json& j) { j["usableGroups"] = "3"; }),
        mutated([](nlohmann::json& j) { j["issues"][0].erase("message"); }),
        mutated([](nlohmann::json& j) { j["issues"][1]["status"] = "fine"; }),
        mutated([](nlohmann::json& j) { j["issues"] = "none"; }),
        nlohmann::json::array(),
    };
    for (const auto& j : bad) {
        EXPECT_THROW((void)j.get<AnalysisReadiness>(), nlohmann::json::exception) << j.dump();
    }
}

}  // namespace
}  // namespace zentra
