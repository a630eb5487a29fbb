/*
 * Checks the fixed help texts of the app against expected values written out here: the guidance
 * entry each screen gets and the cards of the user guide. The first test walks a table of screens,
 * fetches each entry through guidanceFor and compares its tip, guardrail titles and checks. The
 * second pins a few exact texts and special characters that the table's looser tip comparison
 * would let through. The last reads the model from userGuide and compares its cards by position.
 * The tests only read these texts, so they need no fixture and can run in any order.
 */
#include "app/state/inspector_guidance.h"
#include "app/state/screens/user_guide_presenter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zentra;

namespace {

// One row of the table: the screen to look up and what its entry must hold. The tip is matched
// only by its opening words, so its later wording can change without touching the table, while
// titles and checks must match in full.
struct GuidanceCase {
    StudioScreen screen;
    const char* tipStart;
    std::vector<const char*> guardrailTitles;  // in order
    // Full sentences, compared in order and in number. An empty list means the entry must have no
    // checks at all, as the default one does.
    std::vector<const char*> checks;
};

// Flattens the guardrails to their titles, so that one comparison covers wording, order and count,
// and a failure prints both lists.
QStringList guardrailTitlesOf(const ScreenGuidance& g) {
    QStringList titles;
    for (const GuidanceRow& row : g.guardrails) titles << row.title;
    return titles;
}

}  // namespace

// Every screen's entry: own entries have their guardrails in order and exactly two checks; the
// screens without one (mediation, invariance, overview, the report screens) get the default entry.
TEST(InspectorGuidance, EachScreenHasItsTipGuardrailsAndChecks) {
    // Shared by the last four rows of the table, which all expect the default entry; a change to
    // that entry's titles is made here once.
    const std::vector<const char*> defaultTitles{"Let the question lead", "Keep the trail"};
    const char* defaultTip = "Work in order: understand the data, check its quality, then analyze.";
    const std::vector<GuidanceCase> cases{
        {StudioScreen::dataQuality, "Data quality checks catch problems",
         {"Screen before analyzing", "Test the missingness mechanism", "Document every exclusion"},
         {"Impossible or out-of-range values were resolved or documented.", "The missing-data handling rule is written down."}},
        {StudioScreen::scalesReliability, "Reliability estimates internal consistency",
         {"Use reliability narrowly", "Do not overclaim", "Check reverse-coded items", "Small samples need caution"},
         {"All items in the set target the same construct.", "Reverse-coded items were recoded before running."}},
        {StudioScreen::descriptives, "Describe before you test.",
         {"Look at shape, not just means", "Missingness is a finding", "Small cells, soft claims"},
         {"Every variable you plan to analyze has been explored here first.",
          "Outliers were inspected and a keep, transform, or exclude decision was recorded."}},
        {StudioScreen::inferential, "Group comparisons answer",
         {"Report effect sizes", "Check assumptions first", "Multiple comparisons inflate error", "Bayes factors add direction"},
         {"The grouping variable is truly categorical and groups are independent.",
          "Assumption checks were reviewed, not just the p value."}},
        {StudioScreen::correlation, "Correlation measures linear association",
         {"Plot before you trust r", "Association is not causation", "Restricted range shrinks r"},
         {"Both variables are continuous or treated with the right coefficient.",
          "The scatterplot was inspected for outliers and nonlinearity."}},
        {StudioScreen::regression, "Regression estimates how outcomes change",
         {"Predictors need a rationale", "Collinearity distorts coefficients", "Residuals tell the truth", "Cases per predictor"},
         {"Each predictor has a stated reason for inclusion.", "Residual and collinearity diagnostics were reviewed."}},
        {StudioScreen::nonparametric, "Nonparametric and categorical tests trade",
         {"Match the test to the design", "Watch expected cell counts", "Medians, not means"},
         {"The chosen test matches the pairing structure of the data.",
          "Expected counts or group sizes support the chosen test."}},
        {StudioScreen::dataReduction, "Factor analysis and PCA look for",
         {"EFA and PCA answer different questions", "Rotation is interpretation", "Sample size matters"},
         {"KMO and sphericity results support factoring these items.",
          "The retained-factor decision uses more than one criterion."}},
        {StudioScreen::multivariate, "MANOVA, discriminant, and canonical correlation",
         {"Outcomes should belong together", "Assumptions multiply", "Follow up with structure"},
         {"The set of outcome variables has a stated conceptual rationale.",
          "Covariance homogeneity was checked before interpreting."}},
        {StudioScreen::sem, "SEM and CFA test whether",
         {"Specify before you look", "Report multiple fit indices", "SEM is sample hungry", "The BIC Bayes factor is approximate"},
         {"Every path in the model has a theoretical justification.",
          "Model identification and estimation warnings were reviewed."}},
        {StudioScreen::survey, "Complex-survey estimation applies weights",
         {"Weights change everything", "Design affects standard errors", "Know your weight variable"},
         {"The weight, strata, and cluster variables match the survey documentation.",
          "Weighted and unweighted headline numbers were compared."}},
        {StudioScreen::multilevel, "Multilevel models account for clustering",
         {"Name the nesting", "Crossed is not nested", "Prefer REML for variances", "Few clusters limit claims",
          "Growth and AR are conveniences"},
         {"The cluster variable has multiple groups with more than one case each.",
          "Fixed predictors are level-1 covariates you intend to adjust for."}},
        {StudioScreen::latentClass, "Latent class and profile models",
         {"Compare K with BIC", "Report entropy", "Classes are not taxa", "LPA uses diagonal Gaussians"},
         {"Indicators are the variables that should define the subgroups.",
          "Sample size supports the chosen K (roughly several cases per class per indicator)."}},
        {StudioScreen::survival, "Survival methods estimate time-to-event.",
         {"Code the event clearly", "Time must be nonnegative", "Cox assumes proportional hazards", "Few events limit power"},
         {"Time and event variables are correctly identified.",
          "For Cox, covariates are measured at baseline or otherwise appropriate for the model."}},
        {StudioScreen::mediation, defaultTip, defaultTitles, {}},
        {StudioScreen::invariance, defaultTip, defaultTitles, {}},
        {StudioScreen::overview, defaultTip, defaultTitles, {}},
        {StudioScreen::userGuide, defaultTip, defaultTitles, {}},
    };
    // The expectations inside do not stop the loop, so one run reports every screen that differs,
    // not just the first.
    for (const GuidanceCase& c : cases) {
        // Adds the screen's raw value to each failure message; without it a mismatch in the loop
        // would not say which row it came from.
        SCOPED_TRACE(rawValue(c.screen).toStdString());
        const ScreenGuidance& g = guidanceFor(c.screen);
        // A prefix match: "Describe before you test." passes for descriptives whatever follows it
        // in the tip.
        EXPECT_TRUE(g.tip.startsWith(QString::fromUtf8(c.tipStart))) << g.tip.toStdString();
        QStringList expectedTitles;
        for (const char* t : c.guardrailTitles) expectedTitles << QString::fromUtf8(t);
        EXPECT_EQ(guardrailTitlesOf(g), expectedTitles);
        // Built as a vector of QString to match the type of the entry's checks, since the table
        // holds plain C strings and comparing those directly would not compile.
        std::vector<QString> expectedChecks;
        for (const char* t : c.checks) expectedChecks.push_back(QString::fromUtf8(t));
        EXPECT_EQ(g.checks, expectedChecks);
        // These rules hold for the guardrails of every screen in the table, default entry
        // included: a row needs some symbol, and its detail must end as a finished sentence.
        for (const GuidanceRow& row : g.guardrails) {
            EXPECT_FALSE(row.symbol.isEmpty());
            // A closing bracket is accepted too, for details whose last words are in parentheses.
            EXPECT_TRUE(row.detail.endsWith(QLatin1Char('.')) || row.detail.endsWith(QLatin1Char(')'))) << row.detail.toStdString();
        }
    }
    // Screens without an entry of their own share one entry, not copies.
    EXPECT_EQ(&guidanceFor(StudioScreen::mediation), &guidanceFor(StudioScreen::findings));
}

// Compares one tip word for word and looks for single characters that are easily lost when a text
// is retyped in plain ASCII.
TEST(InspectorGuidance, KeepsItsTypographyAndWholeTexts) {
    EXPECT_EQ(guidanceFor(StudioScreen::multilevel).tip,
              QStringLiteral("Multilevel models account for clustering so standard errors and variance components "
                             "reflect nested or crossed data."));
    // The name is joined by an en dash (U+2013); an ordinary hyphen in its place fails here.
    EXPECT_TRUE(guidanceFor(StudioScreen::survival).tip.contains(QStringLiteral("Kaplan\u2013Meier")));
    // Index 3 is the fourth guardrail, "Few clusters limit claims" in the table above. Inserting
    // or reordering multilevel guardrails means changing this index as well.
    const GuidanceRow& fewClusters = guidanceFor(StudioScreen::multilevel).guardrails[3];
    // Greek tau followed by two subscript zeros, so a plain "t00" or "tau00" does not match.
    EXPECT_TRUE(fewClusters.detail.contains(QStringLiteral("\u03C4\u2080\u2080"))) << fewClusters.detail.toStdString();
    EXPECT_EQ(guidanceFor(StudioScreen::correlation).guardrails[0].symbol,
              QStringLiteral("point.topleft.down.curvedto.point.bottomright.up"));
}

// The guide's six cards: titles, tags and how many lines each has, and the Linux desktop's words:
// Ctrl shortcuts that match the menus, "this computer" rather than another platform's names.
TEST(UserGuide, CardsUseTheLinuxDesktopsWordsAndCtrlShortcuts) {
    const UserGuideModel& guide = userGuide();
    EXPECT_EQ(guide.eyebrow, QStringLiteral("Help"));
    EXPECT_EQ(guide.title, QStringLiteral("Veritrace Zentra Guide"));
    // Expected heading, tag and sizes of one card. Lines and shortcuts are counted separately
    // because a card here has one or the other: the keyboard card has 0 lines and 6 shortcuts, the
    // rest have lines and 0 shortcuts.
    struct CardCase {
        const char* title;
        const char* tag;
        size_t lines;
        size_t shortcuts;
    };
    const std::vector<CardCase> cards{
        {"1 \u00B7 Bring in your data", "Data \u25B8 Import", 3, 0},
        {"2 \u00B7 Prepare & check", "Data menu", 3, 0},
        {"3 \u00B7 Run an analysis", "Analyze menu", 2, 0},
        {"4 \u00B7 Build & export the report", "Report menu", 3, 0},
        {"Keyboard shortcuts", "Linux", 0, 6},
        {"Principles", "Careful evidence", 3, 0},
    };
    // Stops the test on a different card count, because the loop below indexes both lists with the
    // same i and would read past the end of a shorter guide.
    ASSERT_EQ(guide.cards.size(), cards.size());
    for (size_t i = 0; i < cards.size(); ++i) {
        SCOPED_TRACE(cards[i].title);
        EXPECT_EQ(guide.cards[i].title, QString::fromUtf8(cards[i].title));
        EXPECT_EQ(guide.cards[i].tag, QString::fromUtf8(cards[i].tag));
        EXPECT_EQ(guide.cards[i].lines.size(), cards[i].lines);
        EXPECT_EQ(guide.cards[i].shortcuts.size(), cards[i].shortcuts);
    }
    // Card 4, counted from zero, is "Keyboard shortcuts". The keys are gathered into one list so
    // that their order is checked along with their text.
    QStringList keys;
    for (const GuideShortcut& s : guide.cards[4].shortcuts) keys << s.keys;
    EXPECT_EQ(keys, (QStringList{QStringLiteral("Ctrl+N"), QStringLiteral("Ctrl+O"), QStringLiteral("Ctrl+S"),
                                 QStringLiteral("Ctrl+I"), QStringLiteral("Ctrl+E"), QStringLiteral("Ctrl+Alt+I")}));
    // Only the "Honest" principle is a warning.
    for (const GuideCard& card : guide.cards) {
        // The keyboard card has no lines and passes through here untouched; its keys were compared
        // above.
        for (const GuideLine& line : card.lines) {
            // Works in both directions: a line titled "Honest" without the flag fails, and so does
            // a line with any other title that carries it.
            EXPECT_EQ(line.warning, line.title == QStringLiteral("Honest")) << line.title.toStdString();
            // The two escapes are the Command and Option key signs. The search is for
            // case-sensitive substrings, so a detail with the word "Machine" would fail on "Mac"
            // too.
            for (const char* foreign : {"\u2318", "\u2325", "Mac", "Finder", "Cmd"})
                EXPECT_FALSE(line.detail.contains(QString::fromUtf8(foreign))) << line.detail.toStdString();
        }
    }
    // The second line of "Prepare & check" must write the difference with a true minus sign
    // (U+2212), not a hyphen.
    EXPECT_TRUE(guide.cards[1].lines[1].detail.contains(QStringLiteral("A\u2212B")));
    EXPECT_TRUE(guide.cards[0].lines[0].detail.startsWith(QStringLiteral("File \u25B8 Import Data (Ctrl+I)")));
    EXPECT_FALSE(guide.subtitle.contains(QStringLiteral("Mac")));
}
