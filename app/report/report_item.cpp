/*
 * Converts findings to JSON bytes and back, and works out how many columns a table needs. Writing
 * builds one JSON tree from the item down through its tables and diagram, then dumps it as compact
 * UTF-8. Reading parses the bytes into a tree first, then walks it with a path string that grows
 * at each level, and the first value that does not fit throws a ReportItemDecodeError naming that
 * path. Optional parts are left out when unset, and a missing or null key reads back as unset. The
 * writing and reading functions share their key names, so a key has to change in both.
 */
#include "app/report/report_item.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <cmath>
#include <nlohmann/json.hpp>

namespace zentra {

// The widest of the header row, the longest body row and the summed group spans wins, since rows
// may differ in length. With 3 headers, a longest row of 4 cells and spans of 2 and 3, the result
// is 5.
int ReportTable::columnCount() const {
    qsizetype columns = headers.size();
    for (const QStringList& row : rows) columns = std::max(columns, row.size());
    if (groupHeaders) {
        qint64 spans = 0;
        for (const ReportGroupHeader& group : *groupHeaders) spans += group.span;
        columns = std::max<qint64>(columns, spans);
    }
    // The cap of 1,048,576 keeps the narrowing to int from overflowing, however large the spans
    // are.
    return int(std::clamp<qint64>(columns, 0, 1 << 20));
}

namespace ReportItemJson {
namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString& text) { return text.toStdString(); }

Json stringList(const QStringList& list) {
    Json array = Json::array();
    for (const QString& text : list) array.push_back(utf8(text));
    return array;
}

// Headers and rows are written even when empty, because readTable requires both keys. An optional
// list that is set but empty is written as [], which keeps it distinct from an unset one after a
// round trip. The ordered JSON type keeps keys in the order they are assigned here.
Json tableJson(const ReportTable& table) {
    Json object = Json::object();
    object["headers"] = stringList(table.headers);
    Json rows = Json::array();
    for (const QStringList& row : table.rows) rows.push_back(stringList(row));
    object["rows"] = std::move(rows);
    if (table.note) object["note"] = utf8(*table.note);
    if (table.groupHeaders) {
        Json groups = Json::array();
        for (const ReportGroupHeader& group : *table.groupHeaders)
            groups.push_back(Json{{"label", utf8(group.label)}, {"span", group.span}});
        object["groupHeaders"] = std::move(groups);
    }
    if (table.boldMask) {
        Json mask = Json::array();
        for (const QList<bool>& row : *table.boldMask) {
            Json flags = Json::array();
            for (bool flag : row) flags.push_back(flag);
            mask.push_back(std::move(flags));
        }
        object["boldMask"] = std::move(mask);
    }
    if (table.title) object["title"] = utf8(*table.title);
    return object;
}

Json diagramJson(const SEMDiagramPayload& diagram) {
    Json object = Json::object();
    Json parameters = Json::array();
    for (const SEMDiagramPayload::Param& param : diagram.parameters) {
        Json p = Json::object();
        p["lhs"] = utf8(param.lhs);
        p["op"] = utf8(param.op);
        p["rhs"] = utf8(param.rhs);
        // JSON has no number for NaN or infinity; such an estimate is as good as none.
        if (param.std && std::isfinite(*param.std)) p["std"] = *param.std;
        parameters.push_back(std::move(p));
    }
    object["parameters"] = std::move(parameters);
    object["latent"] = stringList(diagram.latent);
    object["observed"] = stringList(diagram.observed);
    if (diagram.fit) object["fit"] = utf8(*diagram.fit);
    return object;
}

Json itemJson(const ReportItem& item) {
    Json object = Json::object();
    object["id"] = utf8(uuidText(item.id));
    object["title"] = utf8(item.title);
    object["apaSummary"] = utf8(item.apaSummary);
    if (item.table) object["table"] = tableJson(*item.table);
    if (item.extraTables) {
        Json tables = Json::array();
        for (const ReportTable& table : *item.extraTables) tables.push_back(tableJson(table));
        object["extraTables"] = std::move(tables);
    }
    if (item.caution) object["caution"] = utf8(*item.caution);
    // JSON strings hold text, not raw bytes, so the picture travels as padded base64, the only
    // form readItem accepts.
    if (item.figure) object["figure"] = item.figure->toBase64().toStdString();
    if (item.figureCaption) object["figureCaption"] = utf8(*item.figureCaption);
    if (item.semDiagram) object["semDiagram"] = diagramJson(*item.semDiagram);
    return object;
}

QByteArray dump(const Json& json) {
    // Text comes from QString, so it is valid UTF-8; replace rather than throw all the same.
    const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// --- reading --------------------------------------------------------------------------

[[noreturn]] void fail(const std::string& path, const std::string& problem) {
    // For path "item.table.rows[2]" and problem "is not a list" the message ends in
    // "item.table.rows[2] is not a list." Problems are therefore worded as the rest of a sentence,
    // without a full stop.
    throw ReportItemDecodeError("The finding could not be read: " + path + " " + problem + ".");
}

// Treats a missing key and an explicit null alike. The pointer leads into the parsed tree and is
// valid only while that tree lives. On a value that is not an object, find reports nothing, so
// callers run expectObject first to get the fitting error.
const Json* member(const Json& object, const char* key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

const Json& required(const Json& object, const char* key, const std::string& path) {
    const Json* value = member(object, key);
    if (!value) fail(path + "." + key, "is missing");
    return *value;
}

void expectObject(const Json& value, const std::string& path) {
    if (!value.is_object()) fail(path, "is not an object");
}

QString readString(const Json& value, const std::string& path) {
    if (!value.is_string()) fail(path, "is not text");
    return QString::fromStdString(value.get<std::string>());
}

QStringList readStringList(const Json& value, const std::string& path) {
    if (!value.is_array()) fail(path, "is not a list");
    QStringList list;
    list.reserve(qsizetype(value.size()));
    for (std::size_t i = 0; i < value.size(); ++i)
        list.push_back(readString(value[i], path + "[" + std::to_string(i) + "]"));
    return list;
}

// Only a missing or null key gives nothing; an empty string stays a set, empty value, and any
// other type is an error.
std::optional<QString> optionalString(const Json& object, const char* key,
                                      const std::string& path) {
    const Json* value = member(object, key);
    if (!value) return std::nullopt;
    return readString(*value, path + "." + key);
}

// Accepts whole numbers in either JSON spelling: 3 and 3.0 both give 3, while 2.5 and "3" are
// refused.
qint64 readInteger(const Json& value, const std::string& path) {
    if (value.is_number_integer()) {
        // The library counts unsigned values as integers too; one above the qint64 maximum would
        // turn negative in the conversion below, so it is refused first.
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            fail(path, "is out of range");
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The bound lies just under 2^63 (about 9.22e18), so the cast to qint64 is always defined.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9.0e18)
            return qint64(number);
    }
    fail(path, "is not an integer");
}

// Checks the type of each part but not how the parts fit together: rows may be shorter or longer
// than the headers, and the bold mask may have another shape than the rows. Code that indexes one
// by another's size has to check bounds itself.
ReportTable readTable(const Json& object, const std::string& path) {
    expectObject(object, path);
    ReportTable table;
    table.headers = readStringList(required(object, "headers", path), path + ".headers");
    const Json& rows = required(object, "rows", path);
    if (!rows.is_array()) fail(path + ".rows", "is not a list");
    for (std::size_t r = 0; r < rows.size(); ++r)
        table.rows.push_back(readStringList(rows[r], path + ".rows[" + std::to_string(r) + "]"));
    table.note = optionalString(object, "note", path);
    if (const Json* groups = member(object, "groupHeaders")) {
        const std::string groupPath = path + ".groupHeaders";
        if (!groups->is_array()) fail(groupPath, "is not a list");
        QList<ReportGroupHeader> list;
        for (std::size_t g = 0; g < groups->size(); ++g) {
            const std::string at = groupPath + "[" + std::to_string(g) + "]";
            const Json& group = (*groups)[g];
            expectObject(group, at);
            list.push_back({readString(required(group, "label", at), at + ".label"),
                            readInteger(required(group, "span", at), at + ".span")});
        }
        table.groupHeaders = std::move(list);
    }
    if (const Json* mask = member(object, "boldMask")) {
        const std::string maskPath = path + ".boldMask";
        if (!mask->is_array()) fail(maskPath, "is not a list");
        QList<QList<bool>> rowsMask;
        for (std::size_t r = 0; r < mask->size(); ++r) {
            const std::string at = maskPath + "[" + std::to_string(r) + "]";
            const Json& row = (*mask)[r];
            if (!row.is_array()) fail(at, "is not a list");
            QList<bool> flags;
            for (std::size_t c = 0; c < row.size(); ++c) {
                // Only true and false count as flags; 0 and 1 are refused.
                if (!row[c].is_boolean()) fail(at + "[" + std::to_string(c) + "]", "is not true/false");
                flags.push_back(row[c].get<bool>());
            }
            rowsMask.push_back(std::move(flags));
        }
        table.boldMask = std::move(rowsMask);
    }
    table.title = optionalString(object, "title", path);
    return table;
}

SEMDiagramPayload readDiagram(const Json& object, const std::string& path) {
    expectObject(object, path);
    SEMDiagramPayload diagram;
    const Json& parameters = required(object, "parameters", path);
    if (!parameters.is_array()) fail(path + ".parameters", "is not a list");
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const std::string at = path + ".parameters[" + std::to_string(i) + "]";
        const Json& p = parameters[i];
        expectObject(p, at);
        SEMDiagramPayload::Param param;
        param.lhs = readString(required(p, "lhs", at), at + ".lhs");
        param.op = readString(required(p, "op", at), at + ".op");
        param.rhs = readString(required(p, "rhs", at), at + ".rhs");
        // The writer leaves this key out for an unset, NaN or infinite estimate, so its absence is
        // normal and leaves the field unset.
        if (const Json* std = member(p, "std")) {
            if (!std->is_number()) fail(at + ".std", "is not a number");
            param.std = std->get<double>();
        }
        diagram.parameters.push_back(std::move(param));
    }
    diagram.latent = readStringList(required(object, "latent", path), path + ".latent");
    diagram.observed = readStringList(required(object, "observed", path), path + ".observed");
    diagram.fit = optionalString(object, "fit", path);
    return diagram;
}

// Accepts only the bare 36-character form, with hyphens at positions 8, 13, 18 and 23 and hex
// digits of either case elsewhere. The check comes before QUuid's own parser because that one also
// takes other spellings, such as braces.
std::optional<QUuid> parseUuid(const QString& text) {
    if (text.size() != 36) return std::nullopt;
    for (int i = 0; i < 36; ++i) {
        const QChar c = text[i];
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        // isxdigit is defined only for unsigned char values and EOF, so a non-ASCII character is
        // swapped for 'x', which is no hex digit and fails the test.
        if (hyphenPlace ? c != u'-' : !isxdigit(c.unicode() < 128 ? char(c.unicode()) : 'x'))
            return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    // A null id is QUuid's sign of failure but also the proper result for the all-zero text, so
    // only the text can tell the two apart.
    if (id.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

// Builds the item in a local and throws at the first problem, so a caller never receives a
// half-filled finding. Keys it does not know are ignored.
ReportItem readItem(const Json& object, const std::string& path) {
    expectObject(object, path);
    ReportItem item;
    const QString idText = readString(required(object, "id", path), path + ".id");
    const std::optional<QUuid> id = parseUuid(idText);
    if (!id) fail(path + ".id", "is not a valid UUID");
    item.id = *id;
    item.title = readString(required(object, "title", path), path + ".title");
    item.apaSummary = readString(required(object, "apaSummary", path), path + ".apaSummary");
    if (const Json* table = member(object, "table")) item.table = readTable(*table, path + ".table");
    if (const Json* tables = member(object, "extraTables")) {
        if (!tables->is_array()) fail(path + ".extraTables", "is not a list");
        QList<ReportTable> list;
        for (std::size_t i = 0; i < tables->size(); ++i)
            list.push_back(readTable((*tables)[i], path + ".extraTables[" + std::to_string(i) + "]"));
        item.extraTables = std::move(list);
    }
    item.caution = optionalString(object, "caution", path);
    if (const std::optional<QString> figure = optionalString(object, "figure", path)) {
        const QByteArray base64 = figure->toLatin1();
        // Standard alphabet with padding and nothing else, as the writer produces.
        auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
        // The length test enforces the padding: "TQ==" decodes to one byte, while "TQ" is refused
        // for having two characters. An empty string passes and gives a figure that is set but
        // holds no bytes.
        if (base64.size() % 4 != 0 || !decoded || figure->size() != base64.size())
            fail(path + ".figure", "is not valid base64");
        item.figure = *decoded;
    }
    item.figureCaption = optionalString(object, "figureCaption", path);
    if (const Json* diagram = member(object, "semDiagram"))
        item.semDiagram = readDiagram(*diagram, path + ".semDiagram");
    return item;
}

Json parse(const QByteArray& json) {
    // With exceptions switched off, malformed input comes back as a discarded value, which is
    // turned into the same error type the readers throw.
    Json value = Json::parse(json.constBegin(), json.constEnd(), nullptr, false);
    if (value.is_discarded())
        throw ReportItemDecodeError("The finding could not be read: the data is not valid JSON.");
    return value;
}

}  // namespace

// Produces the 36-character form that parseUuid accepts, in upper case, so an id read in lower
// case is written back in capitals.
QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }

QByteArray encode(const ReportItem& item) { return dump(itemJson(item)); }

QByteArray encodeList(const QList<ReportItem>& items) {
    Json array = Json::array();
    for (const ReportItem& item : items) array.push_back(itemJson(item));
    return dump(array);
}

// The parsed tree is a temporary that lives until readItem returns, and the item copies what it
// needs out of it.
ReportItem decode(const QByteArray& json) { return readItem(parse(json), "item"); }

// One unreadable finding fails the whole list, and the index in the path tells which, as in
// "item[2].title is missing". An empty array gives an empty list.
QList<ReportItem> decodeList(const QByteArray& json) {
    const Json value = parse(json);
    if (!value.is_array()) fail("the list", "is not a list");
    QList<ReportItem> items;
    for (std::size_t i = 0; i < value.size(); ++i)
        items.push_back(readItem(value[i], "item[" + std::to_string(i) + "]"));
    return items;
}

}  // namespace ReportItemJson
}  // namespace zentra
