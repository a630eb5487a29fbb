// Feeds arbitrary bytes to the zip reader: listing, reading every entry and unpacking into a
// scratch folder. Any ZipError is an expected answer; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "core/import/zip_archive_reader.h"

namespace Zip = zentra::ZipArchiveReader;

namespace {

const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "zentra-zip-fuzz-XXXXXX").string();
        return std::filesystem::path(mkdtemp(pattern.data()));
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    Zip::ZipLimits limits;
    limits.maxTotalBytes = std::int64_t{64} << 20;
    limits.maxEntryBytes = std::int64_t{64} << 20;
    try {
        int read = 0;
        for (const std::string& name : Zip::entryNames(bytes, limits)) {
            (void)Zip::sanitizedPath(name);
            if (++read > 32) break;
            try {
                (void)Zip::entryData(bytes, name, limits);
            } catch (const Zip::ZipError&) {
            }
        }
    } catch (const Zip::ZipError&) {
    }
    const std::filesystem::path out = scratchFolder() / "out";
    try {
        Zip::extract(bytes, out, limits);
    } catch (const Zip::ZipError&) {
    } catch (const std::filesystem::filesystem_error&) {
        // Two entries such as "a" and "a/b" cannot both be files; the platform refuses.
    }
    std::error_code ec;
    std::filesystem::remove_all(out, ec);
    return 0;
}
