/*
 * Runs writes and removals under one mutex and compares revisions, so a late write of older work
 * is refused.
 */
#include "app/state/autosave_writer.h"

#include "app/state/atomic_file.h"

#include <QFile>

namespace zentra {

bool AutosaveWriter::write(const QString& path, std::uint64_t revision,
                           const std::function<std::optional<QByteArray>()>& encode) {
    const std::lock_guard lock(mutex_);
    if (settled_ && *settled_ >= revision) return false;
    const auto bytes = encode();
    // AtomicFile::write returns a reason when it fails; settled_ then stays unchanged, so the same
    // revision can be tried again.
    if (!bytes || AtomicFile::write(path, *bytes)) return false;
    settled_ = revision;
    return true;
}

void AutosaveWriter::discard(const QString& path, std::uint64_t revision) {
    const std::lock_guard lock(mutex_);
    QFile::remove(path);
    if (!settled_ || *settled_ < revision) settled_ = revision;
}

}  // namespace zentra
