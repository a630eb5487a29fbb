/*
 * Reads a finding's title and written summary and derives the fields a packet shows: category,
 * test name, statistic, p value, effect size, interval and an evidence grade. parse drives it all:
 * keyword lists pick the category and the test, regular expressions cut the numbers out of the
 * summary, and the p value and effect tier then decide the grade. The keyword checks and pattern
 * tables are tried in order and the first hit wins, so their order is part of the behaviour.
 * Nothing is kept between calls except compiled patterns and constants.
 */
#include "app/review/review_inference.h"

#include <QRegularExpression>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace zentra::ReviewInference {

namespace {

const QString emDash = QString(QChar(0x2014));

// Plain, case-sensitive substring search: callers pass lowercased text, so a keyword with a
// capital would never match. A leading space in a keyword, as in " differ", stands in for a word
// start.
bool containsAnyWord(const QString& text, std::initializer_list<const char16_t*> words) {
    for (const char16_t* word : words)
        if (text.contains(QString::fromUtf16(word))) return true;
    return false;
}

// Patterns read the summary in its own letter case; Unicode properties make \d, \s and \b
// follow Unicode rather than ASCII.
QRegularExpression pattern(const char16_t* source) {
    return QRegularExpression(QString::fromUtf16(source), QRegularExpression::UseUnicodePropertiesOption);
}

// Returns the leftmost match. No pattern used here can match empty text, so an empty result means
// that nothing was found.
QString firstMatch(const QString& text, const QRegularExpression& re) {
    const QRegularExpressionMatch match = re.match(text);
    return match.hasMatch() ? match.captured(0) : QString();
}

// Moderate and large are the tiers that can lift a significant finding to "strong" in parse.
// Unrated covers a kind tierFor has no bands for.
enum class EffectTier { negligible, small, moderate, large, unrated };

QString tierLabel(EffectTier tier) {
    switch (tier) {
    case EffectTier::negligible: return QStringLiteral("Negligible");
    case EffectTier::small: return QStringLiteral("Small");
    case EffectTier::moderate: return QStringLiteral("Moderate");
    case EffectTier::large: return QStringLiteral("Large");
    case EffectTier::unrated: break;
    }
    return emDash;
}

EffectTier tierFor(double v, const QString& kind) {
    auto bands = [v](double a, double b, double c) {
        if (v < a) return EffectTier::negligible;
        if (v < b) return EffectTier::small;
        if (v < c) return EffectTier::moderate;
        return EffectTier::large;
    };
    if (kind == u"eta") return bands(0.01, 0.06, 0.14);
    if (kind == u"d") return bands(0.2, 0.5, 0.8);
    if (kind == u"r" || kind == u"v" || kind == u"r2small") return bands(0.1, 0.3, 0.5);
    if (kind == u"r2") return bands(0.02, 0.13, 0.26);
    return EffectTier::unrated;
}

// An empty tier means that no effect size was found, which parse treats like a weak one: it cannot
// raise the evidence.
struct Effect {
    QString text;
    QString label;
    std::optional<EffectTier> tier;
};

// The order of the table decides, not the order in the sentence: with "R² = .30, d = 0.10" the d
// row comes first, so the finding is rated negligible. Case matters too, since it is all that
// tells R² from r².
Effect extractEffectSize(const QString& summary) {
    static const std::pair<QRegularExpression, QString> effects[] = {
        {pattern(u"η²p\\s*=\\s*0?\\.\\d+"), QStringLiteral("eta")},
        {pattern(u"η²\\s*=\\s*0?\\.\\d+"), QStringLiteral("eta")},
        {pattern(u"ω²\\s*=\\s*0?\\.\\d+"), QStringLiteral("eta")},
        {pattern(u"d\\s*=\\s*-?\\d+\\.?\\d*"), QStringLiteral("d")},
        {pattern(u"R²\\s*=\\s*0?\\.\\d+"), QStringLiteral("r2")},
        {pattern(u"r²\\s*=\\s*0?\\.\\d+"), QStringLiteral("r2small")},
        {pattern(u"V\\s*=\\s*0?\\.\\d+"), QStringLiteral("v")},
        // "r(2749) = .49": the degrees of freedom are no part of the value.
        {pattern(u"\\br\\s*\\(\\s*\\d+\\s*\\)\\s*=\\s*-?0?\\.\\d+"), QStringLiteral("r")},
        {pattern(u"r\\s*=\\s*-?0?\\.\\d+"), QStringLiteral("r")},
    };
    static const QRegularExpression notNumber(QStringLiteral("[^0-9.\\-]"));
    for (const auto& [re, kind] : effects) {
        const QString text = firstMatch(summary, re);
        if (text.isEmpty()) continue;
        // The value is what follows the "=": the name before it may carry digits of its own.
        QString digits = text.sliced(text.lastIndexOf(u'=') + 1);
        // For "r(2749) = .49" this leaves ".49", which the bands for r rate moderate; cutting at
        // the "=" first keeps 2749 out of the number.
        digits.remove(notNumber);
        bool ok = false;
        double value = digits.toDouble(&ok);
        if (!ok) value = 0;
        // The sign gives direction, not size: "d = -0.62" is rated as 0.62, moderate, while the
        // returned text keeps its minus.
        const EffectTier tier = tierFor(std::abs(value), kind);
        return {text, tierLabel(tier), tier};
    }
    return {QString(), emDash, std::nullopt};
}

// Takes 95% intervals only, with or without brackets and with a comma, hyphen or en dash between
// the bounds, such as "95% CI [0.12, 0.48]".
QString extractCI(const QString& summary) {
    static const QRegularExpression ci =
        pattern(u"95%\\s*CI[:\\s]*\\[?\\s*-?\\d+\\.?\\d*\\s*[,–-]\\s*-?\\d+\\.?\\d*\\s*\\]?");
    return firstMatch(summary, ci);
}

QString orDash(const QString& text) { return text.isEmpty() ? emDash : text; }

}  // namespace

// The checks run from predictive model to relationship to group difference and back to
// relationship, and the first hit decides. A summary that mentions R² is therefore a predictive
// model even if it also speaks of a difference. The returned names are compared as text in parse
// and inferTestType, so they must change together.
QString inferCategory(const QString& text) {
    const QString lower = text.toLower();
    if (containsAnyWord(lower, {u"regression", u"predict", u"logistic", u"poisson", u" glm", u"r²", u"r-squared", u"β",
                                u"beta =", u"odds ratio", u"coefficient"}))
        return QStringLiteral("predictiveModel");
    // A test of independence asks whether two variables are associated, not whether groups
    // differ: its chi-square makes it no group comparison.
    if (containsAnyWord(lower, {u"test of independence", u"independence test"})) return QStringLiteral("relationship");
    // A model's fit (CFI, RMSEA) is tested by a chi-square too, but it says how well a model of
    // the variables' relations reproduces the data: it compares no groups.
    static const QRegularExpression fitIndex = pattern(u"(?<![a-z])(?:cfi|rmsea)(?![a-z])");
    if (lower.contains(fitIndex)) return QStringLiteral("relationship");
    // "t(" and "t (" name a t statistic only as a word of their own: inside "effect (" they are
    // the end of a word.
    static const QRegularExpression tStatistic = pattern(u"(?<!\\p{L})t ?\\(");
    // Tested before the correlation words, so "Correlations differed between groups" is a group
    // difference.
    if (containsAnyWord(lower, {u"anova", u"t-test", u"mann-whitney", u"kruskal", u"welch", u"wilcoxon", u"chi-square", u"χ²",
                                u"χ2", u" differ", u"difference", u"compared", u"between groups", u"post hoc", u"tukey"}) ||
        lower.contains(tStatistic))
        return QStringLiteral("groupDifference");
    if (containsAnyWord(lower, {u"correlat", u"pearson", u"spearman", u"kendall", u"associat", u"relationship", u" r =", u"r ="}))
        return QStringLiteral("relationship");
    return QStringLiteral("descriptive");
}

// Specific names must stand above the general ones they contain: "manova" contains "anova", and
// "logistic regression" contains "regression", so moving the short keyword up would hide the
// longer one. The factor and structural models stand above chi-square because their summaries
// often report one. Keywords must be lowercase, as the text is lowered before the search.
QString inferTestType(const QString& text, const QString& category) {
    static const std::pair<const char16_t*, const char*> names[] = {
        {u"one-way anova", "One-way ANOVA"},
        {u"factorial anova", "Factorial ANOVA"},
        {u"repeated measures", "Repeated-measures ANOVA"},
        {u"ancova", "ANCOVA"},
        {u"manova", "MANOVA"},
        {u"anova", "ANOVA"},
        {u"independent samples t", "Independent samples t-test"},
        {u"paired", "Paired samples t-test"},
        {u"t-test", "t-test"},
        {u"mann-whitney", "Mann-Whitney U"},
        {u"kruskal", "Kruskal-Wallis"},
        {u"wilcoxon", "Wilcoxon signed-rank"},
        {u"welch", "Welch's t-test"},
        {u"confirmatory factor analysis", "Confirmatory factor analysis"},
        {u"structural equation model", "Structural equation model"},
        {u"chi-square", "Chi-square test"},
        {u"χ²", "Chi-square test"},
        {u"logistic", "Logistic regression"},
        {u"poisson", "Poisson regression"},
        {u"multiple regression", "Multiple regression"},
        {u"linear regression", "Linear regression"},
        {u"regression", "Regression"},
        {u"pearson", "Pearson correlation"},
        {u"spearman", "Spearman correlation"},
        {u"kendall", "Kendall's tau"},
        {u"correlat", "Correlation"},
        {u"cronbach", "Reliability (Cronbach's alpha)"},
        {u"omega", "Reliability (omega)"},
        {u"reliability", "Reliability analysis"},
        {u"frequency", "Frequency summary"},
        {u"descriptive", "Descriptive summary"},
    };
    const QString lower = text.toLower();
    for (const auto& [keyword, name] : names)
        if (lower.contains(QString::fromUtf16(keyword))) return QString::fromUtf8(name);
    // No keyword matched, so the category supplies a general name; the last return takes the
    // predictive models.
    if (category == u"descriptive") return QStringLiteral("Descriptive summary");
    if (category == u"groupDifference") return QStringLiteral("Group comparison");
    if (category == u"relationship") return QStringLiteral("Relationship analysis");
    return QStringLiteral("Predictive model");
}

// Returns the text as written, not a number. The brackets may hold anything up to the closing one,
// so "F(2, 147) = 5.32" and "χ²(2, N = 150) = 6.10" are both taken whole. F comes first, so a
// summary with an F and a t shows the F.
QString extractStatistic(const QString& summary) {
    static const QRegularExpression statistics[] = {
        // A letter statistic starts a word: the t of "effect (vs. weights only) = 0.99" is none.
        pattern(u"\\bF\\s*\\([^)]*\\)\\s*=\\s*-?\\d+\\.?\\d*"),
        pattern(u"\\bt\\s*\\([^)]*\\)\\s*=\\s*-?\\d+\\.?\\d*"),
        pattern(u"(?:χ²|χ2|χ\\^2|chi-square)\\s*\\([^)]*\\)\\s*=\\s*-?\\d+\\.?\\d*"),
        pattern(u"\\bz\\s*=\\s*-?\\d+\\.?\\d*"),
        pattern(u"\\bU\\s*=\\s*-?\\d+\\.?\\d*"),
        pattern(u"\\bH\\s*=\\s*-?\\d+\\.?\\d*"),
        pattern(u"β\\s*=\\s*-?\\.?\\d+\\.?\\d*"),
        pattern(u"\\br\\s*\\([^)]*\\)\\s*=\\s*-?\\.?\\d+\\.?\\d*"),
        pattern(u"\\br\\s*=\\s*-?\\.?\\d+\\.?\\d*"),
    };
    for (const QRegularExpression& re : statistics) {
        const QString text = firstMatch(summary, re);
        if (!text.isEmpty()) return text;
    }
    return {};
}

// Gives the text to show and, when it can be read, the number parse grades by. Values below one
// are looked for first, wherever they stand; the second pattern is for the likes of "p = 1.00".
PValue extractPValue(const QString& summary) {
    static const QRegularExpression decimal = pattern(u"p[s]?\\s*[<=>]\\s*0?\\.\\d+");
    static const QRegularExpression whole = pattern(u"p[s]?\\s*[<=>]\\s*\\d+\\.?\\d*");
    static const QRegularExpression notNumber(QStringLiteral("[^0-9.]"));
    QString text = firstMatch(summary, decimal);
    if (text.isEmpty()) text = firstMatch(summary, whole);
    if (text.isEmpty()) return {};
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    QString digits = text;
    digits.remove(notNumber);
    bool ok = false;
    double number = digits.toDouble(&ok);
    PValue p{text, std::nullopt};
    // The text is still shown, but without a number parse grades the finding as if it stated no p
    // value.
    if (!ok) return p;
    if (text.contains(u'<')) {
        // "p < .05" means below the limit, so the number becomes 0.0499999 and passes the 0.05
        // test in parse; left at 0.05 it would be graded "caution". "p > .05" stays at 0.05 and
        // does get "caution".
        number -= 1e-7;
        if (number <= 0) number = 0;
    }
    p.number = number;
    return p;
}

// One keyword anywhere in the caution is enough, and no caution means no concern. The answer
// counts only for descriptive findings without a p value; other grades ignore it.
bool cautionIsQualityConcern(const std::optional<QString>& caution) {
    if (!caution) return false;
    return containsAnyWord(caution->toLower(),
                           {u"missing", u"outlier", u"skew", u"kurtos", u"non-normal", u"not normal", u"small sample",
                            u"small n", u"underpower", u"low power", u"unequal", u"variance", u"unreliable",
                            u"low reliability", u"sparse", u"cell count", u"violat", u"assumption", u"biased", u"ceiling",
                            u"floor", u"multicollinear", u"heterogen"});
}

Parsed parse(const QString& title, const QString& apaSummary, const std::optional<QString>& caution) {
    // The separator keeps the title's last word from joining the summary's first, and its space
    // lets keywords with a leading space match there. Numbers are taken from the summary alone.
    const QString combined = title + QStringLiteral(" . ") + apaSummary;
    Parsed parsed;
    parsed.category = inferCategory(combined);
    const QString statistic = extractStatistic(apaSummary);
    const PValue p = extractPValue(apaSummary);
    const Effect effect = extractEffectSize(apaSummary);
    const QString interval = extractCI(apaSummary);
    const bool concern = cautionIsQualityConcern(caution);
    // A finding that states a p value is graded by it whatever its category: a non-significant
    // result must never read "strong" because its sentence matched no category keyword.
    if (parsed.category == u"descriptive" && !p.number) {
        // With no test to grade, a descriptive finding is "strong" unless its caution names a
        // problem with the data.
        parsed.evidence = concern ? QStringLiteral("caution") : QStringLiteral("strong");
    } else if (!p.number) {
        // Without a p value even a large effect gets no more than "moderate".
        parsed.evidence = QStringLiteral("moderate");
    } else if (*p.number >= 0.05) {
        // Checked before the effect size, so a large effect with p = .21 is still "caution".
        parsed.evidence = QStringLiteral("caution");
    } else if (effect.tier && (*effect.tier == EffectTier::moderate || *effect.tier == EffectTier::large)) {
        // "t(48) = 2.31, p = .025, d = 0.65" ends here: p is below 0.05 and 0.65 is a moderate
        // effect. With d = 0.30, or no effect size at all, it would be "moderate".
        parsed.evidence = QStringLiteral("strong");
    } else {
        parsed.evidence = QStringLiteral("moderate");
    }
    // Needs the category decided above, which names the test when no keyword does.
    parsed.testType = inferTestType(combined, parsed.category);
    parsed.statistic = orDash(statistic);
    parsed.pValue = orDash(p.text);
    parsed.effectSize = orDash(effect.text);
    // Needs no orDash: extractEffectSize already gives a dash when it finds nothing.
    parsed.effectLabel = effect.label;
    parsed.confidenceInterval = orDash(interval);
    return parsed;
}

}  // namespace zentra::ReviewInference
