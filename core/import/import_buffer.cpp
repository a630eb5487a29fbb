/*
 * Holds an import's bytes in page-granular memory that comes either from an anonymous mapping
 * grown on demand or from a guarded read-only mapping of the file itself. Both kinds share one
 * pointer, size and capacity, and a set mapped_ tells them apart. Memory goes back to the system
 * in whole pages while the address range stays reserved until unmap, so offsets into the buffer
 * keep their meaning throughout.
 */
#include "core/import/import_buffer.h"

#include "core/model/large_pages.h"

#include <algorithm>
#include <new>
#include <utility>
#include <sys/mman.h>
#include <unistd.h>

namespace zentra {

namespace {

std::size_t bufferPageSize() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

}  // namespace

bool ImportBuffer::changed() const { return mapped_ && file_watch::changed(*mapped_); }

ImportBuffer::~ImportBuffer() { unmap(); }

// The source is left with a null data_, so its destructor unmaps nothing.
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

// Leaves size_, capacity_ and released_ as they were: the destructor needs them no more, and move
// assignment overwrites them next.
void ImportBuffer::unmap() {
    if (!data_) return;
    // Unguarded first: a mapping made later at the same address is none of this file's.
    if (mapped_) file_watch::unguard(*mapped_);
    ::munmap(data_, capacity_);
    mapped_.reset();
    data_ = nullptr;
}

void ImportBuffer::reserve(std::size_t capacity) {
    if (capacity <= capacity_) return;
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192.
    capacity = (capacity + bufferPageSize() - 1) / bufferPageSize() * bufferPageSize();
    void* memory = data_ ? ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                         : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // Thrown before any member changes, so a failed growth leaves the old mapping in place and
    // still owned.
    if (memory == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<char*>(memory);
    capacity_ = capacity;
    adviseLargePages(data_, capacity_);  // the buffer is filled whole straight away
}

bool ImportBuffer::mapFile(int descriptor, std::size_t size) {
    if (data_) return false;
    file_watch::Mapping mapping = file_watch::mapGuarded(descriptor, size);
    if (!mapping.data) return false;
    data_ = mapping.data;
    size_ = capacity_ = size;
    mapped_ = std::move(mapping.file);
    return true;
}

void ImportBuffer::resize(std::size_t size) {
    // At least doubling keeps repeated small growths from remapping each time: at capacity 8192, a
    // size of 8193 reserves 16384.
    if (size > capacity_) reserve(std::max(size, capacity_ * 2));
    size_ = size;
}

void ImportBuffer::release(std::size_t offset) {
    // Rounds down, so the page holding `offset` stays: with 4096-byte pages, 10000 releases up to
    // 8192.
    const std::size_t end = std::min(offset, size_) / bufferPageSize() * bufferPageSize();
    if (end <= released_) return;
    ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

bool ImportBuffer::readMapped(std::size_t offset, char* into, std::size_t size) const {
    return mapped_ && file_watch::readAt(*mapped_, offset, into, size);
}

void ImportBuffer::giveBackMapped(std::size_t from, std::size_t to) {
    if (!mapped_) return;
    // The start rounds up and the end down, sparing pages only partly in range: with 4096-byte
    // pages, [5000, 20000) gives back [8192, 16384).
    const std::size_t begin = std::max(from, released_) + bufferPageSize() - 1;
    const std::size_t first = begin / bufferPageSize() * bufferPageSize();
    const std::size_t end = std::min(to, size_) / bufferPageSize() * bufferPageSize();
    if (end > first) ::madvise(data_ + first, end - first, MADV_DONTNEED);
}

}  // namespace zentra
