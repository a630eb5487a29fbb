/*
 * Builds new model syntax from a given text and column names, and tests a name by parsing it back
 * before writing it. insert, templateText and seedText all take their spelling from semWritten,
 * which tries the form quote gives and then plain backticks. When neither reads back, insert and
 * templateText return a refusal, while seedText falls back to placeholder items. The functions
 * keep no state and leave the caller's model text untouched.
 */
#include "app/state/sem_syntax_edits.h"

#include "core/latent/sem_model_syntax.h"

#include <exception>
#include <initializer_list>

namespace zentra {

namespace {

// Walks code points rather than UTF-16 units, so a letter stored as a surrogate pair is judged
// whole. The first character has the stricter rule: "x.1" passes, "1x" and ".x" do not.
bool semPlainName(const QString& name) {
    const QList<uint> codes = name.toUcs4();
    if (codes.isEmpty()) return false;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const uint c = codes[i];
        const bool letter = QChar::isLetter(c);
        const bool number = QChar::isNumber(c);
        const bool ok = i == 0 ? (letter || c == '_') : (letter || number || c == '_' || c == '.');
        if (!ok) return false;
    }
    return true;
}

// Whether `written` stands in the syntax for exactly `name`: parsed as the indicator of a factor,
// it gives back the name the data set's column has (compared as the parser stores names).
bool semWritesName(const QString& written, const QString& name) {
    try {
        const SEMParsedSpec spec = SEMModelSpecParser::parse(("f =~ " + written).toStdString());
        // Requiring a single term rejects a spelling that the parser splits into several, even
        // when the first one matches.
        return spec.terms.size() == 1 && spec.terms.front().rhs == SEMModelSpecParser::canonicalName(name.toStdString());
    } catch (const std::exception&) {
        // A parse error counts as "does not read back", so callers can try another spelling
        // without handling exceptions.
        return false;
    }
}

// The text that writes `name` into the syntax, or nothing when no spelling parses back to it.
std::optional<QString> semWritten(const QString& name) {
    // Quoting adds no escape, so a backtick inside the name could not be told from the closing
    // one.
    if (name.contains(QLatin1Char('`'))) return std::nullopt;
    const QString quoted = SemSyntax::quote(name);
    if (semWritesName(quoted, name)) return quoted;
    // The parser's notion of a letter can differ from Qt's for rare characters: backticks
    // always work for a name without one.
    const QString ticked = QLatin1Char('`') + name + QLatin1Char('`');
    if (semWritesName(ticked, name)) return ticked;
    return std::nullopt;
}

QString semJoin(const QStringList& names, qsizetype from, qsizetype count) {
    // mid() clamps to the list, so a range past the end joins to an empty string; the cfa2
    // template relies on this.
    return names.mid(from, count).join(QStringLiteral(" + "));
}

bool semEndsWithAny(const QString& text, std::initializer_list<const char*> endings) {
    for (const char* ending : endings) {
        if (text.endsWith(QLatin1String(ending))) return true;
    }
    return false;
}

}  // namespace

namespace SemSyntax {

QString quote(const QString& name) {
    if (semPlainName(name)) return name;
    return QLatin1Char('`') + name + QLatin1Char('`');
}

std::optional<QString> unquotableReason(const QString& name) {
    // Asks the same test that insert and templateText use, so a reason exists exactly when they
    // refuse the name.
    if (semWritten(name)) return std::nullopt;
    if (name.contains(QLatin1Char('`'))) {
        return QStringLiteral("The field \"") + name +
               QStringLiteral("\" cannot go into the model syntax: its name holds a backtick (`), which the syntax uses to "
                              "quote names. Rename the field first.");
    }
    return QStringLiteral("The field \"") + name +
           QStringLiteral("\" cannot go into the model syntax as it is named. Rename the field first.");
}

QString seedText(const QStringList& names) {
    QStringList firstThree;
    for (qsizetype i = 0; i < names.size() && i < 3; ++i) {
        const std::optional<QString> written = semWritten(names[i]);
        // Stopping here leaves fewer than three names, which makes the whole line use placeholders
        // instead of mixing them with real columns.
        if (!written) break;
        firstThree << *written;
    }
    const QString line = firstThree.size() == 3 ? QStringLiteral("factor =~ ") + firstThree.join(QStringLiteral(" + "))
                                                : QStringLiteral("factor =~ item1 + item2 + item3");
    return QStringLiteral("# lavaan-style syntax: =~ measures, ~ regresses, ~~ covaries\n") + line;
}

QString insertSeparator(const QString& model) {
    if (model.trimmed().isEmpty()) return {};
    // Operators are checked first: "f =~" needs a blank before the name, "f =~ " needs nothing,
    // and "f =~ a" needs " + ".
    if (semEndsWithAny(model, {"=~", "~", "+"})) return QStringLiteral(" ");
    if (model.endsWith(QLatin1Char(' ')) || model.endsWith(QLatin1Char('\n'))) return {};
    return QStringLiteral(" + ");
}

SemEdit insert(const QString& model, const QString& name) {
    const std::optional<QString> written = semWritten(name);
    if (!written) return {std::nullopt, unquotableReason(name)};
    // A model of only blanks is replaced, not extended, so its whitespace does not end up before
    // the name.
    if (model.trimmed().isEmpty()) return {*written, std::nullopt};
    return {model + insertSeparator(model) + *written, std::nullopt};
}

SemEdit templateText(const QString& key, const QStringList& names) {
    // Caps how many names are read and checked: for cfa1 a fifth name that cannot be written does
    // not cause a refusal.
    qsizetype used = 0;
    if (key == u"cfa1") used = 4;
    else if (key == u"cfa2") used = 6;
    else if (key == u"mediation") used = 3;
    else return {};
    QStringList q;
    for (qsizetype i = 0; i < names.size() && i < used; ++i) {
        const std::optional<QString> written = semWritten(names[i]);
        if (!written) return {std::nullopt, unquotableReason(names[i])};
        q << *written;
    }
    if (key == u"cfa1") {
        // One to three names give a shorter factor; placeholders appear only when there are no
        // names.
        const QString items = q.isEmpty() ? QStringLiteral("item1 + item2 + item3") : semJoin(q, 0, 4);
        return {QStringLiteral("# One-factor CFA\nfactor =~ ") + items, std::nullopt};
    }
    if (key == u"cfa2") {
        QString a = semJoin(q, 0, 3);
        // Five names put three on factorA and two on factorB; with three or fewer, factorB gets
        // the placeholders.
        QString b = semJoin(q, 3, 3);
        if (a.isEmpty()) a = QStringLiteral("item1 + item2 + item3");
        if (b.isEmpty()) b = QStringLiteral("item4 + item5 + item6");
        return {QStringLiteral("# Multi-factor CFA\nfactorA =~ ") + a + QStringLiteral("\nfactorB =~ ") + b, std::nullopt};
    }
    // Each missing role is filled on its own: names a and b give "b ~ a" and "y ~ b + a".
    const QString x = q.size() > 0 ? q[0] : QStringLiteral("x");
    const QString m = q.size() > 1 ? q[1] : QStringLiteral("m");
    const QString y = q.size() > 2 ? q[2] : QStringLiteral("y");
    return {QStringLiteral("# Mediation: ") + x + QStringLiteral(" -> ") + m + QStringLiteral(" -> ") + y + QLatin1Char('\n') + m +
                QStringLiteral(" ~ ") + x + QLatin1Char('\n') + y + QStringLiteral(" ~ ") + m + QStringLiteral(" + ") + x,
            std::nullopt};
}

}  // namespace SemSyntax

}  // namespace zentra
