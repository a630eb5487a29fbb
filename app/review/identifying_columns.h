#pragma once

// Which columns of the data the packet's preview leaves on this computer. The preview's rows go
// to whoever pairs with the live link or opens a saved packet, so a column that names a
// respondent, says how to reach them or where they live, when they were born or which machine
// they answered from, or that singles them out by an identifier, is not sent. The whole rule is
// here: the columns' roles, one table of the words that mark such a column by its name, and the
// patterns that mark it by what its preview cells hold.

#include "core/model/variable_kind.h"

#include <optional>
#include <span>
#include <string_view>

namespace zentra::IdentifyingColumns {

// What a column marked by a row of the table identifies.
enum class Identifies { name, contact, address, birthDate, networkAddress, identifier, location };

// How a row's form is found in a column's name. The name is read in lower case without accents
// ("Prénoms" as "prenoms", "Straße" as "strasse") and split into words at every character that
// is no letter or digit, between a lower-case letter and a capital ("LastName"), before the last
// of several capitals that a lower-case letter follows ("IPAddress"), and between letters and
// digits ("zip5"). Words of digits, the words that link ("of", "de", "von") and a question
// number in front ("Q12_") are no words of the thing named.
enum class Match {
    // A full word: the word itself or with a plural ending (English and Spanish -s/-es, German
    // -en/-n/-e, French -s/-x); the head of a compound ("homeaddress", "Mobiltelefon"; forms of
    // five letters or more, never a birth: "Frühgeburt"); or the first part of a compound whose
    // head names the thing ("Telefonnummer", "Geburtsdatum"). Four letters or more.
    stem,
    // A full word counted only as a word of its own, with its plural ("rue", "name").
    word,
    // An abbreviation: a word of its own only, never with a plural ending ("lat" is no part of
    // "late"), or run together with a word that names the thing ("telnr", "GebDat").
    abbreviation,
    // The whole name, or the name with words that only say whose or which one ("nom",
    // "nombres", "nombre_madre").
    wholeName,
    // The words one after another, with the linking words or without them, or run together in
    // one word ("nom de famille", "nom_famille", "firstname"); wherever they stand.
    phrase,
    // Counts only beside a word that names the thing ("geb" in "Geb_Datum", "steuer" in
    // "Steuernummer", "social security" in "social_security_no").
    joined,
    // A person a survey asks: as the whole name when the cells hold text, and beside a name,
    // number, code or identifier word whatever the cells ("Teilnehmernummer", "nom_eleve"), but
    // not in the plural ("numero_participantes" counts them).
    person,
};

// The languages a row's form belongs to; they say where the head of a name stands.
enum Language : unsigned char { english = 1, german = 2, french = 4, spanish = 8, anyLanguage = 15 };

// What the column's preview cells must also show for the row to count.
enum class Needs {
    nothing,
    // At least one counted cell that is not a number (a name, not a participant number).
    text,
    // Text, or as many distinct values as counted cells (every cell singles out one respondent).
    textOrDistinct,
    // Numbers, every one from -90 to 90 (a latitude) or from -180 to 180 (a longitude).
    latitude,
    longitude,
};

struct Row {
    std::string_view form;  // lower case, without accents; the words of a phrase apart by one blank
    Identifies identifies;
    Match match;
    unsigned char languages = anyLanguage;
    Needs needs = Needs::nothing;
};

// The table's rows, in the order they are written.
std::span<const Row> table();

// Who gave a column its role: the user, or the classifier when the data came in.
enum class RoleSetBy { user, classifier };

// Whether the preview leaves a column out, from its name, its role (none for a column without a
// variable record) and who set it, and its preview cells as stored, missing ones included.
bool keptOutOfPreview(std::string_view header, std::optional<VariableKind> role,
                      std::span<const std::string_view> cells, RoleSetBy setBy = RoleSetBy::user);

}  // namespace zentra::IdentifyingColumns
