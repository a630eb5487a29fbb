#include "core/import/text_decoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zentra;
using namespace std::string_literals;

namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out.push_back(static_cast<char>(v));
    return out;
}

std::string utf16le(std::u16string_view text, bool bom) {
    std::string out = bom ? bytes({0xFF, 0xFE}) : "";
    for (char16_t u : text) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

std::string utf16be(std::u16string_view text, bool bom) {
    std::string out = bom ? bytes({0xFE, 0xFF}) : "";
    for (char16_t u : text) {
        out.push_back(static_cast<char>(u >> 8));
        out.push_back(static_cast<char>(u & 0xFF));
    }
    return out;
}

}  // namespace

TEST(TextDecoding, Utf8ValidatorFollowsTheWellFormedTable) {
    struct Case {
        std::string input;
        bool valid;
        const char* what;
    };
    const std::vector<Case> cases = {
        {"", true, "empty"},
        {"plain ascii, long enough for the word loop", true, "ascii"},
        {"caf\xC3\xA9", true, "two-byte"},
        {"\xE2\x82\xAC", true, "euro sign"},
        {"\xED\x9F\xBF", true, "U+D7FF, last before the surrogates"},
        {"\xEE\x80\x80", true, "U+E000, first after the surrogates"},
        {"\xF0\x9F\x98\x80", true, "emoji"},
        {"\xF4\x8F\xBF\xBF", true, "U+10FFFF"},
        {"\xC0\x80", false, "overlong NUL"},
        {"\xC1\xBF", false, "overlong two-byte"},
        {"\xE0\x80\x80", false, "overlong three-byte"},
        {"\xE0\x9F\xBF", false, "overlong U+07FF"},
        {"\xF0\x80\x80\x80", false, "overlong four-byte"},
        {"\xF0\x8F\xBF\xBF", false, "overlong U+FFFF"},
        {"\xED\xA0\x80", false, "high surrogate"},
        {"\xED\xBF\xBF", false, "low surrogate"},
        {"\xF4\x90\x80\x80", false, "U+110000"},
        {"\xF5\x80\x80\x80", false, "lead byte F5"},
        {"\xFF", false, "byte FF"},
        {"\x80", false, "stray continuation"},
        {"abc\xC3", false, "truncated two-byte at the end"},
        {"\xE2\x82", false, "truncated three-byte"},
        {"\xE2\x82" "A", false, "continuation replaced by ASCII"},
        {"12345678\xE9", false, "Latin-1 byte after a full ASCII word"},
    };
    for (const Case& c : cases) EXPECT_EQ(TextDecoding::isValidUtf8(c.input), c.valid) << c.what;
}

TEST(TextDecoding, Utf8ByteOrderMarkIsRemovedOnlyAtTheStart) {
    const auto text = TextDecoding::decode("\xEF\xBB\xBF" "a,b\n\xEF\xBB\xBF" "c");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->encoding, TextEncodingKind::utf8);
    EXPECT_EQ(text->text, "a,b\n\xEF\xBB\xBF" "c");
    // Before bytes that are not UTF-8 the mark is removed too, not read as the letters Ã¯Â»Â¿.
    const auto fallback = TextDecoding::decode("\xEF\xBB\xBF\"a,b\"\nM\xF6");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->encoding, TextEncodingKind::windows1252);
    EXPECT_EQ(fallback->text, "\"a,b\"\nM\xC3\xB6");
}

TEST(TextDecoding, Utf16WithByteOrderMarkInBothOrders) {
    const std::u16string sample = u"Zo\u00EB,\U0001F600\n1,2\n";
    const std::string expected = "Zo\xC3\xAB,\xF0\x9F\x98\x80\n1,2\n";

    const auto little = TextDecoding::decode(utf16le(sample, true));
    ASSERT_TRUE(little);
    EXPECT_EQ(little->encoding, TextEncodingKind::utf16LittleEndian);
    EXPECT_EQ(little->text, expected);

    const auto big = TextDecoding::decode(utf16be(sample, true));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->encoding, TextEncodingKind::utf16BigEndian);
    EXPECT_EQ(big->text, expected);
}

TEST(TextDecoding, Utf16IsStrict) {
    EXPECT_FALSE(TextDecoding::decodeUtf16(utf16le(u"a", false) + "x", true)) << "odd length";
    EXPECT_FALSE(TextDecoding::decodeUtf16(utf16le(u"a\xD800" u"b", false), true)) << "unpaired high surrogate";
    EXPECT_FALSE(TextDecoding::decodeUtf16(utf16le(u"a\xDC00", false), true)) << "lone low surrogate";
    EXPECT_FALSE(TextDecoding::decodeUtf16(utf16le(u"a\xD800", false), true)) << "high surrogate at the end";
}

TEST(TextDecoding, Utf16WithoutMarkNeedsTheZeroBytePattern) {
    const auto unmarked = TextDecoding::decode(utf16le(u"id,score\n1,4\n2,5\n", false));
    ASSERT_TRUE(unmarked);
    EXPECT_EQ(unmarked->encoding, TextEncodingKind::utf16LittleEndian);
    EXPECT_EQ(unmarked->text, "id,score\n1,4\n2,5\n");

    const auto unmarkedBig = TextDecoding::decode(utf16be(u"id,score\n1,4\n", false));
    ASSERT_TRUE(unmarkedBig);
    EXPECT_EQ(unmarkedBig->encoding, TextEncodingKind::utf16BigEndian);

    // Latin-1 text of even length is valid UTF-16 too, as a string of CJK-looking characters;
    // it has no zero bytes, so it must not be read that way.
    const std::string latin1 = bytes({'J', 0xFC, 'r', 'g', 'e', 'n', ',', 'K', 0xF6, 'l', 'n', '\n'});
    ASSERT_EQ(latin1.size() % 2, 0u);
    EXPECT_FALSE(TextDecoding::utf16ByteOrder(latin1));
    const auto decoded = TextDecoding::decode(latin1);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->text, "J\xC3\xBCrgen,K\xC3\xB6ln\n");
}

TEST(TextDecoding, Windows1252ReadsItsPunctuationAndTheFiveGapsAsLatin1) {
    const auto decoded = TextDecoding::decode(bytes({0x80, ' ', 0x93, 'x', 0x94, ' ', 0x91, 0x92, 0x96, 0xE9}));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->encoding, TextEncodingKind::windows1252);
    EXPECT_EQ(decoded->text, "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xE2\x80\x98\xE2\x80\x99\xE2\x80\x93\xC3\xA9");

    // 0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned in code page 1252.
    const auto gaps = TextDecoding::decodeWindows1252(bytes({0x81, 0x8D, 0x8F, 0x90, 0x9D}));
    ASSERT_TRUE(gaps);
    EXPECT_EQ(*gaps, "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
}

TEST(TextDecoding, Latin1MapsEveryByteToTheSameCodePoint) {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
    const auto decoded = TextDecoding::decodeLatin1(all);
    ASSERT_TRUE(decoded);
    std::string expected;
    for (int b = 1; b < 256; ++b) {
        if (b < 0x80) {
            expected.push_back(static_cast<char>(b));
        } else {
            expected.push_back(static_cast<char>(0xC0 | (b >> 6)));
            expected.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    EXPECT_EQ(*decoded, expected);
}

TEST(TextDecoding, BinaryContentIsNotText) {
    // The start of a PNG image and of a zip archive: single-byte code pages would "decode" both.
    EXPECT_FALSE(TextDecoding::decode(bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0x0D, 'I', 'H'})));
    EXPECT_FALSE(TextDecoding::decode(bytes({'P', 'K', 3, 4, 20, 0, 0, 0, 8, 0, 0x7A, 0x5C})));
    // Valid UTF-8 that holds a NUL character is no text file either.
    EXPECT_FALSE(TextDecoding::decode("a,b\n1,\0"s));
    // UTF-16 whose characters include NUL.
    EXPECT_FALSE(TextDecoding::decode(utf16le(std::u16string(u"a,b\n\0", 5), true)));
}

TEST(TextDecoding, EmptyInputIsEmptyUtf8Text) {
    const auto decoded = TextDecoding::decode("");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->text, "");
    EXPECT_EQ(decoded->encoding, TextEncodingKind::utf8);
}

TEST(TextDecoding, BytesPastAsciiCountsEveryHighByteOnceWhereverItStands) {
    // Short texts: high bytes at the ends of the eight-byte words and in the tail after them.
    EXPECT_EQ(TextDecoding::bytesPastAscii(""), 0U);
    EXPECT_EQ(TextDecoding::bytesPastAscii("plain,ascii\n"), 0U);
    EXPECT_EQ(TextDecoding::bytesPastAscii(bytes({0x80, 'a', 'b', 'c', 'd', 'e', 'f', 0xFF, 0x7F, 0xE9})), 3U);
    EXPECT_EQ(TextDecoding::bytesPastAscii(std::string(9, '\xFF')), 9U);
    // A text large enough to be counted in parts side by side, its high bytes placed at every
    // 4,093rd byte (no part boundary is a multiple of it) and in a run across the middle.
    std::string large(9'000'000, 'x');
    std::size_t placed = 0;
    for (std::size_t at = 0; at < large.size(); at += 4093, ++placed) large[at] = '\xE9';
    for (std::size_t at = 4'499'990; at < 4'500'010; ++at) {
        if (large[at] == 'x') ++placed;
        large[at] = '\xFC';
    }
    large.back() = '\x80';
    ++placed;
    EXPECT_EQ(TextDecoding::bytesPastAscii(large), placed);
}

TEST(TextDecoding, Utf8SequenceIsFoundAcrossTheStretchesALargeTextIsLookedAtIn) {
    // ISO-8859-1 text: "é" as the single byte E9 followed by ASCII is no UTF-8 sequence.
    std::string text(9'000'000, 'a');
    for (std::size_t at = 0; at < text.size(); at += 1000) text[at] = '\xE9';
    EXPECT_FALSE(TextDecoding::holdsUtf8Sequence(text));
    // One "ü" in UTF-8 (C3 BC) whose first byte ends a stretch and whose second begins the
    // next, for stretches of a sixteenth up to a thirty-second of the text.
    for (std::size_t parts = 4; parts <= 32; parts += 4) {
        const std::size_t boundary = text.size() / parts;
        const char before[2] = {text[boundary - 1], text[boundary]};
        text[boundary - 1] = '\xC3';
        text[boundary] = '\xBC';
        EXPECT_TRUE(TextDecoding::holdsUtf8Sequence(text)) << parts;
        text[boundary - 1] = before[0];
        text[boundary] = before[1];
    }
    // A lead byte at the very end has no second byte.
    text.back() = '\xC3';
    EXPECT_FALSE(TextDecoding::holdsUtf8Sequence(text));
}
