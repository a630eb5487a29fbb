#include "app/review/identifying_columns.h"

#include "core/model/missing_value.h"
#include "core/model/text.h"
#include "core/model/variable_classifier.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <array>
#include <string>
#include <unordered_set>
#include <vector>

namespace zentra::IdentifyingColumns {

namespace {

using enum Identifies;
using enum Match;

// The words that mark a column whose values identify a respondent, in English, German, French
// and Spanish, whatever role the column was given. A column is kept out of the preview when its
// name holds one of them as the row says, or when more than a quarter of its counted preview
// cells (placeholders such as "none" or "-99" not counted) hold an e-mail address, a phone
// number or a network address wherever it stands in the cell (the patterns further down).
//
// The rule judges names and contact patterns. It knowingly leaves:
// - a date of birth under a neutral name ("d1", "started_on"): dates are sent, since most of
//   them say when a response came in, and a date alone cannot tell the two apart;
// - an address written to slip past readers ("ann at example dot org"), a phone number spelled
//   in words, a name in a column whose name says nothing of it (such a column's free text is
//   sent, as the respondents' answers are);
// - ordinary names that merely contain a stem when run together: "automobile" (mobile),
//   "recalled" and "times_called" (calle), "headphones" (phone), "mailing_list" (mail),
//   "birth_order" (birth), "Straßenbahn" (strasse), "address_count" and "direccion_viento"
//   (wind direction) are kept out, which costs the preview a column but sends nothing it
//   should not.
// Short stems and words that are ordinary in another language count only as whole words or as
// the whole name ("nom" is no part of "nominal", "nombre" of "nombre_de_enfants", "rue" of
// "rueda", "naissance" of the French "connaissance"). "name", "id", "identifier" and "uuid"
// count with cells that show them naming or singling out someone; the respondents' own column
// ("respondent", "participant") counts only as the whole name and only with text, since such
// columns often hold a plain number.
constexpr Row rows[] = {
    // Names.
    {"name", name, word, Needs::text},
    {"surname", name, stem},
    {"lastname", name, stem},
    {"firstname", name, stem},
    {"fullname", name, stem},
    {"forename", name, stem},
    {"givenname", name, stem},
    {"nachname", name, stem},
    {"vorname", name, stem},
    {"familienname", name, stem},
    {"prenom", name, stem},
    {"nom", name, wholeName},
    {"nom de famille", name, phrase},
    {"nom complet", name, phrase},
    {"apellido", name, stem},
    {"nombre", name, wholeName},
    {"nombre completo", name, phrase},
    {"nombre de pila", name, phrase},
    {"respondent", name, wholeName, Needs::text},
    {"respondents", name, wholeName, Needs::text},
    {"participant", name, wholeName, Needs::text},
    {"participants", name, wholeName, Needs::text},
    {"participante", name, wholeName, Needs::text},
    {"participantes", name, wholeName, Needs::text},
    // How to reach someone.
    {"mail", contact, stem},
    {"courriel", contact, stem},
    {"correo", contact, stem},
    {"phone", contact, stem},
    {"telefon", contact, stem},
    {"tel", contact, word},
    {"mobile", contact, stem},
    {"movil", contact, word},
    {"handy", contact, word},
    {"handynummer", contact, stem},
    {"fax", contact, word},
    // Where someone lives.
    {"address", address, stem},
    {"adresse", address, stem},
    {"anschrift", address, stem},
    {"direccion", address, stem},
    {"street", address, stem},
    {"strasse", address, stem},
    {"rue", address, word},
    {"calle", address, stem},
    {"zip", address, word},
    {"zipcode", address, stem},
    {"postcode", address, stem},
    {"postalcode", address, stem},
    {"postal", address, stem},
    {"postleitzahl", address, stem},
    {"plz", address, word},
    {"code postal", address, phrase},
    {"codigo postal", address, phrase},
    // When someone was born.
    {"birth", birthDate, stem},
    {"dob", birthDate, word},
    {"geburt", birthDate, stem},
    {"naissance", birthDate, word},
    {"nacimiento", birthDate, stem},
    {"date de naissance", birthDate, phrase},
    {"fecha de nacimiento", birthDate, phrase},
    // Which machine someone answered from.
    {"ip", networkAddress, word},
    {"hostname", networkAddress, stem},
    // What singles someone out.
    {"id", identifier, word, Needs::textOrDistinct},
    {"identifier", identifier, word, Needs::textOrDistinct},
    {"uuid", identifier, word, Needs::textOrDistinct},
    {"username", identifier, stem},
    {"ssn", identifier, word},
    {"passport", identifier, stem},
    {"reisepass", identifier, stem},
    {"passeport", identifier, stem},
    {"pasaporte", identifier, stem},
    {"dni", identifier, word},
};

// Words that join the words of a phrase and may be left out of a name.
bool linksWords(std::string_view word) { return word == "de" || word == "of" || word == "del" || word == "du"; }

// The words of a column's name, and the name run together, both in lower case without accents.
struct NameForms {
    std::vector<std::string> words;
    std::string runTogether;
};

NameForms formsOf(std::string_view header) {
    QString plain;
    for (const QChar ch : QString::fromUtf8(header.data(), static_cast<qsizetype>(header.size()))
                              .normalized(QString::NormalizationForm_D)) {
        if (ch.isMark()) continue;
        if (ch == u'ß') plain += QStringLiteral("ss");
        else if (ch == u'ẞ') plain += QStringLiteral("SS");
        else plain += ch;
    }
    NameForms forms;
    // Split before lower-casing, so "LastName" keeps its two words.
    forms.words = VariableClassifier::tokenize(plain.toStdString());
    QString run;
    for (const QChar ch : plain.toLower())
        if (ch.isLetterOrNumber()) run += ch;
    forms.runTogether = run.toStdString();
    return forms;
}

std::vector<std::string_view> splitPhrase(std::string_view phrase, bool withLinks) {
    std::vector<std::string_view> words;
    while (!phrase.empty()) {
        const std::size_t blank = phrase.find(' ');
        const std::string_view word = phrase.substr(0, blank);
        if (withLinks || !linksWords(word)) words.push_back(word);
        phrase = blank == std::string_view::npos ? std::string_view() : phrase.substr(blank + 1);
    }
    return words;
}

bool phraseIn(const NameForms& forms, std::string_view phrase) {
    for (const bool withLinks : {true, false}) {
        const std::vector<std::string_view> wanted = splitPhrase(phrase, withLinks);
        std::vector<std::string_view> words;
        for (const std::string& w : forms.words)
            if (withLinks || !linksWords(w)) words.push_back(w);
        if (std::search(words.begin(), words.end(), wanted.begin(), wanted.end()) != words.end()) return true;
        std::string run;
        for (std::string_view w : wanted) run += w;
        if (forms.runTogether.find(run) != std::string::npos) return true;
    }
    return false;
}

bool nameHolds(const NameForms& forms, const Row& row) {
    const auto isWord = [&](std::string_view form) {
        return std::find(forms.words.begin(), forms.words.end(), form) != forms.words.end();
    };
    switch (row.match) {
    case stem:
        // A word that starts with the stem is part of the name run together, so one search
        // finds both.
        return forms.runTogether.find(row.form) != std::string::npos;
    case word: return isWord(row.form) || forms.runTogether == row.form;
    case wholeName: return forms.runTogether == row.form;
    case phrase: return phraseIn(forms, row.form);
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The cells. A column is judged from its preview cells alone, and most cells of a survey hold
// no digit, '@' or ':': one pass over a cell's bytes finds out, and the patterns (each compiled
// once) run only on the cells that could hold what they look for.

struct Patterns {
    // An e-mail address anywhere in the cell: "Ann <ann@example.org>", "a@x.org/b@y.org".
    QRegularExpression email{QStringLiteral(R"([^\s@]+@[^\s@]+\.[^\s@]+)"),
                             QRegularExpression::UseUnicodePropertiesOption};
    // A run of digits and the marks phone numbers are written with (every Unicode blank and
    // dash, '/', '.', brackets), starting with a digit, '+' or '(' that follows no letter, digit
    // or decimal mark; "prefix" is a leading "Tel.", "tel:", "Phone:" or the like.
    QRegularExpression phone{
        QStringLiteral(R"((?:(?<prefix>\b(?i:tel|phone|telefon|t[eé]l[eé]phone|tel[eé]fono)\b[\h]*[.:]{0,2}[\h]*))?)"
                       R"((?<![\p{L}\p{N},'’_])(?<![0-9]\.)(?<run>[+(]?[0-9][0-9\h\p{Zs}\p{Pd}/.()]*))"),
        QRegularExpression::UseUnicodePropertiesOption};
    // Four numbers from 0 to 255 joined by dots, with a port or not, that are no part of a longer
    // run of digits and dots ("1.2.3.4.5" is a version).
    QRegularExpression ipv4{
        QStringLiteral(R"((?<![0-9.])(?:(?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])\.){3})"
                       R"((?:25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(?::[0-9]{1,5})?(?![0-9]|\.[0-9]))")};
    // What could be an IPv6 address (bracketed with a port, or bare), checked group by group
    // afterwards: hexadecimal groups and colons, an IPv4 tail, a zone.
    QRegularExpression ipv6{
        QStringLiteral(R"((?<![\w:.])\[?(?<address>(?:[0-9A-Fa-f]{0,4}:){2,7})"
                       R"((?:[0-9]{1,3}(?:\.[0-9]{1,3}){3}|[0-9A-Fa-f]{1,4})?))"
                       R"((?:%[\w.]+)?\]?(?::[0-9]{1,5})?(?![\w:]))")};
    // A number as tables write it: one decimal mark, or thousands in groups of three (apart by
    // ',', '.', an apostrophe or any blank) after a first group of one to three digits that
    // does not begin with 0, a minus (or '−') before either or not.
    QRegularExpression ordinaryNumber{
        QStringLiteral(R"(^[-\x{2212}]?(?:[0-9]+[.,][0-9]+|[1-9][0-9]{0,2}(?:(?:,[0-9]{3})+(?:\.[0-9]+)?|)"
                       R"((?:\.[0-9]{3})+(?:,[0-9]+)?|(?:['’][0-9]{3})+(?:[.,][0-9]+)?|)"
                       R"((?:[\h\p{Zs}][0-9]{3})+(?:[.,][0-9]+)?))$)"),
        QRegularExpression::UseUnicodePropertiesOption};
    // A calendar date at the start of the cell (year-month-day, or day and month before the
    // year), with a time after it or not: "2024-03-05", "05.03.2024", "3/5/24 10:30".
    QRegularExpression date{
        QStringLiteral(R"(^(\d{4}[-/.]\d{1,2}[-/.]\d{1,2}|\d{1,2}[-/.]\d{1,2}[-/.](\d{4}|\d{2}))(?!\d|[-/.]\d))")};

    Patterns() {
        for (QRegularExpression* p : {&email, &phone, &ipv4, &ipv6, &ordinaryNumber, &date}) p->optimize();
    }
};

const Patterns& patterns() {
    static const Patterns compiled;
    return compiled;
}

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// What one pass over a cell's bytes tells: how many ASCII digits, and whether an '@', a ':' or
// a '.' appears. Counted in byte-wide lanes, a block of at most 255 bytes at a time, without
// branches, so the compiler takes 16 or more bytes a step.
struct CellBytes {
    int digits = 0;
    bool at = false, colon = false, dot = false;
};

CellBytes bytesOf(std::string_view cell) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(cell.data());
    std::size_t left = cell.size();
    int digits = 0;
    unsigned char marks = 0;
    while (left > 0) {
        const std::size_t block = std::min<std::size_t>(left, 255);
        unsigned char blockDigits = 0, blockMarks = 0;
        for (std::size_t i = 0; i < block; ++i) {
            const unsigned char c = bytes[i];
            blockDigits += static_cast<unsigned char>(c - '0') < 10;
            blockMarks |= static_cast<unsigned char>((c == '@') | ((c == ':') << 1) | ((c == '.') << 2));
        }
        digits += blockDigits;
        marks |= blockMarks;
        bytes += block;
        left -= block;
    }
    return {digits, (marks & 1) != 0, (marks & 2) != 0, (marks & 4) != 0};
}

bool startsLikeNumber(std::string_view cell) {
    const auto c = static_cast<unsigned char>(cell.front());
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 0xE2;  // 0xE2: '−' U+2212
}

// A number by the rule every analysis reads cells with, or as tables write it; not a phone
// number's shape that strtod would read all the same ("+4930123456", "0301234567").
bool readsAsNumber(std::string_view cell) {
    if (!startsLikeNumber(cell)) return false;
    if (cell.front() == '+' || (cell.size() > 1 && cell[0] == '0' && cell[1] >= '0' && cell[1] <= '9')) return false;
    if (MissingValue::numberIn(cell)) return true;
    if (cell.starts_with("\u2212")) {
        std::string minus(1, '-');
        minus.append(cell.substr(3));
        if (MissingValue::numberIn(minus)) return true;
    }
    return patterns().ordinaryNumber.match(qText(cell)).hasMatch();
}

// One stretch of a run judged as one phone number: 7 to 15 digits; written with a separator,
// a leading '+' or 0, or after a "Tel." word; not a number as tables write it, nor a date
// ("visited on 05.03.2024").
bool isPhoneNumber(QStringView text, bool prefixed) {
    while (!text.isEmpty() && !text.back().isDigit()) text.chop(1);
    int digits = 0;
    bool separated = false;
    for (const QChar ch : text) {
        if (ch >= u'0' && ch <= u'9') ++digits;
        else if (ch != u'+') separated = true;
    }
    if (digits < 7 || digits > 15) return false;
    if (!separated && !prefixed && !text.startsWith(u'+') && !text.startsWith(u'0')) return false;
    const QString stretch = text.toString();
    return !patterns().ordinaryNumber.match(stretch).hasMatch() && !patterns().date.match(stretch).hasMatch();
}

// A run may hold more than one number ("0170 1234567 / 0171 2345678"). Up to 15 digits it is
// judged whole; past that it is cut where a blank stands beside another mark (" / ", " – "), and
// a piece still too long is taken in stretches of whole groups of up to 15 digits.
bool runHoldsPhoneNumber(QStringView run, bool prefixed) {
    const auto digitsIn = [](QStringView s) {
        return std::count_if(s.begin(), s.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; });
    };
    if (digitsIn(run) <= 15) return isPhoneNumber(run, prefixed);
    // The groups of digits and what joins them.
    struct Group {
        qsizetype begin, end;
        bool strongBefore;
    };
    std::vector<Group> groups;
    qsizetype i = 0;
    while (i < run.size()) {
        const qsizetype joinStart = i;
        while (i < run.size() && !(run[i] >= u'0' && run[i] <= u'9')) ++i;
        if (i == run.size()) break;
        const QStringView joiner = run.sliced(joinStart, i - joinStart);
        const bool blank = std::any_of(joiner.begin(), joiner.end(), [](QChar ch) { return ch.isSpace(); });
        const bool mark = std::any_of(joiner.begin(), joiner.end(), [](QChar ch) { return !ch.isSpace() && ch != u'(' && ch != u'+'; });
        const qsizetype begin = i;
        while (i < run.size() && run[i] >= u'0' && run[i] <= u'9') ++i;
        groups.push_back({groups.empty() ? 0 : begin, i, !groups.empty() && blank && mark});
    }
    std::size_t first = 0;
    while (first < groups.size()) {
        std::size_t last = first + 1;
        while (last < groups.size() && !groups[last].strongBefore) ++last;
        // Groups [first, last) form one piece; take it in stretches of up to 15 digits.
        std::size_t from = first;
        while (from < last) {
            std::size_t to = from;
            qsizetype digits = 0;
            while (to < last && digits + (groups[to].end - groups[to].begin) <= 15) {
                digits += groups[to].end - groups[to].begin;
                ++to;
            }
            if (to == from) ++to;  // a single group of more than 15 digits: no phone number
            const qsizetype begin = groups[from].begin;
            const QStringView stretch = run.sliced(begin, groups[to - 1].end - begin);
            if (isPhoneNumber(stretch.trimmed(), prefixed && from == 0)) return true;
            from = to;
        }
        first = last;
    }
    return false;
}

bool holdsPhoneNumber(const QString& cell) {
    QRegularExpressionMatchIterator it = patterns().phone.globalMatch(cell);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (runHoldsPhoneNumber(m.capturedView(u"run"), m.capturedLength(u"prefix") > 0)) return true;
    }
    return false;
}

// Eight groups of one to four hexadecimal digits joined by colons, or fewer around one "::"
// ("fe80::1", "::1"); the last two groups may be written as an IPv4 address ("::ffff:10.0.0.1").
// A time ("10:30:00") has neither eight groups nor a "::".
bool isIPv6(QStringView text) {
    const qsizetype gap = text.indexOf(QStringLiteral("::"));
    if (gap >= 0 && text.indexOf(QStringLiteral("::"), gap + 1) >= 0) return false;
    const auto groupsIn = [](QStringView side, bool last) -> int {
        if (side.isEmpty()) return 0;
        int count = 0;
        const QList<QStringView> groups = side.split(u':');
        for (qsizetype i = 0; i < groups.size(); ++i) {
            const QStringView group = groups[i];
            if (group.contains(u'.')) {
                if (!last || i != groups.size() - 1) return -1;
                if (!patterns().ipv4.match(group.toString()).hasMatch()) return -1;
                count += 2;
                continue;
            }
            if (group.isEmpty() || group.size() > 4) return -1;
            ++count;
        }
        return count;
    };
    if (gap < 0) return groupsIn(text, true) == 8;
    const int before = groupsIn(text.first(gap), false);
    const int after = groupsIn(text.sliced(gap + 2), true);
    return before >= 0 && after >= 0 && before + after <= 7;
}

bool holdsIPv6(const QString& cell) {
    QRegularExpressionMatchIterator it = patterns().ipv6.globalMatch(cell);
    while (it.hasNext())
        if (isIPv6(it.next().capturedView(u"address"))) return true;
    return false;
}

// A cell that says only that there is no answer, in the words exported survey files use: the
// app's own missing markers, and "none", "—", "?", "k.A." and negative whole numbers used as
// codes ("-99").
bool isPlaceholder(std::string_view cell) {
    // No missing marker is longer than 14 characters, nor 48 bytes however it is written.
    if (cell.size() <= 48 && MissingValue::isMissing(cell)) return true;
    const bool minus = cell.starts_with("-") || cell.starts_with("\u2212");
    if (cell.empty() || (cell.size() > 6 && !minus)) return false;  // only a code can be longer
    const std::string lower = Text::lowercased(cell);
    if (lower == "none" || lower == "\u2014" || lower == "?" || lower == "k.a.") return true;
    std::string_view digits = cell;
    if (digits.starts_with("-")) digits.remove_prefix(1);
    else if (digits.starts_with("\u2212")) digits.remove_prefix(3);
    else return false;
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The preview cells that count as answers: trimmed, without the placeholders.
std::vector<std::string_view> countedCells(std::span<const std::string_view> cells) {
    std::vector<std::string_view> counted;
    counted.reserve(cells.size());
    for (const std::string_view cell : cells) {
        const std::string_view trimmed = Text::trimmedView(cell);
        if (!isPlaceholder(trimmed)) counted.push_back(trimmed);
    }
    return counted;
}

bool hasText(const std::vector<std::string_view>& counted) {
    return std::any_of(counted.begin(), counted.end(), [](std::string_view cell) { return !MissingValue::numberIn(cell); });
}

bool allDistinct(const std::vector<std::string_view>& counted) {
    const std::unordered_set<std::string_view> distinct(counted.begin(), counted.end());
    return !counted.empty() && distinct.size() == counted.size();
}

bool beginsWithDate(std::string_view cell) {
    return cell.size() >= 6 && cell.front() >= '0' && cell.front() <= '9' && patterns().date.match(qText(cell)).hasMatch();
}

// Whether more than a quarter of the counted cells hold an e-mail address, a phone number or a
// network address. A column of numbers is no list of phone numbers or network addresses
// ("1.000.000.000" has the groups of an IPv4 address); nor is a column of dates, whose digits
// and dashes read like a phone number's, a phone list.
bool holdsContactDetails(const std::vector<std::string_view>& counted) {
    const std::size_t n = counted.size();
    if (n == 0) return false;
    const auto countOf = [&](auto&& test) {
        return static_cast<std::size_t>(std::count_if(counted.begin(), counted.end(), test));
    };
    const bool numbers = static_cast<double>(countOf(readsAsNumber)) >= 0.85 * static_cast<double>(n);
    const bool dates = static_cast<double>(countOf(beginsWithDate)) >= 0.8 * static_cast<double>(n);
    const auto identifies = [&](std::string_view text) {
        const CellBytes b = bytesOf(text);
        const bool mailLike = b.at;
        const bool phoneLike = !numbers && !dates && b.digits >= 7;
        const bool ipv4Like = !numbers && b.dot && b.digits >= 4;
        const bool ipv6Like = !numbers && b.colon;
        if (!mailLike && !phoneLike && !ipv4Like && !ipv6Like) return false;
        const QString cell = qText(text);
        return (mailLike && patterns().email.match(cell).hasMatch()) || (phoneLike && holdsPhoneNumber(cell)) ||
               (ipv4Like && patterns().ipv4.match(cell).hasMatch()) || (ipv6Like && holdsIPv6(cell));
    };
    // More than a quarter: stop as soon as that is reached, or out of reach.
    const std::size_t needed = n / 4 + 1;
    std::size_t hits = 0;
    for (std::size_t i = 0; i < n && hits < needed && hits + (n - i) >= needed; ++i) hits += identifies(counted[i]) ? 1 : 0;
    return hits >= needed;
}

bool saysWhen(const std::vector<std::string>& words) {
    static const std::unordered_set<std::string_view> when{"date", "time", "timestamp", "datetime", "day", "month", "year"};
    return std::any_of(words.begin(), words.end(), [](const std::string& w) { return when.contains(w); });
}

}  // namespace

std::span<const Row> table() { return rows; }

bool keptOutOfPreview(std::string_view header, std::optional<VariableKind> role, std::span<const std::string_view> cells,
                      RoleSetBy setBy) {
    if (role == VariableKind::exclude) return true;
    const NameForms forms = formsOf(header);
    // Administrative columns (identifiers, addresses, names) stay behind, except the plain dates
    // and times that say when a response came in; there the words of the table count whatever
    // the cells hold, as they always did for this role.
    const bool administrative = role == VariableKind::administrative && setBy == RoleSetBy::user;
    if (administrative && !saysWhen(forms.words)) return true;

    std::optional<std::vector<std::string_view>> counted;
    const auto cellsOnce = [&]() -> const std::vector<std::string_view>& {
        if (!counted) counted = countedCells(cells);
        return *counted;
    };
    for (const Row& row : rows) {
        if (!nameHolds(forms, row)) continue;
        if (administrative || row.needs == Needs::nothing) return true;
        if (hasText(cellsOnce())) return true;
        if (row.needs == Needs::textOrDistinct && allDistinct(cellsOnce())) return true;
    }
    return holdsContactDetails(cellsOnce());
}

}  // namespace zentra::IdentifyingColumns
