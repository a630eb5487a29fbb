// libFuzzer target: any bytes given as a Numbers document are checked and repacked for the
// converter, or refused with the importer's own error, never a crash, a hang or an allocation
// past the cap on what is unpacked (memory for 1 MB allowed here). The package handed on must
// itself be a sound archive. Built and run by tools/run_fuzzers.sh; the kept corpus is replayed
// with the tests.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/import/numbers_importer.h"
#include "core/import/zip_archive_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string package;
    try {
        package = zentra::NumbersImporter::checkedPackage({data, size}, "fuzz.numbers",
                                                          zentra::numbersMemoryNeed(std::size_t{1} << 20));
    } catch (const zentra::NumbersImportError&) {
        return 0;
    } catch (const zentra::ImportFileError&) {
        return 0;
    }
    // The cap held: 1 MB unpacked, plus headers no larger than the names and records they copy.
    if (package.size() > (std::size_t{1} << 20) + 4 * size) __builtin_trap();
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(package.data()), package.size());
    try {
        for (const std::string& name : zentra::ZipArchiveReader::entryNames(bytes)) {
            if (!zentra::ZipArchiveReader::entryData(bytes, name)) __builtin_trap();
        }
    } catch (const zentra::ZipArchiveReader::ZipError&) {
        __builtin_trap();  // the repacked archive is always readable
    }
    return 0;
}
