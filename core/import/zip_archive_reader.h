#pragma once

// Reader for ZIP archives (the subset workbooks and our own report files use): stored and
// DEFLATE entries, no ZIP64, no encryption checks. Reads from a file or from bytes in memory.

#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {
namespace ZipArchiveReader {

// Thrown for archives that cannot be read; what() is the user-facing message.
class ZipError : public std::exception {
public:
    enum class Kind { corruptArchive, unsupported, notAZipFile };

    static ZipError corruptArchive(std::string detail);
    static ZipError unsupported(std::string detail);
    static ZipError notAZipFile();

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }
    const char* what() const noexcept override { return message_.c_str(); }

    bool operator==(const ZipError& other) const {
        return kind_ == other.kind_ && detail_ == other.detail_;
    }

private:
    ZipError(Kind kind, std::string detail);

    Kind kind_;
    std::string detail_;
    std::string message_;
};

// Bounds that keep a hostile archive from exhausting memory or disk. A declared size is only
// trusted after it passed these checks, and inflating must produce exactly that size.
struct ZipLimits {
    std::int64_t maxArchiveBytes = std::int64_t{1} << 30;     // archive read into memory
    std::int64_t maxEntryBytes = std::int64_t{1} << 30;       // one unpacked entry
    std::int64_t maxTotalBytes = std::int64_t{1} << 30;       // all unpacked entries together
    std::int64_t maxEntryCount = 10000;
    // Above ratioFloorBytes unpacked, neither one entry nor the whole archive may unpack to more
    // than maxCompressionRatio times its packed size: real documents stay far below that.
    std::int64_t maxCompressionRatio = 200;
    std::int64_t ratioFloorBytes = std::int64_t{1} << 20;
};

using Bytes = std::vector<std::uint8_t>;

// Throws ZipError for an archive of `bytes` past limits.maxArchiveBytes, as every reader here
// would once it had it in memory: for a caller that reads the archive itself, to refuse it unread.
void checkArchiveSize(std::uint64_t bytes, const ZipLimits& limits = {});

// Unpacks every file entry of the archive below `destination` (which must exist or be
// creatable). Throws ZipError for a bad archive, std::filesystem::filesystem_error when a file
// cannot be read or written. Files written before an error stay; the caller removes the folder.
void extract(const std::filesystem::path& archive, const std::filesystem::path& destination,
             const ZipLimits& limits = {});
void extract(std::span<const std::uint8_t> archive, const std::filesystem::path& destination,
             const ZipLimits& limits = {});

// The unpacked bytes of the first entry whose name equals `name` exactly; nullopt when there is
// none. Creates no files.
std::optional<Bytes> entryData(const std::filesystem::path& archive, std::string_view name,
                               const ZipLimits& limits = {});
std::optional<Bytes> entryData(std::span<const std::uint8_t> archive, std::string_view name,
                               const ZipLimits& limits = {});

// The size the first entry named `name` unpacks to, as its directory record declares it (reading
// the entry holds it to that size); nullopt when there is no such entry.
std::optional<std::int64_t> entrySize(std::span<const std::uint8_t> archive, std::string_view name,
                                      const ZipLimits& limits = {});

// Receives the file entries of an archive one after another: an entry's name, then, when the
// visitor wants the entry, its unpacked bytes piece by piece as they are inflated. The visitor
// may throw to stop the unpacking; its exception passes through unchanged.
class EntryVisitor {
public:
    virtual ~EntryVisitor() = default;
    // Whether to unpack this entry; an entry not wanted is not inflated at all.
    virtual bool beginEntry(const std::string& name) = 0;
    virtual void entryBytes(std::span<const std::uint8_t> piece) = 0;
};

// Unpacks the file entries (folders are skipped) in directory order into the visitor, under the
// limits. No entry's declared size is used to reserve memory: the visitor holds what it keeps.
void unpackEntries(std::span<const std::uint8_t> archive, EntryVisitor& visitor, const ZipLimits& limits = {});

// Entry names in central-directory order, folders included, as decoded (invalid UTF-8 becomes
// U+FFFD).
std::vector<std::string> entryNames(std::span<const std::uint8_t> archive,
                                    const ZipLimits& limits = {});

// The checked relative path of an entry name: no leading "/", no ".." piece, no NUL byte, empty
// pieces dropped. nullopt when the name would escape the destination or names nothing.
std::optional<std::string> sanitizedPath(std::string_view name);

}  // namespace ZipArchiveReader
}  // namespace zentra
