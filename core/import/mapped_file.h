#pragma once

#include "core/import/import_error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <sys/stat.h>

namespace zentra {

// Files for a releasable buffer from this size on are mapped rather than read.
inline constexpr std::uint64_t kImportMappedFrom = std::uint64_t{64} << 10;

// Whether the open file's size or modification time differ from `before`'s. A file only added to
// counts as changed too: its size and time cannot tell it from one rewritten in place.
bool fileChangedSince(int descriptor, const struct stat& before);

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

}  // namespace zentra
