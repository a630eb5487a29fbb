/*
 * Pins down how model text becomes a list of terms, and the exact message given when it does not.
 * Statements end at a line break or ";", each is split at its operator, and the right-hand side is
 * split at "+" into terms that may carry a "number*" prefix. Backticks shield all of these
 * characters inside a name. Failures arrive as a thrown SEMSyntaxError, which a helper turns into
 * a string so that good and bad input can be compared in tables.
 */
#include "core/latent/sem_model_syntax.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace zentra {
namespace {

using Op = SEMSyntaxOperator;

// Accepted text returns "(parsed)", which matches no expected message, so a statement that should
// have been refused fails its comparison and the remaining cases still run.
std::string syntaxErrorOf(const std::string& text) {
    try {
        SEMModelSpecParser::parse(text);
    } catch (const SEMSyntaxError& error) {
        return error.message;
    }
    return "(parsed)";
}

TEST(SEMModelSpecParser, RejectsEachMalformedStatementWithItsMessage) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Messages quote the trimmed statement without its comment, so "  ~ x # note" is reported as
    // "~ x", and only the failing statement of several. Splitting at "+" comes before the "*"
    // prefix is read: "1e+3*x" falls into "1e" and "3*x", and "1e" is refused as a name. Only the
    // first "*" separates a prefix, so "1*x1*x2" leaves the name "x1*x2".
    const std::vector<Case> cases{
        {"", "Model is empty: no parsable terms found."},
        {"  \n# only a comment\n\t\n", "Model is empty: no parsable terms found."},
        {"y x", "Line has no recognized operator (=~, ~, or ~~): \"y x\""},
        {"`y ~ x`", "Line has no recognized operator (=~, ~, or ~~): \"`y ~ x`\""},
        {"  ~ x # note", "Empty left-hand side in: \"~ x\""},
        {"y ~   ", "Empty right-hand side in: \"y ~\""},
        {"2x ~ y", "Invalid left-hand side name \"2x\"."},
        {"`` ~ y", "Invalid left-hand side name \"``\"."},
        {"y ~ x +", "Empty term in right-hand side of: \"y ~ x +\""},
        {"y ~ + x", "Empty term in right-hand side of: \"y ~ + x\""},
        {"y ~ x ++ z", "Empty term in right-hand side of: \"y ~ x ++ z\""},
        {"a =~ b ~~ c", "Invalid right-hand side name \"b ~~ c\"."},
        {"y ~ 1*x1*x2", "Invalid right-hand side name \"x1*x2\"."},
        {"y ~ 1e+3*x", "Invalid right-hand side name \"1e\"."},
        {"y ~ .5", "Invalid right-hand side name \".5\"."},
        // A fixed value the estimator could never use is refused rather than dropped.
        {"F =~ inf*x1", "Invalid fixed value \"inf\" in: \"F =~ inf*x1\"."},
        {"F =~ x1 + NaN * x2", "Invalid fixed value \"NaN\" in: \"F =~ x1 + NaN * x2\"."},
        {"F =~ x1\ny ~ -INFINITY*x", "Invalid fixed value \"-INFINITY\" in: \"y ~ -INFINITY*x\"."},
    };
    for (const auto& c : cases) EXPECT_EQ(syntaxErrorOf(c.text), c.message) << c.text;
}

TEST(SEMModelSpecParser, ReadsTermsAndNameListsInOrderOfAppearance) {
    const auto spec = SEMModelSpecParser::parse("F =~ x1 + x2\nG =~ x3 + x4\nG ~ F");
    EXPECT_EQ(spec.latentVariables, (std::vector<std::string>{"F", "G"}));
    // Names are listed at first appearance, left side before right, so G follows x2 although it is
    // a latent variable.
    EXPECT_EQ(spec.allVariables, (std::vector<std::string>{"F", "x1", "x2", "G", "x3", "x4"}));
    ASSERT_EQ(spec.terms.size(), 5u);
    // Each "+" makes a term of its own, so the two measurement lines fill terms 0 to 3 and the
    // regression is term 4.
    EXPECT_EQ(spec.terms[4], (SEMSyntaxTerm{"G", Op::regression, "F", std::nullopt}));

    // A repeated statement keeps both terms, while the name lists hold each name once. The "\r\n"
    // ending must not leave a stray character on x1.
    const auto repeated = SEMModelSpecParser::parse("F =~ x1\r\nF =~ x1");
    EXPECT_EQ(repeated.terms.size(), 2u);
    EXPECT_EQ(repeated.terms[0], repeated.terms[1]);
    EXPECT_EQ(repeated.latentVariables, (std::vector<std::string>{"F"}));
    EXPECT_EQ(repeated.allVariables, (std::vector<std::string>{"F", "x1"}));
}

TEST(SEMModelSpecParser, OperatorPrecedenceCommentsAndStatementSplits) {
    struct Case {
        std::string text;
        std::vector<SEMSyntaxTerm> terms;
    };
    // Backticks are removed from the stored name, and the separators inside them count as plain
    // text, so `x ~ 1` is one variable. The last case surrounds the operators with a no-break
    // space, an ideographic space and an em space, which must be trimmed like ordinary blanks.
    const std::vector<Case> cases{
        {"x1 ~~ x1", {{"x1", Op::covariance, "x1", std::nullopt}}},
        {"y ~ x # note", {{"y", Op::regression, "x", std::nullopt}}},
        // A ";" after "#" still starts a statement: lines are split before comments are cut.
        {"y ~ x # note; z ~ w",
         {{"y", Op::regression, "x", std::nullopt}, {"z", Op::regression, "w", std::nullopt}}},
        {"y ~ x; z ~~ w", {{"y", Op::regression, "x", std::nullopt}, {"z", Op::covariance, "w", std::nullopt}}},
        {"`my item` ~ x", {{"my item", Op::regression, "x", std::nullopt}}},
        {"`a;b` ~ `a#b`", {{"a;b", Op::regression, "a#b", std::nullopt}}},
        {"y ~ `x ~ 1` + `p+q`", {{"y", Op::regression, "x ~ 1", std::nullopt}, {"y", Op::regression, "p+q", std::nullopt}}},
        {"x.1 ~ y_2", {{"x.1", Op::regression, "y_2", std::nullopt}}},
        {"\u00e9t\u00e9 ~ x\u0661", {{"\u00e9t\u00e9", Op::regression, "x\u0661", std::nullopt}}},
        {"_f\u00a0=~\u3000x1\t+\u2003x2", {{"_f", Op::measurement, "x1", std::nullopt}, {"_f", Op::measurement, "x2", std::nullopt}}},
    };
    for (const auto& c : cases) EXPECT_EQ(SEMModelSpecParser::parse(c.text).terms, c.terms) << c.text;
    // "=~" wins wherever it stands, so the "~" before it stays in the left-hand side.
    EXPECT_EQ(syntaxErrorOf("y ~x=~ z"), "Invalid left-hand side name \"y ~x\".");
    // A digit of any script may follow a letter but not start a name.
    EXPECT_EQ(syntaxErrorOf("\u00e9t\u00e9 ~ \u0661x"), "Invalid right-hand side name \"\u0661x\".");
}

TEST(SEMModelSpecParser, FixedValuesOnlyFromNumbers) {
    struct Case {
        std::string text;
        std::optional<double> fixed;
    };
    // "2e-1" survives as a prefix because only "+" splits terms, and the hexadecimal 0x1p-1 is 1 *
    // 2^-1 = 0.5. A prefix that is not entirely a number, such as NA, a label or "1,5", is
    // accepted but leaves the term without a fixed value.
    const std::vector<Case> cases{
        {"y ~ 0.5*x", 0.5},   {"y ~ -0.5*x", -0.5}, {"y ~ 2e-1 * x", 0.2},
        {"y ~ 0x1p-1*x", 0.5}, {"y ~ NA*x", std::nullopt}, {"y ~ a1*x", std::nullopt},
        {"y ~ start(0.5)*x", std::nullopt}, {"y ~ *x", std::nullopt}, {"y ~ 1,5*x", std::nullopt},
        {"y ~ `a*b`", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto spec = SEMModelSpecParser::parse(c.text);
        ASSERT_EQ(spec.terms.size(), 1u) << c.text;
        EXPECT_EQ(spec.terms[0].fixedValue, c.fixed) << c.text;
    }
    // The star inside backticks belongs to the name and does not start a prefix.
    EXPECT_EQ(SEMModelSpecParser::parse("y ~ `a*b`").terms[0].rhs, "a*b");
}

TEST(SEMModelSpecParser, CanonicallyEquivalentNamesAreOneName) {
    // "é" precomposed (U+00E9) and decomposed (e + U+0301).
    const auto spec = SEMModelSpecParser::parse("F =~ caf\u00e9 + `cafe\u0301`\ncafe\u0301 ~~ caf\u00e9");
    // Both spellings are stored in the precomposed form, so a later comparison of plain strings is
    // enough to match them.
    EXPECT_EQ(spec.allVariables, (std::vector<std::string>{"F", "caf\u00e9"}));
    EXPECT_EQ(spec.terms[1].rhs, "caf\u00e9");
    // Written with one spelling on each side, the last statement must come out as a variable's
    // covariance with itself, that is, a variance.
    EXPECT_EQ(spec.terms[2].lhs, spec.terms[2].rhs);
}

TEST(SEMModelSpecParser, OperatorRawValues) {
    // Converting to text and back must return the same operator, and text that is no operator
    // gives nullopt instead of a default.
    for (const auto op : {Op::measurement, Op::regression, Op::covariance}) {
        EXPECT_EQ(semSyntaxOperatorFromRawValue(rawValue(op)), op);
    }
    EXPECT_EQ(semSyntaxOperatorFromRawValue("~~~"), std::nullopt);
}

}  // namespace
}  // namespace zentra
