#include "core/import/mapped_file.h"

#include "core/model/imported_dataset.h"
#include "core/model/import_readiness_builder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <utility>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zentra {

bool fileChangedSince(int descriptor, const struct stat& before) {
    struct stat now {};
    if (::fstat(descriptor, &now) != 0) return true;
    return now.st_size != before.st_size || now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != before.st_mtim.tv_nsec || now.st_ctim.tv_sec != before.st_ctim.tv_sec ||
           now.st_ctim.tv_nsec != before.st_ctim.tv_nsec;
}

std::optional<bool> openForWriting(int descriptor) {
    // A lease held makes a writer that opens the file wait, and its break is told by a signal,
    // SIGIO unless another is named, whose default ends the process: SIGURG, which is ignored
    // unless handled, is named (on the open file, not the process). The lease is given back at
    // once, so a writer waits no longer than these calls.
    if (::fcntl(descriptor, F_SETSIG, SIGURG) != 0) return std::nullopt;
    if (::fcntl(descriptor, F_SETLEASE, F_RDLCK) == 0) {
        ::fcntl(descriptor, F_SETLEASE, F_UNLCK);
        return false;
    }
    // EAGAIN: open for writing somewhere. Anything else (EACCES for a file of another owner,
    // EINVAL where leases cannot be had) tells nothing.
    if (errno == EAGAIN) return true;
    return std::nullopt;
}

FileWriters fileWriters(int descriptor, const struct timespec& openedAt) {
    const std::optional<bool> writers = openForWriting(descriptor);
    if (!writers || !*writers) return FileWriters::none;
    struct stat now {};
    if (::fstat(descriptor, &now) != 0) return FileWriters::beingWritten;
    const auto nanoseconds = [](const struct timespec& time) {
        return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    };
    const std::int64_t lastWritten = std::max(nanoseconds(now.st_mtim), nanoseconds(now.st_ctim));
    const std::int64_t windowStart = nanoseconds(openedAt) - std::int64_t{kRecentWriteSeconds} * 1'000'000'000;
    return lastWritten >= windowStart ? FileWriters::beingWritten : FileWriters::heldIdle;
}

namespace {

std::size_t mappedPageSize() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

namespace file_watch {

// A mapped file as it was when mapped, through a descriptor of its own.
struct WatchedFile {
    int descriptor = -1;
    struct stat opened {};
    struct timespec openedAt {};
    std::atomic<bool> cut{false};  // a read past its end found no page there
    int slot = -1;                 // its entry among the guarded mappings

    WatchedFile() = default;
    WatchedFile(const WatchedFile&) = delete;
    WatchedFile& operator=(const WatchedFile&) = delete;
    ~WatchedFile() {
        if (descriptor >= 0) ::close(descriptor);
    }
    bool changed() const { return cut.load() || fileChangedSince(descriptor, opened); }
};

}  // namespace file_watch

namespace {

// The mapped import files, looked up by the bus error handler, which may take no lock: a read
// of a page past the end of a file cut short since it was mapped raises SIGBUS on whichever
// thread reads it. With every entry taken, files are read rather than mapped.
struct GuardedMapping {
    std::atomic<std::uintptr_t> begin{0};  // none while 0
    std::atomic<std::uintptr_t> end{0};
    std::atomic<std::atomic<bool>*> cut{nullptr};
    std::atomic<bool> taken{false};
    // Handlers looking at this entry: raised before its bounds are read, so that the entry is not
    // given up (and its range unmapped, perhaps to be taken by another allocation) while a
    // handler is about to map zeros over it.
    std::atomic<int> inside{0};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free &&
                  std::atomic<std::atomic<bool>*>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "the bus error handler may only use atomics that take no lock");
constexpr std::size_t kGuardedMappings = 64;
GuardedMapping guardedMappings[kGuardedMappings];
struct sigaction previousBusAction {};
std::uintptr_t guardedPageSize = 4096;

// Maps zeros over a guarded mapping from the page of `address` on, when `address` lies inside one;
// whether it did.
bool zeroFillGuarded(std::uintptr_t address) {
    for (GuardedMapping& mapping : guardedMappings) {
        mapping.inside.fetch_add(1);
        const std::uintptr_t begin = mapping.begin.load();
        const std::uintptr_t end = mapping.end.load();
        const bool inside = begin != 0 && address >= begin && address < end;
        bool filled = false;
        if (inside) {
            // Zeros in place of the file from this page on: the read goes on, and whoever reads the
            // file learns it changed once the reading is done. No lock is held and no destructor
            // skipped, as a jump out of here would.
            const std::uintptr_t page = address & ~(guardedPageSize - 1);
            filled = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                            MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
            if (std::atomic<bool>* cut = mapping.cut.load(); filled && cut) cut->store(true);
        }
        mapping.inside.fetch_sub(1);
        if (inside) return filled;
    }
    return false;
}

// A bus error sent by a program (kill, sigqueue) rather than raised by a read, taken as the action
// before the guard would take it, the guard staying in place: the default ends the process (the
// action is put back and the signal sent again, to be taken once this handler returns), an
// ignored signal is dropped, and a handler is called with the signal's own information and
// context under its own mask, once only where it asked to be reset.
void passSentBusError(int signal, siginfo_t* info, void* context) {
    const struct sigaction previous = previousBusAction;
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) return;
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_DFL) {
        ::sigaction(SIGBUS, &previous, nullptr);
        siginfo_t again = *info;
        if (::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::syscall(SYS_gettid), signal, &again) != 0) ::raise(signal);
        return;
    }
    if ((previous.sa_flags & SA_RESETHAND) != 0) {
        // Reset as the system resets it on entry: later bus errors take the default.
        previousBusAction.sa_flags = 0;
        previousBusAction.sa_handler = SIG_DFL;
    }
    sigset_t mask = previous.sa_mask;
    if ((previous.sa_flags & SA_NODEFER) == 0) sigaddset(&mask, signal);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &mask, &before);
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
        previous.sa_sigaction(signal, info, context);
    } else {
        previous.sa_handler(signal);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void onBusError(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    if (info->si_code <= 0) {
        // Sent by a program: no read of a mapped file, so nothing to judge by an address.
        passSentBusError(signal, info, context);
    } else if (!zeroFillGuarded(reinterpret_cast<std::uintptr_t>(info->si_addr))) {
        // A fault outside every guarded mapping, as if this handler were not there: the action
        // before it is put back, and the fault, once this handler returns, is raised again under
        // it with its own flags and mask (a fault under SIG_IGN ends the process as the default
        // does).
        ::sigaction(SIGBUS, &previousBusAction, nullptr);
    }
    errno = savedErrno;
}

// Whether the bus error handler is in place: installed once, and not replaced since.
bool busErrorsGuarded() {
    static const bool installed = [] {
        guardedPageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&action.sa_mask);
        return ::sigaction(SIGBUS, &action, &previousBusAction) == 0;
    }();
    struct sigaction current {};
    return installed && ::sigaction(SIGBUS, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) != 0 &&
           current.sa_sigaction == onBusError;
}

int guardMapping(const char* data, std::size_t length, std::atomic<bool>* cut) {
    for (std::size_t k = 0; k < kGuardedMappings; ++k) {
        GuardedMapping& mapping = guardedMappings[k];
        bool expected = false;
        if (!mapping.taken.compare_exchange_strong(expected, true)) continue;
        mapping.cut.store(cut);
        mapping.end.store(reinterpret_cast<std::uintptr_t>(data) + length);
        mapping.begin.store(reinterpret_cast<std::uintptr_t>(data));
        return static_cast<int>(k);
    }
    return -1;
}

// Gives up an entry once no handler is inside it: after this the range may be unmapped.
void unguardMapping(int slot) {
    GuardedMapping& mapping = guardedMappings[static_cast<std::size_t>(slot)];
    mapping.begin.store(0);
    // A handler that raised the count after this store sees no bounds; one that raised it before
    // may still map over the range, and is waited for.
    while (mapping.inside.load() > 0) ::sched_yield();
    mapping.end.store(0);
    mapping.cut.store(nullptr);
    mapping.taken.store(false);
}

thread_local FileChangeWatch* innermostWatch = nullptr;

}  // namespace

FileChangeWatch::FileChangeWatch() : outer_(innermostWatch) { innermostWatch = this; }

FileChangeWatch::~FileChangeWatch() { innermostWatch = outer_; }

bool FileChangeWatch::active() { return innermostWatch != nullptr; }

void FileChangeWatch::watch(std::shared_ptr<file_watch::WatchedFile> file) {
    if (innermostWatch) innermostWatch->files_.push_back(std::move(file));
}

void FileChangeWatch::noteHeldForWriting() {
    if (innermostWatch) innermostWatch->heldForWriting_ = true;
}

bool FileChangeWatch::changedSoFar() { return innermostWatch && innermostWatch->changed(); }

const FileChangeWatch* FileChangeWatch::innermost() { return innermostWatch; }

bool FileChangeWatch::changed() const {
    return std::any_of(files_.begin(), files_.end(), [](const auto& file) { return file->changed(); });
}

void FileChangeWatch::judge(const std::string& fileName) {
    for (const auto& file : files_) {
        if (fileChangedSince(file->descriptor, file->opened)) throw ImportFileError::changedWhileRead(fileName);
    }
    for (const auto& file : files_) {
        // A page that could not be read, in a file whose size and times are as they were: no cut
        // but a read error, such as a disk's, which a second import may not meet.
        if (file->cut.load()) throw ImportFileError::readFailed(fileName, EIO);
    }
    for (const auto& file : files_) {
        switch (fileWriters(file->descriptor, file->openedAt)) {
        case FileWriters::beingWritten: throw ImportFileError::changedWhileRead(fileName);
        case FileWriters::heldIdle: heldForWriting_ = true; break;
        case FileWriters::none: break;
        }
    }
}

bool FileChangeWatch::heldForWriting() const { return heldForWriting_; }

void addHeldForWritingNote(ImportedDataset& dataset) {
    auto& issues = dataset.importMetadata.issues;
    issues.insert(issues.begin(), ImportReadinessBuilder::fileNoteIssue(kHeldForWritingNote));
}

namespace file_watch {

Mapping mapGuarded(int descriptor, std::size_t size) {
    // Without a watch nobody would learn that the file was cut short and read as zeros.
    if (size == 0 || !FileChangeWatch::active() || !busErrorsGuarded()) return {};
    auto file = std::make_shared<WatchedFile>();
    file->descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (file->descriptor < 0 || ::fstat(file->descriptor, &file->opened) != 0) return {};
    ::clock_gettime(CLOCK_REALTIME, &file->openedAt);
    file->opened.st_size = static_cast<off_t>(size);  // what is mapped, whatever the file holds now
    void* memory = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (memory == MAP_FAILED) return {};
    const std::size_t pages = (size + mappedPageSize() - 1) / mappedPageSize() * mappedPageSize();
    file->slot = guardMapping(static_cast<const char*>(memory), pages, &file->cut);
    if (file->slot < 0) {
        ::munmap(memory, size);
        return {};
    }
    FileChangeWatch::watch(file);
    return {static_cast<char*>(memory), std::move(file)};
}

void unguard(const WatchedFile& file) { unguardMapping(file.slot); }

bool changed(const WatchedFile& file) { return file.changed(); }

bool readAt(const WatchedFile& file, std::size_t offset, char* into, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::pread(file.descriptor, into, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        offset += static_cast<std::size_t>(got);
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace file_watch

}  // namespace zentra
