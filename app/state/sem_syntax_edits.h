#pragma once

// The texts the SEM setup panel writes into the model syntax: a column's name as the syntax
// needs it, the starter model, a field appended at the end, and the three templates. A name that
// no spelling of the syntax gives back (one with a backtick) is refused with a sentence, so an
// edit never yields syntax that reads other columns than the user chose.

#include <QString>
#include <QStringList>

#include <optional>

namespace zentra {

// What an edit of the syntax gives: the new text, or the sentence that says why it was refused.
// Neither: the edit changes nothing (an unknown template key).
struct SemEdit {
    std::optional<QString> text;
    std::optional<QString> refusal;

    bool operator==(const SemEdit&) const = default;
};

namespace SemSyntax {

// The background run key of the SEM screen's fit.
inline const QString runScreen = QStringLiteral("sem");

// A name as it may stand in the syntax: bare when it begins with a letter or "_" and holds only
// letters, digits, "_" and ".", otherwise between backticks.
QString quote(const QString& name);
// A name with a backtick cannot be written so that it parses back to itself: the sentence that
// says so, or nothing for a name that can be written.
std::optional<QString> unquotableReason(const QString& name);

// The starter model for an empty syntax.
QString seedText(const QStringList& names);
// What goes between the text and an appended name: "" (blank model, or after a blank or line
// break), " " (after "=~", "~" or "+"), else " + ".
QString insertSeparator(const QString& model);
SemEdit insert(const QString& model, const QString& name);
// "cfa1", "cfa2" or "mediation" over the numeric variables' names.
SemEdit templateText(const QString& key, const QStringList& names);

}  // namespace SemSyntax

}  // namespace zentra
