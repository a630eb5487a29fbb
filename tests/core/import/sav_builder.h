/*
 * Appends the pieces of an SPSS system file to one byte vector, every call returning the builder
 * so that a file reads as a chain. Integers and doubles pass through i32 and f64, which fix the
 * byte order, and the larger records are composed from these and text. Nothing checks the
 * sequence: callers write the header, variables, label and extension records, end(), and then the
 * data themselves. That freedom is what lets a test produce damaged files.
 */
#pragma once
// Builds small SPSS system files byte by byte for cases that no writer produces on purpose
// (damaged records, odd compression codes, hand-picked missing-value specifications).
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace zentra::testing {

class SavBuilder {
public:
    // Public so that tests can patch, cut or copy the finished bytes.
    std::vector<std::uint8_t> bytes;

    SavBuilder& i32(std::int32_t v) {
        // Lowest byte first whatever the host: 999 (0x3E7) becomes E7 03 00 00, and -1 becomes
        // four FF bytes.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
        return *this;
    }
    SavBuilder& f64(double d) {
        const auto v = std::bit_cast<std::uint64_t>(d);
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // Text padded with spaces (or cut) to width bytes.
    SavBuilder& text(const std::string& s, std::size_t width, char pad = ' ') {
        for (std::size_t i = 0; i < width; ++i) bytes.push_back(static_cast<std::uint8_t>(i < s.size() ? s[i] : pad));
        return *this;
    }
    SavBuilder& raw(const std::string& s) { return text(s, s.size()); }

    // Comes to 176 bytes (4 + 60 + 5 * 4 + 8 + 84), so the first record starts at offset 176. A
    // caseCount of -1 means the number is not declared.
    SavBuilder& header(std::int32_t compression, double bias = 100.0, const std::string& magic = "$FL2",
                       std::int32_t caseCount = -1) {
        raw(magic);
        text("@(#) test writer", 60);
        i32(2);         // layout code
        i32(0);         // nominal case size
        i32(compression);
        i32(0);         // weight index
        i32(caseCount);
        f64(bias);
        text("01 Jan 2000", 9).text("00:00:00", 8).text("", 64).text("", 3, '\0');
        return *this;
    }

    struct Var {
        std::string name{};
        std::int32_t type = 0;  // 0 numeric, else string width
        std::int32_t printType = 5;
        std::int32_t decimals = 0;
        std::optional<std::string> label{};
        std::int32_t labelFlag = -1;  // -1: 1 when there is a label, else 0
        std::int32_t missingCount = 0;
        std::vector<double> missing{};
    };

    // One variable record plus the continuation records of a string wider than 8 bytes.
    SavBuilder& variable(const Var& v) {
        i32(2).i32(v.type);
        const std::int32_t flag = v.labelFlag >= 0 ? v.labelFlag : (v.label ? 1 : 0);
        i32(flag).i32(v.missingCount);
        // Type, width and decimals take one byte each: type 5, width 8 and 2 decimals give
        // 0x050802. Numeric variables get width 8.
        const std::int32_t format = (v.printType << 16) | ((v.type > 0 ? v.type : 8) << 8) | v.decimals;
        i32(format).i32(format);
        text(v.name, 8);
        if (flag == 1) {
            const std::string label = v.label.value_or("");
            i32(static_cast<std::int32_t>(label.size()));
            // The stored length is the unpadded one, while the text fills a multiple of four: 5
            // bytes occupy 8.
            text(label, (label.size() + 3) / 4 * 4);
        }
        // Written whatever missingCount says, so the two must agree for a well-formed record; -3
        // goes with three values.
        for (const double d : v.missing) f64(d);
        // The first record covers 8 bytes. Width 20 adds two continuations (k = 8 and 16), so a
        // cell takes 24 bytes of data.
        for (std::int32_t k = 8; k < v.type; k += 8) i32(2).i32(-1).i32(0).i32(0).i32(0).i32(0).text("", 8);
        return *this;
    }

    // A value-label record for numeric values and its variable-index record (1-based indices).
    SavBuilder& numericLabels(const std::vector<std::pair<double, std::string>>& labels, const std::vector<std::int32_t>& indices) {
        i32(3).i32(static_cast<std::int32_t>(labels.size()));
        for (const auto& [value, label] : labels) valueLabelEntry(std::bit_cast<std::uint64_t>(value), label);
        return labelIndices(indices);
    }
    SavBuilder& stringLabels(const std::vector<std::pair<std::string, std::string>>& labels, const std::vector<std::int32_t>& indices) {
        i32(3).i32(static_cast<std::int32_t>(labels.size()));
        for (const auto& [value, label] : labels) {
            text(value, 8);
            pushLabel(label);
        }
        return labelIndices(indices);
    }

    SavBuilder& extension(std::int32_t subtype, const std::string& data) {
        i32(7).i32(subtype).i32(1).i32(static_cast<std::int32_t>(data.size()));
        return raw(data);
    }
    // Machine-integer record; endianness 2 = little, 1 = big.
    SavBuilder& machineInfo(std::int32_t endianness, std::int32_t characterCode) {
        i32(7).i32(3).i32(4).i32(8);
        i32(1).i32(0).i32(0).i32(-1).i32(1).i32(1).i32(endianness).i32(characterCode);
        return *this;
    }
    SavBuilder& end() { return i32(999).i32(0); }

    // A long-string value-label record (subtype 21): per variable its name, width and labels.
    struct LongStringLabels {
        std::string name;
        std::int32_t width = 0;
        std::vector<std::pair<std::string, std::string>> labels{};  // values padded to width
    };
    SavBuilder& longStringLabels(const std::vector<LongStringLabels>& entries) {
        // Built apart because the extension header states the byte count before the data.
        SavBuilder body;
        for (const auto& entry : entries) {
            body.i32(static_cast<std::int32_t>(entry.name.size())).raw(entry.name);
            body.i32(entry.width).i32(static_cast<std::int32_t>(entry.labels.size()));
            for (const auto& [value, label] : entry.labels) {
                body.i32(entry.width).text(value, static_cast<std::size_t>(entry.width));
                body.i32(static_cast<std::int32_t>(label.size())).raw(label);
            }
        }
        return extension(21, std::string(body.bytes.begin(), body.bytes.end()));
    }

    // A compressed command block of eight codes.
    SavBuilder& codes(std::initializer_list<int> c) {
        std::size_t n = 0;
        for (const int v : c) {
            bytes.push_back(static_cast<std::uint8_t>(v));
            ++n;
        }
        // Code 0 is padding that readers skip. Longer lists are not cut, so pass at most eight
        // codes.
        for (; n < 8; ++n) bytes.push_back(0);
        return *this;
    }

private:
    void valueLabelEntry(std::uint64_t value, const std::string& label) {
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        pushLabel(label);
    }
    void pushLabel(const std::string& label) {
        bytes.push_back(static_cast<std::uint8_t>(label.size()));
        // Length byte and text together fill a multiple of eight: 7 bytes of label take 8 in all,
        // 8 bytes take 16. The single length byte limits labels to 255 bytes.
        text(label, (label.size() + 8) / 8 * 8 - 1);
    }
    SavBuilder& labelIndices(const std::vector<std::int32_t>& indices) {
        // Indices count 8-byte slots, so continuation records of strings count too.
        i32(4).i32(static_cast<std::int32_t>(indices.size()));
        for (const auto i : indices) i32(i);
        return *this;
    }
};

}  // namespace zentra::testing
