#pragma once

#include "core/import/import_error.h"
#include "core/import/import_test_hooks.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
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

// Whether another descriptor, in this process or another, has the open file open for writing (a
// writable shared mapping counts): told by a read lease taken on `descriptor`, which must be open
// read-only, and given back at once. Nothing where no lease can be had: a file of another owner,
// a file system without leases (NFS, some FUSE ones), leases turned off.
std::optional<bool> openForWriting(int descriptor);

// A file held open for writing is taken as being written when its modification or change time
// lies within this many seconds before it was opened, or later.
inline constexpr std::time_t kRecentWriteSeconds = 2;

// What the writers of an open file say of what was read of it. The kernel sets a file's times as
// a write begins and its bytes land afterwards; a program storing through pages of a shared
// mapping it had already written moves no time at all. Neither shows in the file's size or
// times (fileChangedSince), but both hold the file open for writing.
enum class FileWriters {
    none,            // nobody has it open for writing, or that cannot be told
    heldIdle,        // held open for writing, last written long before it was opened
    beingWritten,    // held open for writing, and written lately: what was read may be mixed
};
// `openedAt`: when the file was opened (CLOCK_REALTIME, as file times are).
FileWriters fileWriters(int descriptor, const struct timespec& openedAt);

// What remains unseen: a program holding the file open for writing, on a file system without
// leases or in a file of another owner, whose write began before the file was opened, or that
// stores through pages of a shared mapping it had already written; and on any file system, such
// a program whose last write began before the window above (it then imports, with a note that
// another program had it open for writing), or one that opens the file for writing, writes and
// closes it again, all between the two looks, within one tick of the file system's clock.

// The sentence added to the report of a file imported while another program held it open for
// writing, though it had not written to it lately.
inline constexpr const char* kHeldForWritingNote =
    "Another program had the file open for writing while it was imported, though it had not changed it lately. "
    "If that program saves the file again, import it again.";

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
// Whether the file was cut short, or changed since it was mapped, by its size and times: cheap
// enough to ask between blocks of rows, from any thread.
bool changed(const WatchedFile& file);
// Reads `size` bytes of the file at `offset` into `into` with no use of its mapping; false where
// fewer were there (the file was cut short) or the read failed.
bool readAt(const WatchedFile& file, std::size_t offset, char* into, std::size_t size);

}  // namespace file_watch

// Watches the files mapped on this thread (ImportBuffer::mapFile) while it lives: whether any was
// cut short (its pages past the new end then read as zeros rather than end the process), rewritten
// or added to since it was opened, by its size and times (fileChangedSince), or is being written
// by a program that holds it open (fileWriters). Watches nest; a file is watched by the
// innermost. Files are mapped only while a watch lives on the thread.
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
    // Notes on the innermost watch that a file read under it was held open for writing by a
    // program that had not written it lately (none: nothing noted).
    static void noteHeldForWriting();
    // Whether a file watched by this thread's innermost watch has changed by its size and times
    // so far (none: false): for a reader to stop early between blocks of rows.
    static bool changedSoFar();
    // This thread's innermost watch (none: nullptr), for the threads of a pass over a mapped
    // file's bytes that this thread waits for to ask whether a file it watches has changed.
    static const FileChangeWatch* innermost();
    // Whether a file watched has changed by its size and times so far; may be asked on any thread.
    bool changed() const;

    // Throws what the files watched say once read: changedWhileRead for a file cut short,
    // rewritten, added to or being written by a program that holds it open; readFailed for one
    // whose pages could not be read while it stayed as it was (an I/O error).
    void judge(const std::string& fileName);
    // Whether a file read under this watch was held open for writing, though not written lately.
    bool heldForWriting() const;

private:
    std::vector<std::shared_ptr<file_watch::WatchedFile>> files_;
    FileChangeWatch* outer_;
    bool heldForWriting_ = false;
};

// Passes over the whole of a text that may lie in a mapped file (the checks of its encoding
// before its rows are read or it is decoded) look at the file's watch before every stretch of
// this many bytes, on whichever thread reads the stretch: a file being added to then stops the
// import within a few MiB rather than once the pass has read every page of it, each of which
// counts in the import's size while the file stays mapped. A look is one fstat.
inline constexpr std::size_t kBytesBetweenWatchLooks = std::size_t{4} << 20;

// Calls stretch(from, to) over [begin, end) in stretches of kBytesBetweenWatchLooks, each end
// moved on to boundary(end) (at most `end`), until one returns false (then false). With a watch
// (`watch`: FileChangeWatch::innermost() on the thread that started the pass), each stretch is
// first looked at (importWatchLooked, no rows taken), and stopped(), which throws, is called once
// a file the watch watches has changed.
template <typename Stretch, typename Stopped, typename Boundary>
bool passWatched(const FileChangeWatch* watch, std::size_t begin, std::size_t end, Stretch&& stretch,
                 Stopped&& stopped, Boundary&& boundary) {
    for (std::size_t from = begin; from < end;) {
        if (watch) {
            importWatchLooked(0);
            if (watch->changed()) stopped();
        }
        std::size_t to = end - from > kBytesBetweenWatchLooks ? boundary(from + kBytesBetweenWatchLooks) : end;
        if (to <= from || to > end) to = end;
        if (!stretch(from, to)) return false;
        from = to;
    }
    return true;
}
template <typename Stretch, typename Stopped>
bool passWatched(const FileChangeWatch* watch, std::size_t begin, std::size_t end, Stretch&& stretch,
                 Stopped&& stopped) {
    return passWatched(watch, begin, end, std::forward<Stretch>(stretch), std::forward<Stopped>(stopped),
                       [](std::size_t at) { return at; });
}

struct ImportedDataset;
// Adds kHeldForWritingNote to the data set's report, first among its notes.
void addHeldForWritingNote(ImportedDataset& dataset);

// What `import` returns, unless a file it mapped changed before it returned: then whatever it
// returned or threw is dropped and changedWhileRead is thrown, as its reader may have read half
// the old file and half the new one, or zeros where the file was cut (readFailed where the file
// stayed as it was and its pages could not be read). A data set from a file that another
// program held open for writing, though it had not written it lately, says so in its report.
template <typename Import>
auto importUnchanged(const std::string& fileName, Import&& import) -> decltype(import()) {
    FileChangeWatch watch;
    try {
        auto result = import();
        watch.judge(fileName);
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(result)>, ImportedDataset>) {
            if (watch.heldForWriting()) addHeldForWritingNote(result);
        }
        return result;
    } catch (...) {
        watch.judge(fileName);
        throw;
    }
}

}  // namespace zentra
