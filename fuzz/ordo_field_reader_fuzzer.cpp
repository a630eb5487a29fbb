// libFuzzer target: any bytes given to the field-study package reader give a package or nothing,
// never a crash, a hang or a huge allocation. An input whose first byte is odd (as "{" is) is the manifest
// itself, stored in a one-entry archive here, so the fuzzer reaches the manifest's layout
// without having to invent ZIP structures; any other input (as "PK" is) is the archive as it is. Built and
// run by tools/run_fuzzers.sh; the kept corpus is replayed with the tests.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/import/ordo_field_reader.h"

namespace {

void putLittleEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A stored (uncompressed) archive holding one entry named manifest.json.
std::vector<std::uint8_t> storedManifestArchive(const std::uint8_t* data, std::size_t size) {
    static const char name[] = "manifest.json";
    const std::uint32_t nameLength = sizeof name - 1;
    const auto length = static_cast<std::uint32_t>(size);
    std::vector<std::uint8_t> zip;
    putLittleEndian(zip, 0x04034B50, 4);
    putLittleEndian(zip, 20, 2);
    putLittleEndian(zip, 0, 2);
    putLittleEndian(zip, 0, 2);  // stored
    putLittleEndian(zip, 0, 4);
    putLittleEndian(zip, 0, 4);  // the CRC is not checked
    putLittleEndian(zip, length, 4);
    putLittleEndian(zip, length, 4);
    putLittleEndian(zip, nameLength, 2);
    putLittleEndian(zip, 0, 2);
    zip.insert(zip.end(), name, name + nameLength);
    zip.insert(zip.end(), data, data + size);
    const auto directory = static_cast<std::uint32_t>(zip.size());
    putLittleEndian(zip, 0x02014B50, 4);
    putLittleEndian(zip, 20, 2);
    putLittleEndian(zip, 20, 2);
    putLittleEndian(zip, 0, 2);
    putLittleEndian(zip, 0, 2);
    putLittleEndian(zip, 0, 4);
    putLittleEndian(zip, 0, 4);
    putLittleEndian(zip, length, 4);
    putLittleEndian(zip, length, 4);
    putLittleEndian(zip, nameLength, 2);
    for (int i = 0; i < 4; ++i) putLittleEndian(zip, 0, 2);
    putLittleEndian(zip, 0, 4);
    putLittleEndian(zip, 0, 4);
    zip.insert(zip.end(), name, name + nameLength);
    const auto directorySize = static_cast<std::uint32_t>(zip.size()) - directory;
    putLittleEndian(zip, 0x06054B50, 4);
    putLittleEndian(zip, 0, 4);
    putLittleEndian(zip, 1, 2);
    putLittleEndian(zip, 1, 2);
    putLittleEndian(zip, directorySize, 4);
    putLittleEndian(zip, directory, 4);
    putLittleEndian(zip, 0, 2);
    return zip;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] % 2 == 1) {
        const std::vector<std::uint8_t> archive = storedManifestArchive(data, size);
        (void)zentra::OrdoFieldReader::read(archive);
    } else {
        (void)zentra::OrdoFieldReader::read({data, size});
    }
    return 0;
}
