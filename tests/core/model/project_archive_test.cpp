/*
 * Covers the project archive from building it out of a data set to writing it as JSON and reading
 * it back. smallDataset and smallArchive supply one fixed example, and the tests compare it whole
 * or alter a copy, so a change to either helper moves many expectations, above all the full JSON
 * text. Writing must be repeatable byte for byte. Reading demands the top-level keys with their
 * right types, yet accepts unknown keys and other schema versions.
 */
#include "core/model/project_archive.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zentra;
using namespace std::chrono;
using nlohmann::json;

namespace {

DateTime archiveTime(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return DateTime(sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s});
}

// Only the inferred kind is set here, yet the archive tests expect it as assignedType.
DataVariable variable(std::string name, VariableKind kind) {
    DataVariableInit init;
    init.name = std::move(name);
    init.inferredType = kind;
    return DataVariable::make(std::move(init));
}

ImportedDataset smallDataset() {
    ImportedDataset dataset;
    dataset.name = "Study 1.csv";
    dataset.headers = {"q1", "group"};
    dataset.setRows({{"4", "A"}, {"NA", "B"}});
    // q1 carries a label, a construct and a scale range while group has none, so the written JSON
    // shows optional keys both present and left out.
    DataVariable q1 = variable("q1", VariableKind::psychometricItem);
    q1.label = "I enjoy my work";
    q1.assignedConstruct = "Engagement";
    q1.scaleRange = ScaleRange{1.0, 5.0};
    dataset.variables = {q1, variable("group", VariableKind::grouping)};
    return dataset;
}

// After the log and the settings come the names of reverse-coded variables, then those flagged
// unreliable, then the created and modified times.
ProjectArchive smallArchive() {
    return ProjectArchive::fromDataset(smallDataset(), {"Reverse-coded q1"}, {{"zentra.note", "pilot"}}, {"q1"}, {},
                                       archiveTime(2026, 3, 1, 9, 30, 0), archiveTime(2026, 3, 2, 17, 5, 9));
}

// The position of each key's first appearance, to show the members' written order.
bool appearsInOrder(const std::string& text, const std::vector<std::string>& keys) {
    std::size_t last = 0;
    for (const std::string& key : keys) {
        // Each search starts at the previous hit, so a key that stands only before its predecessor
        // is not found. The quotes and colon keep a value with the same text from matching.
        const auto pos = text.find("\"" + key + "\":", last);
        if (pos == std::string::npos) return false;
        last = pos;
    }
    return true;
}

}  // namespace

TEST(ProjectArchive, BuildsFromADataSet) {
    const ProjectArchive archive = smallArchive();
    EXPECT_EQ(archive.schemaVersion, "1.0");
    EXPECT_EQ(archive.engineVersion, "Veritrace native 0.1.0");
    EXPECT_EQ(archive.datasetName, "Study 1.csv");
    EXPECT_EQ(archive.rows, (std::vector<std::vector<std::string>>{{"4", "A"}, {"NA", "B"}}));
    ASSERT_EQ(archive.variableStates.size(), 2u);
    const ProjectVariableState& q1 = archive.variableStates[0];
    EXPECT_EQ(q1.name, "q1");
    EXPECT_EQ(q1.label, "I enjoy my work");
    EXPECT_EQ(q1.assignedType, VariableKind::psychometricItem);
    EXPECT_EQ(q1.assignedConstruct, "Engagement");
    EXPECT_EQ(q1.scaleRange, (ScaleRange{1.0, 5.0}));
    EXPECT_TRUE(q1.includeInReliability);
    EXPECT_TRUE(q1.isReverseCoded);
    EXPECT_FALSE(q1.isUnreliableFlagged);
    EXPECT_FALSE(archive.variableStates[1].includeInReliability);
}

TEST(ProjectArchive, FlagsFollowExactNameMembership) {
    ImportedDataset dataset;
    // Two variables share the name "item" and one differs only in case. Both "item" entries are
    // flagged, "Item" is not, and the listed name "ghost", which fits no variable, has no effect.
    dataset.variables = {variable("item", VariableKind::psychometricItem), variable("Item", VariableKind::psychometricItem),
                         variable("item", VariableKind::psychometricItem)};
    const auto archive = ProjectArchive::fromDataset(dataset, {}, {}, {"item", "ghost"}, {"item"}, {}, {});
    ASSERT_EQ(archive.variableStates.size(), 3u);
    EXPECT_TRUE(archive.variableStates[0].isReverseCoded && archive.variableStates[0].isUnreliableFlagged);
    EXPECT_FALSE(archive.variableStates[1].isReverseCoded || archive.variableStates[1].isUnreliableFlagged);
    EXPECT_TRUE(archive.variableStates[2].isReverseCoded && archive.variableStates[2].isUnreliableFlagged);

    ImportedDataset noVariables;
    noVariables.headers = {"a"};
    noVariables.setRows({{"1"}});
    // Variable states come from the data set's variables and not from its headers, so a data set
    // with a header and no variables gives an empty array, not null or a missing key.
    const std::string text = ProjectArchive::encode(ProjectArchive::fromDataset(noVariables, {}, {}, {}, {}, {}, {}));
    const json document = json::parse(text);
    EXPECT_EQ(document["variableStates"], json::array());
    EXPECT_EQ(document["headers"], json::array({"a"}));
    EXPECT_EQ(document["rows"], json::array({json::array({"1"})}));
}

TEST(ProjectArchive, WritesSortedPrettyJsonWithInternetDates) {
    // The whole text is compared, so indentation, key order and number form are all fixed. Keys
    // are sorted at each level, which puts maximum before minimum; bounds keep their ".0"; an
    // unset label, construct or range is left out; and nothing follows the last brace.
    const std::string expected = R"({
  "createdAt": "2026-03-01T09:30:00Z",
  "datasetName": "Study 1.csv",
  "engineVersion": "Veritrace native 0.1.0",
  "headers": [
    "q1",
    "group"
  ],
  "modifiedAt": "2026-03-02T17:05:09Z",
  "rows": [
    [
      "4",
      "A"
    ],
    [
      "NA",
      "B"
    ]
  ],
  "schemaVersion": "1.0",
  "settings": {
    "zentra.note": "pilot"
  },
  "transformationLog": [
    "Reverse-coded q1"
  ],
  "variableStates": [
    {
      "assignedConstruct": "Engagement",
      "assignedType": "psychometric_item",
      "includeInDescriptives": true,
      "includeInReliability": true,
      "isReverseCoded": true,
      "isUnreliableFlagged": false,
      "label": "I enjoy my work",
      "name": "q1",
      "scaleRange": {
        "maximum": 5.0,
        "minimum": 1.0
      }
    },
    {
      "assignedType": "grouping",
      "includeInDescriptives": true,
      "includeInReliability": false,
      "isReverseCoded": false,
      "isUnreliableFlagged": false,
      "name": "group"
    }
  ]
})";
    EXPECT_EQ(ProjectArchive::encode(smallArchive()), expected);
}

TEST(ProjectArchive, SettingsOrderDoesNotChangeTheBytes) {
    std::map<std::string, std::string> forward;
    std::map<std::string, std::string> backward;
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"zeta", "1"}, {"alpha", "2"}, {"Mid", "3"}, {"\xC3\xA9t\xC3\xA9", "4"}, {"emp", ""}};
    // std::map sorts its keys by itself, so both maps hold the same order however they were
    // filled.
    for (const auto& entry : entries) forward.insert(entry);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) backward.insert(*it);
    ProjectArchive a = smallArchive();
    ProjectArchive b = smallArchive();
    a.settings = forward;
    b.settings = backward;
    const std::string first = ProjectArchive::encode(a);
    EXPECT_EQ(first, ProjectArchive::encode(b));
    EXPECT_EQ(first, ProjectArchive::encode(a));
    // The order is by bytes: capital M before the small letters, and é last because its first
    // byte, C3, lies above z.
    EXPECT_TRUE(appearsInOrder(first, {"Mid", "alpha", "emp", "zeta", "\xC3\xA9t\xC3\xA9"}));
}

TEST(ProjectArchive, RoundTripIsEqual) {
    ProjectArchive archive = smallArchive();
    archive.settings["unicode"] = "Zo\xC3\xAB \xE2\x80\x9Cquoted\xE2\x80\x9D \\ / \t\n";
    archive.rows.push_back({"", "x\ny", "ragged"});  // rows are stored as given, not checked against headers
    // A range open at one end must come back with its minimum still unset.
    archive.variableStates[1].scaleRange = ScaleRange{std::nullopt, 7.5};
    EXPECT_EQ(ProjectArchive::decode(ProjectArchive::encode(archive)), archive);

    // A fraction of a second is not written, so such an archive does not come back equal.
    ProjectArchive fractional = smallArchive();
    fractional.modifiedAt += milliseconds{250};
    const ProjectArchive back = ProjectArchive::decode(ProjectArchive::encode(fractional));
    EXPECT_NE(back, fractional);
    EXPECT_EQ(back.modifiedAt, archiveTime(2026, 3, 2, 17, 5, 9));
}

TEST(ProjectArchive, ReadingIsStrictAboutKeysAndTypes) {
    const json good = json::parse(ProjectArchive::encode(smallArchive()));
    // Each key is tried both absent and null, as neither may pass for an empty value.
    for (const char* key : {"schemaVersion", "engineVersion", "datasetName", "headers", "rows", "variableStates",
                            "transformationLog", "settings", "createdAt", "modifiedAt"}) {
        json missing = good;
        missing.erase(key);
        EXPECT_THROW(ProjectArchive::decode(missing.dump()), json::exception) << "without " << key;
        json null = good;
        null[key] = nullptr;
        EXPECT_THROW(ProjectArchive::decode(null.dump()), json::exception) << key << " null";
    }

    // Names a single spot by JSON pointer and the value to put there. Every case starts from a
    // fresh copy of the good document, so the refusal can come only from that change.
    struct Case {
        const char* what;
        json::json_pointer pointer;
        json value;
    };
    // A kind is read by its stored form, "psychometric_item", so the enumerator's spelling is
    // refused. Numbers do not stand in for flags or text, nor text for numbers.
    const std::vector<Case> wrongTypes = {
        {"number among the cells", json::json_pointer("/rows/0/0"), 4},
        {"non-text setting", json::json_pointer("/settings/zentra.note"), true},
        {"settings as pairs", json::json_pointer("/settings"), json::array({json::array({"a", "b"})})},
        {"header not text", json::json_pointer("/headers/1"), nullptr},
        {"flag as a number", json::json_pointer("/variableStates/0/includeInReliability"), 1},
        {"unknown kind", json::json_pointer("/variableStates/0/assignedType"), "Outcome"},
        {"kind in display form", json::json_pointer("/variableStates/0/assignedType"), "psychometricItem"},
        {"fraction of a second", json::json_pointer("/createdAt"), "2026-03-01T09:30:00.5Z"},
        {"date as a number", json::json_pointer("/modifiedAt"), 1767000000},
        {"rows not nested", json::json_pointer("/rows"), json::array({"4", "A"})},
        {"scale bound as text", json::json_pointer("/variableStates/0/scaleRange/minimum"), "1"},
    };
    for (const Case& c : wrongTypes) {
        json document = good;
        document[c.pointer] = c.value;
        EXPECT_THROW(ProjectArchive::decode(document.dump()), json::exception) << c.what;
    }

    json noReliability = good;
    // Unlike isReverseCoded, which may be left out, this flag has no fallback.
    noReliability["variableStates"][0].erase("includeInReliability");
    EXPECT_THROW(ProjectArchive::decode(noReliability.dump()), json::exception);
    // Text that is no JSON at all and JSON of the wrong shape both end in json::exception, so one
    // catch covers them.
    EXPECT_THROW(ProjectArchive::decode("not json"), json::exception);
    EXPECT_THROW(ProjectArchive::decode("[]"), json::exception);
}

TEST(ProjectArchive, ReadingToleratesWhatTheFormatAllows) {
    json document = json::parse(ProjectArchive::encode(smallArchive()));
    // The version is not compared with the current one; it is kept as read.
    document["schemaVersion"] = "7.3";
    document["futureKey"] = {{"anything", 1}};
    document["variableStates"][0]["futureFlag"] = true;
    // An absent flag and a null flag both read as false, and a null label reads as unset.
    document["variableStates"][0].erase("isReverseCoded");
    document["variableStates"][0]["isUnreliableFlagged"] = nullptr;
    document["variableStates"][0]["label"] = nullptr;
    // 11:30 at +02:00 is 09:30 UTC, the same instant as in the sample, so createdAt needs no
    // change in the expected archive.
    document["createdAt"] = "2026-03-01T11:30:00+02:00";

    const ProjectArchive read = ProjectArchive::decode(document.dump());
    ProjectArchive expected = smallArchive();
    expected.schemaVersion = "7.3";
    expected.variableStates[0].isReverseCoded = false;
    expected.variableStates[0].label = std::nullopt;
    EXPECT_EQ(read, expected);
    // Unknown keys are not kept.
    EXPECT_EQ(json::parse(ProjectArchive::encode(read)).count("futureKey"), 0u);
}

TEST(ProjectArchive, AScaleBoundThatIsNoFiniteNumberCannotBeWritten) {
    // JSON has no notation for these values, and nlohmann would write them as null. Encoding has
    // to throw first, or the bound would be lost without notice.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        ProjectArchive archive = smallArchive();
        archive.variableStates[1].scaleRange = ScaleRange{1.0, bad};
        EXPECT_THROW(ProjectArchive::encode(archive), json::exception);
    }
}

TEST(ProjectArchive, Constants) {
    EXPECT_EQ(ProjectArchive::fileExtension, "vtq");
    EXPECT_EQ(ProjectArchive::legacyFileExtension, "veritrace");
    EXPECT_EQ(ProjectArchive::currentSchemaVersion, "1.0");
}
