/*
 * Turns the bytes of an SPSS system file into named columns with labels, missing-value
 * descriptions, notes and warnings. Reading is one forward pass through a shared ByteReader:
 * header, dictionary records up to their terminator, then the cases, so each stage must leave the
 * position where the next one starts. Names and labels stay raw until the dictionary is complete,
 * because the record that tells the encoding may follow the text it governs. The Assembler settles
 * the variables first and then takes one row of 8-byte slots per case. The dictionary and slots
 * hold views into the input, so those bytes must outlive the reading.
 */
#include "core/import/spss_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "core/import/binary_text.h"

namespace zentra::SPSSReader {
namespace {

using BinaryText::Bytes;

// The encodings decodeWith can apply. A file that names another one is read as windows-1252 by
// resolveEncoding, and the user is warned.
enum class Encoding { windows1252, utf8, latin1, ascii };

// The whole file and one read position; every read checks what remains first, so no count or
// length taken from the file can move the position outside the bytes.
struct ByteReader {
    // A view, not a copy: spans returned by readBytes point into the caller's buffer and are kept
    // in the dictionary and the slots.
    Bytes bytes;
    // Stays at or below bytes.size(), since readBytes alone moves it; otherwise the unsigned
    // subtraction in remaining() would wrap around.
    std::size_t position = 0;

    std::size_t remaining() const { return bytes.size() - position; }

    // Takes the next `count` bytes or nothing; a refused read leaves the position where it was.
    // The negative test comes first because the cast would turn a negative count into a huge
    // unsigned one.
    std::optional<Bytes> readBytes(std::int64_t count) {
        if (count < 0 || static_cast<std::uint64_t>(count) > remaining()) return std::nullopt;
        const Bytes out = bytes.subspan(position, static_cast<std::size_t>(count));
        position += static_cast<std::size_t>(count);
        return out;
    }
    bool skip(std::int64_t count) { return readBytes(count).has_value(); }

    // Builds the value from the highest byte down by shifting, so the result does not depend on
    // the host's byte order: 02 00 00 00 gives 2.
    std::optional<std::int32_t> readInt32LE() {
        const auto b = readBytes(4);
        if (!b) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i) v = (v << 8) | (*b)[static_cast<std::size_t>(i)];
        return static_cast<std::int32_t>(v);
    }

    std::optional<double> readDoubleLE() {
        const auto b = readBytes(8);
        if (!b) return std::nullopt;
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | (*b)[static_cast<std::size_t>(i)];
        return std::bit_cast<double>(v);
    }
};

// The header fields that later stages need; readDictionary copies them into the Dictionary.
struct Header {
    std::int32_t compression = 0;
    std::int32_t caseCount = 0;
    double bias = 0;
};

// The values a numeric variable's owner declared as missing: single values, a range, or both.
struct MissingSpec {
    std::vector<double> discrete;
    std::optional<std::pair<double, double>> range;

    // Both ends of the range belong to it. With the range 90 to 99 and the single value -1, the
    // numbers 90, 99 and -1 are missing and 89.5 is not.
    bool contains(double x) const {
        if (range && range->first <= x && x <= range->second) return true;
        return std::find(discrete.begin(), discrete.end(), x) != discrete.end();
    }
};

// One record describes one 8-byte slot of a case, so a record's index in Dictionary::variables is
// also its slot number. Long strings take several records.
struct VariableRecord {
    std::string shortName;
    Bytes rawName;  // the 8 name bytes; decoded once the text encoding is known
    // 0 is a number, a positive code is a string's width in bytes, and -1 continues the string
    // that began in an earlier record.
    std::int32_t typeCode = 0;
    std::int64_t printFormatType = 0;
    std::int64_t printDecimals = 0;
    // Empty when the record carries no label; a present label of length zero is a different case,
    // though neither ends up in the result's labels.
    std::optional<Bytes> labelBytes;
    std::optional<MissingSpec> missing;
    std::string fileShortName;  // the name before long names are applied
};

// `values` and `labels` run in parallel: labels[k] describes values[k]. The indices are zero-based
// slot numbers as the file gave them, not yet checked against the number of slots, so each user
// has to check them.
struct ValueLabelSet {
    std::vector<Bytes> values;  // 8 raw bytes each
    std::vector<Bytes> labels;
    std::vector<std::int64_t> varIndices;
};

// Filled by parseDictionary in file order and completed by readDictionary, which settles the
// encoding and decodes the names. After parseDictionary alone, as in dictionaryCounts, the names
// and both name maps are still empty.
struct Dictionary {
    std::vector<VariableRecord> variables;
    std::vector<ValueLabelSet> valueLabelSets;
    // In compressed data a small number is stored as one byte; the value is that byte minus the
    // bias.
    double bias = 0;
    std::int32_t caseCount = 0;  // only sizes buffers: the data is read until it ends
    bool compressed = false;
    bool bigEndian = false;
    Encoding stringEncoding = Encoding::windows1252;
    // Keyed by the upper-cased short name, so lookups have to upper-case their name too.
    std::map<std::string, std::string> longNames;
    std::map<std::string, std::int64_t> veryLongStrings;
    std::optional<std::string> encodingName;
    std::optional<std::int32_t> characterCode;
    // Name records are decoded after the whole dictionary is read, with the file's encoding.
    std::vector<Bytes> longNameRecords;
    std::vector<Bytes> veryLongStringRecords;
    std::vector<Bytes> longStringLabelRecords;
    std::vector<std::string> notes;
    std::vector<std::string> warnings;  // notes the user should see with the data
};

// The lowest finite double marks a system-missing number. It is compared by exact equality, and a
// match leaves the slot without a number.
constexpr double kSystemMissing = -std::numeric_limits<double>::max();
// String slots point here when compressed data gives them no literal bytes. Static storage keeps
// that pointer valid for as long as a row needs it.
constexpr std::array<std::uint8_t, 8> kSpaces = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// Tries exactly one encoding and passes on its refusal; the order of fallbacks belongs to
// decodeString.
std::optional<std::string> decodeWith(Bytes bytes, Encoding encoding) {
    switch (encoding) {
        case Encoding::utf8: return BinaryText::decodeUtf8Strict(bytes);
        case Encoding::windows1252: return BinaryText::decodeWindows1252(bytes);
        case Encoding::latin1: return BinaryText::decodeLatin1(bytes);
        case Encoding::ascii: return BinaryText::decodeAscii(bytes);
    }
    return std::nullopt;
}

// The given encoding, then UTF-8, then ISO-8859-1 (which takes any bytes). `fallbacks`, when
// given, counts the texts the given encoding could not read.
std::optional<std::string> decodeString(Bytes bytes, Encoding encoding, std::size_t* fallbacks = nullptr) {
    if (bytes.empty()) return std::string();
    if (auto text = decodeWith(bytes, encoding)) return text;
    // Counted once per text, whichever fallback reads it in the end, so the warning in finish()
    // speaks of texts and not of attempts.
    if (fallbacks) ++*fallbacks;
    if (auto text = BinaryText::decodeUtf8Strict(bytes)) return text;
    return BinaryText::decodeLatin1(bytes);
}

std::string encodingName(Encoding encoding) {
    switch (encoding) {
        case Encoding::utf8: return "UTF-8";
        case Encoding::windows1252: return "windows-1252";
        case Encoding::latin1: return "ISO-8859-1";
        case Encoding::ascii: return "ASCII";
    }
    return {};
}

// Reads the most significant byte first, which is index 0 in big-endian data and index 7
// otherwise. NaN counts as no value, so such a cell becomes missing; infinities are passed on.
std::optional<double> decodeDouble(Bytes bytes, bool bigEndian) {
    if (bytes.size() < 8) return std::nullopt;
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        const std::uint8_t b = bytes[static_cast<std::size_t>(bigEndian ? i : 7 - i)];
        v = (v << 8) | b;
    }
    const double d = std::bit_cast<double>(v);
    if (std::isnan(d)) return std::nullopt;
    return d;
}

std::int32_t readInt32(Bytes bytes, std::size_t offset, bool bigEndian) {
    // The offset is compared before the subtraction so that the unsigned difference cannot wrap.
    // The 0 returned here looks like a real value, which is why callers make sure of the length
    // beforehand.
    if (offset > bytes.size() || bytes.size() - offset < 4) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t b = bytes[offset + static_cast<std::size_t>(bigEndian ? i : 3 - i)];
        v = (v << 8) | b;
    }
    return static_cast<std::int32_t>(v);
}

// Below 1e15 every whole double is exact and fits std::int64_t, so callers can cast without loss
// or overflow.
bool isWholeBelow1e15(double x) { return std::isfinite(x) && x == std::nearbyint(x) && std::fabs(x) < 1e15; }

// Writes one end or value of a missing specification. Numbers beyond roughly half the largest
// double, infinities included, are taken as open ends, so a range from the lowest double to 0
// reads "LOWEST through 0".
std::string clean(double x) {
    if (x <= -8.988465674311579e307) return "LOWEST";
    if (x >= 8.988465674311579e307) return "HIGHEST";
    if (isWholeBelow1e15(x)) return BinaryText::integerText(static_cast<std::int64_t>(x));
    return BinaryText::shortestText(x);
}

// The range comes first, then the single values: 90 to 99 with -1 gives "90 through 99, -1".
std::string displayText(const MissingSpec& spec) {
    std::vector<std::string> parts;
    if (spec.range) parts.push_back(clean(spec.range->first) + " through " + clean(spec.range->second));
    for (const double d : spec.discrete) parts.push_back(clean(d));
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
    return out;
}

// Stored strings are padded to their full width, so trailing spaces and zero bytes carry no text.
// Leading spaces are kept.
std::string trimTrailingSpaces(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    return text;
}

// Consumes exactly 176 bytes, leaving the reader on the first dictionary record. Because that
// length is tested up front, the optionals below can be dereferenced without further checks.
std::optional<Header> readHeader(ByteReader& reader) {
    if (reader.remaining() < 176) return std::nullopt;
    const Bytes magic = *reader.readBytes(4);
    if (std::memcmp(magic.data(), "$FL2", 4) != 0) return std::nullopt;
    Header header;
    // The skips place the fields by offset: compression at byte 72, the case count at 80 and the
    // bias at 84. Changing one read shifts those after it.
    reader.skip(60);
    reader.readInt32LE();  // layout code: the byte order is not taken from it
    reader.skip(4);
    header.compression = *reader.readInt32LE();
    reader.skip(4);
    header.caseCount = *reader.readInt32LE();
    header.bias = *reader.readDoubleLE();
    reader.skip(84);
    return header;
}

// Expects the record type to be consumed already. The record is added to the dictionary only at
// the end, so a record cut short adds no half-filled slot.
bool parseVariableRecord(ByteReader& reader, Dictionary& dict) {
    std::array<std::int32_t, 5> fields{};
    for (auto& f : fields) {
        const auto v = reader.readInt32LE();
        if (!v) return false;
        f = *v;
    }
    const auto [typeCode, labelFlag, missingCount, printFormat, writeFormat] = fields;
    (void)writeFormat;
    VariableRecord record;
    record.typeCode = typeCode;
    const auto name = reader.readBytes(8);
    if (!name) return false;
    record.rawName = *name;
    if (labelFlag == 1) {
        const auto length = reader.readInt32LE();
        if (!length || *length < 0) return false;
        // The label is padded to a multiple of four bytes: length 5 reads (5 + 3) / 4 * 4 = 8
        // bytes and keeps 5. The padding must be consumed or the next record would be read from
        // the wrong place. The 64-bit sum cannot overflow for a length near the 32-bit limit.
        const std::int64_t padded = (static_cast<std::int64_t>(*length) + 3) / 4 * 4;
        const auto label = reader.readBytes(padded);
        if (!label) return false;
        record.labelBytes = label->first(static_cast<std::size_t>(*length));
    }
    if (missingCount != 0) {
        // A negative count marks a range, so only its magnitude says how many values follow. It is
        // widened first because the smallest 32-bit integer has no positive counterpart.
        const std::int64_t n = std::abs(static_cast<std::int64_t>(missingCount));
        // The bytes are obtained before the vector grows, so an exaggerated count fails here
        // instead of causing a large allocation.
        const auto raw = reader.readBytes(n * 8);
        if (!raw) return false;
        std::vector<double> values;
        // An unreadable value is kept as NaN to hold its place; the range code below addresses the
        // values by index.
        for (std::int64_t i = 0; i < n; ++i)
            values.push_back(decodeDouble(raw->subspan(static_cast<std::size_t>(i * 8), 8), dict.bigEndian)
                                 .value_or(std::numeric_limits<double>::quiet_NaN()));
        // For strings the missing values are consumed to keep the position right, but not kept.
        if (typeCode == 0) {
            MissingSpec spec;
            // Counts of -2 and below hold a range in the first two values, so both exist in the
            // other branch. Anything greater is a plain list, from which values that are not
            // finite are dropped.
            if (missingCount > -2) {
                for (const double v : values)
                    if (std::isfinite(v)) spec.discrete.push_back(v);
            } else {
                double lo = values[0], hi = values[1];
                // A range with one unreadable end covers only its readable end.
                if (std::isnan(lo) && !std::isnan(hi)) lo = hi;
                const bool loUnusable = std::isinf(lo) || std::isnan(lo);
                const bool hiUnusable = std::isinf(hi) || std::isnan(hi);
                // One infinite end is accepted as an open range, for instance minus infinity to 0.
                // With two unusable ends no range is left to describe.
                if (!(loUnusable && hiUnusable)) {
                    // Ends stored in reverse are swapped: 9 and 1 become 1 to 9. Comparisons with
                    // NaN are false, so when only the upper end is unreadable both expressions
                    // choose `lo`, and 5 with NaN becomes 5 to 5.
                    const double lower = hi < lo ? hi : lo;
                    const double upper = lo <= hi ? hi : lo;
                    spec.range = std::make_pair(lower, upper);
                }
                // With -3 the third value is a single missing value beside the range.
                if (missingCount == -3 && std::isfinite(values[2])) spec.discrete.push_back(values[2]);
            }
            // An empty specification is dropped so that the variable does not appear among those
            // with user-missing values.
            if (spec.range || !spec.discrete.empty()) record.missing = std::move(spec);
        }
    }
    // The format packs its parts into bytes, with the type in the third byte from the bottom and
    // the decimals in the lowest: 0x00050802 gives type 5 and 2 decimals. Shifting an unsigned
    // copy keeps sign bits out.
    const auto format = static_cast<std::uint32_t>(printFormat);
    record.printFormatType = (format >> 16) & 0xFF;
    record.printDecimals = format & 0xFF;
    dict.variables.push_back(std::move(record));
    return true;
}

// Reads only the value-label pairs; parseDictionary reads the list of variables that must follow
// them.
std::optional<std::pair<std::vector<Bytes>, std::vector<Bytes>>> parseValueLabelRecord(ByteReader& reader) {
    const auto count = reader.readInt32LE();
    if (!count || *count < 0) return std::nullopt;
    std::vector<Bytes> values, labels;
    // Nothing is reserved from the count, which is still an unproven claim here; a count too large
    // ends at the first read that fails.
    for (std::int32_t i = 0; i < *count; ++i) {
        const auto value = reader.readBytes(8);
        const auto length = reader.readBytes(1);
        if (!value || !length) return std::nullopt;
        const std::int64_t labelLength = (*length)[0];
        // The length byte and its label together fill a multiple of eight bytes. Length 5 reads 13
        // / 8 * 8 - 1 = 7 more bytes, 8 in total; length 8 reads 15 more, 16 in total.
        const auto rest = reader.readBytes((labelLength + 8) / 8 * 8 - 1);
        if (!rest) return std::nullopt;
        values.push_back(*value);
        labels.push_back(rest->first(static_cast<std::size_t>(labelLength)));
    }
    return std::make_pair(std::move(values), std::move(labels));
}

// Splits at a separator, dropping empty pieces.
std::vector<std::string> splitNonEmpty(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        // Without another separator the end is the text's own end, so a last piece needs no
        // closing separator.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// One "key=value" pair, split at the first equals sign; nothing unless both sides are present.
std::optional<std::pair<std::string, std::string>> splitPair(const std::string& piece) {
    // Later equals signs belong to the value: "A=b=c" gives "A" and "b=c", while "A=" and "=b"
    // leave one part and are refused.
    const std::size_t eq = piece.find('=');
    std::vector<std::string> parts;
    if (eq == std::string::npos) {
        parts.push_back(piece);
    } else {
        if (eq > 0) parts.push_back(piece.substr(0, eq));
        if (eq + 1 < piece.size()) parts.push_back(piece.substr(eq + 1));
    }
    if (parts.size() != 2) return std::nullopt;
    return std::make_pair(parts[0], parts[1]);
}

// Maps upper-cased short names to long names, so "q1=Income" is found under "Q1". A short name
// given twice keeps its last long name.
std::map<std::string, std::string> parseLongNames(Bytes data, Encoding encoding) {
    std::map<std::string, std::string> out;
    const auto text = decodeString(data, encoding);
    if (!text) return out;
    for (const auto& piece : splitNonEmpty(*text, '\t')) {
        if (const auto pair = splitPair(piece))
            out[BinaryText::upperCased(BinaryText::trimSpaceSeparatorsAndTab(pair->first))] =
                BinaryText::trimSpaceSeparatorsAndTab(pair->second);
    }
    return out;
}

std::optional<std::int64_t> parseDecimalInteger(const std::string& text) {
    std::string_view s = text;
    // std::from_chars accepts a minus sign but no plus sign, so one leading plus is removed by
    // hand.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    std::int64_t value = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    // Both tests are needed: the first catches overflow and text without digits, the second
    // catches trailing characters, as in "300x".
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

// Name to declared length. A length beyond what the format allows is left out and its entry
// added to `refused` ("NAME=length"), so that no size taken from it reaches the assembly.
std::map<std::string, std::int64_t> parseVeryLongStrings(Bytes data, Encoding encoding,
                                                         std::vector<std::string>* refused = nullptr) {
    std::map<std::string, std::int64_t> out;
    const auto text = decodeString(data, encoding);
    if (!text) return out;
    for (const auto& piece : splitNonEmpty(*text, '\0')) {
        const auto pair = splitPair(piece);
        if (!pair) continue;
        // When a tab follows the zero byte between entries, the split leaves it at the head of the
        // next name; trimming removes it so the name can be matched.
        const std::string name = BinaryText::trimSpaceSeparatorsAndTab(pair->first);
        const std::string lengthText = BinaryText::trimSpaceSeparatorsAndTab(pair->second);
        const auto length = parseDecimalInteger(lengthText);
        if (!length) continue;
        if (*length > maxStringWidth) {
            if (refused) refused->push_back(name + "=" + lengthText);
            continue;
        }
        // Keyed by the upper-cased name, with the last entry winning. Small lengths are kept too;
        // joinVeryLongStrings decides which ones need joining.
        out[BinaryText::upperCased(name)] = *length;
    }
    return out;
}

// One entry of a long-string value-label record: a variable name and its value-label pairs.
struct LongStringLabels {
    std::string name;
    std::vector<std::pair<Bytes, Bytes>> labels;  // value bytes, label bytes
};

// Reads as many whole entries as the record holds; a cut or malformed entry ends the list.
std::vector<LongStringLabels> parseLongStringLabels(Bytes data, Encoding encoding) {
    std::vector<LongStringLabels> out;
    // A reader of its own over this one record, so a wrong length inside cannot reach into the
    // records that follow.
    ByteReader reader{data};
    const auto readText = [&reader]() -> std::optional<Bytes> {
        const auto length = reader.readInt32LE();
        if (!length) return std::nullopt;
        // A negative length is refused by readBytes, so it needs no test here.
        return reader.readBytes(*length);
    };
    while (reader.remaining() > 0) {
        const auto name = readText();
        // Each read runs only if the one before it succeeded, so a present `count` proves that
        // `name` is present as well. The width is read to move past it and is not used further.
        const auto width = name ? reader.readInt32LE() : std::nullopt;
        const auto count = width ? reader.readInt32LE() : std::nullopt;
        if (!count || *count < 0) break;
        LongStringLabels entry{BinaryText::trimSpaceSeparatorsAndTab(decodeString(*name, encoding).value_or("")), {}};
        bool complete = true;
        for (std::int32_t i = 0; i < *count && complete; ++i) {
            const auto value = readText();
            const auto label = value ? readText() : std::nullopt;
            if (label) {
                entry.labels.emplace_back(*value, *label);
            } else {
                complete = false;
            }
        }
        // An entry with missing pairs is dropped whole, while entries completed before it stay.
        if (!complete) break;
        out.push_back(std::move(entry));
    }
    return out;
}

// Takes the record's entire payload before looking at the subtype. The reader therefore stands on
// the next record whatever the subtype is, and unknown subtypes are passed over.
bool parseExtensionRecord(ByteReader& reader, Dictionary& dict) {
    const auto subtype = reader.readInt32LE();
    const auto size = reader.readInt32LE();
    const auto count = reader.readInt32LE();
    if (!subtype || !size || !count) return false;
    // The product of two 32-bit values fits 64 bits, so the multiplication cannot overflow.
    const std::int64_t total = static_cast<std::int64_t>(*size) * *count;
    if (total < 0) return false;
    const auto data = reader.readBytes(total);
    if (!data) return false;
    switch (*subtype) {
        case 3:
            // A payload too short for both fields is ignored, which leaves the defaults:
            // little-endian and no character code.
            if (data->size() >= 32) {
                dict.bigEndian = readInt32(*data, 24, false) == 1;
                if (dict.bigEndian) dict.notes.push_back("Big-endian system file detected.");
                dict.characterCode = readInt32(*data, 28, false);
            }
            break;
        case 13:
            // The bytes are kept for readDictionary, which decodes them under the settled
            // encoding. The trial reading as windows-1252 only decides whether the note is added.
            dict.longNameRecords.push_back(*data);
            if (!parseLongNames(*data, Encoding::windows1252).empty())
                dict.notes.push_back("Applied long variable names (subtype 13).");
            break;
        case 14:
            dict.veryLongStringRecords.push_back(*data);
            if (!parseVeryLongStrings(*data, Encoding::windows1252).empty())
                dict.notes.push_back("Detected very-long-string variables (subtype 14).");
            break;
        case 21:
            dict.longStringLabelRecords.push_back(*data);
            break;
        // A name that is not ASCII leaves encodingName unset, so resolveEncoding goes on to the
        // character code.
        case 20:
            if (const auto name = BinaryText::decodeAscii(*data))
                dict.encodingName = BinaryText::trimWhitespaceAndNewlines(*name);
            break;
        default:
            break;
    }
    return true;
}

// Reads records until the terminator and returns false on a cut or unknown record, since without a
// known layout the next record cannot be found. On success the reader stands on the first byte of
// case data.
bool parseDictionary(ByteReader& reader, Dictionary& dict) {
    while (true) {
        const auto type = reader.readInt32LE();
        if (!type) return false;
        switch (*type) {
            case 2:
                if (!parseVariableRecord(reader, dict)) return false;
                break;
            case 3: {
                auto pairs = parseValueLabelRecord(reader);
                if (!pairs) return false;
                // Value labels mean nothing without their variables, so the record listing these
                // must follow at once.
                const auto indexType = reader.readInt32LE();
                if (!indexType || *indexType != 4) return false;
                const auto count = reader.readInt32LE();
                if (!count || *count < 0) return false;
                const auto raw = reader.readBytes(static_cast<std::int64_t>(*count) * 4);
                if (!raw) return false;
                ValueLabelSet set{std::move(pairs->first), std::move(pairs->second), {}};
                // This reservation is bounded by the file, because the count's bytes have already
                // been read.
                set.varIndices.reserve(static_cast<std::size_t>(*count));
                // The file counts slots from one: index 3 becomes slot 2. A stored 0 becomes -1,
                // which the later range checks leave out.
                for (std::int32_t i = 0; i < *count; ++i)
                    set.varIndices.push_back(static_cast<std::int64_t>(readInt32(*raw, static_cast<std::size_t>(i) * 4, false)) - 1);
                dict.valueLabelSets.push_back(std::move(set));
                break;
            }
            case 6: {
                const auto lines = reader.readInt32LE();
                if (!lines || *lines < 0) return false;
                // Document text comes in lines of 80 bytes and is passed over.
                if (!reader.skip(static_cast<std::int64_t>(*lines) * 80)) return false;
                break;
            }
            case 7:
                if (!parseExtensionRecord(reader, dict)) return false;
                break;
            case 999:
                // Four filler bytes follow the terminator; case data starts right after them.
                return reader.skip(4);
            default:
                return false;
        }
    }
}

struct ResolvedEncoding {
    Encoding encoding;
    std::string note;
    bool guessed = false;  // the file did not name an encoding this reader knows
};

// A named encoding wins over the character code. When neither is recognised the text is read as
// windows-1252 and marked as guessed, which makes readDictionary turn the note into a warning.
ResolvedEncoding resolveEncoding(const Dictionary& dict) {
    if (!dict.encodingName) {
        // Without an encoding record, the character code of the machine-information record
        // still says how text was written; files from other writers often carry only that.
        if (dict.characterCode) {
            switch (*dict.characterCode) {
                case 65001: return {Encoding::utf8, "Encoding: UTF-8 (character code 65001)."};
                case 1252: return {Encoding::windows1252, "Encoding: windows-1252 (character code 1252)."};
                case 28591: return {Encoding::latin1, "Encoding: ISO-8859-1 (character code 28591)."};
                case 20127: return {Encoding::ascii, "Encoding: ASCII (character code 20127)."};
                default: break;
            }
        }
        return {Encoding::windows1252, "No encoding record; defaulted to windows-1252.", true};
    }
    std::string name = *dict.encodingName;
    // Lower-cases ASCII letters by hand, so the comparison does not depend on the locale.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (name == "utf-8" || name == "utf8") return {Encoding::utf8, "Encoding: UTF-8."};
    if (name == "windows-1252" || name == "cp1252" || name == "cp-1252")
        return {Encoding::windows1252, "Encoding: windows-1252."};
    if (name == "iso-8859-1" || name == "latin1" || name == "iso8859-1")
        return {Encoding::latin1, "Encoding: ISO-8859-1."};
    if (name == "ascii" || name == "us-ascii") return {Encoding::ascii, "Encoding: ASCII."};
    return {Encoding::windows1252, "Unknown encoding '" + name + "'; fell back to windows-1252.", true};
}

// Parses all records first, then settles the encoding, then decodes names. The long names come
// last because they replace the short names by which they are looked up.
std::optional<Dictionary> readDictionary(ByteReader& reader) {
    const auto header = readHeader(reader);
    if (!header) return std::nullopt;
    Dictionary dict;
    dict.bias = header->bias;
    dict.caseCount = header->caseCount;
    dict.compressed = header->compression != 0;
    if (!parseDictionary(reader, dict)) return std::nullopt;
    auto [encoding, note, guessed] = resolveEncoding(dict);
    dict.stringEncoding = encoding;
    // Copied here before the next line moves the note away.
    if (guessed) dict.warnings.push_back(note);
    dict.notes.push_back(std::move(note));
    for (auto& var : dict.variables) {
        var.shortName = BinaryText::trimSpaceSeparatorsAndTab(decodeString(var.rawName, encoding).value_or(""));
        // Saved before long names replace it: the records for very long strings and long-string
        // labels may refer to this name.
        var.fileShortName = var.shortName;
    }
    for (const Bytes data : dict.longNameRecords)
        for (auto& [key, value] : parseLongNames(data, encoding)) dict.longNames[key] = value;
    // Only this second decoding collects refused entries; the trial in parseExtensionRecord passes
    // no list, so the same entry is not warned about twice.
    std::vector<std::string> refused;
    for (const Bytes data : dict.veryLongStringRecords)
        for (auto& [key, value] : parseVeryLongStrings(data, encoding, &refused)) dict.veryLongStrings[key] = value;
    for (const std::string& entry : refused)
        dict.warnings.push_back("The very long string entry " + entry +
                                " declares more than the 32767 bytes a string can hold; its parts were imported as "
                                "separate columns.");
    if (!dict.longNames.empty()) {
        for (auto& var : dict.variables) {
            const auto it = dict.longNames.find(BinaryText::upperCased(var.shortName));
            if (it != dict.longNames.end()) var.shortName = it->second;
        }
    }
    return dict;
}

// ---- Case data and assembly ----

struct Slot {
    // One 8-byte slot of the current case. The readers reuse the same row of slots, so they
    // refresh what they set for each case.
    bool isString = false;
    // Empty for a missing number, whether system-missing or unreadable.
    std::optional<double> number;
    const std::uint8_t* bytes = nullptr;  // 8 bytes of a string slot
};

// Consecutive slots of one stored string and how many of their bytes hold text.
struct Segment {
    std::vector<std::size_t> slots;
    std::size_t width = 0;
};

// One column as the user sees it, gathered from the slots and, for very long strings, from several
// stored variables.
struct RealVar {
    std::string name;
    std::int32_t typeCode = 0;
    std::optional<std::string> label;
    std::int64_t printType = 0;
    std::int64_t printDecimals = 0;
    std::optional<MissingSpec> missing;
    // After joining, this covers the slots of every part, so a value-label set that names a later
    // part still finds the column.
    std::vector<std::size_t> slotIndices;
    std::vector<Segment> segments;       // string variables
    std::optional<std::size_t> maxBytes;  // very long strings: the declared length
    std::string fileShortName;
    std::string sourceName;  // the long name, before repeated names are numbered
};

// Decides whether a number is written as a date. Cell texts, kept numbers and the grouping of
// label tables depend on this same answer.
bool isDateFormat(std::int64_t type) {
    // Durations (25), times of day (21) and week-years (30) stay numbers.
    switch (type) {
        case 20: case 22: case 23: case 24: case 26: case 27: case 28: case 29: case 38: case 39:
            return true;
        default:
            return false;
    }
}

// Writes cells and the keys of value labels alike, so a label finds its cell by equal text; any
// change must serve both. A date that cannot be shown falls back to the plain number.
std::string numericText(double x, const RealVar& var) {
    if (isDateFormat(var.printType))
        if (auto date = formatSPSSDate(x)) return *date;
    return trimNumber(x, var.printDecimals);
}

// The number a cell written by numericText holds (what MissingValue::numberIn reads back from
// the text, without reading it): the value itself, since trimNumber never rounds, unless the
// cell shows a date or the value is not finite.
std::optional<double> numericValue(double x, const RealVar& var) {
    // These tests follow numericText: a date format keeps its number only where no date could be
    // written.
    if (!std::isfinite(x)) return std::nullopt;
    if (isDateFormat(var.printType) && formatSPSSDate(x)) return std::nullopt;
    return x == 0 ? 0.0 : x;  // "0" reads back as +0
}

std::string labelText(Bytes bytes, Encoding encoding, std::size_t* fallbacks = nullptr) {
    return decodeString(bytes, encoding, fallbacks).value_or("");
}

// Turns slots into columns. The constructor settles variables, names and labels; then come an
// optional reserveRows, one addRow per case in file order, and a single finish(), which moves the
// result out. It refers to the dictionary and the callback without owning them, so both must
// outlive it.
class Assembler {
public:
    Assembler(const Dictionary& dict, const std::function<void(std::size_t)>& everyBlock) : dict_(dict), everyBlock_(everyBlock) {
        buildVariables();
    }

    // Counts stored slots, continuations included, and not the resulting columns; the readers need
    // it to know where a case ends.
    std::size_t slotCount() const { return dict_.variables.size(); }
    bool isStringSlot(std::size_t slot) const { return dict_.variables[slot].typeCode != 0; }

    // Also creates one column per variable, which is why addRow and finish() call it with 0 when
    // no estimate was made. The number is only a capacity hint.
    void reserveRows(std::size_t n) {
        columns_.resize(vars_.size());
        numbers_.resize(vars_.size());
        for (std::size_t v = 0; v < vars_.size(); ++v) {
            columns_[v].reserve(n, 0);
        }
    }

    // Expects slotCount() slots in file order. String bytes are copied during the call, so the
    // slots can be overwritten afterwards.
    void addRow(const std::vector<Slot>& slots) {
        if (columns_.size() != vars_.size()) reserveRows(0);
        // The callback runs on every 4096th row, before that row is added: it first receives 4095,
        // then 8191.
        if (everyBlock_ && ++rowsInBlock_ == kBlockRows) {
            rowsInBlock_ = 0;
            everyBlock_(rowCount_);
        }
        for (std::size_t v = 0; v < vars_.size(); ++v) {
            const RealVar& var = vars_[v];
            DatasetColumn& column = columns_[v];
            if (var.typeCode == 0) {
                const Slot& slot = slots[var.slotIndices.front()];
                ColumnNumbers& numbers = numbers_[v];
                // Stays empty for missing cells but is still recorded, which keeps the numbers in
                // step with the cells.
                std::optional<double> number;
                if (slot.isString || !slot.number) {
                    column.appendReading({});
                } else if (var.missing && var.missing->contains(*slot.number)) {
                    column.appendReading({});
                    ++userMissingCells_;
                } else {
                    column.appendReading(numericText(*slot.number, var));
                    number = numericValue(*slot.number, var);
                }
                // Has to come after the append, because it refers to the column's last cell.
                column.keepNumberOfLastCell(numbers, number);
                continue;
            }
            // The raw bytes of all parts are joined before decoding, since a multi-byte character
            // may be split between two slots or segments.
            buffer_.clear();
            for (const Segment& segment : var.segments) {
                const std::size_t before = buffer_.size();
                for (const std::size_t s : segment.slots)
                    if (slots[s].isString) buffer_.insert(buffer_.end(), slots[s].bytes, slots[s].bytes + 8);
                // Slots come in eights, so a 255-byte part occupies 256 bytes. Its padding byte is
                // cut off here; otherwise it would stand in the middle of the joined text.
                if (buffer_.size() - before > segment.width) buffer_.resize(before + segment.width);
            }
            if (var.maxBytes && buffer_.size() > *var.maxBytes) buffer_.resize(*var.maxBytes);
            column.append(trimTrailingSpaces(decodeString(buffer_, dict_.stringEncoding, &fallbacks_).value_or("")));
        }
        ++rowCount_;
    }

    std::size_t rowCount() const { return rowCount_; }
    // The data ended inside a case, which was left out.
    void noteIncompleteCase() { incompleteCase_ = true; }

    // To be called once, after the last row: columns, numbers and the result itself are moved out.
    TabularImport finish() {
        if (columns_.size() != vars_.size()) reserveRows(0);
        for (std::size_t v = 0; v < vars_.size(); ++v) {
            if (vars_[v].typeCode == 0 && !columns_[v].holdsNumbers()) columns_[v].adoptNumbers(std::move(numbers_[v]));
        }
        result_.columns = std::move(columns_);
        result_.rowCount = rowCount_;
        result_.notes = dict_.notes;
        result_.warnings = dict_.warnings;
        const std::size_t rows = rowCount_;
        // A declared count of zero or less promises nothing and is not compared. When cases are
        // missing, this warning stands in for the one about an incomplete last case.
        if (dict_.caseCount > 0 && rows < static_cast<std::size_t>(dict_.caseCount)) {
            result_.warnings.push_back("The file declares " + std::to_string(dict_.caseCount) +
                                       " cases, but its data ends after " + std::to_string(rows) + "; the " +
                                       std::to_string(rows) + " complete cases were imported.");
        } else if (incompleteCase_) {
            result_.warnings.push_back("The data ends inside a case; that incomplete last case was not imported.");
        }
        if (fallbacks_ > 0)
            result_.warnings.push_back(std::to_string(fallbacks_) + (fallbacks_ == 1 ? " text" : " texts") +
                                       " could not be read as " + encodingName(dict_.stringEncoding) +
                                       (fallbacks_ == 1 ? " and was" : " and were") +
                                       " read with another encoding; check for wrong letters.");
        if (dict_.compressed) {
            const double b = std::trunc(dict_.bias);
            // The bound of 9.2e18 keeps the cast inside std::int64_t; a larger or non-finite bias
            // is written as a floating-point text.
            const std::string bias = std::isfinite(b) && std::fabs(b) < 9.2e18
                                         ? BinaryText::integerText(static_cast<std::int64_t>(b))
                                         : BinaryText::shortestText(dict_.bias);
            result_.notes.push_back("Decoded bytecode-compressed data (bias " + bias + ").");
        } else {
            result_.notes.push_back("Decoded uncompressed data.");
        }
        if (userMissingCells_ > 0)
            result_.notes.push_back("Applied user-defined missing values to " +
                                    std::to_string(result_.userMissingSpecs.size()) + " variables (" +
                                    std::to_string(userMissingCells_) + " cells imported as missing).");
        result_.notes.push_back("Parsed " + std::to_string(result_.variableNames.size()) + " variables, " +
                                std::to_string(result_.rowCount) + " cases.");
        // The move is spelled out because a returned member, unlike a local variable, would be
        // copied.
        return std::move(result_);
    }

private:
    void buildVariables() {
        const auto& records = dict_.variables;
        for (std::size_t i = 0; i < records.size();) {
            const VariableRecord& rec = records[i];
            // A continuation with no string in front of it belongs to no variable and is skipped.
            if (rec.typeCode == -1) {
                ++i;
                continue;
            }
            RealVar var;
            var.name = rec.shortName;
            var.sourceName = rec.shortName;
            var.fileShortName = rec.fileShortName;
            var.typeCode = rec.typeCode;
            var.printType = rec.printFormatType;
            var.printDecimals = rec.printDecimals;
            var.missing = rec.missing;
            if (rec.labelBytes)
                var.label = rec.labelBytes->empty() ? std::string()
                                                    : decodeString(*rec.labelBytes, dict_.stringEncoding, &fallbacks_);
            var.slotIndices.push_back(i);
            std::size_t next = i + 1;
            if (rec.typeCode >= 1) {
                while (next < records.size() && records[next].typeCode == -1) var.slotIndices.push_back(next++);
                // A string of 20 bytes has one record and two continuations, hence a segment of 24
                // bytes. The excess is padding, which is trimmed after decoding.
                var.segments.push_back({var.slotIndices, var.slotIndices.size() * 8});
            } else if (rec.typeCode < 0) {
                var.segments.push_back({var.slotIndices, 8});
            }
            vars_.push_back(std::move(var));
            i = next;
        }
        // Joining comes before naming, so that parts of a long string use up neither names nor VAR
        // numbers. Both come before the labels, which are stored under the final names.
        joinVeryLongStrings();
        nameVariables();
        // Maps each slot to its column, with -1 for slots that belong to none.
        std::vector<std::ptrdiff_t> slotOwner(records.size(), -1);
        for (std::size_t v = 0; v < vars_.size(); ++v)
            for (const std::size_t s : vars_[v].slotIndices) slotOwner[s] = static_cast<std::ptrdiff_t>(v);
        for (const RealVar& var : vars_) {
            if (var.label && !var.label->empty()) result_.variableLabels[var.name] = *var.label;
            if (var.missing) result_.userMissingSpecs[var.name] = displayText(*var.missing);
        }
        applyValueLabelSets(slotOwner);
        // Strings wider than 8 bytes keep their value labels in a record of their own, by name.
        for (const Bytes data : dict_.longStringLabelRecords) {
            for (const LongStringLabels& entry : parseLongStringLabels(data, dict_.stringEncoding)) {
                const std::string wanted = BinaryText::upperCased(entry.name);
                // Matches the long name or the name stored in the file, without regard to case.
                // The first matching string wins, and an entry that matches none is ignored.
                const auto var = std::find_if(vars_.begin(), vars_.end(), [&](const RealVar& v) {
                    return v.typeCode > 0 && (BinaryText::upperCased(v.sourceName) == wanted ||
                                              BinaryText::upperCased(v.fileShortName) == wanted);
                });
                if (var == vars_.end()) continue;
                // The variable's table may be shared: the merged labels make a table of its own.
                ValueLabels& labels = result_.valueLabels[var->name];
                ValueLabels::Map map = labels.map();
                for (const auto& [value, label] : entry.labels)
                    map[BinaryText::trimWhitespaceAndNewlines(labelText(value, dict_.stringEncoding, &fallbacks_))] =
                        labelText(label, dict_.stringEncoding, &fallbacks_);
                labels = ValueLabels(std::move(map));
            }
        }
    }

    // Each variable takes the labels of every set that names it, a later set's label winning for
    // a value named twice. A set named by many variables is decoded once for each distinct way of
    // writing its values (numbers under a print format, or trimmed texts) and the variables share
    // the table: a copy per variable would grow with labels times variables.
    void applyValueLabelSets(const std::vector<std::ptrdiff_t>& slotOwner) {
        const auto& sets = dict_.valueLabelSets;
        if (sets.empty()) return;
        // Per variable, the sets that name it in file order, and how often each names it.
        std::vector<std::vector<std::pair<std::size_t, std::size_t>>> named(vars_.size());
        for (std::size_t s = 0; s < sets.size(); ++s) {
            for (const std::int64_t index : sets[s].varIndices) {
                // The indices come straight from the file, so those outside the slots, or on a
                // slot without a variable, are passed over.
                if (index < 0 || static_cast<std::uint64_t>(index) >= slotOwner.size() ||
                    slotOwner[static_cast<std::size_t>(index)] < 0)
                    continue;
                auto& list = named[static_cast<std::size_t>(slotOwner[static_cast<std::size_t>(index)])];
                // Sets are visited in order, so looking at the last entry is enough to notice a
                // repeat. A set that names two slots of one joined string gives a single entry
                // with a count of 2.
                if (list.empty() || list.back().first != s) list.emplace_back(s, 0);
                ++list.back().second;
            }
        }
        // How a variable writes label values: string, or a number with its date flag and decimals.
        using KeyShape = std::tuple<bool, bool, std::int64_t>;
        struct Built {
            ValueLabels labels;
            std::vector<std::size_t> fallbacks;  // per set in the sequence, texts decoded with another encoding
        };
        std::map<std::pair<KeyShape, std::vector<std::size_t>>, Built> built;
        for (std::size_t v = 0; v < vars_.size(); ++v) {
            if (named[v].empty()) continue;
            const RealVar& var = vars_[v];
            // Decimals belong to the shape because they alter the key: 1.5 is "1.50" under two
            // decimals and "1.5" under none. Strings share one shape, as print formats do not
            // affect their text.
            const KeyShape shape = var.typeCode == 0 ? KeyShape{false, isDateFormat(var.printType), var.printDecimals}
                                                     : KeyShape{true, false, 0};
            std::vector<std::size_t> sequence;
            sequence.reserve(named[v].size());
            for (const auto& [set, times] : named[v]) sequence.push_back(set);
            // Looks up and inserts in one step; the table is filled only when the combination is
            // new.
            auto [entry, isNew] = built.try_emplace({shape, std::move(sequence)});
            Built& table = entry->second;
            if (isNew) {
                ValueLabels::Map map;
                for (const auto& [s, times] : named[v]) {
                    std::size_t fallbacks = 0;
                    const ValueLabelSet& set = sets[s];
                    const std::size_t n = std::min(set.values.size(), set.labels.size());
                    for (std::size_t k = 0; k < n; ++k)
                        map[labelKey(set.values[k], var, &fallbacks)] =
                            labelText(set.labels[k], dict_.stringEncoding, &fallbacks);
                    // One entry per set, in the order of the key's sequence, so the index k used
                    // further down fits every variable that shares this table.
                    table.fallbacks.push_back(fallbacks);
                }
                table.labels = ValueLabels(std::move(map));
            }
            // The warning counts each text as often as a variable took it.
            for (std::size_t k = 0; k < named[v].size(); ++k) fallbacks_ += named[v][k].second * table.fallbacks[k];
            result_.valueLabels[var.name] = table.labels;
        }
    }

    // A numeric key is the text its cell would show. An unreadable number gives an empty key.
    std::string labelKey(Bytes raw, const RealVar& var, std::size_t* fallbacks) const {
        if (var.typeCode == 0) {
            const auto x = decodeDouble(raw, dict_.bigEndian);
            return x ? numericText(*x, var) : std::string();
        }
        return BinaryText::trimWhitespaceAndNewlines(labelText(raw, dict_.stringEncoding, fallbacks));
    }

    // A string longer than 255 bytes is stored as several string variables of up to 255
    // bytes each; they are joined back into the one column the user wrote.
    void joinVeryLongStrings() {
        if (dict_.veryLongStrings.empty()) return;
        std::vector<RealVar> joined;
        for (std::size_t i = 0; i < vars_.size(); ++i) {
            RealVar var = std::move(vars_[i]);
            // The table of lengths uses the names stored in the file, so the long name would not
            // be found in it.
            const auto it = var.typeCode > 0 ? dict_.veryLongStrings.find(BinaryText::upperCased(var.fileShortName))
                                             : dict_.veryLongStrings.end();
            if (it != dict_.veryLongStrings.end() && it->second > 255) {
                const std::int64_t length = it->second;
                // Divides by 252 and rounds up, which gives the number of stored parts: length 600
                // gives 851 / 252 = 3.
                const std::int64_t segments = (length + 251) / 252;
                var.segments.front().width = std::min<std::size_t>(var.segments.front().width,
                                                                   static_cast<std::size_t>(var.typeCode));
                // Also stops at the last variable or at a number, so a file with fewer parts than
                // its length implies does not draw in unrelated columns.
                for (std::int64_t k = 1; k < segments && i + 1 < vars_.size() && vars_[i + 1].typeCode > 0; ++k) {
                    // Advancing `i` here consumes the part, so the outer loop does not add it
                    // again as a column of its own.
                    RealVar& part = vars_[++i];
                    Segment segment = part.segments.front();
                    segment.width = std::min<std::size_t>(segment.width, static_cast<std::size_t>(part.typeCode));
                    var.segments.push_back(std::move(segment));
                    var.slotIndices.insert(var.slotIndices.end(), part.slotIndices.begin(), part.slotIndices.end());
                }
                // With parts 255, 255 and 96 bytes wide, the 606 joined bytes are cut to the
                // declared 600.
                var.maxBytes = static_cast<std::size_t>(length);
            }
            joined.push_back(std::move(var));
        }
        vars_ = std::move(joined);
    }

    // Names are compared without regard to case: "Age" followed by "AGE" gives "Age" and "AGE_2".
    // A nameless third column becomes "VAR3". The order of variableNames is that of the columns.
    void nameVariables() {
        std::map<std::string, int> counts;
        for (std::size_t k = 0; k < vars_.size(); ++k) {
            RealVar& var = vars_[k];
            if (var.name.empty()) var.name = "VAR" + std::to_string(k + 1);
            int& count = counts[BinaryText::upperCased(var.name)];
            if (++count > 1) var.name += "_" + std::to_string(count);
            result_.variableNames.push_back(var.name);
        }
    }

    const Dictionary& dict_;
    std::vector<RealVar> vars_;
    TabularImport result_;
    std::vector<DatasetColumn> columns_;
    std::vector<ColumnNumbers> numbers_;  // kept for numeric variables only
    std::size_t rowCount_ = 0;
    std::size_t userMissingCells_ = 0;
    mutable std::size_t fallbacks_ = 0;  // texts the file's encoding could not read
    bool incompleteCase_ = false;
    // Scratch space for one string cell, kept between rows so its memory is reused.
    std::vector<std::uint8_t> buffer_;
    const std::function<void(std::size_t)>& everyBlock_;
    static constexpr std::size_t kBlockRows = 4096;
    std::size_t rowsInBlock_ = 0;
};

// Requires at least one slot, which readRaw ensures; with none, the division below would be by
// zero.
bool readUncompressed(ByteReader& reader, Assembler& out, const Dictionary& dict) {
    const std::size_t slotCount = out.slotCount();
    std::vector<Slot> row(slotCount);
    // The reservation comes from the bytes really present and not from the case count the header
    // declares.
    out.reserveRows(reader.remaining() / (slotCount * 8));
    // Only whole cases enter the loop, so the reads inside cannot fail; a remainder is reported
    // afterwards.
    while (reader.remaining() >= slotCount * 8) {
        for (std::size_t s = 0; s < slotCount; ++s) {
            const Bytes bytes = *reader.readBytes(8);
            Slot& slot = row[s];
            slot.isString = out.isStringSlot(s);
            if (slot.isString) {
                slot.bytes = bytes.data();
            } else {
                slot.number = decodeDouble(bytes, dict.bigEndian);
                if (slot.number && *slot.number == kSystemMissing) slot.number.reset();
            }
        }
        out.addRow(row);
    }
    if (reader.remaining() > 0) out.noteIncompleteCase();
    return true;
}

// Commands come in blocks of eight bytes, normally one command per slot, and the literals they
// call for follow the block in order. Blocks run on across cases, so the block and its index live
// outside the case loop. Requires at least one slot.
bool readCompressed(ByteReader& reader, Assembler& out, const Dictionary& dict) {
    const std::size_t slotCount = out.slotCount();
    if (dict.caseCount > 0)
        // Every slot takes at least one command byte, so the bytes bound the cases whatever
        // the header claims.
        out.reserveRows(std::min<std::size_t>(static_cast<std::size_t>(dict.caseCount), reader.remaining() / slotCount + 1));
    std::array<std::uint8_t, 8> block{};
    // 8 means used up, so the first slot loads a block.
    std::size_t blockIndex = 8;
    std::vector<Slot> row(slotCount);
    // The number that eight space bytes form, needed when the command for spaces meets a numeric
    // slot.
    const double spacesValue = *decodeDouble(kSpaces, dict.bigEndian);
    while (true) {
        for (std::size_t s = 0; s < slotCount; ++s) {
            int code = 0;
            // Code 0 is filler that describes no slot, so reading goes on until another command
            // appears.
            while (code == 0) {
                if (blockIndex == 8) {
                    const auto next = reader.readBytes(8);
                    // Data may end without an end command. That is accepted, and only a case
                    // already begun is reported as incomplete.
                    if (!next) {
                        if (s > 0) out.noteIncompleteCase();
                        return true;
                    }
                    std::copy(next->begin(), next->end(), block.begin());
                    blockIndex = 0;
                }
                code = block[blockIndex++];
            }
            Slot& slot = row[s];
            slot.isString = out.isStringSlot(s);
            // Every slot starts as spaces and a missing number, so the commands below change only
            // what differs. Code 255 needs no branch: it leaves a number missing.
            slot.bytes = kSpaces.data();
            slot.number.reset();
            // Ends the data even if bytes remain.
            if (code == 252) {
                if (s > 0) out.noteIncompleteCase();
                return true;
            }
            if (code == 253) {
                const auto literal = reader.readBytes(8);
                // A literal was promised but is cut off; the whole reading fails, unlike an end
                // between commands.
                if (!literal) return false;
                if (slot.isString) {
                    slot.bytes = literal->data();
                } else {
                    slot.number = decodeDouble(*literal, dict.bigEndian);
                    // The same system-missing test as uncompressed data.
                    if (slot.number && *slot.number == kSystemMissing) slot.number.reset();
                }
            } else if (code == 254) {
                if (!slot.isString) slot.number = spacesValue;
            } else if (code != 255) {
                // With a bias of 100, code 105 stands for 5. In a string slot these codes leave
                // the spaces.
                if (!slot.isString) slot.number = code - dict.bias;
            }
        }
        out.addRow(row);
    }
}

// One complete attempt on one set of bytes; nothing is returned when the dictionary or a literal
// cannot be read.
std::optional<TabularImport> readRaw(Bytes bytes, const std::function<void(std::size_t)>& everyBlock) {
    ByteReader reader{bytes};
    const auto dict = readDictionary(reader);
    if (!dict) return std::nullopt;
    Assembler assembler(*dict, everyBlock);
    // A file without variables gives an empty result; the readers divide by the slot count and
    // must not run then.
    if (assembler.slotCount() > 0) {
        const bool ok = dict->compressed ? readCompressed(reader, assembler, *dict)
                                         : readUncompressed(reader, assembler, *dict);
        if (!ok) return std::nullopt;
    }
    return assembler.finish();
}

}  // namespace

// Tries the forms in turn: whole numbers without a decimal point, then the print decimals, then
// the shortest text. Under two decimals 3 gives "3" and 2.5 gives "2.50".
std::string trimNumber(double x, std::int64_t decimals) {
    if (isWholeBelow1e15(x)) return BinaryText::integerText(static_cast<std::int64_t>(x));
    if (decimals >= 1 && decimals <= 10 && std::isfinite(x)) {
        // Large enough for any finite double: sign, 309 digits, point and at most 10 decimals come
        // to 321 characters.
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, static_cast<int>(decimals));
        // The print decimals are shown only when they keep the value; a cell never rounds away
        // digits the file holds (99.125 under two decimals stays 99.125).
        double back = 0;
        const auto parsed = std::from_chars(buf, r.ptr, back);
        if (parsed.ec == std::errc() && back == x) return std::string(buf, r.ptr);
    }
    std::string text = BinaryText::shortestText(x);
    // Zeros are removed only from plain decimals; in a text with an exponent they could belong to
    // the exponent.
    if (text.find('.') != std::string::npos && text.find_first_of("eE") == std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    return text;
}

std::optional<std::string> formatSPSSDate(double seconds) {
    // The calendar starts at the Gregorian reform; 1583-01-01 to 9999-01-01 is the range shown.
    if (!(seconds > 0) || seconds > 3e11) return std::nullopt;
    // Moves the count of seconds to the one that starts in 1970, so an input of 12219379200
    // becomes 1970-01-01.
    const double unixSeconds = seconds - 12219379200.0;
    // Rounded once to whole milliseconds, so the day and the time of day come from the same
    // integer. The limit of 3e11 seconds keeps the product far inside 64 bits.
    const std::int64_t totalMs = std::llround(unixSeconds * 1000.0);
    constexpr std::int64_t msPerDay = 86'400'000;
    std::int64_t days = totalMs / msPerDay;
    std::int64_t msOfDay = totalMs % msPerDay;
    // Integer division cuts toward zero, so moments before 1970 leave a negative rest. One
    // millisecond before 1970 becomes day -1 with 86,399,999 ms.
    if (msOfDay < 0) {
        msOfDay += msPerDay;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian).
    const std::int64_t z = days + 719468;
    // Splits the days into 400-year eras of 146097 days. For day 0, z is 719468, the era 4 and the
    // day within it 135080, which leads to year 369 of the era.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months are counted from March, which puts the leap day at the end of the year. Day 0 has doy
    // 306 and mp 10, so day 1 of month 1; January and February then add one to the year, giving
    // 1970.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    // The exact limit on the years; the test on seconds at the top is coarser and lets later years
    // through.
    if (year < 1583 || year > 9998) return std::nullopt;
    auto pad = [](std::int64_t v, std::size_t width) {
        std::string s = BinaryText::integerText(v);
        return std::string(width > s.size() ? width - s.size() : 0, '0') + s;
    };
    std::string text = pad(year, 4) + "-" + pad(month, 2) + "-" + pad(day, 2);
    // Midnight shows the date alone, so a date without a time carries no "00:00:00".
    if (msOfDay != 0) {
        const std::int64_t secondsOfDay = msOfDay / 1000;
        text += " " + pad(secondsOfDay / 3600, 2) + ":" + pad(secondsOfDay / 60 % 60, 2) + ":" + pad(secondsOfDay % 60, 2);
        if (const std::int64_t ms = msOfDay % 1000; ms != 0) {
            // Padded before the zeros are cut: 50 ms becomes "050" and then ".05". The loop ends
            // because the value is not zero.
            std::string fraction = pad(ms, 3);
            while (fraction.back() == '0') fraction.pop_back();
            text += "." + fraction;
        }
    }
    return text;
}

// Counts variables and label entries from the dictionary alone, without building tables or reading
// cases. An unreadable dictionary gives default counts, not an error.
DictionaryCounts dictionaryCounts(std::span<const std::uint8_t> bytes) {
    ByteReader reader{bytes};
    const auto header = readHeader(reader);
    if (!header) return {};
    Dictionary dict;
    if (!parseDictionary(reader, dict)) return {};
    DictionaryCounts counts;
    // The variable each slot belongs to: the record that begins it (continuations follow it).
    std::vector<std::size_t> owner(dict.variables.size());
    for (std::size_t i = 0; i < dict.variables.size(); ++i) {
        // The first record owns itself even if it is a continuation, so owner[i - 1] is not read
        // before the start.
        const bool begins = dict.variables[i].typeCode != -1 || i == 0;
        if (dict.variables[i].typeCode != -1) ++counts.variables;
        owner[i] = begins ? i : owner[i - 1];
    }
    // Variables share a table when the same sets name them and they write values alike, as the
    // reader groups them; joined very long strings only make fewer tables than counted here.
    std::vector<std::vector<std::size_t>> named(dict.variables.size());
    for (std::size_t s = 0; s < dict.valueLabelSets.size(); ++s) {
        for (const std::int64_t index : dict.valueLabelSets[s].varIndices) {
            if (index < 0 || static_cast<std::uint64_t>(index) >= owner.size()) continue;
            auto& list = named[owner[static_cast<std::size_t>(index)]];
            if (list.empty() || list.back() != s) list.push_back(s);
        }
    }
    using KeyShape = std::tuple<bool, bool, std::int64_t>;
    std::set<std::pair<KeyShape, std::vector<std::size_t>>> tables;
    // A long-string entry is merged into a copy of its variable's table. Which variable it names
    // is not resolved here, so the largest table counted is added for each entry.
    std::uint64_t largest = 0;
    for (std::size_t v = 0; v < named.size(); ++v) {
        if (named[v].empty()) continue;
        const VariableRecord& record = dict.variables[v];
        // Must group as Assembler::applyValueLabelSets does, or the count would no longer follow
        // the tables built there.
        const KeyShape shape = record.typeCode == 0
                                   ? KeyShape{false, isDateFormat(record.printFormatType), record.printDecimals}
                                   : KeyShape{true, false, 0};
        if (!tables.emplace(shape, named[v]).second) continue;
        std::uint64_t entries = 0;
        // Values repeated between sets count each time, although the finished table keeps one of
        // them, so the sum can exceed its size.
        for (const std::size_t s : named[v]) entries += dict.valueLabelSets[s].values.size();
        counts.valueLabels += entries;
        largest = std::max(largest, entries);
    }
    // Labels of long strings are merged into a table of the variable's own.
    for (const Bytes data : dict.longStringLabelRecords)
        for (const LongStringLabels& entry : parseLongStringLabels(data, Encoding::windows1252))
            counts.valueLabels += largest + entry.labels.size();
    return counts;
}

// Tells by signature alone. The reader in this namespace accepts only "$FL2", so read() gives
// nothing for such bytes.
bool isZlibCompressed(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "$FL3", 4) == 0;
}

// The empty callback makes addRow skip its block counting. The temporary lives until the call has
// returned, which suffices for the reference the Assembler holds.
std::optional<TabularImport> read(std::span<const std::uint8_t> bytes) { return read(bytes, {}); }

// Reads the bytes as they are first and tries the repair only when that fails. The callback may
// run in both attempts, so the row counts it receives can start over.
std::optional<TabularImport> read(std::span<const std::uint8_t> bytes,
                                  const std::function<void(std::size_t)>& everyBlock) {
    if (auto result = readRaw(bytes, everyBlock)) return result;
    // A binary file once passed through a text converter from ISO-8859-1 to UTF-8 can be
    // restored by encoding its text back.
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "$FL2", 4) != 0) return std::nullopt;
    const auto text = BinaryText::decodeUtf8Strict(bytes);
    if (!text) return std::nullopt;
    const auto repaired = BinaryText::encodeLatin1(*text);
    // Characters from U+0080 to U+00FF take two bytes in UTF-8 and one in ISO-8859-1. A result no
    // shorter held none of them, and reading the same bytes again would fail the same way.
    if (!repaired || repaired->size() >= bytes.size()) return std::nullopt;
    // The second reading looks into `repaired`, which ends with this function, so what goes into
    // the result must be decoded text and numbers, not views.
    const Bytes repairedBytes(reinterpret_cast<const std::uint8_t*>(repaired->data()), repaired->size());
    auto result = readRaw(repairedBytes, everyBlock);
    if (!result) return std::nullopt;
    // Each restored character is one byte shorter than before, so the difference in size is the
    // number of bytes repaired.
    result->notes.push_back("Repaired a UTF-8 transcoding of the binary file (restored " +
                            std::to_string(bytes.size() - repaired->size()) + " damaged bytes).");
    result->warnings.push_back(result->notes.back());
    return result;
}

}  // namespace zentra::SPSSReader
