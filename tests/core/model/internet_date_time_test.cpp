/*
 * Pins down the text form of an instant, written in UTC to the whole second and read back with Z
 * or a signed hours-and-minutes offset. Expected instants come from calendar fields through
 * chrono, so writing and reading are checked apart and cannot hide each other's mistakes. The JSON
 * functions share the text form but throw where parse gives no value.
 */
#include "core/model/internet_date_time.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace zentra;
using namespace std::chrono;

namespace {

DateTime at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return DateTime(sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s});
}

}  // namespace

TEST(InternetDateTime, WritesUtcWithoutFraction) {
    EXPECT_EQ(InternetDateTime::format(at(2026, 3, 1, 9, 30, 5)), "2026-03-01T09:30:05Z");
    EXPECT_EQ(InternetDateTime::format(at(1970, 1, 1, 0, 0, 0)), "1970-01-01T00:00:00Z");
    // A fraction is dropped, never rounded up into the next second.
    EXPECT_EQ(InternetDateTime::format(at(2024, 12, 31, 23, 59, 59) + milliseconds{999}), "2024-12-31T23:59:59Z");
    // This instant is 500 ms before the epoch, a negative count. Dropping the fraction has to
    // round down to -1 s; cutting toward zero would give 1970-01-01T00:00:00Z.
    EXPECT_EQ(InternetDateTime::format(at(1969, 12, 31, 23, 59, 59) + milliseconds{500}), "1969-12-31T23:59:59Z");
}

TEST(InternetDateTime, ReadsZuluAndNumericOffsets) {
    EXPECT_EQ(InternetDateTime::parse("2026-03-01T09:30:05Z"), at(2026, 3, 1, 9, 30, 5));
    EXPECT_EQ(InternetDateTime::parse("2026-03-01T11:30:05+02:00"), at(2026, 3, 1, 9, 30, 5));
    // The offset is subtracted: 23:00 plus 5:30 is 04:30 the next day, which in 2026 is 1 March.
    EXPECT_EQ(InternetDateTime::parse("2026-02-28T23:00:00-05:30"), at(2026, 3, 1, 4, 30, 0));
    EXPECT_EQ(InternetDateTime::parse("2024-02-29T00:00:00Z"), at(2024, 2, 29, 0, 0, 0));
}

TEST(InternetDateTime, RefusesEveryOtherForm) {
    for (const char* text : {"2026-03-01T09:30:05.250Z", "2026-03-01T09:30:05", "2026-03-01 09:30:05Z",
                             "2026-03-01T09:30Z", "2026-3-01T09:30:05Z", "2026-03-01T09:30:05z",
                             "2026-03-01T09:30:05+0200", "2026-03-01T09:30:05+02", "2025-02-29T00:00:00Z",
                             "2026-13-01T00:00:00Z", "2026-04-31T00:00:00Z", "2026-03-01T24:00:00Z",
                             "2026-03-01T23:60:00Z", "2026-03-01T23:59:60Z", "2026-03-01T09:30:05Z ", "",
                             "2026-03-01T09:30:05+24:00"}) {
        EXPECT_FALSE(InternetDateTime::parse(text)) << text;
    }
}

TEST(InternetDateTime, JsonFormThrowsTheDecodersError) {
    EXPECT_EQ(InternetDateTime::toJson(at(2026, 1, 2, 3, 4, 5)), nlohmann::json("2026-01-02T03:04:05Z"));
    EXPECT_EQ(InternetDateTime::fromJson(nlohmann::json("2026-01-02T03:04:05Z")), at(2026, 1, 2, 3, 4, 5));
    // Non-text JSON must fail as a type_error, while unreadable text may raise another json
    // exception.
    EXPECT_THROW(InternetDateTime::fromJson(nlohmann::json(1767323045)), nlohmann::json::type_error);
    EXPECT_THROW(InternetDateTime::fromJson(nlohmann::json("2026-01-02T03:04:05.1Z")), nlohmann::json::exception);
}
