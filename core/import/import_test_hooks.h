#pragma once

// Points inside an import where a test may act as another program would (rewrite or cut the
// file). Each hook is empty unless a test sets it; an empty hook is not called.

#include <cstddef>
#include <filesystem>
#include <functional>

namespace zentra {

// Called once an import has opened its file, judged its head and decided to read it, before the
// rest of it is read (a mapped file's bytes are read by the importer afterwards).
void setImportFileOpenedHook(std::function<void(const std::filesystem::path&)> hook);
void importFileOpened(const std::filesystem::path& path);

// Called where a reader of a mapped file has measured what it will read (the length of its
// decoded text, the memory its dictionary needs) and is about to read the same bytes again,
// which another program may rewrite in between.
void setImportBetweenPassesHook(std::function<void()> hook);
void betweenImportPasses();

// Called where a reader, between blocks of rows, looks whether its file has changed so far (to
// stop there rather than read the rest), with the rows it had taken.
void setImportWatchLookHook(std::function<void(std::size_t rowsTaken)> hook);
void importWatchLooked(std::size_t rowsTaken);

}  // namespace zentra
