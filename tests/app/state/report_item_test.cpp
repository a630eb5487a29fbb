/*
 * Pins down the JSON form of report items and the value rules that form depends on. Most tests
 * build an item, encode it, then check the bytes or decode them and compare with operator==, so a
 * field that equality ignored could be lost unnoticed. Others feed hand-written JSON to the
 * decoder, to fix what it accepts and what makes it throw. The last two leave JSON aside and cover
 * item equality and the column count of a table.
 */
#include "app/report/report_item.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <cmath>
#include <limits>

using namespace zentra;

namespace {

// Invalid JSON or a root that isn't an object gives an empty object here, so a check that a key is
// missing would also pass on broken output.
QJsonObject parsed(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

ReportItem fullItem() {
    ReportItem item;
    item.title = QStringLiteral("Scale reliability");
    item.apaSummary = QStringLiteral("Cronbach's α = .84.");
    ReportTable table;
    table.headers = {"Item", "r", "α if deleted"};
    // The second row is shorter than the headers, so the round trip also proves that ragged rows
    // are neither padded nor rejected.
    table.rows = {{"q1", "0.52", "0.81"}, {"q2"}};
    table.note = QStringLiteral("N = 120.");
    table.groupHeaders = QList<ReportGroupHeader>{{"", 1}, {"Item statistics", 2}};
    table.boldMask = QList<QList<bool>>{{false, true}};
    table.title = QStringLiteral("Item statistics");
    item.table = table;
    item.extraTables = QList<ReportTable>{ReportTable{{"M"}, {{"3.1"}}, {}, {}, {}, {}}};
    item.caution = QStringLiteral("Small sample.");
    // The length is explicit because the data holds a zero byte at index 8, where a constructor
    // relying on the terminator would stop. The 18 bytes are the 17 written characters plus the
    // literal's own terminator, so a larger count would read past the literal.
    item.figure = QByteArray("\x89PNG\r\n\x1a\n\0\xff binary", 18);
    item.figureCaption = QStringLiteral("Path diagram");
    SEMDiagramPayload diagram;
    diagram.parameters = {{"F1", "=~", "q1", 0.71}, {"q1", "~~", "q2", std::nullopt}};
    diagram.latent = {"F1"};
    diagram.observed = {"q1", "q2"};
    diagram.fit = QStringLiteral("CFI = .97");
    item.semDiagram = diagram;
    return item;
}

}  // namespace

TEST(ReportItemJson, MinimalItemWritesOnlyItsRequiredKeysInOrder) {
    ReportItem item;
    item.title = "Descriptives";
    item.apaSummary = "M = 3.2.";
    const QByteArray json = ReportItemJson::encode(item);
    // Compares exact bytes, so key order and the lack of whitespace count too. QJsonObject sorts
    // its keys and would put apaSummary first, so output built from it would fail here.
    EXPECT_EQ(json, "{\"id\":\"" + ReportItemJson::uuidText(item.id).toUtf8() +
                        "\",\"title\":\"Descriptives\",\"apaSummary\":\"M = 3.2.\"}");
    const QString id = ReportItemJson::uuidText(item.id);
    EXPECT_EQ(id.size(), 36);
    EXPECT_EQ(id, id.toUpper());
}

TEST(ReportItemJson, RoundTripKeepsEveryFieldIncludingBytesAndId) {
    const ReportItem item = fullItem();
    const ReportItem back = ReportItemJson::decode(ReportItemJson::encode(item));
    EXPECT_EQ(back, item);
    // The second item is all defaults apart from its generated id, so the list holds a full and a
    // bare item side by side.
    const QList<ReportItem> list{item, ReportItem{}};
    EXPECT_EQ(ReportItemJson::decodeList(ReportItemJson::encodeList(list)), list);
}

TEST(ReportItemJson, AbsentAndNullOptionalsReadAsAbsent) {
    // The second input also shows that key order is free, a lowercase id is accepted and an
    // unknown key is ignored.
    for (const char* json :
         {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"T","apaSummary":"S"})",
          R"({"apaSummary":"S","title":"T","id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
              "table":null,"extraTables":null,"caution":null,"figure":null,
              "figureCaption":null,"semDiagram":null,"unknownKey":[1,2]})"}) {
        SCOPED_TRACE(json);
        const ReportItem item = ReportItemJson::decode(json);
        EXPECT_EQ(item.id, QUuid::fromString(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")));
        EXPECT_FALSE(item.table);
        EXPECT_FALSE(item.extraTables);
        EXPECT_FALSE(item.caution);
        EXPECT_FALSE(item.figure);
        EXPECT_FALSE(item.figureCaption);
        EXPECT_FALSE(item.semDiagram);
    }
}

TEST(ReportItemJson, EmptyListIsKeptApartFromAbsentList) {
    ReportItem empty;
    empty.extraTables.emplace();
    ReportItem absent;
    // Sharing the id leaves extraTables as the only difference, so the inequality below can't come
    // from the ids.
    absent.id = empty.id;
    EXPECT_NE(empty, absent);
    EXPECT_EQ(parsed(ReportItemJson::encode(empty)).value("extraTables").toArray().size(), 0);
    // The size check above isn't enough alone: toArray() on a missing key also gives an empty
    // array.
    EXPECT_TRUE(parsed(ReportItemJson::encode(empty)).value("extraTables").isArray());
    EXPECT_FALSE(parsed(ReportItemJson::encode(absent)).contains("extraTables"));
    EXPECT_EQ(ReportItemJson::decode(ReportItemJson::encode(empty)), empty);
}

TEST(ReportItemJson, ParamWithoutStandardizedEstimateWritesNoKey) {
    ReportItem item;
    SEMDiagramPayload diagram;
    diagram.parameters = {{"F1", "=~", "a", std::nullopt}};
    item.semDiagram = diagram;
    const QByteArray json = ReportItemJson::encode(item);
    EXPECT_FALSE(json.contains("\"std\""));
    EXPECT_FALSE(json.contains("\"fit\""));
    EXPECT_EQ(ReportItemJson::decode(json), item);
}

// JSON has no NaN or infinity, so these estimates come back empty while the finite 0.5 beside them
// and the other item survive.
TEST(ReportItemJson, NonFiniteStandardizedEstimateIsWrittenAsAbsentAndKeepsTheList) {
    ReportItem bad;
    SEMDiagramPayload diagram;
    diagram.parameters = {{"F1", "=~", "a", std::numeric_limits<double>::quiet_NaN()},
                          {"F1", "=~", "b", std::numeric_limits<double>::infinity()},
                          {"F1", "=~", "c", 0.5}};
    bad.semDiagram = diagram;
    ReportItem good;
    good.title = "Other finding";
    const QList<ReportItem> back =
        ReportItemJson::decodeList(ReportItemJson::encodeList({good, bad}));
    // Must be an ASSERT, since the lines below index into the list.
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0], good);
    const auto& params = back[1].semDiagram->parameters;
    EXPECT_FALSE(params[0].std);
    EXPECT_FALSE(params[1].std);
    EXPECT_EQ(params[2].std, 0.5);
}

TEST(ReportItemJson, MalformedItemsDoNotRead) {
    // Each entry breaks one rule: a missing or null required key, a braced id, a wrong value type,
    // bad base64 or a line break within it, or truncated JSON. Keep the first entry invalid, as
    // the list check at the end reuses it.
    const char* cases[] = {
        R"({"title":"T","apaSummary":"S"})",                                  // no id
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"T"})",        // no summary
        R"({"id":null,"title":"T","apaSummary":"S"})",                        // null required
        R"({"id":"not-a-uuid","title":"T","apaSummary":"S"})",
        R"({"id":"{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}","title":"T","apaSummary":"S"})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":7,"apaSummary":"S"})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"T","apaSummary":"S","figure":"@@@="})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"T","apaSummary":"S","figure":"QUJD\nRA=="})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"T","apaSummary":"S","table":{"rows":[]}})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"T","apaSummary":"S",
            "table":{"headers":[],"rows":[],"groupHeaders":[{"label":"x","span":"2"}]}})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"T","apaSummary":"S",
            "table":{"headers":[],"rows":[],"boldMask":[[1]]}})",
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","title":"T","apaSummary":"S",
            "semDiagram":{"parameters":[{"lhs":"a","op":"~"}],"latent":[],"observed":[]}})",
        R"([1,2)",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        EXPECT_THROW(ReportItemJson::decode(json), ReportItemDecodeError);
    }
    // One bad finding fails the whole list.
    const QByteArray list = "[" + ReportItemJson::encode(fullItem()) + "," + cases[0] + "]";
    EXPECT_THROW(ReportItemJson::decodeList(list), ReportItemDecodeError);
}

TEST(ReportItem, EqualityIsFieldByFieldWithFreshIds) {
    ReportItem a;
    a.title = "T";
    ReportItem b;
    b.title = "T";
    EXPECT_NE(a, b);  // each gets its own id
    b.id = a.id;
    EXPECT_EQ(a, b);
    // Assigning even a null QString engages the optional, so b now has a caution and a has none.
    b.caution = QString();
    EXPECT_NE(a, b);  // present-but-empty is not absent
}

// The widest of three measures wins: two headers give 2, a three-cell row raises it to 3, and
// group spans of 2 + 3 raise it to 5.
TEST(ReportTable, ColumnCountTakesHeadersRowsAndGroupSpans) {
    ReportTable table;
    EXPECT_EQ(table.columnCount(), 0);
    table.headers = {"a", "b"};
    EXPECT_EQ(table.columnCount(), 2);
    table.rows = {{"1", "2", "3"}};
    EXPECT_EQ(table.columnCount(), 3);
    table.groupHeaders = QList<ReportGroupHeader>{{"g", 2}, {"h", 3}};
    EXPECT_EQ(table.columnCount(), 5);
}
