#pragma once

#include "core/import/mapped_file.h"

#include <cstddef>
#include <memory>
#include <string_view>

namespace zentra {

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
    // Gives back this process's memory of the whole pages within [from, to) of a mapped file, which
    // stay in the system's file cache: unlike release, the bytes there may be read again, from the
    // file. Nothing for bytes read, which have no other copy.
    void giveBackMapped(std::size_t from, std::size_t to);
    // Whether the bytes are a mapped file's.
    bool mapped() const { return mapped_ != nullptr; }
    // Copies [offset, offset + size) of a mapped file's bytes from the file itself into `into`,
    // leaving the mapping untouched: a pass that looks at every byte once, before the bytes are
    // read through the mapping, then costs this process none of the file's pages. False where
    // the file no longer holds them (it was cut short) or cannot be read.
    bool readMapped(std::size_t offset, char* into, std::size_t size) const;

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
