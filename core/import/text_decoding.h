#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

// The encodings a delimited file can be read in, in the order they are tried.
enum class TextEncodingKind { utf8, utf16LittleEndian, utf16BigEndian, windows1252, latin1 };

// Decoded text held either as the string it was read into or as a block written once in place:
// a text decoded from a single-byte code page is made at its measured size without first being
// filled with zeros (a serial pass over the whole text before the parallel decode).
class DecodedString {
public:
    DecodedString() = default;
    explicit DecodedString(std::string text) : string_(std::move(text)) {}
    // Room for `size` bytes, left unwritten: the caller writes every one of them.
    static DecodedString forOverwrite(std::size_t size) {
        DecodedString out;
        out.block_ = std::make_unique_for_overwrite<char[]>(size);
        out.blockSize_ = size;
        return out;
    }

    const char* data() const { return block_ ? block_.get() : string_.data(); }
    char* data() { return block_ ? block_.get() : string_.data(); }
    std::size_t size() const { return block_ ? blockSize_ : string_.size(); }
    bool empty() const { return size() == 0; }
    std::string_view view() const { return {data(), size()}; }
    operator std::string_view() const { return view(); }

    friend bool operator==(const DecodedString& a, const DecodedString& b) { return a.view() == b.view(); }
    friend bool operator==(const DecodedString& a, std::string_view b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const DecodedString& text);

private:
    std::string string_;
    std::unique_ptr<char[]> block_;
    std::size_t blockSize_ = 0;
};

struct DecodedText {
    DecodedString text;  // UTF-8, without a byte-order mark
    TextEncodingKind encoding = TextEncodingKind::utf8;

    friend bool operator==(const DecodedText&, const DecodedText&) = default;
};

// Turns the raw bytes of a text file into UTF-8. Every decoder is strict: it reports failure
// rather than guessing, so the cascade can move on to the next encoding.
namespace TextDecoding {

// Thrown by a decoder whose bytes changed while it read them (those of a mapped file another
// program rewrites): what it measured of them in one pass no longer holds in the next.
struct BytesChanged : std::runtime_error {
    BytesChanged() : std::runtime_error("The bytes changed while they were decoded.") {}
};

// Well-formed UTF-8 only: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);
// The same, and no NUL byte among them, in one pass.
bool isValidUtf8WithoutNul(std::string_view bytes);

// True when the bytes hold at least one well-formed UTF-8 sequence of two or more bytes: in
// text that is not UTF-8 as a whole, the sign that part of it is.
// Like every pass below over bytes that may be a mapped file's, it looks at the calling thread's
// FileChangeWatch every few MiB (passWatched) and throws BytesChanged once a file it watches changed.
bool holdsUtf8Sequence(std::string_view bytes);

// How many of the bytes lie past ASCII (0x80 and above); a large text is counted in parts side
// by side, each a stretch of the bytes where they lie, allocating nothing for them.
std::size_t bytesPastAscii(std::string_view bytes);

// What the pass below counted of each part the bytes are decoded in side by side: how often
// each byte past ASCII stands there, and whether a NUL does. A single-byte decoding given it
// sizes its text without a pass of its own over the bytes.
struct PartsCounted {
    std::size_t size = 0;                              // of the bytes counted
    std::vector<std::size_t> starts;                   // each part's first byte, then the size
    std::vector<std::array<std::size_t, 128>> counts;  // per part, of bytes 0x80..0xFF
    bool nul = false;
};

// Both of the above in one pass: the bytes past ASCII and whether a UTF-8 sequence is among them,
// and each part's count of every byte past ASCII.
struct PastAscii {
    std::size_t bytes = 0;
    bool holdsUtf8Sequence = false;
    PartsCounted parts;
};
PastAscii pastAscii(std::string_view bytes);

// Appends one code point (assumed valid) as UTF-8.
void appendUtf8(std::string& out, char32_t cp);

// Strict UTF-8; a leading byte-order mark is removed. Takes the bytes by value so that a
// valid file becomes the text without a second copy.
std::optional<std::string> decodeUtf8(std::string bytes);

// Strict UTF-16 with the given byte order (unpaired surrogates and odd lengths fail);
// a leading byte-order mark is removed.
std::optional<std::string> decodeUtf16(std::string_view bytes, bool littleEndian);

// The byte order the bytes declare or unmistakably show: a byte-order mark, or ASCII-heavy
// text whose zero bytes all stand on one side of every 16-bit unit. Nothing otherwise, so
// ordinary single-byte text of even length is never taken for UTF-16.
std::optional<bool> utf16ByteOrder(std::string_view bytes);

// Windows code page 1252; its five unassigned bytes read as their Latin-1 characters. Single-
// byte encodings are decoded through a table of each byte's UTF-8, made once from ICU, and a
// large text in parts side by side (ICU converting one byte at a time ran at under 100 MB/s).
std::optional<std::string> decodeWindows1252(std::string_view bytes);

// ISO 8859-1: every byte is the character of the same number.
std::optional<std::string> decodeLatin1(std::string_view bytes);

// The cascade: UTF-8, then UTF-16 (only with a byte-order mark or the unmistakable zero-byte
// pattern), then Windows-1252, then Latin-1. Text holding a NUL character is not text in
// any of them (binary files decode "successfully" as single-byte text otherwise), so such
// input gives nothing. A UTF-8 byte-order mark is removed before any decoding, also when the
// bytes after it are not UTF-8.
std::optional<DecodedText> decode(std::string bytes);

// The same cascade over bytes that stay where they lie (a mapped file): nothing is copied but
// for UTF-8, and a single-byte encoding is decoded in parts side by side. Throws BytesChanged
// where the bytes changed between the decoder's passes over them.
// With `counted` (pastAscii over the bytes, or over those after a UTF-8 byte-order mark), a
// single-byte decoding is sized from its counts; the decoding still fails with BytesChanged
// where the bytes no longer decode to that size.
std::optional<DecodedText> decodeBytes(std::string_view bytes, const PartsCounted* counted = nullptr);

}  // namespace TextDecoding

}  // namespace zentra
