#include "app/review/identifying_columns.h"

#include "core/model/missing_value.h"
#include "core/model/text.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace zentra::IdentifyingColumns {

namespace {

using enum Identifies;
using enum Match;

constexpr unsigned char en = english, de = german, fr = french, es = spanish;

// The words that mark a column whose values identify a respondent, in English, German, French
// and Spanish, whatever role the column was given. The preview's rows reach whoever pairs with
// the live link or opens a saved packet, so such a column stays on this computer. A column is
// kept out when its name holds a row's form as the row says, or when its preview cells show
// what identifies (the patterns further down): more than a quarter of the counted cells (not
// "none", "-99" and the like) hold an e-mail address, a phone number or a network address
// wherever it stands in the cell (two ordinary numbers joined by a dash are a range, not a
// phone number), or ten or more counted cells are all distinct codes of letters and digits in
// one shape ("FR0001", "M-0017"). A latitude or longitude counts by its name with numbers in
// range in its cells.
//
// How a name is read (see Match for the words): a word of the table counts where it is what the
// name is about, its head. In English and German that is the last word and the last part of a
// compound ("home_address", "Geburtsdatum"; not "birth_weight", "Geburtsgewicht"), in French
// and Spanish and before a linking word ("of", "de", "von") the first ("numero_telephone",
// "date_of_birth"; not "eclairage_rue", "country_of_birth"). Words that only say whose or which
// one ("phone_home", "Telefon_privat", "segundo_apellido") stand aside. A word also counts beside
// one that names the thing: a number, code, name, address or identifier, and for a birth a date,
// year or day ("phone_nr", "Adresse_Nr", "year_born"). A form followed by anything but a plural
// ending or such a word is another word ("addressed", "mailing", "Strassenbahn").
//
// The rule knowingly leaves:
// - a date of birth under a neutral name ("d1", "started_on"): dates are sent, since most of
//   them say when a response came in, and a date alone cannot tell the two apart;
// - an address written to slip past readers ("ann at example dot org"), a phone number spelled
//   in words, a name in a column whose name says nothing of it (such a column's free text is
//   sent, as the respondents' answers are);
// - a phone or mail at the head of a compound ("Mobiltelefon"): its cells show it if it holds
//   numbers or addresses, and "smartphone" or "francophone" are no such column;
// - names whose head the words cannot tell: a word of two languages counts first or last
//   ("telephone" in "usage_telephone"), a word after another that names no thing counts last
//   ("Zufriedenheit_Strasse"), an abbreviation first or last ("id_card_holder"), and
//   "direccion_viento" (wind direction) is an address; such a column is kept out, which costs
//   the preview a column but sends nothing it should not.
// "name", "id", "identifier" and "uuid" count with cells that show them naming or singling out
// someone; a person the survey asks ("respondent", "Befragte") counts alone only with text,
// since such columns often hold a plain number.
constexpr Row rows[] = {
    // Names.
    {"name", name, word, en | de, Needs::text},
    {"surname", name, stem, en},
    {"last name", name, phrase},
    {"first name", name, phrase},
    {"full name", name, phrase},
    {"given name", name, phrase},
    {"family name", name, phrase},
    {"middle name", name, phrase},
    {"forename", name, stem, en},
    {"nachname", name, stem, de},
    {"vorname", name, stem, de},
    {"familienname", name, stem, de},
    {"prenom", name, stem, fr},
    {"nom", name, wholeName},
    {"nom de famille", name, phrase},
    {"nom complet", name, phrase},
    {"apellido", name, stem, es},
    {"nombre", name, wholeName},
    {"nombre completo", name, phrase},
    {"nombre de pila", name, phrase},
    // The people a survey asks.
    {"respondent", identifier, person},
    {"participant", identifier, person},
    {"interviewee", identifier, person},
    {"pupil", identifier, person},
    {"student", identifier, person},
    {"employee", identifier, person},
    {"personnel", identifier, person},
    {"staff", identifier, person},
    {"befragte", identifier, person},
    {"befragter", identifier, person},
    {"teilnehmer", identifier, person},
    {"teilnehmerin", identifier, person},
    {"teilnehmende", identifier, person},
    {"proband", identifier, person},
    {"probandin", identifier, person},
    {"schuler", identifier, person},
    {"schueler", identifier, person},
    {"schulerin", identifier, person},
    {"schuelerin", identifier, person},
    {"studentin", identifier, person},
    {"studierende", identifier, person},
    {"mitarbeiter", identifier, person},
    {"mitarbeiterin", identifier, person},
    {"mitarbeitende", identifier, person},
    {"personal", identifier, joined},
    {"repondant", identifier, person},
    {"repondante", identifier, person},
    {"participante", identifier, person},
    {"enquete", identifier, person},
    {"enquetee", identifier, person},
    {"eleve", identifier, person},
    {"etudiant", identifier, person},
    {"etudiante", identifier, person},
    {"employe", identifier, person},
    {"salarie", identifier, person},
    {"encuestado", identifier, person},
    {"encuestada", identifier, person},
    {"entrevistado", identifier, person},
    {"entrevistada", identifier, person},
    {"alumno", identifier, person},
    {"alumna", identifier, person},
    {"estudiante", identifier, person},
    {"empleado", identifier, person},
    {"empleada", identifier, person},
    {"resp", identifier, joined},
    {"tn", identifier, joined},
    {"pers", identifier, joined},
    // How to reach someone.
    {"mail", contact, stem, en | de},
    {"email", contact, stem, en | de},
    {"courriel", contact, stem, fr},
    {"correo", contact, stem, es},
    {"phone", contact, stem, en},
    {"telephone", contact, stem, en | fr},
    {"telefon", contact, stem, de},
    {"telefono", contact, stem, es},
    {"tel", contact, abbreviation},
    {"mobile", contact, stem, en},
    {"mobil", contact, joined},
    {"portable", contact, word, fr},
    {"movil", contact, word, es},
    {"celular", contact, word, es},
    {"handy", contact, stem, de},
    {"festnetz", contact, joined},
    {"fax", contact, abbreviation},
    // Where someone lives.
    {"address", address, stem, en},
    {"addr", address, abbreviation},
    {"adr", address, abbreviation},
    {"adresse", address, stem, de | fr},
    {"anschrift", address, stem, de},
    {"direccion", address, stem, es},
    {"domicilio", address, stem, es},
    {"street", address, stem, en},
    {"strasse", address, stem, de},
    {"str", address, joined},
    {"hausnummer", address, stem, de},
    {"hausnr", address, abbreviation},
    {"rue", address, word, fr},
    {"calle", address, stem, es},
    {"zip", address, abbreviation},
    {"zip code", address, phrase},
    {"post code", address, phrase},
    {"postal code", address, phrase},
    {"postal", address, stem, en | fr | es},
    {"postleitzahl", address, stem, de},
    {"plz", address, abbreviation},
    {"cp", address, abbreviation},
    {"code postal", address, phrase},
    {"codigo postal", address, phrase},
    // Where someone is.
    {"latitude", location, stem, en | fr, Needs::latitude},
    {"latitud", location, stem, es, Needs::latitude},
    {"breitengrad", location, stem, de, Needs::latitude},
    {"lat", location, abbreviation, anyLanguage, Needs::latitude},
    {"longitude", location, stem, en | fr, Needs::longitude},
    {"longitud", location, stem, es, Needs::longitude},
    {"langengrad", location, stem, de, Needs::longitude},
    {"laengengrad", location, stem, de, Needs::longitude},
    {"lon", location, abbreviation, anyLanguage, Needs::longitude},
    {"lng", location, abbreviation, anyLanguage, Needs::longitude},
    // When someone was born.
    {"birth", birthDate, stem, en},
    {"born", birthDate, joined},
    {"birthday", birthDate, stem, en},
    {"geburt", birthDate, stem, de},
    {"geb", birthDate, joined},
    {"jahrgang", birthDate, stem, de},
    {"naissance", birthDate, word, fr},
    {"naiss", birthDate, joined},
    {"nais", birthDate, joined},
    {"nacimiento", birthDate, stem, es},
    {"nac", birthDate, joined},
    {"cumpleanos", birthDate, stem, es},
    {"date of birth", birthDate, phrase},
    {"year of birth", birthDate, phrase},
    {"date de naissance", birthDate, phrase},
    {"fecha de nacimiento", birthDate, phrase},
    {"dob", birthDate, abbreviation},
    {"yob", birthDate, abbreviation},
    {"bday", birthDate, abbreviation},
    {"ddn", birthDate, abbreviation},
    {"fnac", birthDate, abbreviation},
    // Which machine someone answered from.
    {"ip", networkAddress, abbreviation},
    {"host name", networkAddress, phrase},
    // What singles someone out.
    {"id", identifier, abbreviation, anyLanguage, Needs::textOrDistinct},
    {"identifier", identifier, word, en, Needs::textOrDistinct},
    {"identifiant", identifier, word, fr, Needs::textOrDistinct},
    {"identificador", identifier, word, es, Needs::textOrDistinct},
    {"uuid", identifier, abbreviation, anyLanguage, Needs::textOrDistinct},
    {"folio", identifier, word, es, Needs::textOrDistinct},
    {"token", identifier, word, en | de, Needs::textOrDistinct},
    {"user name", identifier, phrase},
    {"matrikel", identifier, stem, de},
    {"matricule", identifier, stem, fr},
    {"passport", identifier, stem, en},
    {"reisepass", identifier, stem, de},
    {"passeport", identifier, stem, fr},
    {"pasaporte", identifier, stem, es},
    // National person numbers.
    {"ssn", identifier, abbreviation},
    {"social security", identifier, joined},
    {"national insurance", identifier, joined},
    {"nino", identifier, wholeName},  // alone: "niño" is a child
    {"nino", identifier, joined},
    {"ni", identifier, joined},
    {"nir", identifier, abbreviation},
    {"securite sociale", identifier, joined},
    {"secu", identifier, joined},
    {"nif", identifier, abbreviation},
    {"nie", identifier, wholeName},
    {"nie", identifier, joined},
    {"nss", identifier, abbreviation},
    {"seguridad social", identifier, joined},
    {"dni", identifier, abbreviation},
    {"steuer", identifier, joined},
    {"steuerid", identifier, abbreviation},
    {"sozialversicherung", identifier, joined},
    {"rentenversicherung", identifier, joined},
    {"sv", identifier, joined},
};

// ---------------------------------------------------------------------------------------------
// The words of a name.

// What a word of a name says of the others.
enum WordRole : unsigned {
    number = 1 << 0,     // names the thing as a number: "nr", "Nummer", "numéro"
    code = 1 << 1,       // "code", "código"
    nameWord = 1 << 2,   // "name", "nom", "nombre"
    addressWord = 1 << 3,
    identifierWord = 1 << 4,
    dateWord = 1 << 5,   // a date, year or day: names the thing only for a birth
    link = 1 << 6,       // joins a head to what it is of: "of", "de", "von"
    filler = 1 << 7,     // an article or "and": no word of the thing
    qualifier = 1 << 8,  // says whose or which one: "home", "privat", "segundo", "madre"
    thing = number | code | nameWord | addressWord | identifierWord,
};

unsigned roleOfWord(std::string_view word) {
    static const std::unordered_map<std::string_view, unsigned> roles = [] {
        std::unordered_map<std::string_view, unsigned> map;
        const auto add = [&](unsigned role, std::initializer_list<std::string_view> words) {
            for (const std::string_view w : words) map[w] |= role;
        };
        add(number, {"number", "nummer", "numero", "nr", "no", "num", "nro", "nbr", "serial"});
        add(code, {"code", "codigo", "cod", "kode"});
        add(nameWord, {"name", "nom", "nombre"});
        add(addressWord, {"address", "adresse", "direccion", "addr", "adr"});
        add(identifierWord, {"id", "identifier", "identifiant", "identificador", "ident", "kennung", "uuid", "key", "folio"});
        add(dateWord, {"date", "datum", "fecha", "dt", "dat", "fec", "f", "year", "jahr", "annee", "ano", "anio",
                       "an", "yr", "day", "tag", "jour", "dia"});
        // With the prepositions that put a head before what it is about ("age_at_birth").
        add(link, {"of", "von", "vom", "de", "del", "du", "des", "d", "da", "at", "in", "on", "for", "per", "with",
                   "from", "by", "im", "am", "bei", "mit", "fur", "nach", "au", "aux", "en", "par", "pour", "avec",
                   "sur", "al", "por", "para", "con"});
        add(filler, {"the", "a", "and", "der", "die", "das", "und", "le", "la", "l", "les", "et", "el", "los", "las", "y"});
        add(qualifier, {"home",      "work",     "private",    "personal",  "business",   "office",     "mobile",
                        "cell",      "main",     "primary",    "secondary", "alternative", "alternate", "alt",
                        "other",     "current",  "previous",   "new",       "old",        "line",       "first",
                        "second",    "mother",   "father",     "parent",    "parents",    "guardian",   "partner",
                        "spouse",    "emergency", "contact",   "privat",    "dienstlich", "geschaftlich", "beruflich",
                        "mobil",     "haupt",    "erste",      "zweite",    "aktuell",    "neu",        "mutter",
                        "vater",     "eltern",   "kontakt",    "notfall",   "domicile",   "travail",    "personnel",
                        "perso",     "professionnel", "pro",   "portable",  "principal",  "premier",    "premiere",
                        "seconde",   "deuxieme", "actuel",     "actuelle",  "ancien",     "ancienne",   "nouveau",
                        "nouvelle",  "mere",     "pere",       "fixe",      "casa",       "trabajo",    "movil",
                        "celular",   "primer",   "primero",    "segundo",   "actual",     "anterior",   "nuevo",
                        "nueva",     "madre",    "padre",      "tutor",     "contacto",   "fijo",       "last",
                        "middle",    "full",     "child",      "kind",      "kindes",     "enfant",     "hijo",
                        "hija",      "nino",     "nina",       "residence", "job",        "wohnort",    "arbeit",
                        "arbeitsplatz"});
        return map;
    }();
    const auto found = roles.find(word);
    return found == roles.end() ? 0 : found->second;
}

bool pluralEnding(std::string_view rest) {
    return rest == "s" || rest == "es" || rest == "en" || rest == "n" || rest == "e" || rest == "x";
}

bool countsMany(std::string_view rest) { return rest == "s" || rest == "es" || rest == "x"; }

// A word's role, also for the plural of a full word ("Nummern", "numbers", "noms").
unsigned roleOfWordOrPlural(std::string_view word) {
    if (const unsigned role = roleOfWord(word)) return role;
    for (const std::size_t cut : {1, 2}) {
        if (word.size() < cut + 4) break;
        if (pluralEnding(word.substr(word.size() - cut)))
            if (const unsigned role = roleOfWord(word.substr(0, word.size() - cut)); role & (thing | dateWord)) return role;
    }
    return 0;
}

// What follows a form inside one word names the thing: a word of that kind after the linking
// letters of a German compound or none ("Geburts|datum", "Straßen|name", "Telefon|nummer"), or
// a longer compound that ends in one ("Steuer|identifikationsnummer").
unsigned thingAfter(std::string_view rest) {
    if (rest.empty()) return 0;
    for (const std::string_view linker : {"", "s", "n", "en", "es", "e"}) {
        if (!rest.starts_with(linker) || rest.size() == linker.size()) continue;
        if (const unsigned role = roleOfWordOrPlural(rest.substr(linker.size())) & (thing | dateWord)) return role;
    }
    for (const std::string_view head : {"nummer", "number", "numero", "datum", "adresse", "address", "name", "code"})
        if (rest.size() > head.size() && rest.ends_with(head)) return roleOfWord(head);
    return 0;
}

struct Name {
    std::vector<std::string> words;  // in order, lower case, without accents
    std::vector<unsigned> roles;     // roleOfWord of each word
    std::vector<bool> counts;        // a word of the thing named: no digits, link, filler or question number
    std::size_t firstLink = std::string::npos;
    std::size_t wordsCounted = 0;
    std::string runTogether;
    std::uint32_t letters = 0;       // which of a-z occur
    std::bitset<26 * 26> pairs;      // which two letters a-z occur one after the other
};

std::size_t pairOf(char a, char b) { return static_cast<std::size_t>(a - 'a') * 26 + static_cast<std::size_t>(b - 'a'); }
bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }

Name nameOf(std::string_view header) {
    QString plain;
    for (const QChar ch : QString::fromUtf8(header.data(), static_cast<qsizetype>(header.size()))
                              .normalized(QString::NormalizationForm_D)) {
        if (ch.isMark()) continue;
        if (ch == u'ß') plain += QStringLiteral("ss");
        else if (ch == u'ẞ') plain += QStringLiteral("SS");
        else plain += ch;
    }
    Name name;
    QString current;
    const auto flush = [&] {
        if (!current.isEmpty()) name.words.push_back(current.toLower().toStdString());
        current.clear();
    };
    // Words in brackets only remark on the name ("Email (optional)"), unless the name is all
    // in brackets.
    std::vector<bool> remark;
    int depth = 0;
    const auto flushWord = flush;
    const auto flushRemark = [&] {
        if (!current.isEmpty()) remark.push_back(depth > 0);
        flushWord();
    };
    enum { none, lower, upper, digit } last = none;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar ch = plain[i];
        if (ch == u'(' || ch == u'[' || ch == u'{') {
            flushRemark();
            ++depth;
        } else if ((ch == u')' || ch == u']' || ch == u'}') && depth > 0) {
            flushRemark();
            --depth;
        }
        const auto kind = ch.isDigit() ? digit : ch.isLetter() ? (ch.isUpper() ? upper : lower) : none;
        if (kind == none) {
            flushRemark();
        } else {
            const bool nextLower = i + 1 < plain.size() && plain[i + 1].isLower();
            if ((last == lower && kind == upper) || (last == digit) != (kind == digit) ||
                (last == upper && kind == upper && nextLower))
                if (last != none) flushRemark();
            current += ch;
        }
        last = kind;
    }
    flushRemark();
    name.roles.reserve(name.words.size());
    for (const std::string& w : name.words) {
        name.runTogether += w;
        name.roles.push_back(roleOfWord(w));
    }
    // Over the name run together, so that "D.O.B." holds "do".
    const std::string& run = name.runTogether;
    for (std::size_t i = 0; i < run.size(); ++i) {
        if (!isAsciiLower(run[i])) continue;
        name.letters |= 1u << (run[i] - 'a');
        if (i + 1 < run.size() && isAsciiLower(run[i + 1])) name.pairs.set(pairOf(run[i], run[i + 1]));
    }
    const auto isDigits = [](const std::string& w) { return std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; }); };
    name.counts.assign(name.words.size(), true);
    for (std::size_t i = 0; i < name.words.size(); ++i) {
        if (isDigits(name.words[i]) || (name.roles[i] & (link | filler))) name.counts[i] = false;
        if ((name.roles[i] & link) && name.firstLink == std::string::npos && i > 0) name.firstLink = i;
    }
    if (std::find(remark.begin(), remark.end(), false) != remark.end())
        for (std::size_t i = 0; i < name.words.size(); ++i)
            if (remark[i]) name.counts[i] = false;
    // A question number in front ("Q12_email", "p5_telefono"), when more words follow.
    if (name.words.size() > 2 && name.words[0].size() <= 3 && isDigits(name.words[1]) && !isDigits(name.words[0]))
        name.counts[0] = false;
    name.wordsCounted = static_cast<std::size_t>(std::count(name.counts.begin(), name.counts.end(), true));
    return name;
}

std::uint32_t lettersOf(std::string_view form) {
    std::uint32_t letters = 0;
    for (const char c : form)
        if (c >= 'a' && c <= 'z') letters |= 1u << (c - 'a');
    return letters;
}

// Where a row's form stands in a name: the words it covers, whether it was a plural that counts
// many (-s, -es, -x: "participants"; a German -en or -n also joins a compound, "Probanden-ID"), and
// whether a word naming the thing follows it inside the same word.
struct Hit {
    std::size_t first, last;
    bool plural = false;
    unsigned thingInWord = 0;
};

// The things a row's word stands beside to count: a birth also by a date, year or day; a
// person by a name, number, code or identifier.
unsigned thingsFor(const Row& row) {
    if (row.match == person) return number | code | nameWord | identifierWord;
    if (row.identifies == birthDate) return thing | dateWord;
    return thing;
}

// The words of a phrase, with the linking words or without them.
std::vector<std::string_view> phraseWords(std::string_view phrase, bool withLinks) {
    std::vector<std::string_view> words;
    while (!phrase.empty()) {
        const std::size_t blank = phrase.find(' ');
        const std::string_view word = phrase.substr(0, blank);
        if (withLinks || !(roleOfWord(word) & link)) words.push_back(word);
        phrase = blank == std::string_view::npos ? std::string_view() : phrase.substr(blank + 1);
    }
    return words;
}

void findPhrase(const Name& name, const Row& row, std::vector<Hit>& hits) {
    for (const bool withLinks : {true, false}) {
        const std::vector<std::string_view> wanted = phraseWords(row.form, withLinks);
        // One after another, skipping the words that do not count (or only digits and fillers).
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < name.words.size(); ++i)
            if (name.counts[i] || (withLinks && (name.roles[i] & link))) at.push_back(i);
        for (std::size_t s = 0; s + wanted.size() <= at.size(); ++s) {
            bool same = true;
            for (std::size_t k = 0; same && k < wanted.size(); ++k) {
                const std::string_view w = name.words[at[s + k]];
                same = w == wanted[k] ||
                       (k + 1 == wanted.size() && w.starts_with(wanted[k]) && pluralEnding(w.substr(wanted[k].size())));
            }
            if (same) hits.push_back({at[s], at[s + wanted.size() - 1]});
        }
        // Run together inside one word ("firstname", "dateofbirth", "zipcode5").
        std::string run;
        for (const std::string_view w : wanted) run += w;
        for (std::size_t i = 0; i < name.words.size(); ++i) {
            const std::string& w = name.words[i];
            const std::size_t pos = w.find(run);
            if (pos == std::string::npos) continue;
            const std::string_view rest = std::string_view(w).substr(pos + run.size());
            if (rest.empty() || pluralEnding(rest)) hits.push_back({i, i, countsMany(rest)});
            else if (const unsigned t = thingAfter(rest)) hits.push_back({i, i, false, t});
        }
    }
}

std::vector<Hit> hitsOf(const Name& name, const Row& row) {
    std::vector<Hit> hits;
    if (row.form.find(' ') != std::string_view::npos) {
        findPhrase(name, row, hits);
        return hits;
    }
    const bool fullWord = row.match != abbreviation && !(row.match == joined && row.form.size() <= 4);
    for (std::size_t i = 0; i < name.words.size(); ++i) {
        if (!name.counts[i]) continue;
        const std::string_view w = name.words[i];
        for (std::size_t pos = w.find(row.form); pos != std::string_view::npos; pos = w.find(row.form, pos + 1)) {
            const std::string_view rest = w.substr(pos + row.form.size());
            const bool whole = rest.empty() || (fullWord && pluralEnding(rest));
            if (pos == 0 && whole) {
                hits.push_back({i, i, countsMany(rest)});
                continue;
            }
            const bool inCompound = row.match == stem || row.match == person || row.match == joined;
            if (!inCompound && !(pos == 0 && row.match == abbreviation)) continue;
            // The head of a compound: a full word of five letters or more, never a birth
            // ("Frühgeburt") nor a phone or mail ("smartphone", "francophone"), whose cells show
            // themselves.
            if (pos > 0 && whole && row.match != joined && row.form.size() >= 5 && row.identifies != birthDate &&
                row.identifies != contact) {
                hits.push_back({i, i, countsMany(rest)});
                continue;
            }
            // The first part of a compound whose head names the thing; not for two letters
            // ("ni" is no part of "nino").
            if ((pos == 0 && row.form.size() >= 3) || row.form.size() >= 5)
                if (const unsigned t = thingAfter(rest) & thingsFor(row)) hits.push_back({i, i, false, t});
        }
    }
    // An abbreviation spelled with stops or blanks ("D.O.B.", "F_Nac").
    if ((row.match == abbreviation || row.match == word) && name.words.size() > 1 && name.runTogether == row.form)
        hits.push_back({0, name.words.size() - 1});
    return hits;
}

bool isPersonWord(std::string_view word) {
    for (const Row& row : rows) {
        if (row.match != person || !word.starts_with(row.form)) continue;
        const std::string_view rest = word.substr(row.form.size());
        if (rest.empty() || pluralEnding(rest)) return true;
    }
    return false;
}

// Whether a word of the name other than the hit's names the thing: in the head before a linking
// word when the hit stands after it ("date_of_birth", but not "number_of_births", a count),
// anywhere else otherwise.
bool besideThing(const Name& name, const Hit& hit, unsigned things) {
    if (hit.thingInWord & things) return true;
    const bool afterLink = name.firstLink != std::string::npos && hit.first > name.firstLink;
    const std::size_t end = afterLink ? name.firstLink : name.words.size();
    for (std::size_t i = 0; i < end; ++i) {
        if (!name.counts[i] || (i >= hit.first && i <= hit.last)) continue;
        if (roleOfWordOrPlural(name.words[i]) & things) {
            if (afterLink && name.words[name.firstLink] == "of" && (name.roles[i] & number)) return false;
            return true;
        }
    }
    return false;
}

// Whether the hit is the name's head, the words that say whose or which one set aside.
bool isHead(const Name& name, const Hit& hit, unsigned char languages, bool personsQualify) {
    std::vector<std::size_t> part;
    const bool afterLink = name.firstLink != std::string::npos && hit.first > name.firstLink;
    if (afterLink) return false;
    const std::size_t end = name.firstLink == std::string::npos ? name.words.size() : name.firstLink;
    for (std::size_t i = 0; i < end; ++i)
        if (name.counts[i]) part.push_back(i);
    if (part.empty()) return true;
    // The hit itself may be such a word ("mobile" in "internet_mobile").
    const auto aside = [&](std::size_t i) {
        return (name.roles[i] & qualifier) != 0 || (personsQualify && isPersonWord(name.words[i]));
    };
    std::size_t a = 0, b = part.size() - 1;
    while (a < b && aside(part[a])) ++a;
    while (b > a && aside(part[b])) --b;
    if (part[a] >= hit.first && part[b] <= hit.last) return true;  // the hit alone
    if ((languages & (french | spanish)) && part[a] >= hit.first && part[a] <= hit.last) return true;
    if ((languages & (english | german)) && part[b] >= hit.first && part[b] <= hit.last) return true;
    return false;
}

// Whether the name alone, the words that say whose or which one aside, is the hit.
bool isWholeName(const Name& name, const Hit& hit) {
    for (std::size_t i = 0; i < name.words.size(); ++i) {
        if (!name.counts[i] || (i >= hit.first && i <= hit.last)) continue;
        if (!(name.roles[i] & qualifier)) return false;
    }
    return name.wordsCounted > 0;
}

// How a row's hit counts: not at all, whatever the cells, or only with the cells the row needs
// (a person alone: text).
enum class Counts { no, always, withNeeds, withText };

Counts countsOf(const Name& name, const Row& row, const Hit& hit) {
    switch (row.match) {
    case phrase: return Counts::withNeeds;
    case joined: return besideThing(name, hit, thingsFor(row)) ? Counts::withNeeds : Counts::no;
    case wholeName: return isWholeName(name, hit) ? Counts::withNeeds : Counts::no;
    case person:
        if (!hit.plural && besideThing(name, hit, thingsFor(row))) return Counts::always;
        return isWholeName(name, hit) && name.wordsCounted == 1 ? Counts::withText : Counts::no;
    case stem:
    case word:
    case abbreviation:
        if (row.identifies == location) return Counts::withNeeds;  // the cells decide
        if (besideThing(name, hit, thingsFor(row))) return Counts::withNeeds;
        return isHead(name, hit, row.languages, true) ? Counts::withNeeds : Counts::no;
    }
    return Counts::no;
}

// What a name must hold for a row to be looked for in it: the letters of the row's form, and
// the first two letters of its first word.
struct RowLetters {
    std::array<std::uint32_t, std::size(rows)> letters{};
    std::array<std::size_t, std::size(rows)> firstPair{};
    RowLetters() {
        for (std::size_t i = 0; i < std::size(rows); ++i) {
            letters[i] = lettersOf(rows[i].form);
            firstPair[i] = pairOf(rows[i].form[0], rows[i].form[1]);
        }
    }
};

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
// Two numbers that read as ordinary numbers on their own (no leading 0 or '+') joined by one
// dash: a range ("1.000 - 2.000", "1500–2000"), where "0531 - 123456" is a phone number.
bool isRange(QStringView text) {
    qsizetype dash = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].category() != QChar::Punctuation_Dash) continue;
        if (dash >= 0) return false;
        dash = i;
    }
    if (dash < 0) return false;
    const auto ordinary = [](QStringView side) {
        side = side.trimmed();
        if (side.isEmpty() || side.front() == u'+' || (side.size() > 1 && side[0] == u'0' && side[1].isDigit())) return false;
        if (std::all_of(side.begin(), side.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; })) return true;
        return patterns().ordinaryNumber.match(side.toString()).hasMatch();
    };
    return ordinary(text.first(dash)) && ordinary(text.sliced(dash + 1));
}

bool isPhoneNumber(QStringView text, bool prefixed) {
    while (!text.isEmpty() && !text.back().isDigit()) text.chop(1);
    if (!prefixed && isRange(text)) return false;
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

// Ten or more counted cells, all distinct, each mixing letters and digits in one shape (the
// same letters, digits and marks at the same places: "FR0001", "M-0017"): an identifier, however
// the column is named. Ordinary codes repeat ("A1", "B2"); three cells tell nothing yet; times
// ("10:30am", "2024-03-01T10:00Z") and amounts with a unit ("72kg", "3.5h") are no codes.
bool distinctCodes(const std::vector<std::string_view>& counted) {
    if (counted.size() < 10 || beginsWithDate(counted.front())) return false;
    const auto shapeOf = [](std::string_view cell, std::string& shape) {
        shape.clear();
        bool letters = false, digits = false;
        for (const char c : cell) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= '0' && u <= '9') {
                digits = true;
                shape += '9';
            } else if ((u | 0x20) >= 'a' && (u | 0x20) <= 'z') {
                letters = true;
                shape += 'a';
            } else if (u == ' ' || u == ':' || u >= 0x80) {
                return false;  // words or a time, not a code
            } else {
                shape += c;
            }
        }
        // An amount with a unit: digits, a decimal part or none, then letters only.
        const std::size_t firstLetter = shape.find('a');
        const bool amount = shape.front() == '9' && shape.find_first_not_of('a', firstLetter) == std::string::npos &&
                            shape.find_first_not_of("9.,", 0) == firstLetter;
        return letters && digits && !amount;
    };
    std::string first, other;
    if (!shapeOf(counted.front(), first)) return false;
    for (std::size_t i = 1; i < counted.size(); ++i)
        if (!shapeOf(counted[i], other) || other != first) return false;
    return allDistinct(counted);
}

// Numbers, at least 85% of the counted cells, every one within [-limit, limit].
bool coordinatesWithin(const std::vector<std::string_view>& counted, double limit) {
    std::size_t numbers = 0;
    for (const std::string_view cell : counted) {
        std::optional<double> value = MissingValue::numberIn(cell);
        if (!value && cell.find(',') != std::string_view::npos) {
            std::string dotted(cell);
            std::replace(dotted.begin(), dotted.end(), ',', '.');
            value = MissingValue::numberIn(dotted);
        }
        if (!value) continue;
        if (std::abs(*value) > limit) return false;
        ++numbers;
    }
    return numbers > 0 && static_cast<double>(numbers) >= 0.85 * static_cast<double>(counted.size());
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
    const Name name = nameOf(header);
    // Administrative columns the user marked (identifiers, addresses, names) stay behind, except
    // the plain dates and times that say when a response came in; there the words of the table
    // count whatever the cells hold. The classifier files a column Administrative by a few words
    // of its own ("date", "name", "id"), so a column it filed is judged like any other.
    const bool administrative = role == VariableKind::administrative && setBy == RoleSetBy::user;
    if (administrative && !saysWhen(name.words)) return true;

    std::optional<std::vector<std::string_view>> counted;
    const auto cellsOnce = [&]() -> const std::vector<std::string_view>& {
        if (!counted) counted = countedCells(cells);
        return *counted;
    };
    static const RowLetters rowLetters;
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        if ((rowLetters.letters[r] & ~name.letters) != 0 || !name.pairs.test(rowLetters.firstPair[r])) continue;
        const Row& row = rows[r];
        for (const Hit& hit : hitsOf(name, row)) {
            const Counts counts = countsOf(name, row, hit);
            if (counts == Counts::no) continue;
            if (administrative || counts == Counts::always) return true;
            if (counts == Counts::withText) {
                if (hasText(cellsOnce())) return true;
                continue;
            }
            switch (row.needs) {
            case Needs::nothing: return true;
            case Needs::text:
                if (hasText(cellsOnce())) return true;
                break;
            case Needs::textOrDistinct:
                if (hasText(cellsOnce()) || allDistinct(cellsOnce())) return true;
                break;
            case Needs::latitude:
                if (coordinatesWithin(cellsOnce(), 90)) return true;
                break;
            case Needs::longitude:
                if (coordinatesWithin(cellsOnce(), 180)) return true;
                break;
            }
        }
    }
    return holdsContactDetails(cellsOnce()) || distinctCodes(cellsOnce());
}

}  // namespace zentra::IdentifyingColumns
