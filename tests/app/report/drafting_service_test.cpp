// The drafting service's prompts, instructions, revisions and sanitizer.

#include "app/report/drafting_service.h"

#include <gtest/gtest.h>

namespace zentra::drafting_service_test {

namespace DS = DraftingService;

TEST(DraftingService, InstructionsAndPrompts) {
    // Only the lengths are pinned, so a rewording that adds or removes characters fails here until
    // the number is updated, while a swap of equal length passes unnoticed.
    EXPECT_EQ(DS::explanationInstructions().size(), 2123);
    EXPECT_EQ(DS::manuscriptInstructions().size(), 655);
    EXPECT_EQ(DS::interpretRequest(QStringLiteral("F(2, 57) = 4.31")).prompt, QStringLiteral("F(2, 57) = 4.31"));
    // An empty revision must leave the prompt exactly as if none had been given, with no dangling
    // revision heading.
    EXPECT_EQ(DS::interpretRequest(QStringLiteral("R"), QString()).prompt, QStringLiteral("R"));
    EXPECT_EQ(DS::interpretRequest(QStringLiteral("R"), QStringLiteral("Shorter")).prompt,
              QStringLiteral("R\n\nRevision request (keep every other rule above): Shorter"));
    // Findings are numbered from 1 in list order with a blank line between them and none after the
    // last.
    const DraftingRequest draft = DS::draftSummaryRequest({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    EXPECT_EQ(draft.prompt, QStringLiteral("Findings to synthesize:\n\n1. A\n\n2. B\n\n3. C"));
    EXPECT_EQ(draft.instructions, DS::manuscriptInstructions());
}

TEST(DraftingService, RefinementsInButtonOrder) {
    QStringList titles;
    for (DraftingRefinement r : DS::allRefinements) titles << DS::refinementTitle(r);
    EXPECT_EQ(titles, (QStringList{"Shorter", "Simpler language", "More formal", "Add limitations"}));
    EXPECT_EQ(DS::refinementFromTitle(QStringLiteral("Shorter")), DraftingRefinement::shorter);
    // Lookup takes the exact title: a different case or a mere prefix yields no refinement.
    EXPECT_FALSE(DS::refinementFromTitle(QStringLiteral("shorter")));
    EXPECT_FALSE(DS::refinementFromTitle(QStringLiteral("Short")));
    EXPECT_EQ(DS::refinementInstruction(DraftingRefinement::limitations),
              QStringLiteral("Add one or two sentences that honestly note the limitations of this result."));
}

TEST(DraftingService, SanitizerTable) {
    // The near misses matter most. "RESPONSE: ..." loses its whole line but "Response time was
    // longer" stays; "Format: y" goes but "Formatting matters" stays; the bare identifier t_test_2
    // goes but "p_value is .03" stays. Bullets ahead of the first prose are dropped, while "-
    // kept" after it survives. Runs of blank lines shrink to one, outer whitespace is trimmed but
    // a later line's indent remains, and input with nothing worth keeping gives an empty string.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"RESPONSE: The difference was significant.\nResponse time was longer in group B.",
         "Response time was longer in group B."},
        {"I have called the statistics tool.\n\n- step one\n• step two\nThe result holds.\n- kept", "The result holds.\n- kept"},
        {"tool_result\nt_test_2\np_value is .03", "p_value is .03"},
        {"{\"a\": 1}\n[1, 2]\n\"quoted\"\n, trailing\n```json\nKept line.", "Kept line."},
        {"\n\n\nFirst.\n\n\n\nSecond.\n\n", "First.\n\nSecond."},
        {"TOOL_CALL\nOUTPUT: x\nFormat: y\nFormatting matters here.", "Formatting matters here."},
        {"tool_call(foo)\nText.", "Text."},
        {"   indented kept\n  also", "indented kept\n  also"},
        {"```\n{}\nRESPONSE", ""},
    };
    // The raw input is streamed on failure to identify the row, as the loop carries on after a
    // mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(DS::sanitized(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(DraftingService, TheDefaultBackendSaysWhyItCannotAnswer) {
    UnavailableDraftingBackend backend;
    // The wording is left open; it just must not be empty.
    EXPECT_FALSE(backend.unavailableReason().isEmpty());
    EXPECT_FALSE(backend.runsOnThisComputer());
    // Even an entirely empty request has to come back as an outcome with its error set.
    const DraftingOutcome outcome = backend.respond({}, {}, {});
    EXPECT_TRUE(outcome.error);
}

}  // namespace zentra::drafting_service_test
