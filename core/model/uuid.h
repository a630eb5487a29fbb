#pragma once

// A 128-bit random identifier (version 4) with its canonical 36-character text.

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zentra {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // A fresh random identifier from the operating system's generator.
    static Uuid random();
    // Reads the 8-4-4-4-12 hexadecimal form, either letter case; anything else gives nothing.
    static std::optional<Uuid> fromText(std::string_view text);
    // Upper-case 8-4-4-4-12 form.
    std::string text() const;

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

// JSON: the canonical text; a string that is no identifier throws the decoder's error.
void to_json(nlohmann::json& json, const Uuid& uuid);
void from_json(const nlohmann::json& json, Uuid& uuid);

}  // namespace zentra

template <>
struct std::hash<zentra::Uuid> {
    size_t operator()(const zentra::Uuid& uuid) const noexcept;
};
