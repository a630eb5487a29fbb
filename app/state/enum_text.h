#pragma once

// Text raw values of the application's small enumerations. Each enumeration lists its cases
// once, in declaration order, with the raw value that is stored in projects and settings and
// that identifies the case in lists and pickers.

#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace zentra {

template <class E>
struct EnumCases;  // specialised per enumeration: static constexpr std::array<std::pair<E, std::string_view>, N> list

template <class E>
concept TextEnum = requires { EnumCases<E>::list; };

template <TextEnum E>
constexpr auto allCases() {
    std::array<E, EnumCases<E>::list.size()> cases{};
    for (size_t i = 0; i < cases.size(); ++i) cases[i] = EnumCases<E>::list[i].first;
    return cases;
}

template <TextEnum E>
QString rawValue(E value) {
    for (const auto& [item, raw] : EnumCases<E>::list) {
        if (item == value) return QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    }
    return {};
}

// Exact, case-sensitive match; any other text gives nothing.
template <TextEnum E>
std::optional<E> fromRawValue(const QString& raw) {
    for (const auto& [item, text] : EnumCases<E>::list) {
        if (raw == QLatin1String(text.data(), static_cast<qsizetype>(text.size()))) return item;
    }
    return std::nullopt;
}

}  // namespace zentra
