#pragma once

#include "core/import/import_error.h"
#include "core/import/import_buffer.h"
#include "core/import/memory_room.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zentra {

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
// and read only when it is a regular file. A file whose size or times differ at the end of the
// read from those it was opened with (fileChangedSince) is refused with changedWhileRead (one
// only added to as well: they cannot tell it from one rewritten in place).
std::string readImportFile(const std::filesystem::path& path, std::uint64_t availableBytes = availableMemory(),
                           std::uint64_t memoryPerFileByte = kImportMemoryPerFileByte);

// readImportFile, into a buffer that can be given back as it is read; its need per byte of the
// file may be a fraction. A large file is mapped rather than read only while a FileChangeWatch
// lives on this thread (importUnchanged): mapped, it is judged by the watch once read.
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
// The extension as importers compare it: the text after the last dot of the last path
// component, lower-cased; empty when the name has no dot.
std::string lowercasedExtension(const std::filesystem::path& path);

}  // namespace zentra
