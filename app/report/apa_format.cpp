#include "app/report/apa_format.h"

#include <QRegularExpression>
#include <QSet>

namespace zentra {

namespace ReportSymbols {

bool isItalicSymbol(const QString& text) {
    static const QSet<QString> symbols{
        QStringLiteral("M"),  QStringLiteral("SD"), QStringLiteral("t"),  QStringLiteral("df"),
        QStringLiteral("p"),  QStringLiteral("F"),  QStringLiteral("SS"), QStringLiteral("MS"),
        QStringLiteral("B"),  QStringLiteral("SE"), QStringLiteral("r"),  QStringLiteral("n"),
        QStringLiteral("U"),  QStringLiteral("z"),  QStringLiteral("W"),  QStringLiteral("b"),
        QStringLiteral("β"),  QStringLiteral("R²"), QStringLiteral("d"),  QStringLiteral("H")};
    return symbols.contains(text);
}

QString trimSpacesAndTabs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(text[begin])) ++begin;
    while (end > begin && blank(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

}  // namespace ReportSymbols

namespace APAFormat {

bool dropsLeadingZero(const QString& header) {
    static const QRegularExpression factorColumn(QStringLiteral("^F\\d+$"));
    static const QRegularExpression numberedColumn(QStringLiteral("^\\d+$"));
    static const QSet<QString> exact{
        "p",      "r",       "R²",   "β",        "Std.",          "W",           "h2",
        "Cramer V", "Canonical r", "Wilks", "Wilks' lambda", "Pillai", "Pillai's trace", "η²",
        "η²p",    "CFI",     "TLI",  "RMSEA",    "SRMR",          "GFI",         "AGFI",
        "NFI",    "Proportion", "Estimated proportion", "Probability", "Entropy", "ICC"};
    static const QSet<QString> fitIndices{"cfi", "tli", "rmsea", "srmr", "gfi", "agfi", "nfi"};

    const QString h = ReportSymbols::trimSpacesAndTabs(header);
    if (factorColumn.match(h).hasMatch() || numberedColumn.match(h).hasMatch()) return true;
    if (exact.contains(h)) return true;
    if (h.startsWith(u'α') || h.startsWith(u'ω')) return true;
    const QString l = h.toLower();
    if (l == u"p" || l.startsWith(u"p ") || l.startsWith(u"p-")) return true;
    if (fitIndices.contains(l)) return true;
    if (l.contains(u"eta") || l.contains(u"loading") || l.contains(u"wilks") ||
        l.contains(u"pillai"))
        return true;
    return l == u"canonical r";
}

ReportTable normalize(const ReportTable& table) {
    if (table.headers.isEmpty()) return table;
    QList<bool> drops;
    bool any = false;
    for (const QString& header : table.headers) {
        drops.push_back(dropsLeadingZero(header));
        any = any || drops.back();
    }
    if (!any) return table;
    ReportTable result = table;
    for (QStringList& row : result.rows) {
        const qsizetype columns = std::min(row.size(), drops.size());
        for (qsizetype c = 0; c < columns; ++c) {
            if (!drops[c]) continue;
            QString& cell = row[c];
            if (cell.startsWith(u"0."))
                cell.remove(0, 1);
            else if (cell.startsWith(u"-0."))
                cell = u'-' + cell.mid(2);
        }
    }
    return result;
}

namespace {

// The text with the spaces inside each match's first capture turned into no-break spaces (and
// the space opening the match, with `leadingSpace`); matches whose capture holds nothing of
// `needs` are left alone.
QString joinedInside(const QString& text, const QRegularExpression& pattern, const char16_t* needs,
                     bool leadingSpace = false) {
    const QChar nbsp(0x00A0);
    QString out;
    qsizetype from = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString inside = match.captured(1);
        if (needs && !inside.contains(QRegularExpression(QString::fromUtf16(needs)))) continue;
        inside.replace(u' ', nbsp);
        QString whole = match.captured(0);
        const qsizetype at = match.capturedStart(1) - match.capturedStart(0);
        whole.replace(at, match.capturedLength(1), inside);
        if (leadingSpace && whole.startsWith(u' ')) whole[0] = nbsp;
        out += text.mid(from, match.capturedStart(0) - from) + whole;
        from = match.capturedEnd(0);
    }
    return out + text.mid(from);
}

}  // namespace

QString keptWhole(const QString& text) {
    // A relation between blanks, and one opening a text (a table cell "< .001").
    static const QRegularExpression relation(QStringLiteral("[ \u00A0]([=<>≤≥≈≠])[ \u00A0]"));
    static const QRegularExpression leadingRelation(QStringLiteral("^([=<>≤≥])[ \u00A0]"));
    // The parentheses right after a statistic's symbol: its degrees of freedom and sample size.
    static const QRegularExpression arguments(QStringLiteral("(?<=[\\p{L}²])\\(([\\w.,=\u00A0 ]{1,40})\\)"));
    // A sign standing before a number rather than between two words or numbers.
    static const QRegularExpression sign(QStringLiteral("(?<![\\p{L}\\p{N})\\]])([-−+])(?=[.0-9])"));
    static const QRegularExpression point(QStringLiteral("(?<![0-9])\\.(?=[0-9])"));
    const QString nbsp{QChar(0x00A0)};
    const QString joiner{QChar(kWordJoiner)};

    QString out = text;
    out.replace(relation, nbsp + QStringLiteral("\\1") + nbsp);
    out.replace(leadingRelation, QStringLiteral("\\1") + nbsp);
    QString joined;
    qsizetype from = 0;
    for (auto it = arguments.globalMatch(out); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString inside = match.captured(1);
        if (!inside.contains(QRegularExpression(QStringLiteral("[0-9]")))) continue;
        inside.replace(QStringLiteral(", "), QStringLiteral(",") + nbsp);
        joined += out.mid(from, match.capturedStart(1) - from) + inside;
        from = match.capturedEnd(1);
    }
    out = joined + out.mid(from);
    out.replace(sign, QStringLiteral("\\1") + joiner);
    out.replace(point, QStringLiteral(".") + joiner);

    // A statistic's name never breaks at its hyphen ("chi-square(35)"): a joiner after it. The
    // text keeps its ASCII hyphen, so plain text reads as typed.
    static const QRegularExpression hyphenatedName(
        QStringLiteral("\\b((?:chi|eta|omega|epsilon|R|r)-)(?=squared?\\b)"), QRegularExpression::CaseInsensitiveOption);
    out.replace(hyphenatedName, QStringLiteral("\\1") + joiner);
    // An interval is one piece ("[643.481, 681.093]"), held to its name ("95% CI [-0.58, -0.36]").
    static const QRegularExpression interval(QStringLiteral("\\[([^\\[\\]]{1,60})\\]"));
    static const QRegularExpression intervalLevel(QStringLiteral("(\\d+(?:\\.\\d+)?%) (?=(?:CI|CrI|HDI)[ \u00A0]\\[)"));
    static const QRegularExpression intervalName(QStringLiteral("\\b(CI|CrI|HDI) (?=\\[)"));
    out = joinedInside(out, interval, u"[0-9]");
    out.replace(intervalLevel, QStringLiteral("\\1") + nbsp);
    out.replace(intervalName, QStringLiteral("\\1") + nbsp);
    // A named quantity's qualifier in parentheses before a relation, and the word it follows:
    // "design effect (vs. weights only) = 0.99".
    static const QRegularExpression qualifier(
        QStringLiteral("(?<=\\S) \\(([^()]{1,40})\\)(?=\u00A0[=<>≤≥≈≠]\u00A0)"));
    out = joinedInside(out, qualifier, nullptr, true);
    // A statistic named in two words, held together before its relation (and its qualifier):
    // "design effect (vs. weights only) = 0.99", "odds ratio = 2.10", "Cronbach's α = .813".
    static const QRegularExpression twoWordName(
        QStringLiteral("\\b((?:design|odds|risk|hazard|standard|mean|effect)|\\p{L}+(?:'s|’s|'|’)) "
                       "(?=[\\p{L}²]{1,12}"
                       "(?:\u00A0\\([^()]{1,40}\\))?\u00A0[=<>≤≥≈≠]\u00A0)"),
        QRegularExpression::CaseInsensitiveOption);
    out.replace(twoWordName, QStringLiteral("\\1") + nbsp);
    // A range is one piece: its first number and its last stay with their "to" ("range 1 to 6.",
    // "range 398 to 893").
    static const QRegularExpression rangeEnd(QStringLiteral("(?<=[0-9] to) (?=[-−+.\u2060]*[0-9])"));
    static const QRegularExpression rangeStart(QStringLiteral("(?<=[0-9]) (?=to\u00A0)"));
    out.replace(rangeEnd, nbsp);
    out.replace(rangeStart, nbsp);
    return out;
}

QString plainSpacing(QString text) {
    text.replace(QChar(0x00A0), u' ');
    text.remove(QChar(kWordJoiner));
    text.remove(QChar(0x200B));
    return text;
}

}  // namespace APAFormat
}  // namespace zentra
