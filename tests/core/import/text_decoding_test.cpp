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

// The mapped-file cascade sized from the counts the pass before it took of `counted`.
std::optional<DecodedText> decodeCounted(std::string_view bytes, std::string_view counted) {
    const TextDecoding::PastAscii past = TextDecoding::pastAscii(counted);
    return TextDecoding::decodeBytes(bytes, &past.parts);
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

namespace {

// UTF-8 of a code point, written out here rather than taken from the decoder under test.
std::string utf8Of(char32_t cp) {
    if (cp < 0x80) return std::string(1, static_cast<char>(cp));
    if (cp < 0x800) return bytes({static_cast<int>(0xC0 | (cp >> 6)), static_cast<int>(0x80 | (cp & 0x3F))});
    return bytes({static_cast<int>(0xE0 | (cp >> 12)), static_cast<int>(0x80 | ((cp >> 6) & 0x3F)),
                  static_cast<int>(0x80 | (cp & 0x3F))});
}

// Code page 1252's bytes 0x80-0x9F as the Unicode Consortium's mapping table (CP1252.TXT) gives
// them; its five unassigned bytes read as the Latin-1 characters of the same number.
constexpr char32_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string referenceDecoding(std::string_view text, bool windows1252) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        out += utf8Of(windows1252 && b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : char32_t{b});
    }
    return out;
}

// ASCII runs of every length around the 8-, 16-, 32- and 64-byte steps, each followed by a byte
// past ASCII (all of 0x80-0xFF in turn) and ASCII again.
std::vector<std::string> highBytesAtBlockEdges() {
    std::vector<std::string> texts;
    int high = 0x80;
    for (const std::size_t run : {0, 1, 7, 8, 9, 15, 16, 17, 19, 20, 21, 31, 32, 33, 47, 48, 63, 64, 65}) {
        for (const std::size_t after : {0, 1, 3, 15, 16, 17, 40}) {
            std::string text;
            for (std::size_t i = 0; i < run; ++i) text.push_back(static_cast<char>('a' + i % 26));
            text.push_back(static_cast<char>(high));
            text.push_back(static_cast<char>(0xFF - (high - 0x80)));  // a second one straight after
            for (std::size_t i = 0; i < after; ++i) text.push_back(static_cast<char>('0' + i % 10));
            texts.push_back(text);
            high = high == 0xFF ? 0x80 : high + 1;
        }
    }
    return texts;
}

}  // namespace

TEST(TextDecoding, SingleByteTextDecodesAlikeWhereverItsHighBytesStandAgainstTheBlocks) {
    const std::vector<std::string> texts = highBytesAtBlockEdges();
    std::string all;
    for (const std::string& text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(TextDecoding::decodeLatin1(text), referenceDecoding(text, false));
        EXPECT_EQ(TextDecoding::decodeWindows1252(text), referenceDecoding(text, true));
        // Sized from the counts of the pass before it, the cascade decodes as it does measuring.
        EXPECT_EQ(decodeCounted(text, text), TextDecoding::decodeBytes(text));
        all += text;
    }
    // Large enough to be decoded in parts side by side, whose bounds then fall anywhere. Each
    // byte decodes alone, so the whole's reference is the pieces' in turn.
    std::string large, latin1, windows1252;
    const std::string allLatin1 = referenceDecoding(all, false), allWindows1252 = referenceDecoding(all, true);
    while (large.size() < (std::size_t{5} << 20)) {
        large += all;
        latin1 += allLatin1;
        windows1252 += allWindows1252;
    }
    const auto decoded = TextDecoding::decode(large);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->encoding, TextEncodingKind::windows1252);
    EXPECT_TRUE(decoded->text == windows1252);
    EXPECT_TRUE(TextDecoding::decodeLatin1(large) == latin1);
    const auto counted = decodeCounted(large, large);
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->encoding, TextEncodingKind::windows1252);
    EXPECT_TRUE(counted->text == windows1252);
    // Counted past a UTF-8 byte-order mark, as the importer counts a marked file.
    const std::string marked = "\xEF\xBB\xBF" + all;
    const auto markedCounted = decodeCounted(marked, all);
    ASSERT_TRUE(markedCounted);
    EXPECT_TRUE(markedCounted->text == allWindows1252);
}

TEST(TextDecoding, SingleByteTextCountedBeforeItChangedIsNeverWrittenPastItsSize) {
    // The counts are of other bytes of the same size, as those of a mapped file rewritten between
    // the count and the decoding: each part must decode to the size counted, or nothing is made.
    // 0xE9 is two bytes in UTF-8, 0x80 (the euro sign in code page 1252) three.
    const std::size_t large = std::size_t{5} << 20;
    std::string spreadHigh(large, 'a');
    for (std::size_t at = 0; at < large; at += 1000) spreadHigh[at] = '\xE9';
    std::string movedHigh(large, 'a');
    for (std::size_t at = 0; at < spreadHigh.size() / 1000 + 1; ++at) movedHigh[large - 1 - at] = '\xE9';
    struct Case {
        std::string counted, decoded;
        bool changedWithinParts = true;  // else only the parts' sizes differ (one part: none)
    };
    const std::vector<Case> cases = {
        {std::string(100, '\xE9'), std::string(100, '\x80')},    // grows
        {std::string(100, '\x80'), std::string(100, '\xE9')},    // shrinks
        {"x" + std::string(99, '\xE9'), std::string(100, '\xE9')},
        {std::string(large, '\xE9'), std::string(large, '\x80')},
        {std::string(large, '\x80'), std::string(large, '\xE9')},
        {spreadHigh, movedHigh, false},  // as many high bytes in all, in other parts
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.counted.size(), c.decoded.size());
        if (!c.changedWithinParts && TextDecoding::pastAscii(c.counted).parts.starts.size() <= 2) continue;
        EXPECT_THROW(decodeCounted(c.decoded, c.counted), TextDecoding::BytesChanged)
            << c.decoded.size() << " bytes";
    }
}

TEST(TextDecoding, NulAnywhereInSingleByteTextMakesItNoText) {
    // Each text is no UTF-8 (0xE9 alone), so the single-byte decoders are the ones that must
    // find the NUL, wherever it stands against the blocks they step through.
    std::string small(80, 'x');
    small[70] = '\xE9';
    std::string large(std::size_t{5} << 20, 'y');
    for (std::size_t at = 0; at < large.size(); at += 997) large[at] = '\xE9';
    for (std::string* text : {&small, &large}) {
        ASSERT_TRUE(TextDecoding::decode(*text));
        for (const std::size_t at : {std::size_t{0}, std::size_t{15}, std::size_t{16}, std::size_t{31}, std::size_t{32},
                                     std::size_t{33}, std::size_t{69}, std::size_t{71}, text->size() / 2, text->size() - 1}) {
            std::string withNul = *text;
            withNul[at] = '\0';
            EXPECT_FALSE(TextDecoding::decode(withNul)) << text->size() << " bytes, NUL at " << at;
            EXPECT_FALSE(TextDecoding::decodeBytes(withNul)) << text->size() << " bytes, NUL at " << at;
            EXPECT_FALSE(decodeCounted(withNul, withNul))
                << text->size() << " bytes, NUL at " << at;
        }
    }
}

TEST(TextDecoding, Utf8WithoutNulFindsEitherFaultAtEveryOffset) {
    const std::string valid = "id,caf\xC3\xA9,\xE2\x82\xAC" + std::string(60, 'a') + "\xF0\x9F\x98\x80" + std::string(40, 'b');
    EXPECT_TRUE(TextDecoding::isValidUtf8WithoutNul(valid));
    EXPECT_TRUE(TextDecoding::isValidUtf8WithoutNul(""));
    for (std::size_t at = 0; at < valid.size(); ++at) {
        if (static_cast<unsigned char>(valid[at]) >= 0x80) continue;  // ASCII bytes replaced only
        std::string withNul = valid;
        withNul[at] = '\0';
        EXPECT_FALSE(TextDecoding::isValidUtf8WithoutNul(withNul)) << "NUL at " << at;
        EXPECT_TRUE(TextDecoding::isValidUtf8(withNul)) << "NUL at " << at;
        std::string latin1 = valid;
        latin1[at] = '\xE9';
        if (at + 1 < valid.size() && (static_cast<unsigned char>(valid[at + 1]) & 0xC0) != 0x80) {
            EXPECT_FALSE(TextDecoding::isValidUtf8WithoutNul(latin1)) << "E9 at " << at;
        }
    }
}

TEST(TextDecoding, PastAsciiCountsAndFindsSequencesAsTheSeparatePassesDo) {
    struct Case {
        std::string text;
        std::size_t pastAscii;
        bool sequence;
    };
    const std::vector<Case> cases = {
        {"", 0, false},
        {"plain,ascii\n", 0, false},
        {"caf\xE9,na\xEFve", 2, false},                      // Latin-1
        {"caf\xC3\xA9", 2, true},                            // UTF-8
        {"a\xC3", 1, false},                                 // a lead byte with nothing after it
        {"\xC0\x80\xE0\x80\x80", 5, false},                  // overlong forms
        {std::string(40, 'a') + "\xE2\x82\xAC", 3, true},    // past the first 32-byte step
        {std::string(31, 'a') + "\xE9\xE9" + std::string(33, 'b') + "\xF0\x9F\x98\x80", 6, true},
    };
    for (const Case& c : cases) {
        const TextDecoding::PastAscii past = TextDecoding::pastAscii(c.text);
        EXPECT_EQ(past.bytes, c.pastAscii) << ::testing::PrintToString(c.text);
        EXPECT_EQ(past.holdsUtf8Sequence, c.sequence) << ::testing::PrintToString(c.text);
    }
    // A large text counted in parts: high bytes every 4,093rd byte, and one "ü" in UTF-8 across
    // the middle part's bound or none.
    std::string large(9'000'000, 'x');
    std::size_t placed = 0;
    for (std::size_t at = 0; at < large.size(); at += 4093, ++placed) large[at] = '\xE9';
    EXPECT_EQ(TextDecoding::pastAscii(large).bytes, placed);
    EXPECT_FALSE(TextDecoding::pastAscii(large).holdsUtf8Sequence);
    large[large.size() / 2 - 1] = '\xC3';
    large[large.size() / 2] = '\xBC';
    const TextDecoding::PastAscii past = TextDecoding::pastAscii(large);
    EXPECT_EQ(past.bytes, TextDecoding::bytesPastAscii(large));
    EXPECT_TRUE(past.holdsUtf8Sequence);
}
