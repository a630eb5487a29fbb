/*
 * Creates, reads and prints 16-byte identifiers and connects them to JSON and hashed containers.
 * Reading and printing walk the bytes in the same order with dashes at the same places, so printed
 * text reads back to the same bytes. The JSON functions go through that text form.
 */
#include "core/model/uuid.h"

#include <nlohmann/json.hpp>

#include <random>

namespace zentra {

Uuid Uuid::random() {
    std::random_device device;
    Uuid uuid;
    // Each draw fills four bytes, lowest byte of the word first, so the sixteen bytes take four
    // draws.
    for (size_t i = 0; i < uuid.bytes.size(); i += 4) {
        const auto word = device();
        for (size_t k = 0; k < 4; ++k) uuid.bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return uuid;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isDashPosition(size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

std::optional<Uuid> Uuid::fromText(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    Uuid uuid;
    size_t byte = 0;
    for (size_t i = 0; i < text.size();) {
        if (isDashPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        // Reading i + 1 stays inside the text: the last group starts at 24, so its last pair is
        // read at 34 and 35.
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0 || isDashPosition(i + 1)) return std::nullopt;
        uuid.bytes[byte++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return uuid;
}

std::string Uuid::text() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) result.push_back('-');
        result.push_back(digits[bytes[i] >> 4]);
        result.push_back(digits[bytes[i] & 0x0F]);
    }
    return result;
}

void to_json(nlohmann::json& json, const Uuid& uuid) { json = uuid.text(); }

void from_json(const nlohmann::json& json, Uuid& uuid) {
    // A JSON value that is not a string throws here, before any parsing. In both failures uuid
    // keeps its old value, since it is assigned last.
    const auto& text = json.get_ref<const std::string&>();
    const auto parsed = Uuid::fromText(text);
    if (!parsed) throw nlohmann::json::other_error::create(501, "invalid identifier \"" + text + "\"", &json);
    uuid = *parsed;
}

}  // namespace zentra

size_t std::hash<zentra::Uuid>::operator()(const zentra::Uuid& uuid) const noexcept {
    size_t h = 1469598103934665603ULL;
    for (auto b : uuid.bytes) h = (h ^ b) * 1099511628211ULL;
    return h;
}
