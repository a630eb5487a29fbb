#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentra {

// Every import reads its file whole into memory, then holds its cells (their texts and where
// each ends) and, once analyses ask, each column's numbers. Each importer states how many bytes
// of memory it needs at its peak per byte of its file (measured: tools/measure_import_memory.sh);
// a file whose import would need more memory than the process can have is refused unread. This
// is the factor for a file read whole with nothing built from it.
inline constexpr std::uint64_t kImportMemoryPerFileByte = 4;

// The memory this process can be given now: the smallest of the system's estimate of the
// memory available without swapping, the room left under the memory limits of the control
// groups it runs in (cgroup v2 memory.max, cgroup v1 memory.limit_in_bytes, each less what the
// group holds beyond file cache it can drop) and the room left under its address-space limit
// (ulimit -v).
std::uint64_t availableMemory();

// The same from a system whose /proc and /sys lie under `root` (a folder that stands in for
// them in tests), with the room its address-space limit leaves (nothing: no limit).
std::uint64_t availableMemory(const std::filesystem::path& root, std::optional<std::uint64_t> addressSpaceRoom);


// This process's address-space limit (ulimit -v) and the address space it takes now.
struct AddressSpace {
    std::uint64_t limit = 0;
    std::uint64_t used = 0;
};

// The address-space limit the import guards see: the process's own (nothing when it has none),
// unless a hook stands in for it (tests; a benchmark that hides the limit from the guards to
// find where an import really fails). An empty hook gives the process's own back.
std::optional<AddressSpace> importAddressSpace();
void setImportAddressSpaceHook(std::function<std::optional<AddressSpace>()> hook);

// The room left under the address-space limit importAddressSpace() gives; nothing without one.
std::optional<std::uint64_t> addressSpaceRoom();

// Files for a releasable buffer from this size on are mapped rather than read.
inline constexpr std::uint64_t kImportMappedFrom = std::uint64_t{64} << 10;

// Reading the file failed before any importer saw its content, or (changedWhileRead) the file
// changed while it was read.
class ImportFileError : public std::exception {
public:
    enum class Kind { notFound, permissionDenied, notAFile, notRegularFile, tooLarge, outOfMemory, readFailed,
                      changedWhileRead };

    static ImportFileError notFound(std::string fileName);
    static ImportFileError permissionDenied(std::string fileName);
    static ImportFileError notAFile(std::string fileName);
    // A pipe, a device or a socket: never read, as a read could wait for ever.
    static ImportFileError notRegularFile(std::string fileName);
    // The import of a file of sizeBytes would need neededBytes of memory, more than the
    // availableBytes there are. The need is shown rounded up and the available memory rounded
    // down, so the one always reads larger than the other.
    // `atLeast`: the need is a floor (an import refused part way, whose rest cannot be judged).
    static ImportFileError tooLarge(std::string fileName, std::uint64_t sizeBytes, std::uint64_t neededBytes,
                                    std::uint64_t availableBytes, bool atLeast = false);
    // The same where the process's address-space limit, `limitBytes`, is what leaves too little
    // room: closing other programs cannot help there. The need counts the address space the
    // process takes besides the import.
    static ImportFileError tooLargeForAddressLimit(std::string fileName, std::uint64_t sizeBytes,
                                                   std::uint64_t neededBytes, std::uint64_t limitBytes,
                                                   bool atLeast = false);
    // The import of a file of sizeBytes ran out of memory part way (an allocation failed).
    static ImportFileError outOfMemory(std::string fileName, std::uint64_t sizeBytes);
    static ImportFileError readFailed(std::string fileName, int errorNumber);
    // The file was cut short, rewritten or added to while it was read: what was read of it is
    // neither the old file nor the new one.
    static ImportFileError changedWhileRead(std::string fileName);

    Kind kind() const noexcept { return kind_; }
    const std::string& fileName() const noexcept { return fileName_; }
    // For tooLarge: the file's size, the need, what was available, and whether the need is a floor.
    std::uint64_t sizeBytes() const noexcept { return sizeBytes_; }
    std::uint64_t neededBytes() const noexcept { return neededBytes_; }
    std::uint64_t availableBytes() const noexcept { return availableBytes_; }
    bool needAtLeast() const noexcept { return atLeast_; }
    // For tooLarge: the address-space limit is what was short (tooLargeForAddressLimit).
    bool fromAddressLimit() const noexcept { return addressLimit_; }
    const char* what() const noexcept override { return message_.c_str(); }

    friend bool operator==(const ImportFileError& a, const ImportFileError& b) {
        return a.kind_ == b.kind_ && a.fileName_ == b.fileName_ && a.message_ == b.message_;
    }

private:
    ImportFileError(Kind kind, std::string fileName, std::string message)
        : kind_(kind), fileName_(std::move(fileName)), message_(std::move(message)) {}

    // A tooLarge error with its figures.
    static ImportFileError memoryShort(std::string fileName, std::string message, std::uint64_t sizeBytes,
                                       std::uint64_t neededBytes, std::uint64_t availableBytes, bool atLeast,
                                       bool addressLimit);

    Kind kind_;
    std::string fileName_;
    std::string message_;
    std::uint64_t sizeBytes_ = 0;
    std::uint64_t neededBytes_ = 0;
    std::uint64_t availableBytes_ = 0;
    bool atLeast_ = false;
    bool addressLimit_ = false;
};

// What an import may hold, and on how many threads it may run. Without an address-space limit,
// the memory it is given (availableBytes) on every usable core. Under a limit, the room left
// there must also hold the file, mapped whole (from kImportMappedFrom), and for every thread
// past the first its stack (as large as the stack limit says) and the heap arena of 64 MiB the C
// library reserves for it; a thread that cannot start or have an arena of its own costs nothing,
// so an import runs on as many threads as leave room for its need, down to one.
class MemoryRoom {
public:
    MemoryRoom(std::uint64_t fileBytes, std::uint64_t availableBytes);  // under importAddressSpace()
    MemoryRoom(std::uint64_t fileBytes, std::uint64_t availableBytes, std::optional<AddressSpace> space);

    // What the import may be charged on `threads` threads (on one: the most it may be).
    std::uint64_t budget(unsigned threads = 1) const;
    // The most threads, up to usableCores(), that leave room for `need`; one when none does.
    unsigned threadsFor(std::uint64_t need) const;
    // The memory sentence for a need past `budget`, saying where the budget comes from.
    ImportFileError tooLarge(std::string fileName, std::uint64_t sizeBytes, std::uint64_t neededBytes,
                             std::uint64_t budget, bool atLeast = false) const;
    // A refusal made against one of budget()'s figures, said as tooLarge says it; any other
    // error as it is.
    ImportFileError restated(const ImportFileError& error) const;
    // read(), its refusal restated.
    template <typename Read>
    auto guarded(Read&& read) const {
        try {
            return read();
        } catch (const ImportFileError& error) {
            if (error.kind() != ImportFileError::Kind::tooLarge) throw;
            throw restated(error);
        }
    }

private:
    std::uint64_t overhead(unsigned threads) const;

    std::uint64_t fileBytes_;
    std::uint64_t availableBytes_;
    std::optional<AddressSpace> space_;
    std::uint64_t threadBytes_ = 0;  // a thread's stack and arena
};

// Throws notRegularFile for a path naming a pipe, a device or a socket (a symbolic link counts by
// what it points at), without opening it; anything else (a folder, a missing file) is left to
// the reader, which says why.
void refuseSpecialFile(const std::filesystem::path& path);

// At most the first `count` bytes of the file, read before its guard to judge its shape (a
// header field, cells per byte); empty when it cannot be opened or is no regular file (the
// guarded read then says why).
std::string readFileHead(const std::filesystem::path& path, std::size_t count);

// The whole content of the file. Refuses, without reading, a file whose import would need more
// than availableBytes of memory (memoryPerFileByte per byte of the file); a file that grows while
// it is read is cut off at the same limit and refused too. The file is opened without waiting
// and read only when it is a regular file. A file whose size or modification time differ at the
// end of the read from those it was opened with is refused with changedWhileRead (one only
// added to as well: the two cannot tell it from one rewritten in place).
std::string readImportFile(const std::filesystem::path& path, std::uint64_t availableBytes = availableMemory(),
                           std::uint64_t memoryPerFileByte = kImportMemoryPerFileByte);

namespace file_watch {
struct WatchedFile;
}

// Watches the files mapped on this thread (ImportBuffer::mapFile) while it lives: whether any was
// cut short (its pages past the new end then read as zeros rather than end the process), rewritten
// or added to since it was opened, by its size and modification time. Watches nest; a file is
// watched by the innermost.
class FileChangeWatch {
public:
    FileChangeWatch();
    ~FileChangeWatch();
    FileChangeWatch(const FileChangeWatch&) = delete;
    FileChangeWatch& operator=(const FileChangeWatch&) = delete;

    // Whether a watch lives on this thread.
    static bool active();
    // Adds a file mapped on this thread to the innermost watch (none: not watched).
    static void watch(std::shared_ptr<file_watch::WatchedFile> file);
    bool changed() const;

private:
    std::vector<std::shared_ptr<file_watch::WatchedFile>> files_;
    FileChangeWatch* outer_;
};

// What `import` returns, unless a file it mapped changed before it returned: then whatever it
// returned or threw is dropped and changedWhileRead is thrown, as its reader may have read half
// the old file and half the new one, or zeros where the file was cut.
template <typename Import>
auto importUnchanged(const std::string& fileName, Import&& import) -> decltype(import()) {
    FileChangeWatch watch;
    try {
        auto result = import();
        if (watch.changed()) throw ImportFileError::changedWhileRead(fileName);
        return result;
    } catch (...) {
        if (watch.changed()) throw ImportFileError::changedWhileRead(fileName);
        throw;
    }
}

// For tests: called once an import has opened its file, judged its head and decided to read it,
// before the rest of it is read (a mapped file's bytes are read by the importer afterwards).
// Empty: none.
void setImportFileOpenedHook(std::function<void(const std::filesystem::path&)> hook);

// A file's bytes in memory of their own, which can be given back from the front as they are
// used up: an importer that turns the text into cells need not hold the whole file and all its
// cells at once.
class ImportBuffer {
public:
    ImportBuffer() = default;
    ~ImportBuffer();
    ImportBuffer(ImportBuffer&& other) noexcept;
    ImportBuffer& operator=(ImportBuffer&& other) noexcept;
    ImportBuffer(const ImportBuffer&) = delete;
    ImportBuffer& operator=(const ImportBuffer&) = delete;

    std::string_view bytes() const { return {data_, size_}; }
    // Gives back the whole pages before `offset`; the bytes there must not be read afterwards.
    void release(std::size_t offset);

    // For filling the buffer.
    char* data() { return data_; }
    std::size_t size() const { return size_; }
    void reserve(std::size_t capacity);
    void resize(std::size_t size);
    // Maps the first `size` bytes of the open file, read-only, instead of copying them: the
    // pages are the system's file cache's, so nothing is copied or cleared. The file is watched
    // by the thread's FileChangeWatch: should it be cut short, its pages past the new end read
    // as zeros. False when the file cannot be mapped, or cannot be guarded so (it is then to be
    // read).
    bool mapFile(int descriptor, std::size_t size);

private:
    void unmap();

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t released_ = 0;
    std::shared_ptr<file_watch::WatchedFile> mapped_;  // the file mapped; none for bytes read
};

// readImportFile, into a buffer that can be given back as it is read; its need per byte of the
// file may be a fraction.
ImportBuffer readImportFileReleasable(const std::filesystem::path& path,
                                      std::uint64_t availableBytes = availableMemory(),
                                      double memoryPerFileByte = kImportMemoryPerFileByte);

// The same for an importer whose need per byte is judged from the file's first `headBytes`:
// `perFileByteOfHead` is given them (fewer for a shorter file; none when the file is empty)
// where the file is mapped, so the head is neither read twice nor copied, and what it returned
// comes back in `perFileByte`. A file that cannot be opened is refused before it is called.
ImportBuffer readImportFileReleasable(const std::filesystem::path& path, std::uint64_t availableBytes,
                                      std::size_t headBytes,
                                      const std::function<double(std::string_view head)>& perFileByteOfHead,
                                      double& perFileByte);

// The size of the file in bytes, or nothing when it cannot be had (for messages only).
std::optional<std::uint64_t> fileSize(const std::filesystem::path& path);

// Size in the unit a person reads it in: "2.1 GB", "640 KB", "12 bytes" (decimal units,
// one decimal below ten, locale-independent), rounded to the nearest shown digit or, for a
// bound that must hold, up or down.
enum class ByteRounding { nearest, up, down };
std::string byteCountText(std::uint64_t bytes, ByteRounding rounding = ByteRounding::nearest);

// The extension as importers compare it: the text after the last dot of the last path
// component, lower-cased; empty when the name has no dot.
std::string lowercasedExtension(const std::filesystem::path& path);

}  // namespace zentra
