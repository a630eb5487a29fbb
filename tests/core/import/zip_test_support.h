/*
 * Each entry is written twice, as a local header with its payload in one buffer and as a
 * central-directory record in another; the directory and the end record are appended once all
 * payloads are in place. A test fills an entry through zipEntry, changes the override fields it
 * needs, and passes the list to buildZip, which relies on putU16, putU32 and rawDeflate for the
 * bytes. The overrides reach only the directory record or the DEFLATE stream, so the two
 * descriptions of one entry can be made to disagree. writeBytes and readText move contents to and
 * from disk, for example below a ScratchFolder.
 */
#pragma once

// Builds small ZIP archives in memory for tests: stored or raw-DEFLATE entries, with knobs to
// make them wrong in the ways real damaged files are.

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zentra::testsupport {

struct TestZipEntry {
    std::string name;
    std::string data;
    int method = 8;                              // 0 stored, 8 deflated, anything else as given
    // The local header keeps the true size: with 5 bytes of data and 1000 here, the directory says
    // 1000 and the local header says 5.
    std::optional<std::uint32_t> declaredSize;   // central-directory uncompressed size override
    // Read only for method 8; entries of another method ignore it.
    bool finishStream = true;                    // false: the DEFLATE stream never ends
    std::optional<std::uint32_t> localOffset;    // central-directory local header offset override
};

inline TestZipEntry zipEntry(std::string name, std::string data, int method = 8) {
    TestZipEntry entry;
    entry.name = std::move(name);
    entry.data = std::move(data);
    entry.method = method;
    return entry;
}

// Low byte first, as ZIP stores integers: 0x0403 becomes 03 04. Bits above the low 16 are dropped,
// so values must stay below 65536.
inline void putU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

// Window bits of -15 ask zlib for a bare stream without its header and trailer, the form ZIP
// entries hold. The output buffer is sized up front from deflateBound, so a single deflate call
// takes the whole input and no loop is needed.
inline std::string rawDeflate(const std::string& data, bool finish) {
    z_stream s{};
    deflateInit2(&s, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&s, data.size()) + 16, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    // Z_SYNC_FLUSH writes out all the input but marks no block as final, so a reader gets the data
    // and then waits for more instead of seeing the end of the stream.
    deflate(&s, finish ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Sizes and offsets are cast to 32 bits and counts to 16, so this suits small archives. An empty
// list gives just the 22-byte end record.
inline std::vector<std::uint8_t> buildZip(const std::vector<TestZipEntry>& entries) {
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> directory;
    for (const auto& e : entries) {
        const std::string packed = e.method == 8 ? rawDeflate(e.data, e.finishStream) : e.data;
        // The checksum covers the unpacked bytes, as ZIP requires, and stays that of the real data
        // when declaredSize is set.
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        // Taken before the header is appended, since it must point at the header's first byte.
        // After a first entry with a one-letter name and 5 stored bytes, the second gets offset 30
        // + 1 + 5 = 36.
        const auto offset = static_cast<std::uint32_t>(out.size());
        putU32(out, 0x04034B50);
        putU16(out, 20);
        putU16(out, 0);
        putU16(out, static_cast<std::uint32_t>(e.method));
        putU32(out, 0);
        putU32(out, crc);
        putU32(out, static_cast<std::uint32_t>(packed.size()));
        putU32(out, static_cast<std::uint32_t>(e.data.size()));
        putU16(out, static_cast<std::uint32_t>(e.name.size()));
        putU16(out, 0);
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), packed.begin(), packed.end());

        putU32(directory, 0x02014B50);
        putU16(directory, 20);
        putU16(directory, 20);
        putU16(directory, 0);
        putU16(directory, static_cast<std::uint32_t>(e.method));
        putU32(directory, 0);
        putU32(directory, crc);
        putU32(directory, static_cast<std::uint32_t>(packed.size()));
        putU32(directory, e.declaredSize.value_or(static_cast<std::uint32_t>(e.data.size())));
        putU16(directory, static_cast<std::uint32_t>(e.name.size()));
        putU16(directory, 0);
        putU16(directory, 0);
        putU16(directory, 0);
        putU16(directory, 0);
        putU32(directory, 0);
        putU32(directory, e.localOffset.value_or(offset));
        directory.insert(directory.end(), e.name.begin(), e.name.end());
    }
    // Only local entries are in the buffer at this point, so its size is where the directory
    // begins; reading it after the insert would point past the directory.
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    putU32(out, 0x06054B50);
    putU16(out, 0);
    putU16(out, 0);
    putU16(out, static_cast<std::uint32_t>(entries.size()));
    putU16(out, static_cast<std::uint32_t>(entries.size()));
    putU32(out, static_cast<std::uint32_t>(directory.size()));
    putU32(out, directoryOffset);
    putU16(out, 0);
    return out;
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fresh folder below the system temporary folder, removed when the object goes.
class ScratchFolder {
public:
    ScratchFolder() {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, and path_
        // takes the finished name.
        std::string pattern = (std::filesystem::temp_directory_path() / "zentra-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        // With an error code, remove_all reports a failed removal without throwing; an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the folder while the other object still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace zentra::testsupport
