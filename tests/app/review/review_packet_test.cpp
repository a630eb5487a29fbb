// The presentation packet: what the builder takes from a window, the two JSON forms (compared
// with committed fixtures) and the refusal of a number JSON cannot hold.

#include "app/review/packet_builder.h"
#include "app/review/review_packet.h"
#include "app/state/studio_state.h"
#include "tests/app/state/state_test_support.h"

#include <QFile>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>

#include <nlohmann/json.hpp>

namespace zentra::review_packet_test {

using zentra::testing::datasetOf;
using zentra::testing::variableNamed;

QByteArray packetFixture(const char* name) {
    QFile file(QStringLiteral(ZENTRA_FIXTURES_DIR "/review/") + QString::fromUtf8(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A small packet with every kind of field, fixed in time and identity.
ReviewBundlePayload samplePacket() {
    ReviewBundlePayload p;
    p.exportedAt = QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 700), QTimeZone::utc());
    p.datasetName = QStringLiteral("Wellbeing study");
    p.rowCount = 2;
    p.columnCount = 2;
    p.variables = {{QStringLiteral("q1"), QStringLiteral("psychometric_item"), QStringLiteral("Calm"), false, true},
                   {QStringLiteral("group"), QStringLiteral("grouping"), std::nullopt, false, false}};
    p.constructs = {QStringLiteral("Calm")};
    p.surveyDesign = {false, QString(), QString(), QString(), QStringLiteral("mean")};
    ReportItem item;
    item.id = QUuid(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    item.title = QStringLiteral("Calm by group");
    item.apaSummary = QStringLiteral("t(38) = 2.10, p = .042, d = 0.66");
    item.caution = QStringLiteral("A group difference is association, not causation.");
    p.findings = {item};
    p.transformationLog = {QStringLiteral("Imported Wellbeing study")};
    p.previewHeaders = QStringList{QStringLiteral("q1"), QStringLiteral("group")};
    p.previewRows = std::vector<QStringList>{{QStringLiteral("4"), QStringLiteral("a")}, {QStringLiteral("5"), QStringLiteral("b")}};
    p.reviewFindings = ReviewPacketBuilder::buildHints(p.findings);
    ReliabilityScalePayload scale;
    scale.constructName = QStringLiteral("Calm");
    scale.itemNames = {QStringLiteral("q1"), QStringLiteral("q2")};
    scale.itemCount = 2;
    scale.casesUsed = 2;
    scale.alpha = 0.75;
    scale.qualityLabel = QStringLiteral("Adequate");
    scale.interpretation = QStringLiteral("Acceptable.");
    scale.recommendedAction = QStringLiteral("Keep.");
    p.reliability = std::vector<ReliabilityScalePayload>{scale};
    return p;
}

// The fixtures were checked outside this program: the file form equals Python's
// json.dumps(json.load(f), indent=2, sort_keys=True, ensure_ascii=False), and both forms load
// to the same object.
TEST(ReviewPacket, BothFormsMatchTheirFixtures) {
    const ReviewBundlePayload p = samplePacket();
    const auto file = ReviewPacketJson::fileForm(p);
    const auto live = ReviewPacketJson::liveForm(p);
    ASSERT_TRUE(file && live);
    EXPECT_EQ(*file, packetFixture("packet_file.json").trimmed());
    EXPECT_EQ(*live, packetFixture("packet_live.json").trimmed());
    EXPECT_TRUE(file->startsWith("{\n"));
    EXPECT_FALSE(live->contains('\n'));
    EXPECT_EQ(nlohmann::json::parse(file->toStdString()), nlohmann::json::parse(live->toStdString()));
}

TEST(ReviewPacket, ANumberJsonCannotHoldRefusesTheWholePacket) {
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        ReviewBundlePayload p = samplePacket();
        (*p.reliability)[0].alpha = bad;
        EXPECT_FALSE(ReviewPacketJson::fileForm(p));
        EXPECT_FALSE(ReviewPacketJson::liveForm(p));
    }
}

TEST(ReviewPacketBuilder, QualityBands) {
    const struct {
        std::optional<double> alpha;
        const char* label;
    } cases[] = {{std::nullopt, "Not estimated"},
                 {std::numeric_limits<double>::quiet_NaN(), "Not estimated"},
                 {-0.2, "Weak"},
                 {0.6, "Caution"},
                 {0.7, "Adequate"},
                 {0.8999, "Strong"},
                 {0.9, "Very high"}};
    for (const auto& c : cases)
        EXPECT_EQ(ReviewPacketBuilder::reliabilityQualityLabel(c.alpha), QString::fromUtf8(c.label));
}

TEST(ReviewPacketBuilder, EmptyWindowAndStagedFindingsWithoutData) {
    StudioState state;
    ReviewBundlePayload p = ReviewPacketBuilder::build(state, true);
    EXPECT_EQ(p.columnCount, 0);
    EXPECT_TRUE(p.variables.empty());
    EXPECT_TRUE(p.constructs.isEmpty());
    EXPECT_FALSE(p.previewHeaders || p.previewRows);
    EXPECT_FALSE(p.reliability);
    ASSERT_TRUE(p.reviewFindings);
    EXPECT_TRUE(p.reviewFindings->empty());
    const auto live = ReviewPacketJson::liveForm(p);
    ASSERT_TRUE(live);
    const auto j = nlohmann::json::parse(live->toStdString());
    EXPECT_EQ(j["findings"], nlohmann::json::array());
    EXPECT_EQ(j["reviewFindings"], nlohmann::json::array());
    EXPECT_FALSE(j.contains("reliability"));
    EXPECT_FALSE(j.contains("mixedMethods"));

    ReportItem item;
    item.title = QStringLiteral("Note");
    item.apaSummary = QStringLiteral("Mean age 34.");
    state.addToReport(item);
    p = ReviewPacketBuilder::build(state, true);
    ASSERT_EQ(p.findings.size(), 1);
    ASSERT_EQ(p.reviewFindings->size(), 1u);
    EXPECT_EQ((*p.reviewFindings)[0].id, ReportItemJson::uuidText(p.findings[0].id));
}

// Scales by construct (a lone item yields none), the fallback name, reverse coding on the item's
// range, the preview's 24-row cap, and the excluded column kept out of the preview.
TEST(ReviewPacketBuilder, ScalesPreviewAndVariables) {
    std::vector<std::string> rows30;
    for (int i = 0; i < 30; ++i) rows30.push_back(std::to_string(i % 5 + 1));
    auto cycle = [](std::vector<std::string> six) {
        std::vector<std::string> out;
        for (int i = 0; i < 30; ++i) out.push_back(six[static_cast<std::size_t>(i % 6)]);
        return out;
    };
    ImportedDataset data = datasetOf({{"a", cycle({"1", "2", "5", "4", "3", "2"})},
                                      {"b", cycle({"5", "4", "2", "1", "3", "4"})},
                                      {"c", cycle({"2", "2", "5", "5", "3", "1"})},
                                      {"lone", rows30},
                                      {"id", rows30}});
    for (const char* name : {"a", "b", "c"}) {
        DataVariable& v = variableNamed(data, name);
        v.includeInReliability = true;
        v.assignedType = VariableKind::psychometricItem;
        v.assignedConstruct = std::nullopt;
        v.scaleRange = ScaleRange{1.0, 5.0};
    }
    DataVariable& lone = variableNamed(data, "lone");
    lone.includeInReliability = true;
    lone.assignedType = VariableKind::psychometricItem;
    lone.assignedConstruct = std::string(" Other");
    variableNamed(data, "id").assignedType = VariableKind::exclude;
    StudioState state;
    state.replaceWorkingDataset(data, false);
    state.constructName.set(QStringLiteral("  \n"));
    state.reverseCodedItemNames.set({QStringLiteral("b")});

    const ReviewBundlePayload p = ReviewPacketBuilder::build(state, true);
    ASSERT_TRUE(p.reliability);
    ASSERT_EQ(p.reliability->size(), 1u);
    const ReliabilityScalePayload& scale = (*p.reliability)[0];
    EXPECT_EQ(scale.constructName, QStringLiteral("Scale"));
    EXPECT_EQ(scale.itemNames, (QStringList{"a", "b", "c"}));
    // Cronbach's alpha with b reversed (6 - b), by hand: 3/2 (1 - sum var_i / var_total) over the
    // six-row cycle = 0.961409; without the reversal it would be -1.84.
    ASSERT_TRUE(scale.alpha);
    EXPECT_NEAR(*scale.alpha, 0.9614093959731544, 1e-9);
    EXPECT_EQ(scale.qualityLabel, QStringLiteral("Very high"));
    EXPECT_EQ(p.constructs, QStringList{QStringLiteral(" Other")});

    ASSERT_TRUE(p.previewHeaders && p.previewRows);
    EXPECT_EQ(*p.previewHeaders, (QStringList{"a", "b", "c", "lone"}));
    EXPECT_EQ(p.previewRows->size(), 24u);
    EXPECT_EQ(p.columnCount, 5);
    ASSERT_EQ(p.variables.size(), 5u);
    EXPECT_TRUE(p.variables[1].isReverseCoded);
    EXPECT_EQ(p.variables[4].role, QStringLiteral("exclude"));
    EXPECT_FALSE(p.variables[0].construct);
    EXPECT_EQ(p.variables[3].construct, QStringLiteral(" Other"));
}

// The packet of `data` with its preview: it shows exactly the `expected` columns, a row as wide,
// and the variable list keeps all `variables`.
ReviewBundlePayload expectPreviewShows(const ImportedDataset& data, const QStringList& expected, std::size_t variables) {
    StudioState state;
    state.replaceWorkingDataset(data, false);
    ReviewBundlePayload p = ReviewPacketBuilder::build(state, true);
    EXPECT_TRUE(p.previewHeaders && p.previewRows);
    if (!p.previewHeaders || !p.previewRows) return p;
    EXPECT_EQ(*p.previewHeaders, expected);
    EXPECT_EQ(p.previewRows->front().size(), expected.size());
    EXPECT_EQ(p.variables.size(), variables);
    return p;
}

// A column of given cells, all of one role (status), and whether the preview shows it.
struct PreviewColumn {
    const char* name;
    std::vector<std::string> cells;
    bool shown;
};

ReviewBundlePayload expectPreviewShowsColumns(std::span<const PreviewColumn> columns) {
    std::vector<std::pair<std::string, std::vector<std::string>>> cells;
    for (const auto& c : columns) cells.push_back({c.name, c.cells});
    ImportedDataset data = datasetOf(cells);
    QStringList expected;
    for (const auto& c : columns) {
        variableNamed(data, c.name).assignedType = VariableKind::status;
        if (c.shown) expected << QString::fromUtf8(c.name);
    }
    return expectPreviewShows(data, expected, columns.size());
}

// The preview goes to whoever pairs: columns that identify a respondent stay behind, by kind
// (Ignore, administrative) or by name (a phone, an address); dates and times go along.
TEST(ReviewPacketBuilder, ThePreviewLeavesOutWhatIdentifiesARespondent) {
    const std::vector<std::string> two{"x", "y"};
    const struct {
        const char* name;
        VariableKind kind;
        bool shown;
    } columns[] = {
        {"q1", VariableKind::psychometricItem, true},
        {"email", VariableKind::administrative, false},
        {"RespondentId", VariableKind::administrative, false},
        {"participant_name", VariableKind::administrative, false},
        {"ip", VariableKind::administrative, false},
        {"StartDate", VariableKind::administrative, true},
        {"submit_time", VariableKind::administrative, true},
        {"date_of_birth", VariableKind::administrative, false},
        {"batch", VariableKind::administrative, false},
        {"Mobile Phone", VariableKind::demographicBackground, false},
        {"home_address", VariableKind::textResponse, false},
        {"IPAddress", VariableKind::status, false},
        {"age", VariableKind::demographicBackground, true},
        {"comment", VariableKind::exclude, false},
    };
    std::vector<std::pair<std::string, std::vector<std::string>>> cells;
    for (const auto& c : columns) cells.push_back({c.name, two});
    ImportedDataset data = datasetOf(cells);
    QStringList expected;
    for (const auto& c : columns) {
        variableNamed(data, c.name).assignedType = c.kind;
        if (c.shown) expected << QString::fromUtf8(c.name);
    }
    // The variable list itself is unchanged: every column keeps its role.
    expectPreviewShows(data, expected, std::size(columns));
}

// Whatever role a column was given, its name or its cells can show it identifies a respondent:
// contact details by what most of the cells hold, or a name that says so. Dates, whose digits and
// dashes read like a phone number's, and ordinary columns go along.
TEST(ReviewPacketBuilder, ThePreviewLeavesOutContactDetailsByNameOrContent) {
    const PreviewColumn columns[] = {
        {"Contact", {"ann@example.org", "bo.k@mail.example.com", "", "cy@example.net"}, false},
        {"Mobile", {"0170 1234567", "0171 2345678", "0172 3456789", "0173 4567890"}, false},
        {"tel", {"12", "13", "14", "15"}, false},
        {"street", {"Main St 1", "Elm St 2", "Oak St 3", "Ash St 4"}, false},
        {"zip_code", {"10115", "20095", "80331", "50667"}, false},
        {"surname", {"Smith", "Jones", "Brown", "Lee"}, false},
        {"dob", {"1990", "1985", "2001", "1979"}, false},
        {"birthday", {"12 May", "3 June", "1 July", "9 March"}, false},
        {"LastName", {"Smith", "Jones", "Brown", "Lee"}, false},
        {"E-Mail", {"x", "y", "z", "w"}, false},
        {"Name", {"Ann", "Bo", "Cy", "Di"}, false},
        {"reach", {"+49 30 1234567", "(030) 123-4567", "555-123-4567", "n/a"}, false},
        {"remarks", {"write to ann@example.org", "fine", "ok", "a@b"}, true},
        {"count", {"1234567", "2345678", "3456789", "4567890"}, true},
        {"city", {"Berlin", "Hamburg", "Munich", "Cologne"}, true},
        {"date", {"2024-03-05", "2024-03-06", "2024-03-07", "2024-03-08"}, true},
        {"submitted_at", {"05.03.2024 10:30", "06.03.2024 11:45", "07.03.2024 09:15", "08.03.2024 16:00"}, true},
        {"age", {"34", "29", "51", "42"}, true},
        {"score", {"3.5", "4.25", "2.75", "5.0"}, true},
        {"group", {"a", "b", "a", "b"}, true},
    };
    const ReviewBundlePayload p = expectPreviewShowsColumns(columns);
    EXPECT_EQ(p.variables.front().name, QStringLiteral("Contact"));
}

// What a hostile project showed the preview still sent: addresses among other words or beside
// missing-value markers, network addresses in a column of any name, names in German, French or
// Spanish, and the respondents' names; and ordinary numbers it kept out as phone numbers.
TEST(ReviewPacketBuilder, ThePreviewFindsContactDetailsInAnyWordLanguageOrAddressForm) {
    const std::vector<std::string> plain{"x", "y", "z", "w"};
    const PreviewColumn columns[] = {
        {"cc", {"anna@example.org, ben@example.net", "cy@example.net; di@example.org", "Ed <ed@example.org>", ""}, false},
        {"alt_contact", {"anna@example.org", "-", "ben@example.net", "-"}, false},
        {"backup", {"anna@example.org", "n/a", "ben@example.net", "NA"}, false},
        {"fallback", {"anna@example.org", ".", "ben@example.net", "."}, false},
        {"remote_host", {"192.168.1.20", "10.0.0.7", "203.0.113.5", "-"}, false},
        {"origin", {"2001:db8::1", "fe80::1%eth0", "2001:0db8:0000:0000:0000:ff00:0042:8329", "::ffff:10.0.0.1"}, false},
        {"Nachname", plain, false},
        {"Vorname", plain, false},
        {"Geburtsdatum", plain, false},
        {"Straße", plain, false},
        {"Strasse", plain, false},
        {"PLZ", plain, false},
        {"Adresse", plain, false},
        {"Telefon", plain, false},
        {"nom", plain, false},
        {"Prénom", plain, false},
        {"Date de naissance", plain, false},
        {"nom_de_famille", plain, false},
        {"rue", plain, false},
        {"CodePostal", plain, false},
        {"téléphone", plain, false},
        {"courriel", plain, false},
        {"Nombre", plain, false},
        {"apellido", plain, false},
        {"fecha_de_nacimiento", plain, false},
        {"calle", plain, false},
        {"Dirección", plain, false},
        {"código postal", plain, false},
        {"Teléfono", plain, false},
        {"correo", plain, false},
        {"respondent", {"Anna Berg", "Ben Cole", "Cy Dunn", "Di Eck"}, false},
        {"Participant", {"Anna Berg", "Ben Cole", "-", "Di Eck"}, false},
        // Sent: words that only contain a short one, a participant number, a version that is no
        // address, and numbers as tables write them.
        {"nominal", plain, true},
        {"nombre_de_enfants", {"1", "2", "0", "3"}, true},
        {"respondent_group", {"a", "b", "a", "b"}, true},
        {"participant", {"101", "102", "103", "-"}, true},
        {"versions", {"1.2.3", "256.1.1.1", "2.0", "1.2.3.4.5"}, true},
        {"clock", {"10:30", "11:45:00", "09:15", "16:00"}, true},
        {"proportion", {"0.1234567", "0.2345678", "0.3456789", "0.4567890"}, true},
        {"change", {"-1234567", "-2345678", "-3456789", "-4567890"}, true},
        {"income_de", {"1.234.567", "2.345.678", "3.456.789", "4.567.890"}, true},
        {"income_en", {"1,234,567", "2,345,678", "3,456,789", "4,567,890.50"}, true},
        // Still phone numbers: a leading '+' or 0, blanks, brackets, '/' or '-' between groups.
        {"reach_2", {"+4930123456", "030/1234567", "0301234567", "030 1234 567"}, false},
    };
    expectPreviewShowsColumns(columns);
}

}  // namespace zentra::review_packet_test
