/*
 * Converts instants to fixed-width UTC text and back, and wraps both directions for JSON. Writing
 * splits an instant into a calendar day and a time of day and pads each field with zeros. Reading
 * takes the fields from fixed positions, checks their digits, separators and ranges, then
 * subtracts the zone's offset to reach UTC. Unreadable text gives an empty optional, which the
 * JSON reader turns into an exception.
 */
#include "core/model/internet_date_time.h"

#include <nlohmann/json.hpp>


namespace zentra::InternetDateTime {

namespace {

// Fills a string of zeros from its right end, so 7 at width 2 gives "07". Zero or a negative value
// leaves only zeros, and digits beyond the width are lost from the left.
void appendDigits(std::string& out, long long value, int width) {
    std::string digits(static_cast<std::size_t>(width), '0');
    for (int k = width - 1; k >= 0 && value > 0; --k) {
        digits[static_cast<std::size_t>(k)] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    out += digits;
}

// Exactly `width` ASCII digits at `pos`.
std::optional<int> digitsAt(std::string_view text, std::size_t pos, std::size_t width) {
    // Checked before any character is read, so callers may ask for positions past the end of a
    // short text.
    if (pos + width > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t k = 0; k < width; ++k) {
        const char c = text[pos + k];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool charAt(std::string_view text, std::size_t pos, char expected) {
    return pos < text.size() && text[pos] == expected;
}

}  // namespace

std::string format(DateTime instant) {
    using namespace std::chrono;
    // Rounds towards the earlier second before 1970 too: half a second before the epoch becomes
    // 23:59:59 of the previous day, where a truncating cast would give 00:00:00.
    const auto seconds = floor<std::chrono::seconds>(instant);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss time{seconds - day};
    std::string out;
    out.reserve(20);
    appendDigits(out, static_cast<int>(date.year()), 4);
    out += '-';
    appendDigits(out, static_cast<unsigned>(date.month()), 2);
    out += '-';
    appendDigits(out, static_cast<unsigned>(date.day()), 2);
    out += 'T';
    appendDigits(out, time.hours().count(), 2);
    out += ':';
    appendDigits(out, time.minutes().count(), 2);
    out += ':';
    appendDigits(out, time.seconds().count(), 2);
    out += 'Z';
    return out;
}

std::optional<DateTime> parse(std::string_view text) {
    using namespace std::chrono;
    const auto y = digitsAt(text, 0, 4);
    const auto mo = digitsAt(text, 5, 2);
    const auto d = digitsAt(text, 8, 2);
    const auto h = digitsAt(text, 11, 2);
    const auto mi = digitsAt(text, 14, 2);
    const auto s = digitsAt(text, 17, 2);
    // Seconds read at 17 and 18 prove the text has at least 19 characters, so the substr(19) below
    // cannot throw.
    if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
    if (!charAt(text, 4, '-') || !charAt(text, 7, '-') || !charAt(text, 10, 'T') || !charAt(text, 13, ':') ||
        !charAt(text, 16, ':')) {
        return std::nullopt;
    }
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*mo)}, day{static_cast<unsigned>(*d)}};
    // ok() refuses days such as 30 February; a leap second written as 60 is refused as well.
    if (!date.ok() || *h > 23 || *mi > 59 || *s > 59) return std::nullopt;

    minutes offset{0};
    const std::string_view zone = text.substr(19);
    if (zone == "Z") {
        offset = minutes{0};
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        const auto oh = digitsAt(zone, 1, 2);
        const auto om = digitsAt(zone, 4, 2);
        if (!oh || !om || *oh > 23 || *om > 59) return std::nullopt;
        offset = hours{*oh} + minutes{*om};
        // The sign covers hours and minutes together: -05:30 is -330 minutes.
        if (zone[0] == '-') offset = -offset;
    } else {
        return std::nullopt;
    }
    // The clock reading in its own zone: 09:30 at +02:00 is 07:30 UTC, hence the subtraction
    // below.
    const sys_seconds local = sys_days{date} + hours{*h} + minutes{*mi} + seconds{*s};
    return time_point_cast<system_clock::duration>(local - offset);
}

nlohmann::json toJson(DateTime instant) { return format(instant); }

DateTime fromJson(const nlohmann::json& value) {
    if (!value.is_string()) {
        throw nlohmann::json::type_error::create(
            302, std::string("date-time must be a string, but is ") + value.type_name(), &value);
    }
    const auto& text = value.get_ref<const std::string&>();
    const auto instant = parse(text);
    if (!instant) {
        throw nlohmann::json::other_error::create(
            501, "date-time \"" + text + "\" is not in the form YYYY-MM-DDTHH:MM:SSZ", &value);
    }
    return *instant;
}

}  // namespace zentra::InternetDateTime
