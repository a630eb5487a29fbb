/*
 * Checks which cell texts count as missing: padding is trimmed, case is ignored and the whole
 * remainder must equal a marker. Display and normalized forms rest on the same markers and differ
 * for a blank cell.
 */
#include "core/model/missing_value.h"

#include <gtest/gtest.h>

using namespace zentra;

TEST(MissingValue, TheSeventeenMarkersAreMissingInAnyCaseAndPadding) {
    const char* missing[] = {
        "", "#N/A", ".", "-", "--", "Blank", "MISSING", "N.A.", "na", "NaN", "n/a", "Nil",
        "No Response", "not ANSWERED", "Not applicable", "not available", "NULL",
        "   ", "\t", "\r\n", " \t\n ", " N/A ", "\u00A0NULL\u2028", "\u0085nan\u0085", " . ",
    };
    for (const char* text : missing) EXPECT_TRUE(MissingValue::isMissing(text)) << '"' << text << '"';

    // Near misses: two inner spaces, a trailing slash or a longer word are enough to make a cell a
    // value.
    const char* values[] = {
        "none", "n a", "0", "-99", "999", "\u2014", "no  response", "n/a/", "x", "nulls", "...", "- -",
    };
    for (const char* text : values) EXPECT_FALSE(MissingValue::isMissing(text)) << '"' << text << '"';
    EXPECT_EQ(MissingValue::knownMarkers().size(), 17u);
}

TEST(MissingValue, MarkerForms) {
    EXPECT_EQ(MissingValue::displayMarker("   "), "(blank)");
    EXPECT_EQ(MissingValue::displayMarker(" NOT APPLICABLE"), "not applicable");
    EXPECT_EQ(MissingValue::displayMarker(" N/A "), "n/a");
    EXPECT_EQ(MissingValue::displayMarker("x"), std::nullopt);
    // An empty string here means a blank marker was found; nullopt means the cell is a value.
    EXPECT_EQ(MissingValue::normalizedMarker("\t"), std::optional<std::string>(""));
    EXPECT_EQ(MissingValue::normalizedMarker(" Null "), "null");
    EXPECT_EQ(MissingValue::normalizedMarker("-99"), std::nullopt);
}

TEST(MissingValue, DisplayMarkersAreSortedByCharacterCode) {
    // Sorting uses the displayed text, so the blank marker stands at its parenthesis, after
    // "#n/a".
    const std::vector<std::string> expected{
        "#n/a", "(blank)", "-", "--", ".", "blank", "missing", "n.a.", "n/a", "na", "nan", "nil",
        "no response", "not answered", "not applicable", "not available", "null",
    };
    EXPECT_EQ(MissingValue::displayMarkers(), expected);
}
