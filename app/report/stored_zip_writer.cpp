/*
 * Builds a zip archive in one growing byte buffer. addFile appends a header, the name and the
 * data, and records an Entry; finish walks those entries and appends the central directory and the
 * end record, which point back at the recorded offsets. Both check their limits before the first
 * append, so a refusal leaves output as it was. Files must not be added after finish, which
 * appends to the same buffer, and dosTime and dosDate should not change in between, because both
 * headers of an entry carry them.
 */
#include "app/report/stored_zip_writer.h"

#include <array>
#include <limits>

namespace zentra {

namespace CRC32 {
namespace {

const std::array<std::uint32_t, 256>& table() {
    // A function-local static is initialised once, thread-safely, on first use.
    static const std::array<std::uint32_t, 256> values = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // Each step handles one bit, lowest first. 128 shifts down to 1 in seven steps and the
            // eighth gives 0xEDB88320, which is t[128].
            for (int k = 0; k < 8; ++k) c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return values;
}

}  // namespace

std::uint32_t checksum(const QByteArray& data) {
    const auto& t = table();
    std::uint32_t value = 0xFFFFFFFFu;
    for (char byte : data) value = t[(value ^ std::uint8_t(byte)) & 0xFFu] ^ (value >> 8);
    // With no data the inversion cancels the all-ones start, so an empty file has checksum 0.
    return ~value;
}

}  // namespace CRC32

namespace {

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();
constexpr qsizetype kMax16 = std::numeric_limits<std::uint16_t>::max();
// The fixed fields addFile writes add up to this: 4 + 5*2 + 3*4 + 2*2 = 30. The size checks rely
// on it, so it must follow any change to those fields.
constexpr qsizetype kLocalHeaderSize = 30;
constexpr qsizetype kCentralHeaderSize = 46;

}  // namespace

void ZipWriter::appendU32(std::uint32_t value) {
    // Lowest byte first, as zip requires: 0x04034B50 goes out as 50 4B 03 04.
    for (int shift = 0; shift < 32; shift += 8) output.append(char((value >> shift) & 0xFFu));
}

void ZipWriter::appendU16(std::uint16_t value) {
    output.append(char(value & 0xFFu));
    output.append(char((value >> 8) & 0xFFu));
}

bool ZipWriter::addFile(const QString& name, const QByteArray& data) {
    const QByteArray nameBytes = name.toUtf8();
    const std::uint64_t offset = std::uint64_t(output.size());
    // Summed in 64 bits so that the total cannot wrap before it meets the limit.
    const std::uint64_t end = offset + kLocalHeaderSize + nameBytes.size() + data.size();
    if (nameBytes.size() > kMax16 || entries.size() >= kMax16 ||
        std::uint64_t(data.size()) > kMax32 || offset > kMax32 || end > kMax32)
        return false;

    Entry entry{nameBytes, CRC32::checksum(data), std::uint32_t(data.size()),
                std::uint32_t(offset)};
    appendU32(0x04034B50u);
    appendU16(20);  // version needed to extract
    appendU16(0);   // flags
    appendU16(0);   // stored
    appendU16(dosTime);
    appendU16(dosDate);
    appendU32(entry.crc32);
    // Compressed and uncompressed size, equal because the data is stored as it is.
    appendU32(entry.size);
    appendU32(entry.size);
    appendU16(std::uint16_t(nameBytes.size()));
    appendU16(0);  // extra field length
    output.append(nameBytes);
    output.append(data);
    entries.push_back(std::move(entry));
    return true;
}

std::optional<QByteArray> ZipWriter::finish() {
    const std::uint64_t directoryStart = std::uint64_t(output.size());
    std::uint64_t directorySize = 0;
    for (const Entry& entry : entries) directorySize += kCentralHeaderSize + entry.name.size();
    // 22 is the length of the end record without a comment. One entry "a.txt" of 3 bytes gives 38
    // + 51 + 22 = 111 bytes.
    if (directoryStart > kMax32 || directorySize > kMax32 ||
        directoryStart + directorySize + 22 > kMax32)
        return std::nullopt;

    for (const Entry& entry : entries) {
        appendU32(0x02014B50u);
        appendU16(20);  // version made by
        appendU16(20);  // version needed to extract
        appendU16(0);   // flags
        appendU16(0);   // stored
        appendU16(dosTime);
        appendU16(dosDate);
        appendU32(entry.crc32);
        appendU32(entry.size);
        appendU32(entry.size);
        appendU16(std::uint16_t(entry.name.size()));
        appendU16(0);  // extra field length
        appendU16(0);  // comment length
        appendU16(0);  // disk number start
        appendU16(0);  // internal attributes
        appendU32(0);  // external attributes
        appendU32(entry.localHeaderOffset);
        output.append(entry.name);
    }
    appendU32(0x06054B50u);
    appendU16(0);
    appendU16(0);
    appendU16(std::uint16_t(entries.size()));
    appendU16(std::uint16_t(entries.size()));
    appendU32(std::uint32_t(directorySize));
    appendU32(std::uint32_t(directoryStart));
    appendU16(0);  // comment length
    return output;
}

}  // namespace zentra
