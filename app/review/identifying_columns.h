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
enum class Identifies { name, contact, address, birthDate, networkAddress, identifier };

// How a row's form is found in a column's name. The name is read in lower case without accents
// ("Prénoms" as "prenoms", "Straße" as "strasse"), split into words at every character that is no
// letter or digit and between a lower-case letter and a capital ("LastName" as "last name"), and
// also run together ("zip_code" as "zipcode").
enum class Match {
    // The start of any word of the name, and anywhere in the name run together ("birthdate",
    // "zipcode", "familienname", "apellidos"). Only forms of four letters or more.
    stem,
    // A whole word of the name, or the whole name run together ("zip", "tel", "id").
    word,
    // The whole name only, run together ("nom", "nombre", "respondent").
    wholeName,
    // The words one after another, with the linking words ("de", "of") or without them
    // ("nom de famille", "nom famille"), or the words run together anywhere in the name.
    phrase,
};

// What the column's preview cells must also show for the row to count.
enum class Needs {
    nothing,
    // At least one counted cell that is not a number (a name, not a participant number).
    text,
    // Text, or as many distinct values as counted cells (every cell singles out one respondent).
    textOrDistinct,
};

struct Row {
    std::string_view form;  // lower case, without accents; the words of a phrase apart by one blank
    Identifies identifies;
    Match match;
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
