#pragma once
// Text helpers shared by the binary statistical-package readers: strict and repairing decoders
// for the few encodings those files declare, trimming and upper-casing, and locale-independent
// number text. Everything works on UTF-8 std::string and raw byte spans.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zentra::BinaryText {

using Bytes = std::span<const std::uint8_t>;

// Strict decoders: nothing when a byte sequence is not valid in that encoding.
std::optional<std::string> decodeUtf8Strict(Bytes bytes);
std::optional<std::string> decodeWindows1252(Bytes bytes);
std::optional<std::string> decodeAscii(Bytes bytes);
std::string decodeLatin1(Bytes bytes);  // every byte is a character
// Every ill-formed sequence becomes U+FFFD; never fails.
std::string decodeUtf8Repairing(Bytes bytes);
// UTF-8 text back to ISO-8859-1 bytes; nothing when a character has no such byte or the
// text is not valid UTF-8.
std::optional<std::string> encodeLatin1(std::string_view utf8);

// Removes Unicode space separators (Zs) and the tab at both ends; line breaks stay.
std::string trimSpaceSeparatorsAndTab(std::string_view text);
// Removes Unicode white space and line breaks at both ends.
std::string trimWhitespaceAndNewlines(std::string_view text);
// Full Unicode upper-case mapping (root locale).
std::string upperCased(std::string_view text);

// Decimal text of an integer.
std::string integerText(std::int64_t value);
// Shortest text that reads back to the same double / float ("0.1", "1e+20", "inf").
std::string shortestText(double value);
std::string shortestText(float value);

}  // namespace zentra::BinaryText
