/*
 * Checks McNemar's test for paired yes/no data, given as four cell counts, as two lists of labels
 * or as two lists of booleans. Cells are in the order a, b, c, d, where b and c count the
 * discordant pairs, and the statistic and both p values depend on those two alone. The list forms
 * are checked mainly through the table they count, and the numbers through the form that takes
 * counts. Input that cannot be tested gives an empty result.
 */
#include "core/compare/mcnemar_test.h"

#include "tests/support/categorical_reference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zentra::AnalysisReadinessStatus;
using zentra::testing::categoricalReference;
using zentra::testing::closeRelative;
namespace McNemarTests = zentra::McNemarTests;

namespace {

using Labels = std::vector<std::string>;

// Must match the engine's caution word for word; m is b + c.
std::string fewDiscordantSentence(int m) {
    return "There are only " + std::to_string(m) +
           " discordant pairs. Use the exact binomial p-value; the chi-square approximation is unreliable when "
           "discordant pairs are few.";
}

}  // namespace

// The statistic is (|b - c| - 1)^2 / (b + c): for b = 5 and c = 15 that is 81/20 = 4.05. The exact
// p doubles the smaller binomial tail: 21700 of the 2^20 outcomes have at most 5 successes in 20.
// When b and c are equal, the doubled tail would pass 1, and the expected value is 1.
TEST(McNemarTests, WorkedTables) {
    struct Case {
        std::vector<std::int64_t> cells;
        double statistic, p, exactP;
        bool exactRecommended;
    };
    // Statistics and p values from R: mcnemar.test(matrix(c(a, c, b, d), 2)) and binom.test(b, b + c).
    const std::vector<Case> cases{
        {{10, 5, 15, 20}, 4.05, 0.044171344908442683, 2.0 * 21700.0 / 1048576.0, true},
        {{40, 2, 12, 30}, 81.0 / 14.0, 0.016156931261181291, 0.012939453125000003, true},
        {{0, 30, 30, 0}, 0.0, 1.0, 1.0, false},
        {{0, 13, 12, 0}, 0.0, 1.0, 1.0, false},  // b + c = 25: no caution
        {{0, 12, 12, 0}, 0.0, 1.0, 1.0, true},   // b + c = 24: the caution
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.cells));
        const auto r = McNemarTests::test(c.cells[0], c.cells[1], c.cells[2], c.cells[3]);
        ASSERT_TRUE(r);
        EXPECT_TRUE(closeRelative(r->statistic, c.statistic, 1e-12));
        EXPECT_TRUE(closeRelative(r->pValue, c.p)) << r->pValue;
        EXPECT_TRUE(closeRelative(r->exactPValue, c.exactP, 1e-12)) << r->exactPValue;
        EXPECT_EQ(r->usesExactRecommended, c.exactRecommended);
        const int m = static_cast<int>(c.cells[1] + c.cells[2]);
        if (c.exactRecommended) {
            ASSERT_EQ(r->readiness.issues.size(), 1u);
            EXPECT_EQ(r->readiness.issues[0].message, fewDiscordantSentence(m));
            EXPECT_EQ(r->readiness.status, AnalysisReadinessStatus::caution);
        } else {
            EXPECT_TRUE(r->readiness.issues.empty());
            EXPECT_EQ(r->readiness.status, AnalysisReadinessStatus::ready);
        }
        EXPECT_EQ(r->readiness.totalRows, c.cells[0] + c.cells[1] + c.cells[2] + c.cells[3]);
        // The requirement is filled in on every result, including those that meet it.
        EXPECT_EQ(r->readiness.minimumRequired, "at least one discordant pair (b + c > 0)");
        EXPECT_EQ(r->observed, c.cells);
        EXPECT_EQ(r->degreesOfFreedom, 1);
    }
    // No discordant pair would mean dividing by b + c = 0. In the next call b + c is 1, so it is
    // the negative count itself that is refused.
    EXPECT_FALSE(McNemarTests::test(5, 0, 0, 7));
    EXPECT_FALSE(McNemarTests::test(5, -1, 2, 7));
}

TEST(McNemarTests, BooleanAndTextForms) {
    // Reference level = the before label of the first complete pair.
    const auto yes = McNemarTests::test(Labels{"yes", "yes", "no"}, Labels{"no", "yes", "yes"});
    ASSERT_TRUE(yes);
    // The reference level is "yes": yes to no is b, yes to yes is a, and no to yes is c.
    EXPECT_EQ(yes->observed, (std::vector<std::int64_t>{1, 1, 1, 0}));

    // The "NA" row is dropped, which leaves three pairs from pre to post. The two levels are
    // gathered from both lists together, since neither list holds both of them.
    const auto prePost = McNemarTests::test(Labels{"pre", "pre", "NA", "pre"}, Labels{"post", "post", "post", "post"});
    ASSERT_TRUE(prePost);
    EXPECT_EQ(prePost->observed, (std::vector<std::int64_t>{0, 3, 0, 0}));

    // "no" first met after a blank before-cell: the first complete pair still decides.
    const auto skipped = McNemarTests::test(Labels{"", "no", "yes"}, Labels{"yes", "yes", "yes"});
    ASSERT_TRUE(skipped);
    EXPECT_EQ(skipped->observed, (std::vector<std::int64_t>{0, 1, 0, 1}));  // no→yes is b, yes→yes is d

    // A third label anywhere makes the table larger than 2 x 2, so nothing is returned.
    EXPECT_FALSE(McNemarTests::test(Labels{"yes", "no", "unsure"}, Labels{"no", "yes", "yes"}));
    EXPECT_FALSE(McNemarTests::test(Labels{"yes", "yes"}, Labels{"yes", "yes"}));  // one level
    // Lists of unequal length cannot be paired row by row.
    EXPECT_FALSE(McNemarTests::test(Labels{"yes"}, Labels{"yes", "no"}));
    EXPECT_FALSE(McNemarTests::test(std::vector<bool>{}, std::vector<bool>{}));
    // True is the reference level: one true/true pair is a, one true/false is b, and two
    // false/true are c. The whole results are compared, so the boolean form must give the same
    // readiness and p values as the counts.
    EXPECT_EQ(McNemarTests::test(std::vector<bool>{true, true, false, false}, std::vector<bool>{true, false, true, true}),
              McNemarTests::test(1, 1, 2, 0));
}

TEST(McNemarTests, AgreesWithR) {
    // R: mcnemar.test(correct = TRUE) and binom.test(b, b + c). For b = c the engine floors
    // |b − c| − 1 at 0 where R leaves the correction out; both give 0.
    for (const auto& entry : categoricalReference()["mcnemar"]) {
        // The reference cells must be in the engine's order a, b, c, d. R fills a matrix by
        // column, which is why the calls quoted above pass a, c, b, d.
        const auto cells = entry["cells"].get<std::vector<std::int64_t>>();
        SCOPED_TRACE(::testing::PrintToString(cells));
        const auto r = McNemarTests::test(cells[0], cells[1], cells[2], cells[3]);
        ASSERT_TRUE(r);
        EXPECT_TRUE(closeRelative(r->statistic, entry["statistic"]));
        EXPECT_TRUE(closeRelative(r->pValue, entry["p"])) << r->pValue;
        EXPECT_TRUE(closeRelative(r->exactPValue, entry["exactP"])) << r->exactPValue;
    }
}
