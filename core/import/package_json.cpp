#include "core/import/package_json.h"

#include <cmath>

#include "core/import/binary_text.h"
#include "core/model/text.h"

namespace zentra::PackageJson {

namespace {

enum class Structure { withinLimits, tooDeep, tooManyValues };

// One list or object open during the pass over the text.
struct Frame {
    bool isObject = false;
    std::string_view key;     // the member key it stands under, "*" for an element of a list
    std::string_view lastKey;  // objects: the key of the member being read
    bool expectingKey = false;  // objects: the next text is a key
    const RowList* rows = nullptr;  // the row list this list is
    std::size_t count = 0;          // its elements (or lists) so far
    bool hasElement = false;
};

// Whether the open lists and objects, and a list opened under `key`, lead to the row list.
bool leadsTo(const RowList& list, const std::vector<Frame>& frames, std::string_view key) {
    // frames[0] is the top-level object; every frame after it, then the new list, takes one key.
    if (frames.empty() || !frames.front().isObject || list.keys.size() != frames.size()) return false;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const std::string_view wanted = list.keys[i - 1];
        if (wanted == "*" ? frames[i].key != "*" : frames[i].key != wanted) return false;
    }
    const std::string_view wanted = list.keys.back();
    return wanted == "*" ? key == "*" : key == wanted;
}

// One pass over the text that follows strings and their escapes: the deepest nesting, a count
// of values (every list or object opened and every separator between two values) that is never
// below the number the parser would build, and the elements of each row list. Keys are compared
// as written; one spelled with escapes is not recognised and is left to the checks after parsing.
Structure structureOf(std::string_view text, const Limits& limits, std::span<const RowList> rowLists) {
    std::vector<Frame> frames;
    std::size_t values = 1;
    bool inString = false;
    bool escaped = false;
    std::size_t stringStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') {
                inString = false;
                if (!frames.empty() && frames.back().isObject && frames.back().expectingKey) {
                    frames.back().lastKey = text.substr(stringStart, i - stringStart);
                    frames.back().expectingKey = false;
                }
            }
            continue;
        }
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
        // A value begins directly in a row list that counts every element.
        if (!frames.empty() && frames.back().rows && !frames.back().hasElement && c != ']') {
            frames.back().hasElement = true;
            if (!frames.back().rows->listsOnly && ++frames.back().count > limits.maxRows) return Structure::tooManyValues;
        }
        switch (c) {
            case '"':
                inString = true;
                stringStart = i + 1;
                break;
            case '[':
            case '{': {
                if (static_cast<int>(frames.size()) >= limits.maxDepth) return Structure::tooDeep;
                ++values;
                Frame frame;
                frame.isObject = c == '{';
                frame.expectingKey = frame.isObject;
                if (!frames.empty()) {
                    Frame& parent = frames.back();
                    frame.key = parent.isObject ? parent.lastKey : std::string_view("*");
                    if (!frame.isObject && parent.rows && parent.rows->listsOnly && ++parent.count > limits.maxRows)
                        return Structure::tooManyValues;
                }
                if (!frame.isObject && !rowLists.empty() && !frames.empty()) {
                    for (const RowList& list : rowLists)
                        if (leadsTo(list, frames, frame.key)) frame.rows = &list;
                }
                frames.push_back(frame);
                break;
            }
            case ']':
            case '}':
                if (!frames.empty()) frames.pop_back();
                break;
            case ',':
                ++values;
                if (!frames.empty()) {
                    Frame& frame = frames.back();
                    if (frame.isObject) frame.expectingKey = true;
                    else if (frame.rows) frame.hasElement = false;
                }
                break;
            case ':': ++values; break;
            default: break;
        }
        if (values > limits.maxValues) return Structure::tooManyValues;
    }
    return Structure::withinLimits;
}

}  // namespace

std::optional<nlohmann::json> parse(std::span<const std::uint8_t> bytes, const Limits& limits, bool* tooLarge,
                                    std::span<const RowList> rowLists) {
    if (tooLarge) *tooLarge = false;
    const auto refuse = [tooLarge](bool forSize) {
        if (tooLarge) *tooLarge = forSize;
        return std::nullopt;
    };
    if (bytes.size() > limits.maxBytes) return refuse(true);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const Structure structure = structureOf(text, limits, rowLists);
    if (structure != Structure::withinLimits) return refuse(structure == Structure::tooManyValues);
    nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) return std::nullopt;
    return document;
}

std::string cellText(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::string: return value.get_ref<const std::string&>();
        case nlohmann::json::value_t::boolean: return value.get<bool>() ? "1" : "0";
        case nlohmann::json::value_t::number_integer:
            return BinaryText::integerText(value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned: return value.dump();
        case nlohmann::json::value_t::number_float: {
            const double number = value.get<double>();
            if (number == std::nearbyint(number) && std::fabs(number) < 1e15)
                return BinaryText::integerText(static_cast<std::int64_t>(number));
            return BinaryText::shortestText(number);
        }
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded: return {};
        default: return value.dump();  // nesting is bounded, so this recursion is too
    }
}

const std::string* textOf(const nlohmann::json& object, std::string_view key) {
    const nlohmann::json* value = member(object, key);
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

const nlohmann::json* member(const nlohmann::json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

bool containsIgnoringCase(std::string_view text, std::string_view word) {
    return Text::lowercased(text).find(Text::lowercased(word)) != std::string::npos;
}

bool tableFits(std::size_t rows, std::size_t width, const Limits& limits) {
    if (rows > limits.maxRows || width > limits.maxColumns) return false;
    return width == 0 || rows <= limits.maxCells / width;
}

}  // namespace zentra::PackageJson
