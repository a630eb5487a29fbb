#pragma once

#include "core/import/import_error.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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

namespace file_watch {

struct WatchedFile;

// Maps the first `size` bytes of the open file read-only, under the bus error guard, and has the
// thread's innermost FileChangeWatch watch it (ImportBuffer::mapFile); nothing where it cannot.
struct Mapping {
    char* data = nullptr;
    std::shared_ptr<WatchedFile> file;
};
Mapping mapGuarded(int descriptor, std::size_t size);
// Takes the guard off a file mapped so, before its range is unmapped.
void unguard(const WatchedFile& file);
// Whether the file was cut short, or changed since it was mapped.
bool changed(const WatchedFile& file);

}  // namespace file_watch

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
}  // namespace zentra
