#pragma once

#include "core/import/import_error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <sys/stat.h>

namespace zentra {

// Files for a releasable buffer from this size on are mapped rather than read.
inline constexpr std::uint64_t kImportMappedFrom = std::uint64_t{64} << 10;

// Whether the open file's size, modification time or change time differ from `before`'s. A file
// only added to counts as changed too: its size and times cannot tell it from one rewritten in
// place. The change time is what no program can set back: a rewrite whose writer then restores
// the old modification time (a copy or sync that keeps times, `touch -r`) or that falls within one
// tick of a coarse clock still moves it. So does a rename over the file's name, its deletion, a
// change of its permissions or a new hard link to it: the file read is then no longer the one
// the user named, or may not be, and counts as changed too. What remains unseen is a rewrite of
// the same size on a file system that keeps no change times, within one tick of its clock.
bool fileChangedSince(int descriptor, const struct stat& before);

// For tests: called where a reader of a mapped file has measured what it will read (the length
// of its decoded text, the memory its dictionary needs) and is about to read the same bytes again,
// which another program may rewrite in between. Empty: none.
void setImportBetweenPassesHook(std::function<void()> hook);
// Calls that hook, if any.
void betweenImportPasses();

namespace file_watch {
struct WatchedFile;
}

// Watches the files mapped on this thread (ImportBuffer::mapFile) while it lives: whether any was
// cut short (its pages past the new end then read as zeros rather than end the process), rewritten
// or added to since it was opened, by its size and times (fileChangedSince). Watches nest; a file
// is watched by the innermost. Files are mapped only while a watch lives on the thread.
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
    // Whether the mapped file changed since it was mapped (FileChangeWatch); false for bytes read,
    // which are judged once read. May be asked on any thread, to stop a long read early.
    bool changed() const;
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
    // as zeros. False when the file cannot be mapped, or cannot be guarded so, or no watch lives
    // on this thread to tell of a change (it is then to be read).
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
