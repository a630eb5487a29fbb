// One import of the file ZENTRA_IMPORT_FILE (.csv/.txt/.tsv, .sav or .dta), in a process of its
// own, for tools/step_address_limit.sh, which runs it under `ulimit -v` stepped upward and on
// one or four cores. With ZENTRA_HIDE_ADDRESS_LIMIT=1 the import guards do not see the limit
// (the process still has it), which shows where an import really fails. The outcome is the
// counter `outcome` and a line on standard error:
//   OUTCOME 0  imported
//   OUTCOME 1  refused with the memory sentence (the guard before the body, or the running charge)
//   OUTCOME 2  failed late: ran out of memory part way
//   OUTCOME 3  another error
// A process that ends by a signal or abort is a late failure too (the script tells).
//
// The figures of 2026-12-16 are in tools/step_address_limit.sh.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "core/import/csv_importer.h"
#include "core/import/import_file.h"
#include "core/import/stat_package_importer.h"

namespace {

int importOnce(const std::filesystem::path& file, std::string& message) {
    // Outside the import: the first use of ICU maps its data, which a program that imports has
    // long done (a process that cannot do even this ends without an outcome).
    const std::string extension = zentra::lowercasedExtension(file);
    try {
        if (extension == "sav") {
            (void)zentra::StatPackageImporter{}.importSPSS(file);
        } else if (extension == "dta") {
            (void)zentra::StatPackageImporter{}.importStata(file);
        } else {
            (void)zentra::CSVImporter{zentra::CSVParser{}, zentra::VariableClassifier{}}.importCSV(file);
        }
        return 0;
    } catch (const zentra::ImportFileError& error) {
        message = error.what();
        return error.kind() == zentra::ImportFileError::Kind::tooLarge ? 1
               : error.kind() == zentra::ImportFileError::Kind::outOfMemory ? 2
                                                                             : 3;
    } catch (const std::bad_alloc&) {
        message = "bad_alloc";
        return 2;
    } catch (const std::exception& error) {
        message = error.what();
        return 3;
    }
}

void BM_ImportUnderLimit(benchmark::State& state) {
    const char* name = std::getenv("ZENTRA_IMPORT_FILE");
    if (!name) {
        state.SkipWithError("ZENTRA_IMPORT_FILE names no file");
        return;
    }
    if (const char* hide = std::getenv("ZENTRA_HIDE_ADDRESS_LIMIT"); hide && std::string(hide) == "1") {
        zentra::setImportAddressSpaceHook([] { return std::optional<zentra::AddressSpace>(); });
    }
    int outcome = 0;
    std::string message;
    for (auto _ : state) outcome = importOnce(name, message);
    state.counters["outcome"] = outcome;
    std::fprintf(stderr, "OUTCOME %d %s\n", outcome, message.c_str());
}
BENCHMARK(BM_ImportUnderLimit)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
