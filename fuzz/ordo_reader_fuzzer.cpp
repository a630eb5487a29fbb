// libFuzzer target: any bytes given to the survey package reader give a package or nothing,
// never a crash, a hang or a huge allocation. Built and run by tools/run_fuzzers.sh; the kept
// corpus is replayed with the tests.
#include <cstddef>
#include <cstdint>

#include "core/import/ordo_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)zentra::OrdoReader::read({data, size});
    return 0;
}
