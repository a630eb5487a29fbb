// libFuzzer target: any bytes given as a delimited text file are decoded by the encoding cascade
// and imported, or refused with the importer's own errors, never a crash or a hang. Built and
// run by tools/run_fuzzers.sh; the kept corpus is replayed with the tests.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/import/csv_importer.h"
#include "core/import/text_decoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoded = zentra::TextDecoding::decode(std::string(reinterpret_cast<const char*>(data), size));
    if (!decoded) return 0;
    try {
        (void)zentra::CSVImporter{}.importCSV("fuzz.csv", std::string(decoded->text.view()));
    } catch (const zentra::CSVParserError&) {
    } catch (const zentra::CSVImportError&) {
    }
    return 0;
}
