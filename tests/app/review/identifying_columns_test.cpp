// The preview's rule for columns that identify a respondent: by name in four languages, by what
// the cells hold wherever it stands in them, whatever the column's role; and the near misses
// (ordinary words, numbers as tables write them, times and ratios) that must still be sent.

#include "app/review/identifying_columns.h"
#include "app/review/packet_builder.h"
#include "app/state/studio_state.h"
#include "tests/app/state/state_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra::identifying_columns_test {

using zentra::testing::datasetOf;
using zentra::testing::variableNamed;

struct Column {
    const char* name;
    std::vector<std::string> cells;
    bool keptOut;
};

// Cells cycled to the preview's 24 rows.
std::vector<std::string> rows24(const std::vector<std::string>& cells) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < 24; ++i) out.push_back(cells[i % cells.size()]);
    return out;
}

const std::vector<std::string> names{"Anna Berg", "Ben Cole", "Cy Dunn", "Di Eck"};
const std::vector<std::string> words{"yes", "no", "often", "never"};
const std::vector<std::string> numbers{"101", "102", "103", "104"};
// 24 distinct participant numbers.
std::vector<std::string> distinctNumbers() {
    std::vector<std::string> out;
    for (int i = 0; i < 24; ++i) out.push_back(std::to_string(1001 + i));
    return out;
}
const std::vector<std::string> dates{"1990-04-02", "1985-11-30", "2001-01-15", "1979-07-07"};

// `count` distinct codes in one shape: "FR0001", "FR0002", ...
std::vector<std::string> codes(const std::string& prefix, int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back(prefix + std::string(i < 10 ? "000" : "00") + std::to_string(i));
    return out;
}
// "M-0017" and the like, every cell distinct.
std::vector<std::string> dashedCodes() {
    std::vector<std::string> out;
    for (const std::string& code : codes("", 24)) out.push_back(std::string(1, static_cast<char>('K' + out.size() % 4)) + "-" + code);
    return out;
}
// 24 distinct cells, "10" to "33" between `before` and `after`.
std::vector<std::string> around(const std::string& before, const std::string& after) {
    std::vector<std::string> out;
    for (int i = 10; i < 34; ++i) out.push_back(before + std::to_string(i) + after);
    return out;
}
// Three distinct codes and nothing else: too few to tell an identifier.
std::vector<std::string> threeCodes() {
    std::vector<std::string> out{"FR0001", "FR0002", "FR0003"};
    out.resize(24);
    return out;
}

// Free text in 24 rows whose first `hits` rows hold `value` among other words.
std::vector<std::string> amongText(int hits, const std::string& value) {
    std::vector<std::string> out;
    for (int i = 0; i < 24; ++i) out.push_back(i < hits ? "write to " + value + " please" : "nothing to add");
    return out;
}

// Every column a project of exported survey files showed reaching the preview, and the near
// misses that must go on reaching it.
const std::vector<Column>& cases() {
    static const std::vector<Column> columns{
        // By name, with their data.
        {"Apellidos", {"Berg", "Cole", "Dunn", "Eck"}, true},
        {"nombre_completo", names, true},
        {"nom_complet", names, true},
        {"Prénoms", {"Anna", "Ben", "Cy", "Di"}, true},
        {"fecha_nacimiento", dates, true},
        {"date_naissance", dates, true},
        {"Familienname", {"Berg", "Cole", "Dunn", "Eck"}, true},
        {"Postleitzahl", {"10115", "20095", "80331", "50667"}, true},
        {"birthdate", dates, true},
        {"fullname", names, true},
        {"zipcode", {"10115", "20095", "80331", "50667"}, true},
        {"participants", names, true},
        {"participante", names, true},
        {"Geburtstag", dates, true},
        {"Anschrift", {"Hauptstr. 1", "Ringweg 2", "Am Hang 3", "Dorfplatz 4"}, true},
        {"postalcode", {"SW1A 1AA", "EC1A 1BB", "W1A 0AX", "M1 1AE"}, true},
        {"username", {"aberg", "bcole", "cdunn", "deck"}, true},
        {"dateofbirth", dates, true},
        {"DateOfBirth", dates, true},
        {"Telefonnummer", words, true},
        {"Handynummer", words, true},
        // Named for what identifies only with the cells that show it, in any role.
        {"full_name", names, true},
        {"student_name", names, true},
        {"respondent_id", distinctNumbers(), true},
        {"ResponseId", {"R_1a", "R_2b", "R_3c", "R_4d"}, true},
        {"grade_id", {"a", "b", "a", "b"}, true},
        // By content, wherever it stands in the cell.
        {"two_mails_slash", {"anna@example.org/ben@example.net", "cy@example.org/di@example.net"}, true},
        {"two_mails_bar", {"anna@example.org|ben@example.net", "cy@example.org|di@example.net"}, true},
        {"two_phones_slash", {"0170 1234567 / 0171 2345678"}, true},
        {"two_phones_comma", {"+49 30 1234567, +49 40 7654321"}, true},
        {"two_phones_joined", {"0170-1234567/0171-2345678"}, true},
        {"two_hosts_comma", {"10.0.0.1, 10.0.0.2"}, true},
        {"two_hosts_blank", {"192.168.0.1 192.168.0.2"}, true},
        {"host_port", {"10.0.0.1:8080"}, true},
        {"host6_port", {"[2001:db8::1]:443"}, true},
        {"host_in_words", {"seen from 203.0.113.5:51000 at noon"}, true},
        {"no_break_space", {"0170\u00a01234567"}, true},
        {"narrow_no_break", {"030\u202f1234\u202f567"}, true},
        {"en_dash", {"030\u20131234567"}, true},
        {"tel_dot", {"Tel. 1234567"}, true},
        {"tel_link", {"tel:5551234567"}, true},
        {"phone_colon", {"Phone: 5559876543"}, true},
        {"tel_dot_colon", {"Tel.: 2345678"}, true},
        {"plain_count", {"5551234567"}, false},
        {"visit_notes", {"visited on 05.03.2024, all fine", "back on 2024-03-09 10:30"}, false},
        {"half_none", {"anna@example.org", "none", "ben@example.net", "None"}, true},
        {"half_dash", {"anna@example.org", "\u2014", "ben@example.net", "\u2014"}, true},
        {"half_question", {"anna@example.org", "?", "ben@example.net", "?"}, true},
        {"half_ka", {"anna@example.org", "k.A.", "ben@example.net", "k.A."}, true},
        {"half_code", {"anna@example.org", "-99", "ben@example.net", "-99"}, true},
        // More than a quarter of the counted cells, or not.
        {"notes_7_of_24", amongText(7, "ann@example.org"), true},
        {"notes_6_of_24", amongText(6, "ann@example.org"), false},
        {"calls_7_of_24", amongText(7, "0170 1234567"), true},
        // Numbers as tables write them: sent.
        {"minus_grouped", {"-1.234.567", "-2.345.678", "-3.456.789", "-4.567.890"}, false},
        {"blank_grouped", {"1 234 567", "2\u00a0345\u00a0678", "3\u202f456\u202f789", "4 567 890"}, false},
        {"billions_de", {"1.000.000.000", "2.100.200.250", "3.000.000.000", "12.000.000.000"}, false},
        {"apostrophe_grouped", {"1'234'567", "2'345'678", "3'456'789", "4'567'890"}, false},
        {"minus_sign", {"\u22121234567", "\u22122345678", "\u22123456789", "\u22124567890"}, false},
        {"comma_grouped", {"1,234.5", "2,345.5", "12,345,678.5", "3,456.75"}, false},
        {"blank_comma", {"12 345,67", "1 234 567,89", "23 456,78", "2 345 678,90"}, false},
        // Near misses: ordinary words that hold a short stem, the respondents' numbers, times, ratios.
        {"nominal", words, false},
        {"nombre_de_enfants", {"1", "2", "0", "3"}, false},
        {"rueda", {"delantera", "trasera", "delantera", "trasera"}, false},
        {"correcto", {"si", "no", "si", "no"}, false},
        {"Nomenclature", words, false},
        {"participant", numbers, false},
        {"respondent", numbers, false},
        {"start_clock", {"8:00:00", "9:30:00", "10:15:00", "8:45:00"}, false},
        {"ratio", {"1:2", "3:4", "2:3", "1:1"}, false},
        {"class_id", {"1", "2", "1", "2"}, false},
        // Ordinary names that hold a stem: they go either way; these stay behind.
        {"direccion_viento", {"N", "NO", "S", "SO"}, true},

        // A word of the table counts where it is the name's head: the last part in English and
        // German, the first in French and Spanish and before "of", "de", "von"; or where it
        // stands beside a word that names the thing (a date, number, code, name or address; for
        // a birth also a year or day).
        {"Geburtsdatum", dates, true},
        {"Geburtsgewicht", {"3200", "2900", "3650", "4100"}, false},
        {"birthweight", {"3200", "2900", "3650", "4100"}, false},
        {"birth_weight", {"3200", "2900", "3650", "4100"}, false},
        {"homeaddress", {"12 Oak Rd", "3 Elm St", "9 Ash Way", "1 Yew Ct"}, true},
        {"phone_nr", numbers, true},
        {"Adresse_Nr", numbers, true},
        {"address_count", {"1", "2", "0", "3"}, false},
        {"numero_telephone", numbers, true},
        {"eclairage_rue", {"bon", "mauvais", "bon", "moyen"}, false},
        {"date_of_birth", dates, true},
        {"country_of_birth", {"DE", "FR", "ES", "GB"}, false},
        {"fecha_de_nacimiento", dates, true},
        {"pais_de_nacimiento", {"Chile", "Peru", "Chile", "Cuba"}, false},
        {"Geburtsland", {"Polen", "Italien", "Polen", "Spanien"}, false},
        {"birthyear", {"1990", "1985", "2001", "1979"}, true},
        {"year_born", {"1990", "1985", "2001", "1979"}, true},
        {"Geburtsjahr", {"1990", "1985", "2001", "1979"}, true},
        {"annee_naissance", {"1990", "1985", "2001", "1979"}, true},
        {"ano_nacimiento", {"1990", "1985", "2001", "1979"}, true},
        {"Strassenbewertung", numbers, false},
        {"valoracion_calle", {"1", "4", "5", "2"}, false},
        {"Strassenbahn", words, false},
        {"mobile_internet", {"yes", "no", "yes", "yes"}, false},
        {"internet_movil", {"si", "no", "si", "si"}, false},
        {"phone_home", numbers, true},
        {"Telefon_privat", numbers, true},
        {"telefono_movil", numbers, true},
        {"segundo_apellido", {"Berg", "Cole", "Dunn", "Eck"}, true},
        {"internet_mobile", {"oui", "non", "oui", "oui"}, false},
        {"owns_smartphone", {"yes", "no", "yes", "yes"}, false},
        {"Nom_Prenom", names, true},
        {"Nombre del alumno", names, true},
        {"Nombre de la escuela", {"Colegio A", "Colegio B", "Colegio A", "Colegio C"}, false},
        {"Age at birth of first child", {"24", "31", "28", "35"}, false},
        {"contact_by_email", {"yes", "no", "yes", "yes"}, false},
        {"PLZ_Ort", {"10115 Berlin", "20095 Hamburg", "80331 München", "50667 Köln"}, true},
        {"Postleitzahl_Wohnort", {"10115", "20095", "80331", "50667"}, true},
        {"name_last", {"Berg", "Cole", "Dunn", "Eck"}, true},
        {"Name (optional)", names, true},
        {"edad_nino", {"4", "7", "11", "9"}, false},
        // A stem inflected into another word, and a plural of a whole-name word.
        {"concerns_addressed", {"yes", "no", "partly", "yes"}, false},
        {"mailing_list", {"yes", "no", "yes", "no"}, false},
        {"nombres", {"Ana", "Luis", "Eva", "Juan"}, true},
        {"Vornamen", {"Anna", "Ben", "Cy", "Di"}, true},
        {"domicilio", {"Calle Mayor 1", "Av. Sol 2", "Plaza 3", "Rua 4"}, true},
        // Abbreviations count as whole words only, and make no plurals.
        {"addr", {"12 Oak Rd", "3 Elm St", "9 Ash Way", "1 Yew Ct"}, true},
        {"zip5", {"10115", "20095", "80331", "50667"}, true},
        {"CP", {"75001", "69002", "13003", "31000"}, true},
        {"GebDat", dates, true},
        {"DDN", dates, true},
        {"D.O.B.", dates, true},
        {"F_Nac", dates, true},
        {"yob", {"1990", "1985", "2001", "1979"}, true},
        {"date_naiss", dates, true},
        {"late", {"0.5", "1.25", "3.75", "0.0"}, false},
        {"lone", {"yes", "no", "no", "yes"}, false},
        // The people a survey asks: alone with text, or beside a name, number, code or
        // identifier word whatever the cells; a count of them is no identifier.
        {"entrevistado", names, true},
        {"Entrevistado", numbers, false},
        {"Befragte", names, true},
        {"repondant", names, true},
        {"enquêté", names, true},
        {"id_encuestado", {"7", "8", "7", "9"}, true},
        {"Teilnehmernummer", numbers, true},
        {"nom_eleve", names, true},
        {"nombre_alumno", names, true},
        {"Matrikelnummer", numbers, true},
        {"student_number", numbers, true},
        {"personnel_no", numbers, true},
        {"participant_age", {"34", "29", "51", "42"}, false},
        {"number_of_participants", {"3", "4", "3", "5"}, false},
        {"Teilnehmerzahl", {"3", "4", "3", "5"}, false},
        {"numero_participante", numbers, true},
        {"numero_participantes", {"3", "4", "3", "5"}, false},
        {"nombre_participants", {"3", "4", "3", "5"}, false},
        {"Probanden_ID", {"7", "8", "7", "9"}, true},
        {"folio_encuestado", distinctNumbers(), true},
        {"respondent_serial", {"7", "8", "7", "9"}, true},
        {"token", {"a8Xk2q", "Zr41mP", "q0Lw7T", "9hYtE3"}, true},
        // National person numbers.
        {"NINO", {"QQ123456C", "AB654321D", "CD112233A", "EF445566B"}, true},
        {"NIR", {"1 84 12 75 123 456 78", "2 90 01 13 456 789 12"}, true},
        {"nif_nie", {"12345678Z", "X1234567L", "87654321X", "Y7654321G"}, true},
        {"Steuernummer", {"21/815/08150", "93/123/45678"}, true},
        {"Sozialversicherungsnummer", {"12 150485 M 123", "65 170839 J 003"}, true},
        {"Steuerklasse", {"1", "3", "4", "5"}, false},
        {"NIE", {"X1234567L", "Y7654321G", "Z1122334K", "X9988776M"}, true},
        {"nie_geraucht", {"ja", "nein", "ja", "ja"}, false},
        // Identifiers by their cells: ten or more counted cells, all distinct, each mixing
        // letters and digits in one shape.
        {"identifiant", codes("FR", 24), true},
        {"ref_dossier", dashedCodes(), true},
        {"immatriculation", codes("FR", 24), true},
        {"groupe", {"A1", "B2", "A1", "B2"}, false},
        {"code_court", threeCodes(), false},
        {"submitted", around("2024-03-01T10:", ":00Z"), false},
        {"weight", around("", "kg"), false},
        // Where someone is: coordinates within range; an ordinary decimal column beside them.
        {"LocationLatitude", {"48.1372", "52.5200", "40.4168", "51.5072"}, true},
        {"LocationLongitude", {"11.5756", "13.4050", "-3.7038", "-0.1276"}, true},
        {"latitude", {"48.1372", "52.5200", "40.4168", "51.5072"}, true},
        {"gps_lat", {"48.1372", "52.5200", "40.4168", "51.5072"}, true},
        {"Latitude", {"123.5", "140.25", "99.75", "180.0"}, false},
        {"weight_kg", {"72.5", "81.25", "64.0", "90.75"}, false},
        // A range of two ordinary numbers is no phone number; a number after a leading 0 is.
        {"income_band", {"1.000 - 2.000", "2.000 - 3.000", "3.000 - 4.500", "4.500 - 6.000"}, false},
        {"income_band_en", {"1,000 - 2,000", "2,000 - 3,000", "3,000 - 4,500", "4,500 - 6,000"}, false},
        {"contacto", {"0531 - 123456", "0531 - 654321", "0511 - 998877", "0531 - 112233"}, true},
    };
    return columns;
}

// Every role but Ignore and an Administrative the user set, and no role at all, judges alike;
// so does Administrative as the classifier filed it.
TEST(IdentifyingColumns, TheRuleJudgesEachColumnByNameAndCellsInEveryRole) {
    using IdentifyingColumns::RoleSetBy;
    std::vector<std::pair<std::optional<VariableKind>, RoleSetBy>> roles{{std::nullopt, RoleSetBy::user},
                                                                         {VariableKind::administrative, RoleSetBy::classifier}};
    for (const VariableKind kind : allVariableKinds())
        if (kind != VariableKind::exclude && kind != VariableKind::administrative) roles.emplace_back(kind, RoleSetBy::user);
    for (const Column& column : cases()) {
        const std::vector<std::string> cells = rows24(column.cells);
        const std::vector<std::string_view> views(cells.begin(), cells.end());
        for (const auto& [role, setBy] : roles)
            EXPECT_EQ(IdentifyingColumns::keptOutOfPreview(column.name, role, views, setBy), column.keptOut)
                << column.name << " as " << (role ? rawValue(*role) : "no role");
    }
}

// The role matters only for Ignore and Administrative; everything else counts the same.
TEST(IdentifyingColumns, RolesKeepOutIgnoredAndAdministrativeColumnsOtherThanDates) {
    const std::vector<std::string> cells = rows24({"1", "2", "3", "4"});
    const std::vector<std::string_view> views(cells.begin(), cells.end());
    const auto kept = [&](const char* name, std::optional<VariableKind> role) {
        return IdentifyingColumns::keptOutOfPreview(name, role, views);
    };
    EXPECT_TRUE(kept("q1", VariableKind::exclude));
    EXPECT_TRUE(kept("batch", VariableKind::administrative));
    EXPECT_TRUE(kept("class_id", VariableKind::administrative));
    EXPECT_TRUE(kept("birth_year", VariableKind::administrative));
    EXPECT_FALSE(kept("StartDate", VariableKind::administrative));
    // Filed Administrative by the classifier, not by the user: judged by the table alone.
    const auto filed = [&](const char* name, std::optional<VariableKind> role) {
        return IdentifyingColumns::keptOutOfPreview(name, role, views, IdentifyingColumns::RoleSetBy::classifier);
    };
    EXPECT_FALSE(filed("class_id", VariableKind::administrative));
    EXPECT_FALSE(filed("interview_date", VariableKind::administrative));
    EXPECT_TRUE(filed("birth_year", VariableKind::administrative));
    EXPECT_TRUE(filed("q1", VariableKind::exclude));
    EXPECT_FALSE(kept("batch", std::nullopt));
    EXPECT_FALSE(kept("class_id", VariableKind::grouping));
    for (const IdentifyingColumns::Row& row : IdentifyingColumns::table()) {
        if (row.match == IdentifyingColumns::Match::stem) {
            EXPECT_GE(row.form.size(), 4u) << row.form;
        }
        // Names are read in plain lower case: a form written otherwise would never be found.
        EXPECT_GE(row.form.size(), 2u) << row.form;
        EXPECT_TRUE(std::all_of(row.form.begin(), row.form.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == ' '; }))
            << row.form;
    }
}

// A project holding every column above, each in one of the roles a user gives such columns:
// the packet's preview leaves out exactly the identifying ones, and its variable list keeps all.
TEST(IdentifyingColumns, APacketLeavesOutEveryIdentifyingColumnInWhateverRole) {
    std::vector<std::pair<std::string, std::vector<std::string>>> columns{{"age", rows24({"34", "29", "51", "42"})}};
    for (const Column& column : cases()) columns.push_back({column.name, rows24(column.cells)});
    ImportedDataset data = datasetOf(columns);
    // Administrative as the classifier files it: the kind in force is the kind inferred.
    const VariableKind roles[] = {VariableKind::grouping, VariableKind::textResponse, VariableKind::status,
                                  VariableKind::administrative};
    QStringList expected{QStringLiteral("age")};
    for (std::size_t i = 0; i < cases().size(); ++i) {
        const Column& column = cases()[i];
        DataVariable& variable = variableNamed(data, column.name);
        variable.assignedType = roles[i % std::size(roles)];
        if (variable.assignedType == VariableKind::administrative) variable.inferredType = VariableKind::administrative;
        if (!column.keptOut) expected << QString::fromUtf8(column.name);
    }
    StudioState state;
    state.replaceWorkingDataset(data, false);
    const ReviewBundlePayload p = ReviewPacketBuilder::build(state, true);
    ASSERT_TRUE(p.previewHeaders && p.previewRows);
    EXPECT_EQ(*p.previewHeaders, expected);
    EXPECT_EQ(p.previewRows->size(), 24u);
    EXPECT_EQ(p.previewRows->front().size(), expected.size());
    EXPECT_EQ(p.variables.size(), columns.size());
}

}  // namespace zentra::identifying_columns_test
