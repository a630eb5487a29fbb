#pragma once

// Strict readers for the engine's JSON forms: a required key that is missing, or a value of the
// wrong JSON type, throws the decoder's own error; optional keys read as absent when missing or null.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace zentra::JsonFields {

inline std::int64_t integer(const nlohmann::json& value) {
    if (!value.is_number_integer()) {
        throw nlohmann::json::type_error::create(302, std::string("type must be an integer, but is ") + value.type_name(),
                                                 &value);
    }
    return value.get<std::int64_t>();
}

template <typename T>
T required(const nlohmann::json& object, const char* key) {
    const auto& value = object.at(key);
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return integer(value);
    } else {
        return value.get<T>();
    }
}

template <typename T>
std::optional<T> optional(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) {
        throw nlohmann::json::type_error::create(302, std::string("type must be object, but is ") + object.type_name(),
                                                 &object);
    }
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if constexpr (std::is_same_v<T, std::int64_t>) {
        return integer(*it);
    } else {
        return it->get<T>();
    }
}

}  // namespace zentra::JsonFields
