/*
 * Keeps three process-wide callbacks that setters replace and import code calls synchronously on
 * its own thread; no lock guards them, so set them while no import runs.
 */
#include "core/import/import_test_hooks.h"

#include <utility>

namespace zentra {

namespace {

// Returns a reference, so the setter assigns the very object that importFileOpened tests and
// calls.
std::function<void(const std::filesystem::path&)>& openedHook() {
    static std::function<void(const std::filesystem::path&)> hook;
    return hook;
}

std::function<void()>& betweenPassesHook() {
    static std::function<void()> hook;
    return hook;
}

std::function<void(std::size_t)>& watchLookHook() {
    static std::function<void(std::size_t)> hook;
    return hook;
}

}  // namespace

void setImportFileOpenedHook(std::function<void(const std::filesystem::path&)> hook) { openedHook() = std::move(hook); }

void importFileOpened(const std::filesystem::path& path) {
    if (openedHook()) openedHook()(path);
}

void setImportBetweenPassesHook(std::function<void()> hook) { betweenPassesHook() = std::move(hook); }

void betweenImportPasses() {
    if (betweenPassesHook()) betweenPassesHook()();
}

void setImportWatchLookHook(std::function<void(std::size_t)> hook) { watchLookHook() = std::move(hook); }

void importWatchLooked(std::size_t rowsTaken) {
    // passWatched calls this with 0 before checking its watch, so a change the hook makes can stop
    // that same stretch.
    if (watchLookHook()) watchLookHook()(rowsTaken);
}

}  // namespace zentra
