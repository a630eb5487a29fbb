/*
 * Reads ZIP archives held in memory and hands out their entries as files, byte vectors or pieces
 * for a visitor. Each way in first lets centralDirectoryEntries find the end record and list the
 * entries; the overloads that take a path load the whole file before that. Where contents are
 * wanted, checkEntryBounds must accept an entry before entryPayload locates its packed bytes and
 * unpack copies or inflates them into a Sink. A Budget shared by the entries of one call carries
 * the running total, so the order of check first, unpack second is what bounds the output.
 */
#include "core/import/zip_archive_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <functional>
#include <system_error>

namespace zentra {
namespace ZipArchiveReader {

// The message is built here once, so that what() can return a pointer without allocating. For
// notAZipFile the detail plays no part in the text.
ZipError::ZipError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {
    switch (kind_) {
        case Kind::corruptArchive:
            message_ = "The archive is damaged. " + detail_;
            break;
        case Kind::unsupported:
            message_ = "The archive uses an unsupported feature. " + detail_;
            break;
        case Kind::notAZipFile:
            message_ = "The file is not a ZIP archive.";
            break;
    }
}

ZipError ZipError::corruptArchive(std::string detail) {
    return ZipError(Kind::corruptArchive, std::move(detail));
}
ZipError ZipError::unsupported(std::string detail) {
    return ZipError(Kind::unsupported, std::move(detail));
}
ZipError ZipError::notAZipFile() { return ZipError(Kind::notAZipFile, {}); }

namespace {

// The signatures as readUInt32 returns them: the file bytes 50 4B 05 06 read as 0x06054B50.
constexpr std::uint32_t kEndOfCentralDirectory = 0x06054B50;
constexpr std::uint32_t kCentralDirectoryHeader = 0x02014B50;
constexpr std::uint32_t kLocalFileHeader = 0x04034B50;
constexpr std::int64_t kEndRecordSize = 22;
// The comment after the end record has a 16-bit length, which limits how far back that record can
// start.
constexpr std::int64_t kMaxCommentLength = 65535;

// One central directory record. Sizes and offsets are 32-bit in the file but held in 64 bits, so
// sums such as offset plus size cannot overflow in the bounds checks.
struct Entry {
    std::string name;
    std::uint16_t method = 0;
    std::int64_t compressedSize = 0;
    std::int64_t uncompressedSize = 0;
    std::int64_t localHeaderOffset = 0;
};

using ByteView = std::span<const std::uint8_t>;

// Little-endian, byte by byte, so neither alignment nor the machine's byte order matters. There is
// no bounds check: the caller must have made sure that four bytes exist at this offset.
std::uint32_t readUInt32(ByteView data, std::int64_t at) {
    const auto* p = data.data() + at;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}

std::uint16_t readUInt16(ByteView data, std::int64_t at) {
    const auto* p = data.data() + at;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::string decimal(std::int64_t value) {
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    return std::string(buffer, end);
}

// Uses a larger unit only when it divides evenly: 1073741824 gives "1 GiB", 1572864 stays "1572864
// bytes".
std::string sizeText(std::int64_t bytes) {
    constexpr std::int64_t mib = std::int64_t{1} << 20;
    constexpr std::int64_t gib = std::int64_t{1} << 30;
    if (bytes >= gib && bytes % gib == 0) return decimal(bytes / gib) + " GiB";
    if (bytes >= mib && bytes % mib == 0) return decimal(bytes / mib) + " MiB";
    return decimal(bytes) + " bytes";
}

void appendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

// UTF-8 with every maximal ill-formed subsequence replaced by U+FFFD.
std::string decodeUtf8Lossy(ByteView bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        std::size_t need = 0;
        // The range allowed for the first continuation byte; later ones take 80 to BF. The
        // narrower ranges below refuse overlong forms (after E0 and F0), surrogates (after ED) and
        // code points above U+10FFFF (after F4).
        std::uint8_t lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            need = 2;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            need = 3;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            // 80 to C1 and F5 to FF cannot start a character, so each such byte becomes one
            // replacement of its own.
            appendReplacement(out);
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t got = 0;
        while (got < need && j < n) {
            const std::uint8_t c = bytes[j];
            const std::uint8_t low = got == 0 ? lo : 0x80;
            const std::uint8_t high = got == 0 ? hi : 0xBF;
            // The byte that does not fit is left at j and examined again as a possible start. E2
            // 82 41 therefore gives one replacement followed by "A".
            if (c < low || c > high) break;
            ++j;
            ++got;
        }
        if (got == need) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), j - i);
        } else {
            appendReplacement(out);
        }
        i = j;
    }
    return out;
}

// Lists the entries in directory order. Throws notAZipFile when there is no end record,
// unsupported for ZIP64 markers and corruptArchive for a record that does not fit. An archive with
// a count of 0 gives an empty list.
std::vector<Entry> centralDirectoryEntries(ByteView data, const ZipLimits& limits) {
    const auto n = static_cast<std::int64_t>(data.size());
    if (n < kEndRecordSize) throw ZipError::notAZipFile();

    std::int64_t eocd = -1;
    // The earliest place the end record can start, given the longest comment. For a file of 100000
    // bytes the search runs from 99978 down to 34443.
    const std::int64_t lowest = std::max<std::int64_t>(0, n - kEndRecordSize - kMaxCommentLength);
    // Searching backwards takes the last signature in the file. Starting 22 bytes before the end
    // keeps the fixed fields read below inside the data.
    for (std::int64_t at = n - kEndRecordSize; at >= lowest; --at) {
        if (readUInt32(data, at) == kEndOfCentralDirectory) {
            eocd = at;
            break;
        }
    }
    if (eocd < 0) throw ZipError::notAZipFile();

    const std::uint16_t count = readUInt16(data, eocd + 10);
    const std::uint32_t directoryOffset = readUInt32(data, eocd + 16);
    // Fields filled with ones mean that the real value is in a ZIP64 record. Taking them literally
    // would give a wrong offset or count.
    if (directoryOffset == 0xFFFFFFFFu || count == 0xFFFF) {
        throw ZipError::unsupported("ZIP64 archives are not supported.");
    }
    if (count > limits.maxEntryCount) {
        throw ZipError::corruptArchive("The archive lists " + decimal(count) +
                                       " entries, more than the limit of " +
                                       decimal(limits.maxEntryCount) + ".");
    }

    std::vector<Entry> entries;
    // Each record needs at least 46 bytes of the file, so this reserve is bounded by its size.
    entries.reserve(std::min<std::int64_t>(count, n / 46));
    std::int64_t p = directoryOffset;
    for (std::uint16_t k = 0; k < count; ++k) {
        // The offset comes from the file and may point anywhere, so the 46 fixed bytes must fit
        // before a field is read.
        if (p + 46 > n || readUInt32(data, p) != kCentralDirectoryHeader) {
            throw ZipError::corruptArchive("Central directory record is malformed.");
        }
        Entry entry;
        entry.method = readUInt16(data, p + 10);
        const std::uint32_t compressed = readUInt32(data, p + 20);
        const std::uint32_t uncompressed = readUInt32(data, p + 24);
        const std::int64_t nameLength = readUInt16(data, p + 28);
        const std::int64_t extraLength = readUInt16(data, p + 30);
        const std::int64_t commentLength = readUInt16(data, p + 32);
        const std::uint32_t localOffset = readUInt32(data, p + 42);
        if (p + 46 + nameLength > n) {
            throw ZipError::corruptArchive("Central directory record is truncated.");
        }
        // The same ZIP64 marker can appear in a single record even when the end record has
        // ordinary values.
        if (compressed == 0xFFFFFFFFu || uncompressed == 0xFFFFFFFFu ||
            localOffset == 0xFFFFFFFFu) {
            throw ZipError::unsupported("ZIP64 archives are not supported.");
        }
        entry.compressedSize = compressed;
        entry.uncompressedSize = uncompressed;
        entry.localHeaderOffset = localOffset;
        // Lookups by name compare against this decoded form, not the raw bytes in the archive.
        entry.name = decodeUtf8Lossy(data.subspan(static_cast<std::size_t>(p + 46),
                                                  static_cast<std::size_t>(nameLength)));
        entries.push_back(std::move(entry));
        // The extra field and the comment are skipped by length alone. If they lead past the end,
        // the check at the top of the next round catches it.
        p += 46 + nameLength + extraLength + commentLength;
    }
    return entries;
}

// Running total of unpacked bytes over one extraction, checked before anything is allocated.
struct Budget {
    // A reference, so the limits must outlive the budget.
    const ZipLimits& limits;
    std::int64_t archiveBytes;
    std::int64_t total = 0;
};

// What unpacking really produces: a stored entry is copied as its packed bytes, whatever size
// it declares, so its declared size must not let overlapping copies slip past the total.
std::int64_t unpackedSize(const Entry& entry) {
    return entry.method == 0 ? entry.compressedSize : entry.uncompressedSize;
}

// Call once for each entry, before its data is touched. The size is added to the total at the very
// end, so a refused entry leaves the budget unchanged.
void checkEntryBounds(const Entry& entry, Budget& budget) {
    const ZipLimits& limits = budget.limits;
    const std::int64_t size = unpackedSize(entry);
    if (size > limits.maxEntryBytes) {
        throw ZipError::corruptArchive("Entry " + entry.name + " unpacks to " + sizeText(size) +
                                       ", more than the limit of " +
                                       sizeText(limits.maxEntryBytes) + ".");
    }
    // With the default limits, 900 KiB from 2 KiB passes because it is under the 1 MiB floor,
    // while 300 MiB from 1 MiB is refused as more than 200 to 1.
    if (size > limits.ratioFloorBytes &&
        size > limits.maxCompressionRatio * std::max<std::int64_t>(entry.compressedSize, 1)) {
        throw ZipError::corruptArchive("Entry " + entry.name + " is compressed more than " +
                                       decimal(limits.maxCompressionRatio) +
                                       " to 1, as in a zip bomb.");
    }
    const std::int64_t total = budget.total + size;
    if (total > limits.maxTotalBytes) {
        throw ZipError::corruptArchive("The archive unpacks to more than the limit of " +
                                       sizeText(limits.maxTotalBytes) + ".");
    }
    // Several entries can point at the same packed bytes and each keep within its own ratio, so
    // the sum is also held against the size of the archive. By default a 2 MiB archive may unpack
    // to 400 MiB.
    if (total > limits.ratioFloorBytes &&
        total > limits.maxCompressionRatio * std::max<std::int64_t>(budget.archiveBytes, 1)) {
        throw ZipError::corruptArchive("The archive unpacks to more than " +
                                       decimal(limits.maxCompressionRatio) +
                                       " times its size, as in a zip bomb.");
    }
    budget.total = total;
}

// Receives an entry's unpacked bytes piece by piece, so a large entry never needs one buffer.
using Sink = std::function<void(const std::uint8_t*, std::size_t)>;

// Inflates into one reused 256 KiB buffer and passes on each filled part. The sink may already
// have received data when a failure is thrown, so its output counts only once this returns.
void inflateEntry(ByteView compressed, std::int64_t expectedSize, const std::string& name,
                  const Sink& sink) {
    const auto failure = [&] { return ZipError::corruptArchive("Could not decompress " + name + "."); };
    constexpr std::size_t chunk = std::size_t{1} << 18;
    std::vector<std::uint8_t> buffer(chunk);

    z_stream stream{};
    // Negative window bits select raw DEFLATE, as ZIP entries carry no zlib header or trailer; 15
    // allows the full 32 KiB window.
    if (inflateInit2(&stream, -15) != Z_OK) throw failure();
    // zlib declares its input pointer as non-const, but inflate does not write through it.
    stream.next_in = const_cast<Bytef*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::int64_t produced = 0;
    int rc = Z_OK;
    // Never produce more than the declared size plus one byte: that byte alone proves the entry
    // is longer than it claims, without letting a bomb run on. Z_BUF_ERROR (no progress) means
    // the input ended before the stream did.
    while (rc == Z_OK) {
        // At least 1 here, because the loop ends once produced passes expectedSize. For 300000
        // declared bytes the first round offers 262144 and, if that is filled, the next 37857.
        const std::int64_t room = expectedSize + 1 - produced;
        stream.next_out = buffer.data();
        stream.avail_out = static_cast<uInt>(std::min<std::int64_t>(room, chunk));
        rc = inflate(&stream, Z_NO_FLUSH);
        const auto got = static_cast<std::size_t>(stream.next_out - buffer.data());
        produced += static_cast<std::int64_t>(got);
        // Leaves before the sink is called, so the piece that exceeds the declared size is not
        // passed on.
        if (produced > expectedSize) break;
        if (got > 0) {
            try {
                sink(buffer.data(), got);
            } catch (...) {
                // z_stream has no destructor, so zlib's state must be released by hand before the
                // sink's exception goes on.
                inflateEnd(&stream);
                throw;
            }
        }
    }
    inflateEnd(&stream);
    // Both conditions are needed: a stream can end early with too few bytes, or yield the right
    // number without reaching its end mark.
    if (rc != Z_STREAM_END || produced != expectedSize) throw failure();
}

// The packed bytes of one entry, after checking that its header and data lie inside the
// archive and that this reader knows its method.
ByteView entryPayload(const Entry& entry, ByteView data) {
    const auto n = static_cast<std::int64_t>(data.size());
    const std::int64_t h = entry.localHeaderOffset;
    if (h + 30 > n || readUInt32(data, h) != kLocalFileHeader) {
        throw ZipError::corruptArchive("Local file header is malformed for " + entry.name + ".");
    }
    // The local header has its own name and extra lengths, which can differ from those in the
    // directory. With a name of 19 bytes and 28 extra bytes the data starts at h + 77. The packed
    // size still comes from the directory.
    const std::int64_t start = h + 30 + readUInt16(data, h + 26) + readUInt16(data, h + 28);
    if (start + entry.compressedSize > n) {
        throw ZipError::corruptArchive("Entry data is truncated for " + entry.name + ".");
    }
    if (entry.method != 0 && entry.method != 8) {
        throw ZipError::unsupported("Compression method " + decimal(entry.method) + " in " +
                                    entry.name + ".");
    }
    return data.subspan(static_cast<std::size_t>(start),
                        static_cast<std::size_t>(entry.compressedSize));
}

// One entry's unpacked bytes, handed to the sink piece by piece.
void unpack(const Entry& entry, ByteView payload, const Sink& sink) {
    if (entry.method == 0) {
        // A stored entry goes to the sink in a single call, however large, as its bytes are
        // already in memory.
        if (!payload.empty()) sink(payload.data(), payload.size());
    } else if (entry.uncompressedSize > 0) {
        // Reached only for a declared size above 0. For an empty entry the sink is not called at
        // all.
        inflateEntry(payload, entry.uncompressedSize, entry.name, sink);
    }
}

Bytes entryBytes(const Entry& entry, ByteView data) {
    const ByteView payload = entryPayload(entry, data);
    Bytes bytes;
    // Bounded: the declared size passed the limits before this call.
    bytes.reserve(static_cast<std::size_t>(unpackedSize(entry)));
    unpack(entry, payload, [&bytes](const std::uint8_t* p, std::size_t size) {
        bytes.insert(bytes.end(), p, p + size);
    });
    return bytes;
}

[[noreturn]] void throwFileError(const std::string& what, const std::filesystem::path& path,
                                 int error) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(error, std::generic_category()));
}

// Loads the whole archive. The limit is checked before the buffer is allocated, and an empty file
// gives an empty vector, which the directory search then rejects as not a ZIP file.
Bytes readArchiveFile(const std::filesystem::path& path, const ZipLimits& limits) {
    std::ifstream in(path, std::ios::binary);
    // The stream does not promise to set errno, so a general code stands in when it is 0.
    if (!in) throwFileError("cannot open the file", path, errno ? errno : ENOENT);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) throwFileError("cannot read the file", path, errno ? errno : EIO);
    if (size > limits.maxArchiveBytes) {
        throw ZipError::corruptArchive("The archive is larger than the limit of " +
                                       sizeText(limits.maxArchiveBytes) + ".");
    }
    Bytes bytes(static_cast<std::size_t>(size));
    in.seekg(0, std::ios::beg);
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
        throwFileError("cannot read the file", path, errno ? errno : EIO);
    }
    return bytes;
}

// Unpacks one entry straight into its file, so memory stays small whatever the entry's size.
// An entry whose data is damaged leaves a partial file; the caller removes the whole folder.
void writeEntry(const Entry& entry, ByteView data, const std::filesystem::path& target) {
    // Runs before the folder and file are made, so an entry with a bad header or an unknown method
    // leaves nothing on disk.
    const ByteView payload = entryPayload(entry, data);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) throwFileError("cannot write the file", target, errno ? errno : EIO);
    unpack(entry, payload, [&](const std::uint8_t* p, std::size_t size) {
        if (!out.write(reinterpret_cast<const char*>(p), static_cast<std::streamsize>(size))) {
            throwFileError("cannot write the file", target, errno ? errno : EIO);
        }
    });
    // Buffered data may not reach the disk until the close, so a full disk can show up here first.
    // Without the check after it, a cut-off file would pass as complete.
    out.close();
    if (!out) throwFileError("cannot write the file", target, errno ? errno : EIO);
}

// Compares text, so both paths must already be absolute and normalised. The added slash keeps
// /tmp/work2/a from counting as inside /tmp/work.
bool isInside(const std::filesystem::path& target, const std::filesystem::path& root) {
    const std::string rootText = root.string();
    const std::string prefix = rootText.ends_with('/') ? rootText : rootText + "/";
    return target.string().starts_with(prefix);
}

}  // namespace

std::optional<std::string> sanitizedPath(std::string_view name) {
    if (name.starts_with('/')) return std::nullopt;
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    std::string joined;
    bool any = false;
    std::size_t start = 0;
    // Runs while start is at most the size so that the last piece is handled too; that piece moves
    // start to size + 1. "xl//a.xml" becomes "xl/a.xml", and "xl/../a.xml" is refused even though
    // it would stay inside.
    while (start <= name.size()) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        const std::string_view piece = name.substr(start, slash - start);
        start = slash + 1;
        if (piece.empty()) continue;
        if (piece == "..") return std::nullopt;
        if (any) joined += '/';
        joined += piece;
        any = true;
    }
    if (!any) return std::nullopt;
    return joined;
}

void checkArchiveSize(std::uint64_t bytes, const ZipLimits& limits) {
    // A negative limit is raised to 0 first, since the cast to unsigned would otherwise turn it
    // into a huge one.
    if (bytes > static_cast<std::uint64_t>(std::max<std::int64_t>(limits.maxArchiveBytes, 0))) {
        throw ZipError::corruptArchive("The archive is larger than the limit of " +
                                       sizeText(limits.maxArchiveBytes) + ".");
    }
}

// Writes entries in directory order. When two have the same name, the later one replaces the
// earlier, as writeEntry truncates, and both count toward the budget.
void extract(std::span<const std::uint8_t> archive, const std::filesystem::path& destination,
             const ZipLimits& limits) {
    checkArchiveSize(archive.size(), limits);
    const std::vector<Entry> entries = centralDirectoryEntries(archive, limits);
    const std::filesystem::path root = std::filesystem::absolute(destination).lexically_normal();
    Budget budget{limits, static_cast<std::int64_t>(archive.size())};
    for (const Entry& entry : entries) {
        // Folder entries are skipped; writeEntry creates the parents that a file needs, so empty
        // folders do not appear.
        if (entry.name.ends_with('/')) continue;
        const auto escapes = [&] {
            return ZipError::corruptArchive("Entry name escapes the archive: " + entry.name);
        };
        const std::optional<std::string> relative = sanitizedPath(entry.name);
        if (!relative) throw escapes();
        const std::filesystem::path target = (root / *relative).lexically_normal();
        // A second check on the final path, after joining and normalising, independent of the
        // piece-by-piece check in sanitizedPath.
        if (!isInside(target, root)) throw escapes();
        checkEntryBounds(entry, budget);
        writeEntry(entry, archive, target);
    }
}

void extract(const std::filesystem::path& archive, const std::filesystem::path& destination,
             const ZipLimits& limits) {
    // The span passed on refers to this vector, which must live until the extraction returns.
    const Bytes bytes = readArchiveFile(archive, limits);
    extract(std::span<const std::uint8_t>(bytes), destination, limits);
}

std::optional<Bytes> entryData(std::span<const std::uint8_t> archive, std::string_view name,
                               const ZipLimits& limits) {
    if (static_cast<std::int64_t>(archive.size()) > limits.maxArchiveBytes) {
        throw ZipError::corruptArchive("The archive is larger than the limit of " +
                                       sizeText(limits.maxArchiveBytes) + ".");
    }
    const std::vector<Entry> entries = centralDirectoryEntries(archive, limits);
    for (const Entry& entry : entries) {
        if (entry.name != name) continue;
        // A new budget for each call, so the total limit covers this one entry and does not add up
        // over repeated calls.
        Budget budget{limits, static_cast<std::int64_t>(archive.size())};
        checkEntryBounds(entry, budget);
        return entryBytes(entry, archive);
    }
    return std::nullopt;
}

std::optional<Bytes> entryData(const std::filesystem::path& archive, std::string_view name,
                               const ZipLimits& limits) {
    const Bytes bytes = readArchiveFile(archive, limits);
    return entryData(std::span<const std::uint8_t>(bytes), name, limits);
}

// Reads the directory alone. The size has not been through checkEntryBounds, so it can be above
// the limits that entryData would enforce.
std::optional<std::int64_t> entrySize(std::span<const std::uint8_t> archive, std::string_view name,
                                      const ZipLimits& limits) {
    for (const Entry& entry : centralDirectoryEntries(archive, limits)) {
        if (entry.name == name) return unpackedSize(entry);
    }
    return std::nullopt;
}

void unpackEntries(std::span<const std::uint8_t> archive, EntryVisitor& visitor, const ZipLimits& limits) {
    if (static_cast<std::int64_t>(archive.size()) > limits.maxArchiveBytes) {
        throw ZipError::corruptArchive("The archive is larger than the limit of " +
                                       sizeText(limits.maxArchiveBytes) + ".");
    }
    const std::vector<Entry> entries = centralDirectoryEntries(archive, limits);
    Budget budget{limits, static_cast<std::int64_t>(archive.size())};
    for (const Entry& entry : entries) {
        if (entry.name.ends_with('/')) continue;
        // Asked before the bounds check, so entries the visitor declines use none of the budget
        // and cannot fail the call by their size.
        if (!visitor.beginEntry(entry.name)) continue;
        checkEntryBounds(entry, budget);
        // The visitor gets pieces before the entry is known to be intact, so it must discard them
        // if this throws. A wanted but empty entry brings no entryBytes call.
        unpack(entry, entryPayload(entry, archive), [&visitor](const std::uint8_t* p, std::size_t size) {
            visitor.entryBytes({p, size});
        });
    }
}

// Names are returned as listed, duplicates included and without the checks of sanitizedPath, so
// they must not be used directly as file paths.
std::vector<std::string> entryNames(std::span<const std::uint8_t> archive,
                                    const ZipLimits& limits) {
    std::vector<std::string> names;
    for (Entry& entry : centralDirectoryEntries(archive, limits)) {
        names.push_back(std::move(entry.name));
    }
    return names;
}

}  // namespace ZipArchiveReader
}  // namespace zentra
