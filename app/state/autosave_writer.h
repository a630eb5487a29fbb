#pragma once

// The one place a window's autosave file is written or removed. Writes may run on a worker
// thread while the window writes synchronously on quitting; each write names the revision of the
// work it holds, and a write never replaces the file with older work than the file already holds
// (or than a removal that came after it). A write that fails leaves the earlier file intact.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace zentra {

class AutosaveWriter {
public:
    // Encodes and writes revision `revision` unless the file already holds that or later work.
    // `encode` runs only when the write goes ahead (nothing: encoding failed, nothing written).
    // True when this call wrote the file.
    bool write(const QString& path, std::uint64_t revision, const std::function<std::optional<QByteArray>()>& encode);
    // Removes the file and marks every write of up to `revision` as out of date.
    void discard(const QString& path, std::uint64_t revision);

private:
    std::mutex mutex_;
    std::optional<std::uint64_t> settled_;  // the latest revision written or discarded
};

}  // namespace zentra
