// The finding classifier over its keyword lists, patterns and evidence tiers. The sample
// sentences and expected labels are the classifier's own worked examples.

#include "app/review/review_inference.h"

#include <gtest/gtest.h>

#include <optional>

namespace zentra::review_inference_test {

namespace RI = ReviewInference;

const QString dash = QString(QChar(0x2014));

struct Case {
    const char* title;
    const char* summary;
    std::optional<const char*> caution;
    const char* category;
    const char* testType;
    const char* statistic;  // nullptr: the em dash
    const char* pValue;
    const char* effect;
    const char* effectLabel;
    const char* interval;
    const char* evidence;
};

QString orDash(const char* text) { return text ? QString::fromUtf8(text) : dash; }

TEST(ReviewInference, ParsesTheWorkedExamples) {
    const Case cases[] = {
        {"One-way ANOVA: score by group", "F(2, 57) = 4.31, p = .018, η² = .13", std::nullopt, "groupDifference",
         "One-way ANOVA", "F(2, 57) = 4.31", "p = .018", "η² = .13", "Moderate", nullptr, "strong"},
        // "<" makes .05 count as below .05.
        {"Independent t-test: score by condition", "t(38) = 2.10, p < .05, d = 0.66", std::nullopt, "groupDifference",
         "t-test", "t(38) = 2.10", "p < .05", "d = 0.66", "Moderate", nullptr, "strong"},
        {"Independent t-test: score by condition", "t(38) = 2.10, p = .05, d = 0.66", std::nullopt, "groupDifference",
         "t-test", "t(38) = 2.10", "p = .05", "d = 0.66", "Moderate", nullptr, "caution"},
        {"Independent t-test: score by condition", "t(38) = 2.10, d = 0.66", std::nullopt, "groupDifference", "t-test",
         "t(38) = 2.10", nullptr, "d = 0.66", "Moderate", nullptr, "moderate"},
        // Significant with a small effect, or with none, is "moderate".
        {"Independent t-test", "t(38) = 2.10, p = .01, d = 0.25", std::nullopt, "groupDifference", "t-test",
         "t(38) = 2.10", "p = .01", "d = 0.25", "Small", nullptr, "moderate"},
        {"Independent t-test", "t(38) = 2.10, p = .01", std::nullopt, "groupDifference", "t-test", "t(38) = 2.10",
         "p = .01", nullptr, "\xE2\x80\x94", nullptr, "moderate"},
        {"Sample characteristics", "Mean age 34 years.", std::nullopt, "descriptive", "Descriptive summary", nullptr,
         nullptr, nullptr, "\xE2\x80\x94", nullptr, "strong"},
        {"Sample characteristics", "Mean age 34 years.", "MISSING values in 3 cases", "descriptive",
         "Descriptive summary", nullptr, nullptr, nullptr, "\xE2\x80\x94", nullptr, "caution"},
        {"Sample characteristics", "Mean age 34 years.", "Collected in spring", "descriptive", "Descriptive summary",
         nullptr, nullptr, nullptr, "\xE2\x80\x94", nullptr, "strong"},
        {"Sample characteristics", "Mean age 34 years.", "", "descriptive", "Descriptive summary", nullptr, nullptr,
         nullptr, "\xE2\x80\x94", nullptr, "strong"},
        // Pattern order, not position: the eta phrase wins over an earlier r.
        {"Scores", "r = .45 and η² = .05, p = .01", std::nullopt, "relationship", "Relationship analysis", "r = .45",
         "p = .01", "η² = .05", "Small", nullptr, "moderate"},
        // A negative effect keeps its sign and is graded on its size.
        {"Compared groups", "t(20) = -2.40, p = .03, d = -0.52, 95% CI [-1.10, -0.05]", std::nullopt, "groupDifference",
         "Group comparison", "t(20) = -2.40", "p = .03", "d = -0.52", "Moderate", "95% CI [-1.10, -0.05]", "strong"},
        // "ps" is a p value and keeps its s; a capital P and the sign ≤ are not.
        {"Paired comparisons", "ps < .001", std::nullopt, "descriptive", "Paired samples t-test", nullptr,
         "ps < .001", nullptr, "\xE2\x80\x94", nullptr, "moderate"},
        {"Scores", "P < .05 and p ≤ .05", std::nullopt, "descriptive", "Descriptive summary", nullptr, nullptr, nullptr,
         "\xE2\x80\x94", nullptr, "strong"},
        // Two blanks become one in the p text.
        {"ANOVA", "F(1, 10) = 9.20, p  <  .001", std::nullopt, "groupDifference", "ANOVA", "F(1, 10) = 9.20", "p < .001",
         nullptr, "\xE2\x80\x94", nullptr, "moderate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " / " + c.summary);
        const auto parsed = RI::parse(QString::fromUtf8(c.title), QString::fromUtf8(c.summary),
                                      c.caution ? std::optional<QString>(QString::fromUtf8(*c.caution)) : std::nullopt);
        EXPECT_EQ(parsed.category, QString::fromUtf8(c.category));
        EXPECT_EQ(parsed.testType, QString::fromUtf8(c.testType));
        EXPECT_EQ(parsed.statistic, orDash(c.statistic));
        EXPECT_EQ(parsed.pValue, orDash(c.pValue));
        EXPECT_EQ(parsed.effectSize, orDash(c.effect));
        EXPECT_EQ(parsed.effectLabel, QString::fromUtf8(c.effectLabel));
        EXPECT_EQ(parsed.confidenceInterval, orDash(c.interval));
        EXPECT_EQ(parsed.evidence, QString::fromUtf8(c.evidence));
    }
}

TEST(ReviewInference, CategoryAndTestNameFollowTheirListOrder) {
    const struct {
        const char* text;
        const char* category;
        const char* testType;
    } cases[] = {
        {"Regression and correlation of scores", "predictiveModel", "Regression"},
        {"Model fit . R² = .20", "predictiveModel", "Predictive model"},
        {"MANOVA of three outcomes", "groupDifference", "MANOVA"},
        {"Welch t-test of scores", "groupDifference", "t-test"},
        {"Welch comparison", "groupDifference", "Welch's t-test"},
        {"Cronbach alpha of the scale", "descriptive", "Reliability (Cronbach's alpha)"},
        {"Spearman rank association", "relationship", "Spearman correlation"},
        {"Kendall's tau", "relationship", "Kendall's tau"},
        {"Frequency of answers", "descriptive", "Frequency summary"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QString category = RI::inferCategory(text);
        EXPECT_EQ(category, QString::fromUtf8(c.category)) << c.text;
        EXPECT_EQ(RI::inferTestType(text, category), QString::fromUtf8(c.testType)) << c.text;
    }
}

// Findings as our own screens stage them (title and sentence as the tests of those screens pin
// them): what the classifier makes of each. A model's fit is no group comparison, though it
// carries a chi-square; r with its degrees of freedom is both the statistic and the effect.
TEST(ReviewInference, ReadsTheFindingsOurScreensStage) {
    const struct {
        const char* title;
        const char* summary;
        const char* category;
        const char* testType;
        const char* statistic;  // nullptr: the em dash
        const char* effect;
        const char* effectLabel;
    } cases[] = {
        {"Descriptive Statistics and Correlations for mpg, hp",
         "A Pearson correlation between mpg and hp (n = 32) was statistically significant, r(30) = -.78, p < .001. The "
         "association was strong and negative.",
         "relationship", "Pearson correlation", "r(30) = -.78", "r(30) = -.78", "Large"},
        {"Weighted correlation: x and y",
         "Design-based weighted Pearson correlation between x and y (weight = wt): r = .135 (SE = 0.091, 95% CI [-.050, "
         ".310]), design df = 28, p = .200. n = 412.",
         "relationship", "Pearson correlation", "r = .135", "r = .135", "Small"},
        {"Chi-square: gender x education",
         "A chi-square test of independence examined gender and education. chi-square(4, N = 2577) = 21.67, p < .001, "
         "Cramer's V = .09.",
         "relationship", "Chi-square test", "chi-square(4, N = 2577) = 21.67", "V = .09", "Negligible"},
        {"SEM/CFA fit",
         "A confirmatory factor analysis was estimated by maximum likelihood (N = 301). Model fit: chi-square(24) = 85.31, "
         "p < .001, CFI = .931, TLI = .896, RMSEA = .092, SRMR = .065.",
         "relationship", "Confirmatory factor analysis", "chi-square(24) = 85.31", nullptr, "\xE2\x80\x94"},
        {"SEM/CFA fit",
         "A structural equation model was estimated by maximum likelihood (N = 301). Model fit: chi-square(24) = 85.31, "
         "p < .001, CFI = .931, TLI = .896, RMSEA = .092, SRMR = .065.",
         "relationship", "Structural equation model", "chi-square(24) = 85.31", nullptr, "\xE2\x80\x94"},
        {"Weighted descriptives: score",
         "The design-based weighted mean of score was 52.35 (SE = 1.20, 95% CI [49.90, 54.70]), over 480 cases with a "
         "summed weight of 10234.6. Variance: Taylor linearization, design df = 29.",
         "descriptive", "Descriptive summary", nullptr, nullptr, "\xE2\x80\x94"},
        {"Comparison of len by supp",
         "An independent-samples Student t-test compared len between OJ (M = 20.66, SD = 6.61) and VC (M = 16.96, SD = "
         "8.27). The difference was not statistically significant, t(58.0) = 1.92, p = .060, d = 0.49, mean difference = "
         "3.70, 95% CI [-0.17, 7.57].",
         "groupDifference", "t-test", "t(58.0) = 1.92", "d = 0.49", "Small"},
        {"One-way comparison of len by dose_group",
         "Classic one-way ANOVA compared len across the groups of dose_group: F(2, 57) = 67.42, p < .001, eta-squared = .703.",
         "groupDifference", "One-way ANOVA", "F(2, 57) = 67.42", nullptr, "\xE2\x80\x94"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summary);
        const auto parsed = RI::parse(QString::fromUtf8(c.title), QString::fromUtf8(c.summary), std::nullopt);
        EXPECT_EQ(parsed.category, QString::fromUtf8(c.category));
        EXPECT_EQ(parsed.testType, QString::fromUtf8(c.testType));
        EXPECT_EQ(parsed.statistic, orDash(c.statistic));
        EXPECT_EQ(parsed.effectSize, orDash(c.effect));
        EXPECT_EQ(parsed.effectLabel, QString::fromUtf8(c.effectLabel));
    }
}

// The tier bounds: a value equal to a bound falls into the higher tier.
TEST(ReviewInference, EffectTierBounds) {
    const struct {
        const char* summary;
        const char* label;
    } cases[] = {
        {"η² = .14", "Large"},   {"η² = .01", "Small"},    {"η² = .009", "Negligible"}, {"d = 0.8", "Large"},
        {"d = 0.19", "Negligible"}, {"r = .5", "Large"},   {"R² = .26", "Large"},       {"R² = .02", "Small"},
        {"V = .29", "Small"},    {"ω² = .07", "Moderate"}, {"r² = .30", "Moderate"},
        // The degrees of freedom are no part of r: read with them, .09 would be 2749.09.
        {"r(2749) = .49, p < .001", "Moderate"}, {"r(2749) = -.09, p < .001", "Negligible"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RI::parse(QStringLiteral("Result"), QString::fromUtf8(c.summary), std::nullopt).effectLabel,
                  QString::fromUtf8(c.label))
            << c.summary;
}

// A sentence that matches no category keyword but states a non-significant p is graded by the
// p rule: a non-significant moderation must never read "strong".
TEST(ReviewInference, AStatedPValueGradesEvenWithoutACategoryKeyword) {
    const auto parsed = RI::parse(QStringLiteral("Moderation of stress on sleep"),
                                  QStringLiteral("The interaction was b = 0.12, p = .41."), std::nullopt);
    EXPECT_EQ(parsed.category, QStringLiteral("descriptive"));
    EXPECT_EQ(parsed.evidence, QStringLiteral("caution"));
    const auto significant = RI::parse(QStringLiteral("Moderation of stress on sleep"),
                                       QStringLiteral("The interaction was b = 0.12, p = .01."), std::nullopt);
    EXPECT_EQ(significant.evidence, QStringLiteral("moderate"));
}

// A letter statistic and the "t(" of the category list count only where they start a word; a
// word ending in t, z, U or H followed by a parenthesis or "=" is no statistic.
TEST(ReviewInference, LetterStatisticsStartAWord) {
    const struct {
        const char* summary;
        const char* statistic;  // nullptr: the em dash
        const char* category;
    } cases[] = {
        {"Design df = 29, design effect (vs. weights only) = 0.99.", nullptr, "descriptive"},
        {"The effect(s) = 2 and Hertz = 50 and the GPU = 3 and a PhD = 1.", nullptr, "descriptive"},
        {"t (38) = 2.10, p = .042", "t (38) = 2.10", "groupDifference"},
        {"(t(38) = -2.10)", "t(38) = -2.10", "groupDifference"},
        {"Welch's F(2, 30.41) = 5.10, p = .012", "F(2, 30.41) = 5.10", "groupDifference"},
        {"Sobel z = 2.31, p = .021", "z = 2.31", "descriptive"},
        {"Kruskal-Wallis H = 7.20", "H = 7.20", "groupDifference"},
    };
    for (const auto& c : cases) {
        const auto parsed = RI::parse(QStringLiteral("Result"), QString::fromUtf8(c.summary), std::nullopt);
        EXPECT_EQ(parsed.statistic, orDash(c.statistic)) << c.summary;
        EXPECT_EQ(parsed.category, QString::fromUtf8(c.category)) << c.summary;
    }
}

TEST(ReviewInference, PValueNumbers) {
    EXPECT_NEAR(*RI::extractPValue(QStringLiteral("p < .05")).number, 0.0499999, 1e-12);
    EXPECT_EQ(*RI::extractPValue(QStringLiteral("p = .05")).number, 0.05);
    EXPECT_EQ(*RI::extractPValue(QStringLiteral("p > .05")).number, 0.05);
    EXPECT_NEAR(*RI::extractPValue(QStringLiteral("p < .001")).number, 0.0009999, 1e-12);
    EXPECT_EQ(*RI::extractPValue(QStringLiteral("p < 0")).number, 0.0);
    EXPECT_FALSE(RI::extractPValue(QStringLiteral("no test")).number);
}

}  // namespace zentra::review_inference_test
