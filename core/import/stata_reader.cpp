/*
 * Reads a Stata .dta image of a supported release into columns, labels and notes. One cursor takes
 * the header and the map in sequence; after that, sections are opened at the offsets the map
 * gives, so the header's byte order, release and variable count steer the later parsing. Types,
 * names and data must be present, while labels and long strings may be missing and leave gaps.
 * Rows are read last but for the value labels, because the caller may be told during the row loop
 * that earlier bytes are done with. A second, lighter walk sizes the long strings copied into
 * cells.
 */
#include "core/import/stata_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

#include "core/import/binary_text.h"

namespace zentra::StataReader {
namespace {

using BinaryText::Bytes;

// The file states its order once, in the header, and that order holds for the map's offsets,
// counts, type codes and cells alike.
enum class ByteOrder { little, big };

// What the fixed opening of the file states. Both counts are signed but never negative:
// parseHeader refuses an observation count above the int64 maximum, and a variable count takes at
// most four bytes.
struct Header {
    std::int64_t release = 0;
    ByteOrder byteOrder = ByteOrder::little;
    std::int64_t variableCount = 0;
    std::int64_t observationCount = 0;
    std::string datasetLabel;
    std::string timestamp;
};

enum class Kind { str, byte, int16, int32, float32, float64, strL };

// One variable's storage. The widths of all variables add up to the row width, so a wrong width
// here shifts each cell after it.
struct VarType {
    Kind kind = Kind::str;
    std::size_t width = 0;  // bytes a cell takes in the data section
};

// In the order of the map's 14 offsets, so an index serves both arrays. Names double as tags in
// openSection, which is called just for the slots the enum below lists.
constexpr std::array<const char*, 14> kSectionNames = {
    "stata_data_open", "map",    "variable_types", "varnames", "sortlist",     "formats",          "value_label_names",
    "variable_labels", "characteristics", "data",  "strls",    "value_labels", "stata_data_close", "eof"};
// The numbers are positions in kSectionNames and in the map and must move together with them.
enum Section { kVariableTypes = 2, kVarnames = 3, kValueLabelNames = 6, kVariableLabels = 7, kData = 9, kStrls = 10, kValueLabels = 11 };

using Map = std::array<std::uint64_t, 14>;

// The whole file and a read position. A reader that ran past a missing closing tag is spent:
// every later read and tag test fails.
struct ByteReader {
    // A view: the file's bytes must outlive the reader. Copying a reader copies just the view and
    // the position, so sections can each have their own.
    Bytes bytes;
    std::size_t position = 0;
    bool spent = false;

    // A position at or past the end counts as nothing left, which keeps the subtraction from
    // wrapping around.
    std::size_t remaining() const { return spent || position >= bytes.size() ? 0 : bytes.size() - position; }

    bool peekMatches(std::string_view tag) const {
        return !spent && remaining() >= tag.size() && std::memcmp(bytes.data() + position, tag.data(), tag.size()) == 0;
    }
    // Moves only on a match, so after a failed test the reader still stands where it was and
    // another tag can be tried.
    bool skipPast(std::string_view tag) {
        if (!peekMatches(tag)) return false;
        position += tag.size();
        return true;
    }
    // All or nothing: too few bytes leave the position alone. The count is compared in 64 bits
    // before it is narrowed, and spent is tested by itself because a read of zero bytes would
    // otherwise still succeed.
    std::optional<Bytes> read(std::uint64_t count) {
        if (spent || count > remaining()) return std::nullopt;
        const Bytes out = bytes.subspan(position, static_cast<std::size_t>(count));
        position += static_cast<std::size_t>(count);
        return out;
    }
    // Builds the value from the most significant byte down, for widths up to 8. The bytes 01 02
    // give 258 in big order and 513 in little order.
    std::optional<std::uint64_t> readUInt(std::size_t width, ByteOrder order) {
        const auto b = read(width);
        if (!b) return std::nullopt;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i) v = (v << 8) | (*b)[order == ByteOrder::big ? i : width - 1 - i];
        return v;
    }
    // Takes the text between a tag and its closing tag, whose length the file does not state, so
    // the closing tag is searched for up to the end of the file.
    std::optional<std::string> readTagText(std::string_view name) {
        const std::string open = "<" + std::string(name) + ">";
        const std::string close = "</" + std::string(name) + ">";
        if (!skipPast(open)) return std::nullopt;
        const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(position);
        const auto found = std::search(begin, bytes.end(), close.begin(), close.end());
        if (found == bytes.end()) {
            // Without a closing tag the text is what is left, less one byte fewer than the tag's
            // length: with 20 bytes left and the 10 bytes of \"</release>\" sought, 11 are kept.
            // The reader is then spent, so parseHeader fails at its next tag.
            const std::size_t keep = remaining() > close.size() - 1 ? remaining() - (close.size() - 1) : 0;
            std::string text = BinaryText::decodeUtf8Repairing(bytes.subspan(position, keep));
            spent = true;
            return text;
        }
        const auto length = static_cast<std::size_t>(found - begin);
        std::string text = BinaryText::decodeUtf8Repairing(bytes.subspan(position, length));
        position += length + close.size();
        return text;
    }
};

// Fixed-width fields end at their first NUL and what follows is filler; a field without a NUL is
// used to its full width.
Bytes cutAtNul(Bytes b) {
    const auto it = std::find(b.begin(), b.end(), std::uint8_t{0});
    return b.first(static_cast<std::size_t>(it - b.begin()));
}

// The cut comes first, so that filler after the NUL is neither decoded nor able to keep the blanks
// before it from being trimmed.
std::string fieldText(Bytes b) { return BinaryText::trimSpaceSeparatorsAndTab(BinaryText::decodeUtf8Repairing(cutAtNul(b))); }

// The counterpart of ByteReader::readUInt for bytes already taken, again for up to 8 of them. It
// cannot fail; an empty span gives 0.
std::uint64_t decodeUInt(Bytes b, ByteOrder order) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < b.size(); ++i) v = (v << 8) | b[order == ByteOrder::big ? i : b.size() - 1 - i];
    return v;
}

// Accepts an optional sign and then digits only: \"+118\" gives 118, while \"118.0\", a lone sign,
// an empty text or a number too large for 64 bits gives nothing.
std::optional<std::int64_t> parseRelease(const std::string& text) {
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    std::int64_t value = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    if (r.ec != std::errc()) return std::nullopt;
    return negative ? -value : value;
}

// Looks at the release alone, with a reader of its own, so that read can tell a release it does
// not support from a file it cannot make out. parseHeader returns nothing for both.
std::optional<std::int64_t> peekRelease(Bytes bytes) {
    ByteReader reader{bytes};
    if (!reader.skipPast("<stata_dta>") || !reader.skipPast("<header>")) return std::nullopt;
    const auto text = reader.readTagText("release");
    if (!text) return std::nullopt;
    return parseRelease(*text);
}

// Fields are taken strictly in file order, and a missing tag or short field ends the parse. On
// success the reader stands just past the header, where parseMap expects it.
std::optional<Header> parseHeader(ByteReader& reader) {
    Header header;
    if (!reader.skipPast("<stata_dta>") || !reader.skipPast("<header>")) return std::nullopt;
    const auto releaseText = reader.readTagText("release");
    if (!releaseText) return std::nullopt;
    const auto release = parseRelease(*releaseText);
    // The field widths chosen below are known for the supported releases only, so another release
    // has to stop here.
    if (!release || !supportedReleases.contains(*release)) return std::nullopt;
    header.release = *release;
    const auto order = reader.readTagText("byteorder");
    if (!order) return std::nullopt;
    // Any text other than MSF is taken as little-endian.
    header.byteOrder = *order == "MSF" ? ByteOrder::big : ByteOrder::little;
    const ByteOrder bo = header.byteOrder;

    if (!reader.skipPast("<K>")) return std::nullopt;
    // Release 119 widened the variable count to four bytes; 117 and 118 use two, which ends at
    // 65,535 variables.
    const auto k = reader.readUInt(header.release == 119 ? 4 : 2, bo);
    if (!k || !reader.skipPast("</K>")) return std::nullopt;
    header.variableCount = static_cast<std::int64_t>(*k);

    if (!reader.skipPast("<N>")) return std::nullopt;
    // Four bytes in release 117 and eight later. The upper bound keeps the cast to a signed count
    // below from turning negative.
    const auto n = reader.readUInt(header.release == 117 ? 4 : 8, bo);
    if (!n || *n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) || !reader.skipPast("</N>"))
        return std::nullopt;
    header.observationCount = static_cast<std::int64_t>(*n);

    if (!reader.skipPast("<label>")) return std::nullopt;
    // This length counts bytes, not characters, so the label is read raw and decoded afterwards.
    // Its own size is one byte in release 117 and two later.
    const auto labelLength = reader.readUInt(header.release == 117 ? 1 : 2, bo);
    if (!labelLength) return std::nullopt;
    const auto label = reader.read(*labelLength);
    if (!label || !reader.skipPast("</label>")) return std::nullopt;
    header.datasetLabel = BinaryText::decodeUtf8Repairing(*label);

    if (!reader.skipPast("<timestamp>")) return std::nullopt;
    const auto stampLength = reader.readUInt(1, bo);
    if (!stampLength) return std::nullopt;
    const auto stamp = reader.read(*stampLength);
    if (!stamp || !reader.skipPast("</timestamp>") || !reader.skipPast("</header>")) return std::nullopt;
    header.timestamp = BinaryText::decodeUtf8Repairing(*stamp);
    return header;
}

// Must be called with the reader just past the header. Offsets count from the start of the file;
// here they are only held to the int64 range, and openSection compares each with the file's size
// when it is used.
std::optional<Map> parseMap(ByteReader& reader, ByteOrder order) {
    if (!reader.skipPast("<map>")) return std::nullopt;
    Map map{};
    for (auto& offset : map) {
        const auto v = reader.readUInt(8, order);
        if (!v || *v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        offset = *v;
    }
    if (!reader.skipPast("</map>")) return std::nullopt;
    return map;
}

// A reader at a section's offset, past its opening tag; nothing when the tag is not there.
std::optional<ByteReader> openSection(Bytes bytes, const Map& map, Section section) {
    ByteReader reader{bytes};
    // The offset is compared before it is narrowed to size_t. An offset equal to the size passes
    // here and fails at the tag.
    if (map[section] > bytes.size()) return std::nullopt;
    reader.position = static_cast<std::size_t>(map[section]);
    if (!reader.skipPast("<" + std::string(kSectionNames[section]) + ">")) return std::nullopt;
    return reader;
}

// The bytes from `start` (just past "<data>") to the section's closing tag: the map's next
// section must begin right after that tag. A map that does not say where the data ends leaves
// the rest of the file, less the closing tag, as the bound; the rows must then still end at it.
std::size_t dataSectionBytes(Bytes bytes, const Map& map, std::size_t start) {
    // For example, with start at 1000 and the next section at 1407, the 7 bytes of the closing tag
    // stand at 1400 and the rows have 400 bytes.
    constexpr std::string_view close = "</data>";
    const std::uint64_t next = map[kStrls];
    if (next >= start + close.size() && next <= bytes.size() &&
        std::memcmp(bytes.data() + next - close.size(), close.data(), close.size()) == 0) {
        return static_cast<std::size_t>(next - close.size() - start);
    }
    // This bound takes in later sections too, so it only limits the row count; the check for the
    // closing tag after the last row settles whether the rows fit.
    const std::size_t rest = bytes.size() > start ? bytes.size() - start : 0;
    return rest > close.size() ? rest - close.size() : 0;
}

// Only the format's codes: fixed strings of 1 to 2045 bytes, strL and the five numbers. Any other
// code (0 among them, which would make a cell take no bytes) means a damaged file.
std::optional<VarType> varTypeOf(std::uint64_t code) {
    switch (code) {
        case 65530: return VarType{Kind::byte, 1};
        case 65529: return VarType{Kind::int16, 2};
        case 65528: return VarType{Kind::int32, 4};
        case 65527: return VarType{Kind::float32, 4};
        case 65526: return VarType{Kind::float64, 8};
        case 32768: return VarType{Kind::strL, 8};
        default:
            if (code >= 1 && code <= 2045) return VarType{Kind::str, static_cast<std::size_t>(code)};
            return std::nullopt;
    }
}

// Gives one type per variable or nothing at all: a single unknown code makes the row width
// unknowable, and with it the place of every cell after it.
std::optional<std::vector<VarType>> parseVariableTypes(Bytes bytes, const Map& map, const Header& header) {
    auto reader = openSection(bytes, map, kVariableTypes);
    if (!reader) return std::nullopt;
    const auto k = static_cast<std::uint64_t>(header.variableCount);
    // Checked before the reserve, so a count the file cannot hold allocates nothing. It also means
    // the reads in the loop cannot come up short, which is why their results are used untested.
    if (k > reader->remaining() / 2) return std::nullopt;
    std::vector<VarType> types;
    types.reserve(static_cast<std::size_t>(k));
    for (std::uint64_t i = 0; i < k; ++i) {
        const auto type = varTypeOf(*reader->readUInt(2, header.byteOrder));
        if (!type) return std::nullopt;
        types.push_back(*type);
    }
    return types;
}

// Bytes of a name field with its closing NUL. Variable names, the names of their label sets and
// the names of the value label tables all use this width.
std::size_t nameWidth(const Header& h) { return h.release == 117 ? 33 : 129; }

std::optional<std::vector<std::string>> parseVarNames(Bytes bytes, const Map& map, const Header& header) {
    auto reader = openSection(bytes, map, kVarnames);
    if (!reader) return std::nullopt;
    const auto k = static_cast<std::uint64_t>(header.variableCount);
    // As for the types, this bound covers both the reserve and the untested reads below.
    if (k > reader->remaining() / nameWidth(header)) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(k));
    for (std::uint64_t i = 0; i < k; ++i) names.push_back(fieldText(*reader->read(nameWidth(header))));
    return names;
}

// Labels are optional: a missing section gives an empty map, and a section cut short keeps the
// labels read so far. They are keyed by variable name, so of two variables with the same name the
// later label stays.
std::map<std::string, std::string> parseVariableLabels(Bytes bytes, const Map& map, const Header& header,
                                                        const std::vector<std::string>& names) {
    std::map<std::string, std::string> labels;
    auto reader = openSection(bytes, map, kVariableLabels);
    if (!reader) return labels;
    const std::size_t width = header.release == 117 ? 81 : 321;
    for (std::int64_t i = 0; i < header.variableCount; ++i) {
        const auto field = reader->read(width);
        if (!field) break;
        std::string label = fieldText(*field);
        if (!label.empty() && static_cast<std::size_t>(i) < names.size()) labels[names[static_cast<std::size_t>(i)]] = std::move(label);
    }
    return labels;
}

// Unlike the variable labels, empty names are kept, because read matches this list to the
// variables by position. It can be shorter than the variable list when the section ends early.
std::vector<std::string> parseValueLabelNames(Bytes bytes, const Map& map, const Header& header) {
    std::vector<std::string> out;
    auto reader = openSection(bytes, map, kValueLabelNames);
    if (!reader) return out;
    for (std::int64_t i = 0; i < header.variableCount; ++i) {
        const auto field = reader->read(nameWidth(header));
        if (!field) break;
        out.push_back(fieldText(*field));
    }
    return out;
}

using StrlKey = std::pair<std::uint64_t, std::uint64_t>;

// Collects the long strings under the pair of numbers that strL cells refer to. A record cut short
// ends the walk and keeps those before it; for a repeated pair the last record counts.
std::map<StrlKey, std::string> parseStrls(Bytes bytes, const Map& map, const Header& header) {
    std::map<StrlKey, std::string> out;
    auto reader = openSection(bytes, map, kStrls);
    if (!reader) return out;
    const ByteOrder bo = header.byteOrder;
    while (reader->skipPast("GSO")) {
        const auto v = reader->readUInt(4, bo);
        // Each step runs only if the one before it succeeded, so testing the content at the end
        // covers the whole record.
        const auto o = v ? reader->readUInt(header.release == 117 ? 4 : 8, bo) : std::nullopt;
        const auto t = o ? reader->readUInt(1, bo) : std::nullopt;
        const auto length = t ? reader->readUInt(4, bo) : std::nullopt;
        const auto content = length ? reader->read(*length) : std::nullopt;
        if (!content) break;
        // Type 130 marks a text, stored with a closing NUL that must not reach the cell. Other
        // contents are decoded at full length, NULs included.
        out[{*v, *o}] = *t == 130 ? fieldText(*content) : BinaryText::decodeUtf8Repairing(*content);
    }
    return out;
}

// Reads the tables by name, whether or not a variable uses them. A table cut short ends the walk
// with the earlier ones kept; a later table of the same name replaces the earlier one.
std::map<std::string, std::map<std::int32_t, std::string>> parseValueLabels(Bytes bytes, const Map& map,
                                                                            const Header& header) {
    std::map<std::string, std::map<std::int32_t, std::string>> tables;
    auto reader = openSection(bytes, map, kValueLabels);
    if (!reader) return tables;
    const ByteOrder bo = header.byteOrder;
    while (reader->skipPast("<lbl>")) {
        // The stated table length is stepped over, not used: the entry count and text length below
        // give the extent.
        const auto tableLength = reader->read(4);
        const auto name = tableLength ? reader->read(nameWidth(header)) : std::nullopt;
        const auto padding = name ? reader->read(3) : std::nullopt;
        const auto n = padding ? reader->readUInt(4, bo) : std::nullopt;
        const auto textLength = n ? reader->readUInt(4, bo) : std::nullopt;
        // The count comes from four bytes and is multiplied in 64 bits, so the product cannot wrap
        // before read compares it with what is left.
        const auto offsets = textLength ? reader->read(*n * 4) : std::nullopt;
        const auto values = offsets ? reader->read(*n * 4) : std::nullopt;
        const auto text = values ? reader->read(*textLength) : std::nullopt;
        if (!text) break;
        std::map<std::int32_t, std::string> table;
        for (std::uint64_t i = 0; i < *n; ++i) {
            // Offsets and values are parallel lists, and an offset counts from the start of the
            // text block. Entry 2 has its offset and its value at bytes 8 to 11 of their lists.
            const std::uint64_t offset = decodeUInt(offsets->subspan(static_cast<std::size_t>(i * 4), 4), bo);
            // An entry that points outside the text block is dropped alone; the rest of the table
            // stays.
            if (offset >= text->size()) continue;
            // Values are signed: the four bytes FF FF FF FF become -1.
            const auto value = static_cast<std::int32_t>(
                static_cast<std::uint32_t>(decodeUInt(values->subspan(static_cast<std::size_t>(i * 4), 4), bo)));
            table[value] = BinaryText::decodeUtf8Repairing(cutAtNul(text->subspan(static_cast<std::size_t>(offset))));
        }
        tables[fieldText(*name)] = std::move(table);
        reader->skipPast("</lbl>");
    }
    return tables;
}

// The cell's text; for whole numbers and doubles `number`, when given, receives the value the
// text reads back as (nothing for a missing value).
std::string readCell(Bytes cell, const VarType& type, const Header& header, const std::map<StrlKey, std::string>& strls,
                     std::optional<double>* number = nullptr) {
    const ByteOrder bo = header.byteOrder;
    // Stata sets aside the 27 highest values of each whole-number type for missing values: for a
    // byte, 100 is the largest number and 101 to 127 are missing. Those give an empty text and
    // leave the number unset.
    const auto whole = [&](auto v, auto largest) {
        if (v > largest) return std::string();
        if (number) *number = static_cast<double>(v);
        return BinaryText::integerText(v);
    };
    switch (type.kind) {
        case Kind::byte: return whole(static_cast<std::int8_t>(cell[0]), 100);
        case Kind::int16: return whole(static_cast<std::int16_t>(static_cast<std::uint16_t>(decodeUInt(cell, bo))), 32740);
        case Kind::int32:
            return whole(static_cast<std::int32_t>(static_cast<std::uint32_t>(decodeUInt(cell, bo))), 2147483620);
        case Kind::float32: {
            const auto f = std::bit_cast<float>(static_cast<std::uint32_t>(decodeUInt(cell, bo)));
            // Missing floats start at 2^127 and missing doubles at 2^1023. They are finite values,
            // so the test for finiteness alone would let them through as huge numbers.
            if (!std::isfinite(f) || f >= 0x1p127f) return {};
            return formatNumber(f);
        }
        case Kind::float64: {
            const auto d = std::bit_cast<double>(decodeUInt(cell, bo));
            if (!std::isfinite(d) || d >= 0x1p1023) return {};
            if (number) *number = d == 0 ? 0.0 : d;  // "0" reads back as +0
            return formatNumber(d);
        }
        case Kind::strL: {
            // The 8-byte cell splits into the two numbers of the key as 4 + 4 bytes in release
            // 117, 2 + 6 in 118 and 3 + 5 in 119.
            const std::size_t vBytes = header.release == 117 ? 4 : header.release == 118 ? 2 : 3;
            const std::uint64_t v = decodeUInt(cell.first(vBytes), bo);
            const std::uint64_t o = decodeUInt(cell.subspan(vBytes), bo);
            // A reference of two zeros stands for the empty string and has no record.
            if (v == 0 && o == 0) return {};
            // In a little-endian release-119 file the cell 05 00 01 00 00 00 00 00 is first looked
            // up as (65541, 0) and, if that is not there, as (5, 1). A reference found neither way
            // gives an empty cell.
            auto it = strls.find({v, o});
            if (it == strls.end() && header.release == 119) {
                // Some writers split a release-119 reference 2 + 6 bytes, as in release 118.
                it = strls.find({decodeUInt(cell.first(2), bo), decodeUInt(cell.subspan(2), bo)});
            }
            return it == strls.end() ? std::string() : it->second;
        }
        case Kind::str:
            return fieldText(cell);
    }
    return {};
}

}  // namespace

// Whole numbers are written without a decimal point: 3.0 gives \"3\" and 0.5 gives \"0.5\". The
// bound is tested before the cast, which keeps the value within int64, and below 1e15 a double
// holds each whole number exactly.
std::string formatNumber(double value) {
    if (value == std::nearbyint(value) && std::fabs(value) < 1e15)
        return BinaryText::integerText(static_cast<std::int64_t>(value));
    return BinaryText::shortestText(value);
}

// Only the whole-number test uses the widened value. The text is made from the float itself, since
// the double nearest to 0.1f would be written with many more digits.
std::string formatNumber(float value) {
    const double widened = value;
    if (widened == std::nearbyint(widened) && std::fabs(widened) < 1e15)
        return BinaryText::integerText(static_cast<std::int64_t>(widened));
    return BinaryText::shortestText(value);
}

namespace {

// Per variable, the bytes of text its strL cells hold once each has its own copy (0 for the
// other variables); empty for a file without strL cells or one that cannot be read.
std::vector<std::uint64_t> strlCellBytesByVariable(Bytes bytes) {
    // Parses the file from the start by itself, so it can run before read and without any column
    // built. It needs the header and the rows to be still readable.
    ByteReader reader{bytes};
    const auto header = parseHeader(reader);
    if (!header) return {};
    const auto map = parseMap(reader, header->byteOrder);
    if (!map) return {};
    const auto types = parseVariableTypes(bytes, *map, *header);
    if (!types) return {};
    std::vector<std::pair<std::size_t, std::size_t>> strlAt;  // each strL variable and where its cell stands in a row
    std::size_t rowWidth = 0;
    for (std::size_t v = 0; v < types->size(); ++v) {
        if ((*types)[v].kind == Kind::strL) strlAt.emplace_back(v, rowWidth);
        rowWidth += (*types)[v].width;
    }
    if (strlAt.empty()) return {};
    // Each long string's length, as its record states it.
    std::map<StrlKey, std::uint64_t> lengths;
    // Steps over the contents instead of decoding them. Field widths, stopping point and the rule
    // for repeated pairs must stay those of parseStrls, or the sizes would belong to other strings
    // than the cells receive.
    if (auto strls = openSection(bytes, *map, kStrls)) {
        const ByteOrder bo = header->byteOrder;
        while (strls->skipPast("GSO")) {
            const auto v = strls->readUInt(4, bo);
            const auto o = v ? strls->readUInt(header->release == 117 ? 4 : 8, bo) : std::nullopt;
            const auto t = o ? strls->read(1) : std::nullopt;
            const auto length = t ? strls->readUInt(4, bo) : std::nullopt;
            if (!length || !strls->read(*length)) break;
            lengths[{*v, *o}] = *length;
        }
    }
    if (lengths.empty()) return {};
    const auto data = openSection(bytes, *map, kData);
    if (!data) return {};
    // The declared count is not yet checked here, so it is capped by what the file could hold,
    // which also keeps every cell below inside the bytes. At least one strL variable exists, so
    // the row width is 8 or more and never zero.
    const std::size_t rows = std::min<std::uint64_t>(static_cast<std::uint64_t>(header->observationCount),
                                                     data->remaining() / rowWidth);
    const std::size_t vBytes = header->release == 117 ? 4 : header->release == 118 ? 2 : 3;
    std::vector<std::uint64_t> total(types->size(), 0);
    for (std::size_t r = 0; r < rows; ++r) {
        for (const auto& [variable, at] : strlAt) {
            const Bytes cell = bytes.subspan(data->position + r * rowWidth + at, 8);
            auto it = lengths.find({decodeUInt(cell.first(vBytes), header->byteOrder),
                                    decodeUInt(cell.subspan(vBytes), header->byteOrder)});
            // The same second lookup as in readCell; the two must change together for the sum to
            // match the copies.
            if (it == lengths.end() && header->release == 119) {
                it = lengths.find({decodeUInt(cell.first(2), header->byteOrder), decodeUInt(cell.subspan(2), header->byteOrder)});
            }
            // Counted per cell, not per string: an 8,000-byte string named by 3 cells adds 24,000.
            if (it != lengths.end()) total[variable] += it->second;
        }
    }
    return total;
}

}  // namespace

// The sum over all variables. A file without strL cells, or one whose header, map, types or rows
// cannot be found, gives 0.
std::uint64_t strlCellBytes(std::span<const std::uint8_t> bytes) {
    std::uint64_t total = 0;
    for (const std::uint64_t variableBytes : strlCellBytesByVariable(bytes)) total += variableBytes;
    return total;
}

// Tests the header alone, so the first part of a file is enough if it reaches the header's end. An
// unsupported release also answers false.
bool readsHeader(std::string_view bytes) {
    ByteReader reader{Bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())};
    return parseHeader(reader).has_value();
}

std::optional<StataImport> read(std::span<const std::uint8_t> bytes) { return read(bytes, {}); }

std::optional<StataImport> read(std::span<const std::uint8_t> bytes,
                                const std::function<void(std::size_t offset, std::size_t rows)>& consumed) {
    // The 11 bytes are the length of the opening tag.
    if (bytes.size() < 11 || std::memcmp(bytes.data(), "<stata_dta>", 11) != 0) return std::nullopt;
    // An unsupported release comes back as a result that holds just the note and the release
    // number, so the caller can name it. A release that is not a number falls through to
    // parseHeader, which refuses it.
    if (const auto release = peekRelease(bytes); release && !supportedReleases.contains(*release)) {
        StataImport unsupported;
        unsupported.notes.push_back("Stata release " + BinaryText::integerText(*release) +
                                    " is not supported. Veritrace reads .dta versions 117 (Stata 13), 118 (Stata "
                                    "14-15), and 119 (Stata 15-18).");
        unsupported.unsupportedRelease = *release;
        return unsupported;
    }
    ByteReader reader{bytes};
    const auto header = parseHeader(reader);
    if (!header) return std::nullopt;
    const auto map = parseMap(reader, header->byteOrder);
    if (!map) return std::nullopt;
    const auto types = parseVariableTypes(bytes, *map, *header);
    if (!types) return std::nullopt;
    const auto names = parseVarNames(bytes, *map, *header);
    if (!names) return std::nullopt;

    StataImport result;
    result.variableNames = *names;
    result.variableLabels = parseVariableLabels(bytes, *map, *header, *names);
    const auto valueLabelNames = parseValueLabelNames(bytes, *map, *header);
    const auto strls = parseStrls(bytes, *map, *header);

    auto data = openSection(bytes, *map, kData);
    if (!data) return std::nullopt;
    std::uint64_t rowWidth = 0;
    for (const VarType& t : *types) rowWidth += t.width;
    const auto n = static_cast<std::uint64_t>(header->observationCount);
    // The data section holds exactly n rows and ends with its closing tag, where the next
    // section begins. A file that declares more observations than that is damaged: reading on
    // would take the following sections' tags and bytes for cells.
    const std::size_t sectionBytes = dataSectionBytes(bytes, *map, data->position);
    // Dividing the section rather than multiplying the count avoids overflow for a huge declared
    // count. With 400 bytes and 12 bytes a row, up to 33 rows pass; a leftover, as here of 4
    // bytes, is caught by the closing tag check after the loop. This has to come before the
    // reserves below, which are sized by the count.
    if (rowWidth == 0) {
        // Without variables a row takes no bytes: observations cannot be there.
        if (n > 0) return std::nullopt;
    } else if (n > sectionBytes / rowWidth) {
        return std::nullopt;  // the data section ends before the last observation
    }
    // Whole numbers and doubles are written as texts that read back as the very value, so their
    // columns take the values as their numbers (or keep the digits of those texts, which give
    // them); a float's shortest text reads back as a different double, so float columns read
    // their numbers from the texts when asked.
    const std::size_t variables = types->size();
    std::vector<DatasetColumn> columns(variables);
    std::vector<ColumnNumbers> numbers(variables);
    std::vector<bool> exact(variables);
    // A column of long strings takes their copies at once: grown as the cells came, its text
    // would stand up to half as large again as the copies.
    const std::vector<std::uint64_t> strlBytes = strls.empty() ? std::vector<std::uint64_t>() : strlCellBytesByVariable(bytes);
    // The sizes just computed came from a walk over the rows themselves, so that walk must stay
    // ahead of the loop that reports rows as consumed. The list is empty when there are no long
    // strings, hence the test on its size.
    for (std::size_t v = 0; v < variables; ++v) {
        const Kind kind = (*types)[v].kind;
        exact[v] = kind == Kind::byte || kind == Kind::int16 || kind == Kind::int32 || kind == Kind::float64;
        columns[v].reserve(static_cast<std::size_t>(n), v < strlBytes.size() ? static_cast<std::size_t>(strlBytes[v]) : 0);
    }
    // Long strings copied into cells since the caller was last told: a file of a megabyte can
    // name strings that take a gigabyte in its cells, in a few rows.
    std::size_t copied = 0;
    constexpr std::size_t kCopiedBetweenCalls = std::size_t{1} << 20;
    for (std::uint64_t r = 0; r < n; ++r) {
        for (std::size_t v = 0; v < variables; ++v) {
            const VarType& t = (*types)[v];
            const auto cell = data->read(t.width);
            if (!cell) return std::nullopt;
            std::optional<double> number;
            // Float columns pass no place for a number, because their text and their stored value
            // differ as doubles.
            const std::string text = readCell(*cell, t, *header, strls, exact[v] ? &number : nullptr);
            if (t.kind == Kind::strL) copied += text.size();
            if (t.kind == Kind::str || t.kind == Kind::strL) {
                columns[v].append(text);
            } else {
                columns[v].appendReading(text);
            }
            // Comes after the append, since it concerns the cell just added. A missing value hands
            // on an empty number.
            if (exact[v]) columns[v].keepNumberOfLastCell(numbers[v], number);
        }
        // Rows already taken are never read again; every few thousand rows their bytes can go.
        if (consumed && ((r + 1) % 4096 == 0 || copied >= kCopiedBetweenCalls)) {
            copied = 0;
            // The offset counts from the start of the file and stands just past the last row
            // taken. Rows after the last call are not reported: a file of 5,000 rows without long
            // strings gives one call, at 4,096.
            consumed(data->position, static_cast<std::size_t>(r + 1));
        }
    }
    if (!data->peekMatches("</data>")) return std::nullopt;  // rows and section disagree
    for (std::size_t v = 0; v < variables; ++v) {
        if (exact[v] && !columns[v].holdsNumbers()) columns[v].adoptNumbers(std::move(numbers[v]));
    }
    result.columns = std::move(columns);
    result.rowCount = static_cast<std::size_t>(n);

    // Each table is turned into texts once and shared by every variable that names it.
    const auto tables = parseValueLabels(bytes, *map, *header);
    std::map<std::string, ValueLabels> shared;
    for (const auto& [name, table] : tables) {
        // An empty table is left out, so a variable that names it ends up without value labels
        // rather than with an empty set.
        if (table.empty()) continue;
        ValueLabels::Map labels;
        // The keys are written by the same function as whole-number cells, so code 1 is \"1\" in
        // both, also in a column of doubles holding 1.0, and labels can be found by a cell's text.
        for (const auto& [value, label] : table) labels[BinaryText::integerText(value)] = label;
        shared.emplace(name, ValueLabels(std::move(labels)));
    }
    // Bounded by both lists, as the list of label set names may have ended early. A name without a
    // table adds nothing.
    for (std::size_t i = 0; i < names->size() && i < valueLabelNames.size(); ++i) {
        if (valueLabelNames[i].empty()) continue;
        const auto table = shared.find(valueLabelNames[i]);
        if (table != shared.end()) result.valueLabels[(*names)[i]] = table->second;
    }

    if (!header->datasetLabel.empty()) result.notes.push_back("Dataset label: " + header->datasetLabel);
    if (!header->timestamp.empty()) result.notes.push_back("Timestamp: " + header->timestamp);
    result.notes.push_back("Stata release " + BinaryText::integerText(header->release) + ", " +
                           (header->byteOrder == ByteOrder::big ? "MSF" : "LSF") + " byte order, " +
                           BinaryText::integerText(header->variableCount) + " variables, " +
                           BinaryText::integerText(header->observationCount) + " observations.");
    return result;
}

}  // namespace zentra::StataReader
