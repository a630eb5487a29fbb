// APA number style and the SEM diagram backfill: plain functions over report tables.
#include "app/report/apa_format.h"

#include <gtest/gtest.h>

#include "app/report/sem_diagram_backfill.h"

using namespace zentra;

// Headers are matched after trimming, and letter case counts only for some: "r" qualifies and "R"
// does not, "F2" does and "f1" does not, yet "p" and "P" both do, as do "rmsea" and "RMSEA".
TEST(APAFormat, DropsLeadingZeroByHeader) {
    struct Case {
        const char* header;
        bool drops;
    };
    // Near misses sit beside the matches to pin the edges: "p-value" but not "pr", "Std." but not
    // "Std", "12" but not "1a", "F2" but not the bare "F".
    const Case cases[] = {
        {"p", true},          {" r ", true},       {"\tr", true},          {"R", false},
        {"R²", true},         {"F2", true},        {"F", false},           {"f1", false},
        {"1", true},          {"12", true},        {"1a", false},          {"p-value", true},
        {"p (two-tailed)", true}, {"P", true},     {"pr", false},          {"Mean", false},
        {"α if deleted", true}, {"ω", true},       {"Std. beta", true},    {"Theta", true},
        {"Loading", true},    {"Wilks' lambda", true}, {"pillai", true},   {"rmsea", true},
        {"RMSEA", true},      {"Canonical r", true}, {"canonical R", true}, {"Cramer V", true},
        {"η²p", true},        {"ICC", true},       {"Entropy", true},      {"SD", false},
        {"t", false},         {"Std.", true},      {"Std", false},         {"h2", true},
    };
    for (const Case& c : cases) EXPECT_EQ(APAFormat::dropsLeadingZero(c.header), c.drops) << c.header;
}

TEST(APAFormat, NormalizeRewritesOnlyTheStartOfQualifyingCells) {
    ReportTable table;
    table.headers = {"Variable", "p", "r"};
    // Only the p and r columns qualify, so the "0.5" under Variable stays. Within them a cell
    // changes only if it starts with "0." or "-0.": "-0.12" becomes "-.12", while " 0.4" with its
    // leading space, "−0.3" with a typographic minus, "1.00" and a bare "0" are left alone. In
    // "0.52 [0.31, 0.70]" the interval keeps its zeros. The fourth cell of the last row has no
    // header above it and stays too.
    table.rows = {{"0.5", "0.000", "-0.12"},
                  {"x", "1.00", "< .001"},
                  {"y", "0.52 [0.31, 0.70]", " 0.4"},
                  {"z", "−0.3", "0"},
                  {"w", "0.9", "0.1", "0.77"}};
    table.note = "kept";
    table.title = "kept too";
    const ReportTable out = APAFormat::normalize(table);
    const QList<QStringList> expected{{"0.5", ".000", "-.12"},
                                      {"x", "1.00", "< .001"},
                                      {"y", ".52 [0.31, 0.70]", " 0.4"},
                                      {"z", "−0.3", "0"},
                                      {"w", ".9", ".1", "0.77"}};
    EXPECT_EQ(out.rows, expected);
    EXPECT_EQ(out.headers, table.headers);
    EXPECT_EQ(out.note, table.note);
    EXPECT_EQ(out.title, table.title);
}

TEST(APAFormat, TablesWithoutQualifyingHeadersComeBackIdentical) {
    ReportTable noHeaders;
    noHeaders.rows = {{"0.5", "0.2"}};
    // Without headers no column can qualify, so values that look like proportions are kept as they
    // are.
    EXPECT_EQ(APAFormat::normalize(noHeaders), noHeaders);
    ReportTable descriptive;
    descriptive.headers = {"Variable", "M", "SD"};
    descriptive.rows = {{"age", "0.41", "0.09"}};
    // The header decides, not the value: "0.41" under M keeps its zero although the same text
    // under p would lose it.
    EXPECT_EQ(APAFormat::normalize(descriptive), descriptive);
}

namespace {

// Builds a table with the label in column 0 and the standardized estimate in column 3. Rows may be
// shorter than the headers, which one test below uses.
ReportTable parameterTable(const QList<QStringList>& rows) {
    ReportTable table;
    table.headers = {"Parameter", "Estimate", "SE", "Std."};
    table.rows = rows;
    return table;
}

}  // namespace

TEST(SEMDiagramBackfill, ParsesParameterLabels) {
    using P = SEMDiagramBackfill::ParsedParameter;
    EXPECT_EQ(SEMDiagramBackfill::parseParameter("F1 =~ item3"), (P{"F1", "=~", "item3"}));
    // Outer blanks are trimmed, and everything right of the operator stays one string: "x1 + x2"
    // is not split into two predictors.
    EXPECT_EQ(SEMDiagramBackfill::parseParameter("  y ~ x1 + x2 "), (P{"y", "~", "x1 + x2"}));
    EXPECT_EQ(SEMDiagramBackfill::parseParameter("a ~~ b"), (P{"a", "~~", "b"}));
    // The operator is recognized only with spaces around it, so this label yields nothing, just
    // like one with no operator at all.
    EXPECT_FALSE(SEMDiagramBackfill::parseParameter("F1=~a"));
    EXPECT_FALSE(SEMDiagramBackfill::parseParameter("intercept"));
}

TEST(SEMDiagramBackfill, ReadsNumbersAndFitIndices) {
    EXPECT_EQ(SEMDiagramBackfill::parseNumber(".71"), 0.71);
    EXPECT_EQ(SEMDiagramBackfill::parseNumber("-0.71"), -0.71);
    // Dashes and blanks give no value rather than zero, so a missing estimate cannot pass for a
    // real 0. "0.7x" shows that the whole text has to be a number, not just its beginning.
    for (const char* blank : {"—", "-", "", "  ", "n/a", "0.7x"})
        EXPECT_FALSE(SEMDiagramBackfill::parseNumber(QString::fromUtf8(blank))) << blank;
    // Only some indices are picked out: the chi-square, p and TLI are left behind, and the comma
    // after CFI's value is not taken with it.
    EXPECT_EQ(SEMDiagramBackfill::fitSummary(QStringLiteral("χ²(24) = 31.2, p = .15, CFI = .97; TLI = .96")),
              QStringLiteral("CFI = .97"));
    EXPECT_EQ(SEMDiagramBackfill::fitSummary(QStringLiteral("CFI = .962, RMSEA = .048, SRMR = .041")),
              QStringLiteral("CFI = .962, RMSEA = .048, SRMR = .041"));
    EXPECT_FALSE(SEMDiagramBackfill::fitSummary(QStringLiteral("N = 200")));
    EXPECT_FALSE(SEMDiagramBackfill::fitSummary(std::nullopt));
}

TEST(SEMDiagramBackfill, RebuildsAMeasurementModel) {
    ReportTable table = parameterTable({{"F1 =~ a", "1.00", "", ".71"},
                                        {"F1 =~ b", "0.82", "0.10", "-0.64"},
                                        {"F2 =~ c", "1.00", "", "—"},
                                        {"F2 ~ F1", "0.40", "0.08", "-"},
                                        {"a ~~ b", "0.12", "0.05", ""},
                                        {"Intercept", "1"}});
    table.note = "CFI = .97; RMSEA = .05";
    const auto diagram = SEMDiagramBackfill::payload(table, std::nullopt);
    ASSERT_TRUE(diagram);
    // Six rows give five parameters, because "Intercept" has no operator and is skipped without
    // failing the whole table.
    ASSERT_EQ(diagram->parameters.size(), 5);
    // Latent names are the left sides of the "=~" rows and observed names their right sides, each
    // listed once in order of first appearance. F1 recurs as a predictor in "F2 ~ F1" but is
    // already latent, so it is not counted as observed.
    EXPECT_EQ(diagram->latent, QStringList({"F1", "F2"}));
    EXPECT_EQ(diagram->observed, QStringList({"a", "b", "c"}));
    EXPECT_EQ(diagram->parameters[0].std, 0.71);
    EXPECT_EQ(diagram->parameters[1].std, -0.64);
    // A dash in the Std. column leaves the estimate unset while the parameter itself is kept.
    EXPECT_FALSE(diagram->parameters[2].std);
    EXPECT_FALSE(diagram->parameters[3].std);
    // The fit text is taken from the table's note and rejoined with commas, whatever separator the
    // note used.
    EXPECT_EQ(diagram->fit, QStringLiteral("CFI = .97, RMSEA = .05"));
}

TEST(SEMDiagramBackfill, NeedsLoadingsAndAnSEMTable) {
    // A path model has no loadings, so there is no measurement diagram to draw.
    EXPECT_FALSE(SEMDiagramBackfill::payload(parameterTable({{"y ~ x", "0.3", "0.1", ".3"}}), {}));
    EXPECT_FALSE(SEMDiagramBackfill::payload(std::nullopt, QStringLiteral("SEM")));
    // The right headers are not enough: with no rows and no title, the table is not taken for an
    // SEM one.
    EXPECT_FALSE(SEMDiagramBackfill::isSEMTable(parameterTable({}), {}));

    // Without a Parameter header the title decides and column 0 holds the labels; observed
    // names of regressions are added after the indicators.
    ReportTable untitled;
    untitled.headers = {"Path", "Std"};
    untitled.rows = {{"F =~ x1", "0.8"}, {"z ~ F", "0.2"}};
    // The same table is refused here and accepted below, so the title alone makes the difference;
    // "cfa" counts in lower case and inside a longer title.
    EXPECT_FALSE(SEMDiagramBackfill::payload(untitled, QStringLiteral("Regression")));
    const auto diagram = SEMDiagramBackfill::payload(untitled, QStringLiteral("Two-factor cfa"));
    ASSERT_TRUE(diagram);
    // x1 comes from the loading. Of the names in "z ~ F", only z is added, since F is already
    // latent.
    EXPECT_EQ(diagram->observed, QStringList({"x1", "z"}));
    // The estimate is found under "Std" without the full stop as well as under "Std.".
    EXPECT_EQ(diagram->parameters[0].std, 0.8);
    EXPECT_FALSE(diagram->fit);
}
