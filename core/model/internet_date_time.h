#pragma once

// Date-times as the engine's files store them: the internet form of ISO 8601 (RFC 3339) in UTC
// without a fraction of a second, "2026-03-01T09:30:00Z".

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace zentra {

using DateTime = std::chrono::system_clock::time_point;

namespace InternetDateTime {

// YYYY-MM-DDTHH:MM:SSZ in UTC; a fraction of a second is dropped (the earlier whole second).
std::string format(DateTime instant);

// Reads YYYY-MM-DDTHH:MM:SS followed by Z or a numeric offset (+HH:MM, -HH:MM). A fraction of a
// second, a missing zone, a date that does not exist or any other form gives nothing.
std::optional<DateTime> parse(std::string_view text);

// JSON: the text of format(). Reading a value that is not such a string throws the decoder's
// error (nlohmann::json::exception).
nlohmann::json toJson(DateTime instant);
DateTime fromJson(const nlohmann::json& value);

}  // namespace InternetDateTime

}  // namespace zentra
