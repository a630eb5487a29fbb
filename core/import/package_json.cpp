#include "core/import/package_json.h"

#include <cmath>

#include "core/import/binary_text.h"
#include "core/model/text.h"

namespace zentra::PackageJson {

namespace {

enum class Structure { withinLimits, tooDeep, tooManyValues };

// One pass over the text that follows strings and their escapes: the deepest nesting and a
// count of values (every list or object opened and every separator between two values) that is
// never below the number the parser would build.
Structure structureOf(std::string_view text, const Limits& limits) {
    int depth = 0;
    std::size_t values = 1;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++depth > limits.maxDepth) return Structure::tooDeep;
                ++values;
                break;
            case ']':
            case '}': --depth; break;
            case ',':
            case ':': ++values; break;
            default: break;
        }
        if (values > limits.maxValues) return Structure::tooManyValues;
    }
    return Structure::withinLimits;
}

}  // namespace

std::optional<nlohmann::json> parse(std::span<const std::uint8_t> bytes, const Limits& limits, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    const auto refuse = [tooLarge](bool forSize) {
        if (tooLarge) *tooLarge = forSize;
        return std::nullopt;
    };
    if (bytes.size() > limits.maxBytes) return refuse(true);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const Structure structure = structureOf(text, limits);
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
