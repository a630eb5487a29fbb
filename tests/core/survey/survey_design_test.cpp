/*
 * Checks how a survey design validates itself, which cautions it raises, and how it counts strata,
 * PSUs and degrees of freedom. Designs are built through one helper and kept in tables beside the
 * strings and numbers they must give, so a failure names its case. The first table holds
 * structural errors with their boundary cases, and those errors must reappear as blocking issues;
 * the second holds usable designs, whose issues are cautions. The later tests fix when two labels
 * count as the same and how replicate types are spelled. Messages are compared whole, so a change
 * of wording has to be made here too.
 */
#include "core/survey/survey_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using zentra::AnalysisReadinessIssue;
using zentra::AnalysisReadinessStatus;
using zentra::ReplicateType;
using zentra::ReplicateWeights;
using zentra::SurveyDesign;

using Labels = std::optional<std::vector<std::string>>;

// Only the weights are required, so a case spells out just the part it varies. Strata and clusters
// share one type, which means that swapping them still compiles; keep the arguments in the order
// of the aggregate's members.
SurveyDesign designOf(std::vector<double> weights, Labels strata = std::nullopt, Labels clusters = std::nullopt,
                      std::optional<std::vector<double>> fpc = std::nullopt,
                      std::optional<ReplicateWeights> replicate = std::nullopt, double level = 0.95) {
    return SurveyDesign{std::move(weights), std::move(strata), std::move(clusters), std::move(fpc),
                        std::move(replicate), level};
}

// NaN compares false with any number, so a check written as "reject if <= 0" would let it through.
// It is used below both as a weight and as a confidence level.
constexpr double kDesignNaN = std::numeric_limits<double>::quiet_NaN();

// An empty message list means the design must pass the structural checks, as in the jackknife and
// census cases.
struct StructuralCase {
    const char* what;
    SurveyDesign design;
    std::vector<std::string> messages;
};

// Order matters as well as content, since whole vectors are compared. A failing design must yield
// its errors and nothing else: five weights without strata would otherwise also raise the
// no-design caution, and the size check would fail.
TEST(SurveyDesignTest, StructuralMessagesInTheirOrder) {
    const std::vector<double> five{1, 1, 1, 1, 1};
    // Checks do not stop at the first failure: the correction {10, -1} has two values for five
    // weights and also a negative one, so both messages appear. A single check reports once,
    // however many values break it, as {1, 0, NaN} shows. The population limit is inclusive: in
    // stratum b 1.5 is below its 2 PSUs and is rejected, while 2 of 2 passes.
    const std::vector<StructuralCase> cases{
        {"empty", designOf({}), {"No observations were supplied."}},
        {"zero and NaN weight reported once", designOf({1, 0, kDesignNaN}),
         {"Sampling weights must all be finite and positive."}},
        {"strata length", designOf(five, Labels{{"a", "a", "b"}}),
         {"Stratum count (3) does not match the number of weights (5)."}},
        {"clusters length", designOf(five, std::nullopt, Labels{{"a"}}),
         {"Cluster/PSU count (1) does not match the number of weights (5)."}},
        {"fpc length and values", designOf(five, std::nullopt, std::nullopt, std::vector<double>{10, -1}),
         {"Finite population correction count (2) does not match the number of weights (5).",
          "Finite population correction values must be finite and positive."}},
        {"no replicates and a scale of the wrong count",
         designOf(five, std::nullopt, std::nullopt, std::nullopt,
                  ReplicateWeights{{}, ReplicateType::balancedRepeatedReplication, 0.0, std::vector<double>{1, 1}}),
         {"Replicate weights were supplied but contain no replicates.",
          "Replicate scale count must match the number of replicates."}},
        {"replicate length, Fay rho 1",
         designOf(five, std::nullopt, std::nullopt, std::nullopt,
                  ReplicateWeights{{{1, 1, 1}}, ReplicateType::fayBRR, 1.0, std::nullopt}),
         {"Each replicate weight vector must match the number of observations (5).",
          "Fay perturbation factor must be between 0 and 1."}},
        {"jackknife ignores rho",
         designOf(five, std::nullopt, std::nullopt, std::nullopt,
                  ReplicateWeights{{five}, ReplicateType::jackknife, 0.0, std::nullopt}),
         {}},
        {"confidence level 1", designOf(five, Labels{{"a", "a", "b", "b", "b"}}, Labels{{"1", "2", "1", "2", "3"}},
                                        std::nullopt, std::nullopt, 1.0),
         {"Confidence level must be between 0 and 1."}},
        {"confidence level NaN", designOf(five, std::nullopt, std::nullopt, std::nullopt, std::nullopt, kDesignNaN),
         {"Confidence level must be between 0 and 1."}},
        // A population count below the number of PSUs drawn from it.
        {"fpc below sampled PSUs",
         designOf({1, 1, 1, 1}, Labels{{"b", "b", "a", "a"}}, Labels{{"1", "2", "1", "2"}},
                  std::vector<double>{1.5, 1.5, 2, 2}),
         {"The finite population correction for stratum b is smaller than its 2 sampled PSUs."}},
        {"fpc equal to the sampled PSUs is a census",
         designOf({1, 1, 1, 1}, Labels{{"b", "b", "a", "a"}}, Labels{{"1", "2", "1", "2"}},
                  std::vector<double>{2, 2, 2, 2}),
         {}},
    };
    for (const StructuralCase& c : cases) {
        EXPECT_EQ(c.design.structuralErrors(), c.messages) << c.what;
        const auto issues = c.design.readinessIssues();
        // Designs without structural errors are skipped here because they may still carry
        // cautions, which the next test covers.
        if (!c.messages.empty()) {
            // The fatal form is needed: a longer issue list would make the loop read past the end
            // of the expected messages.
            ASSERT_EQ(issues.size(), c.messages.size()) << c.what;
            for (std::size_t i = 0; i < issues.size(); ++i) {
                EXPECT_EQ(issues[i].status, AnalysisReadinessStatus::blocked) << c.what;
                EXPECT_EQ(issues[i].message, c.messages[i]) << c.what;
            }
        }
    }
}

// The three numbers that close each case are strata, PSUs and degrees of freedom, in that order.
struct CautionCase {
    const char* what;
    SurveyDesign design;
    std::vector<std::string> cautions;
    std::int64_t strata, psus, df;
};

// Without replicates the degrees of freedom are PSUs minus strata, but at least 1: labels A, A, B
// without clusters give 3 - 2 = 1, and two strata of one PSU each give 2 - 2 = 0, raised to 1.
// With replicates it is their number minus 1 under the same floor, so ten give 9 and one gives 1.
TEST(SurveyDesignTest, CautionsCountsAndDegreesOfFreedom) {
    const std::string none =
        "No strata or clusters were supplied. Standard errors assume simple random sampling with weights; supply "
        "strata and cluster (PSU) ids for design-based variance.";
    const std::string noStrata = "No strata were supplied; the sample is treated as a single stratum.";
    const std::string noClusters = "No clusters (PSUs) were supplied; sampling is treated as element level within strata.";
    // The wording stays the same for one stratum or several; only the count changes.
    const auto single = [](int k) {
        return std::to_string(k) +
               " stratum/strata contain a single sampled PSU; those strata contribute no between-PSU variance and may "
               "understate the standard error.";
    };
    const std::vector<CautionCase> cases{
        {"three rows, no structure", designOf({1, 1, 1}), {none}, 1, 3, 2},
        {"strata only, B single", designOf({1, 1, 1}, Labels{{"A", "A", "B"}}), {noClusters, single(1)}, 2, 3, 1},
        {"same cluster label in two strata", designOf({1, 1}, Labels{{"A", "B"}}, Labels{{"c", "c"}}), {single(2)}, 2, 2, 1},
        {"clusters only", designOf({1, 1, 1, 1}, std::nullopt, Labels{{"a", "a", "b", "b"}}), {noStrata}, 1, 2, 1},
        {"full design", designOf({1, 1, 1, 1}, Labels{{"h", "h", "h", "h"}}, Labels{{"a", "b", "c", "d"}}), {}, 1, 4, 3},
        {"replicates only, one replicate",
         designOf({1, 1, 1}, std::nullopt, std::nullopt, std::nullopt,
                  ReplicateWeights{{{1, 1, 1}}, ReplicateType::jackknife, 0.0, std::nullopt}),
         {}, 1, 3, 1},
        {"replicates only, ten",
         designOf({1, 1}, std::nullopt, std::nullopt, std::nullopt,
                  ReplicateWeights{std::vector<std::vector<double>>(10, {1, 1}), ReplicateType::balancedRepeatedReplication,
                                   0.0, std::nullopt}),
         {}, 1, 2, 9},
    };
    for (const CautionCase& c : cases) {
        std::vector<std::string> messages;
        for (const AnalysisReadinessIssue& issue : c.design.readinessIssues()) {
            EXPECT_EQ(issue.status, AnalysisReadinessStatus::caution) << c.what;
            messages.push_back(issue.message);
        }
        EXPECT_EQ(messages, c.cautions) << c.what;
        EXPECT_EQ(c.design.stratumCount(), c.strata) << c.what;
        EXPECT_EQ(c.design.sampledPSUCount(), c.psus) << c.what;
        EXPECT_EQ(c.design.designDegreesOfFreedom(), c.df) << c.what;
    }
    // Cluster "c" is counted once per stratum, so both strata hold a single PSU. Their names come
    // back sorted, not in the input order B, A.
    EXPECT_EQ(designOf({1, 1}, Labels{{"B", "A"}}, Labels{{"c", "c"}}).singlePSUStrata(),
              (std::vector<std::string>{"A", "B"}));
    // Without clusters each row is its own PSU, named after its zero-based row index.
    EXPECT_EQ(designOf({1, 1}).resolvedClusters(), (std::vector<std::string>{"__elt_0", "__elt_1"}));
    // Rows without stratum labels form one stratum, but a design with no rows has none.
    EXPECT_EQ(designOf({}).stratumCount(), 0);
}

TEST(SurveyDesignTest, CanonicallyEquivalentLabelsNameOneStratumAndOnePSU) {
    // "é" precomposed and as "e" with a combining acute accent.
    const std::string composed = "r\xC3\xA9gion";
    // The \x escapes end only at a character that is not a hex digit. The "g" stops them here; a
    // letter from a to f in that place would be read as part of the escape.
    const std::string decomposed = "re\xCC\x81gion";
    const SurveyDesign design = designOf({1, 1, 1, 1}, Labels{{composed, decomposed, "nord", "nord"}},
                                         Labels{{"caf\xC3\xA9", "cafe\xCC\x81", "1", "2"}});
    EXPECT_EQ(design.stratumCount(), 2);
    // The two spellings of the first cluster merge into one PSU, and "1" and "2" in "nord" add two
    // more.
    EXPECT_EQ(design.sampledPSUCount(), 3);
    // Both spellings fall into one stratum with one shared PSU. The label is compared byte for
    // byte, so it must come back in its precomposed form.
    EXPECT_EQ(design.singlePSUStrata(), (std::vector<std::string>{composed}));
    // Labels that only look alike (a trailing blank) stay apart.
    EXPECT_EQ(designOf({1, 1}, Labels{{"a", "a "}}).stratumCount(), 2);
}

TEST(SurveyDesignTest, ReplicateTypeTexts) {
    EXPECT_EQ(zentra::rawValue(ReplicateType::fayBRR), "fayBRR");
    EXPECT_EQ(zentra::displayName(ReplicateType::balancedRepeatedReplication), "Balanced repeated replication");
    EXPECT_EQ(zentra::displayName(ReplicateType::fayBRR), "Fay balanced repeated replication");
    EXPECT_EQ(zentra::replicateTypeFromRawValue("jackknife"), ReplicateType::jackknife);
    // Raw values are matched with case, and an unknown spelling gives no value instead of a
    // default type.
    EXPECT_EQ(zentra::replicateTypeFromRawValue("Jackknife"), std::nullopt);
}

}  // namespace
