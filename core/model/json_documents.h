#pragma once

// The shared rules of the engine's JSON documents: how a document is written (pretty-printed,
// members sorted by key, UTF-8) and how a map of texts is read strictly.

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace zentra::JsonDocuments {

// Two-space indentation; nlohmann's object type keeps members ordered by key (byte order, which
// for UTF-8 is code-point order), so the same record always gives the same bytes. Text that is
// not valid UTF-8 makes the writer throw.
inline std::string pretty(const nlohmann::json& document) { return document.dump(2); }

// A JSON object whose members are all strings. An array of pairs or any non-string member
// throws the decoder's error, although nlohmann would convert the former.
inline std::map<std::string, std::string> stringMap(const nlohmann::json& value) {
    if (!value.is_object()) {
        throw nlohmann::json::type_error::create(302, std::string("type must be object, but is ") + value.type_name(),
                                                 &value);
    }
    std::map<std::string, std::string> result;
    for (const auto& [key, member] : value.items()) {
        if (!member.is_string()) {
            throw nlohmann::json::type_error::create(
                302, "value of \"" + key + "\" must be a string, but is " + member.type_name(), &member);
        }
        result.emplace(key, member.get<std::string>());
    }
    return result;
}

}  // namespace zentra::JsonDocuments
