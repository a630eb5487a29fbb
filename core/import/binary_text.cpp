/*
 * Turns raw bytes into UTF-8 text and back, trims and upper-cases text, and writes numbers as
 * text. Code that must walk UTF-8 goes through one validator, which returns a sequence's length,
 * or 0 with the size of the bad prefix. Strict decoding gives up at the first 0, repairing
 * decoding substitutes and skips the prefix, and trimming stops there. The functions share no
 * mutable state, so calls need no order.
 */
#include "core/import/binary_text.h"

#include "core/import/text_decoding.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>

namespace zentra::BinaryText {
namespace {

using TextDecoding::appendUtf8;

// Length of the well-formed UTF-8 sequence at i, or 0 when it is ill-formed; the length of
// the maximal ill-formed prefix goes to badLength so a repair replaces it with one U+FFFD.
std::size_t sequenceAt(std::string_view s, std::size_t i, char32_t& cp, std::size_t& badLength) {
    auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t lead = b(i);
    // A byte that cannot begin a sequence is bad on its own, so callers that skip badLength bytes
    // advance by at least one.
    badLength = 1;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    std::size_t need = 0;
    std::uint8_t lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        // Only the first continuation byte has a narrower range: after E0 and F0 it bars overlong
        // forms, after ED the surrogates U+D800 to U+DFFF, and after F4 values past U+10FFFF.
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) lo = 0x90;
        if (lead == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size()) return 0;
        const std::uint8_t c = b(i + k);
        const std::uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (c < l || c > h) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
        // Grows only once a byte is accepted, so the byte that breaks a sequence is read again as
        // a possible lead: in E2 82 41 two bytes are bad and the 'A' survives.
        badLength = k + 1;
    }
    return need + 1;
}

std::string_view asChars(Bytes bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Indexed by byte minus 0x80; a 0 marks a byte with no character, which makes decodeWindows1252
// fail.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool isSpaceSeparator(char32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isWhitespaceOrNewline(char32_t c) {
    return isSpaceSeparator(c) || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Decodes the last code point ending at end (exclusive) of valid UTF-8; its start goes to start.
char32_t lastCodePoint(std::string_view s, std::size_t end, std::size_t& start) {
    // Needs end > 0. The walk back covers four bytes at most, the longest UTF-8 sequence.
    start = end - 1;
    while (start > 0 && (static_cast<std::uint8_t>(s[start]) & 0xC0) == 0x80 && end - start < 4) --start;
    char32_t cp = 0;
    std::size_t bad = 0;
    // The sequence must finish exactly at end; otherwise the last byte alone counts as U+FFFD,
    // which neither trimming rule matches.
    if (sequenceAt(s, start, cp, bad) != end - start) {
        start = end - 1;
        return 0xFFFD;
    }
    return cp;
}

template <typename Pred>
std::string trimWith(std::string_view s, Pred shouldTrim) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        char32_t cp = 0;
        std::size_t bad = 0;
        const std::size_t len = sequenceAt(s, begin, cp, bad);
        if (len == 0 || !shouldTrim(cp)) break;
        begin += len;
    }
    std::size_t end = s.size();
    // Stopping at begin leaves an empty string when everything was trimmed, and keeps
    // lastCodePoint from being called with end at 0.
    while (end > begin) {
        std::size_t start = 0;
        const char32_t cp = lastCodePoint(s, end, start);
        if (!shouldTrim(cp)) break;
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

}  // namespace

std::optional<std::string> decodeUtf8Strict(Bytes bytes) {
    const std::string_view s = asChars(bytes);
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        std::size_t bad = 0;
        const std::size_t len = sequenceAt(s, i, cp, bad);
        if (len == 0) return std::nullopt;
        i += len;
    }
    return std::string(s);
}

std::string decodeUtf8Repairing(Bytes bytes) {
    const std::string_view s = asChars(bytes);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        std::size_t bad = 0;
        const std::size_t len = sequenceAt(s, i, cp, bad);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::optional<std::string> decodeWindows1252(Bytes bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const std::uint8_t b : bytes) {
        if (b >= 0x80 && b < 0xA0) {
            const char16_t cp = kWindows1252High[b - 0x80];
            if (cp == 0) return std::nullopt;
            appendUtf8(out, cp);
        } else {
            // Outside 0x80 to 0x9F the byte value is the code point: E9 becomes U+00E9, two bytes
            // in UTF-8.
            appendUtf8(out, b);
        }
    }
    return out;
}

std::optional<std::string> decodeAscii(Bytes bytes) {
    for (const std::uint8_t b : bytes)
        if (b >= 0x80) return std::nullopt;
    return std::string(asChars(bytes));
}

std::string decodeLatin1(Bytes bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const std::uint8_t b : bytes) appendUtf8(out, b);
    return out;
}

std::optional<std::string> encodeLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        std::size_t bad = 0;
        const std::size_t len = sequenceAt(utf8, i, cp, bad);
        // Code points up to U+00FF equal their Latin-1 byte, so C3 A9 is written as E9, while
        // U+20AC fails the whole text.
        if (len == 0 || cp > 0xFF) return std::nullopt;
        out.push_back(static_cast<char>(cp));
        i += len;
    }
    return out;
}

std::string trimSpaceSeparatorsAndTab(std::string_view text) {
    return trimWith(text, [](char32_t c) { return c == '\t' || isSpaceSeparator(c); });
}

std::string trimWhitespaceAndNewlines(std::string_view text) {
    return trimWith(text, isWhitespaceOrNewline);
}

std::string upperCased(std::string_view text) {
    bool ascii = true;
    for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // Pure ASCII gives the same result without the conversion to UTF-16 and back.
    if (ascii) {
        std::string out(text);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    std::string out;
    // The result may differ in length, as "ß" becomes "SS"; the root locale keeps the user's
    // language from changing the mapping.
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toUpper(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

std::string integerText(std::int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room. It writes no terminator, hence the length from r.ptr.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string shortestText(double value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// Kept apart from the double overload because widening first would expose float error: 0.1f gives
// "0.1" here, but "0.10000000149011612" as a double.
std::string shortestText(float value) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

}  // namespace zentra::BinaryText
