#include "core/import/mapped_file.h"

#include "core/model/large_pages.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zentra {

bool fileChangedSince(int descriptor, const struct stat& before) {
    struct stat now {};
    if (::fstat(descriptor, &now) != 0) return true;
    return now.st_size != before.st_size || now.st_mtim.tv_sec != before.st_mtim.tv_sec ||
           now.st_mtim.tv_nsec != before.st_mtim.tv_nsec;
}

namespace {

std::size_t pageSize() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

namespace file_watch {

// A mapped file as it was when mapped, through a descriptor of its own.
struct WatchedFile {
    int descriptor = -1;
    struct stat opened {};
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
};
constexpr std::size_t kGuardedMappings = 64;
GuardedMapping guardedMappings[kGuardedMappings];
struct sigaction previousBusAction {};
std::uintptr_t guardedPageSize = 4096;

void onBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (GuardedMapping& mapping : guardedMappings) {
        const std::uintptr_t begin = mapping.begin.load(std::memory_order_acquire);
        const std::uintptr_t end = mapping.end.load(std::memory_order_acquire);
        if (begin == 0 || address < begin || address >= end) continue;
        // Zeros in place of the file from this page on: the read goes on, and whoever reads the
        // file learns it changed once the reading is done. No lock is held and no destructor
        // skipped, as a jump out of here would.
        const std::uintptr_t page = address & ~(guardedPageSize - 1);
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                   0) == MAP_FAILED) {
            break;
        }
        if (std::atomic<bool>* cut = mapping.cut.load(std::memory_order_acquire)) cut->store(true);
        return;
    }
    // Not a mapped import file: as if this handler were not there.
    if ((previousBusAction.sa_flags & SA_SIGINFO) != 0 && previousBusAction.sa_sigaction) {
        previousBusAction.sa_sigaction(signal, info, context);
        return;
    }
    if (previousBusAction.sa_handler != SIG_DFL && previousBusAction.sa_handler != SIG_IGN) {
        previousBusAction.sa_handler(signal);
        return;
    }
    // The default action (a bus error ignored would only be raised again): the process ends with
    // the signal, pending until this handler returns.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
    ::raise(SIGBUS);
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
        mapping.cut.store(cut, std::memory_order_release);
        mapping.end.store(reinterpret_cast<std::uintptr_t>(data) + length, std::memory_order_release);
        mapping.begin.store(reinterpret_cast<std::uintptr_t>(data), std::memory_order_release);
        return static_cast<int>(k);
    }
    return -1;
}

void unguardMapping(int slot) {
    GuardedMapping& mapping = guardedMappings[static_cast<std::size_t>(slot)];
    mapping.begin.store(0, std::memory_order_release);
    mapping.end.store(0, std::memory_order_release);
    mapping.cut.store(nullptr, std::memory_order_release);
    mapping.taken.store(false, std::memory_order_release);
}

thread_local FileChangeWatch* innermostWatch = nullptr;

}  // namespace

FileChangeWatch::FileChangeWatch() : outer_(innermostWatch) { innermostWatch = this; }

FileChangeWatch::~FileChangeWatch() { innermostWatch = outer_; }

bool FileChangeWatch::active() { return innermostWatch != nullptr; }

void FileChangeWatch::watch(std::shared_ptr<file_watch::WatchedFile> file) {
    if (innermostWatch) innermostWatch->files_.push_back(std::move(file));
}

bool FileChangeWatch::changed() const {
    return std::any_of(files_.begin(), files_.end(), [](const auto& file) { return file->changed(); });
}

ImportBuffer::~ImportBuffer() { unmap(); }

ImportBuffer::ImportBuffer(ImportBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      released_(std::exchange(other.released_, 0)),
      mapped_(std::move(other.mapped_)) {}

ImportBuffer& ImportBuffer::operator=(ImportBuffer&& other) noexcept {
    if (this != &other) {
        unmap();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        released_ = std::exchange(other.released_, 0);
        mapped_ = std::move(other.mapped_);
    }
    return *this;
}

void ImportBuffer::unmap() {
    if (!data_) return;
    // Unguarded first: a mapping made later at the same address is none of this file's.
    if (mapped_) unguardMapping(mapped_->slot);
    ::munmap(data_, capacity_);
    mapped_.reset();
    data_ = nullptr;
}

void ImportBuffer::reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    capacity = (capacity + pageSize() - 1) / pageSize() * pageSize();
    void* memory = data_ ? ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                         : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(memory);
    capacity_ = capacity;
    adviseLargePages(data_, capacity_);  // the buffer is filled whole straight away
}

bool ImportBuffer::mapFile(int descriptor, std::size_t size) {
    if (data_ || size == 0 || !busErrorsGuarded()) return false;
    auto file = std::make_shared<file_watch::WatchedFile>();
    file->descriptor = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (file->descriptor < 0 || ::fstat(file->descriptor, &file->opened) != 0) return false;
    file->opened.st_size = static_cast<off_t>(size);  // what is mapped, whatever the file holds now
    void* memory = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (memory == MAP_FAILED) return false;
    file->slot = guardMapping(static_cast<const char*>(memory), (size + pageSize() - 1) / pageSize() * pageSize(),
                              &file->cut);
    if (file->slot < 0) {
        ::munmap(memory, size);
        return false;
    }
    data_ = static_cast<char*>(memory);
    size_ = capacity_ = size;
    mapped_ = file;
    FileChangeWatch::watch(std::move(file));
    return true;
}

void ImportBuffer::resize(std::size_t size) {
    if (size > capacity_) reserve(std::max(size, capacity_ * 2));
    size_ = size;
}

void ImportBuffer::release(std::size_t offset) {
    const std::size_t end = std::min(offset, size_) / pageSize() * pageSize();
    if (end <= released_) return;
    ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

}  // namespace zentra
