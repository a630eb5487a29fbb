#pragma once

// Whole-file writes that never leave a half-written file behind: the bytes go to a temporary
// file beside the target, which replaces the target only once everything was written. A write
// that fails or is interrupted leaves the earlier file exactly as it was.

#include <QByteArray>
#include <QString>

#include <optional>

namespace zentra::AtomicFile {

// Nothing on success, otherwise the reason in words (for "Save failed: " + reason).
std::optional<QString> write(const QString& path, const QByteArray& bytes);

// Creates the folder (with its parents) and makes it readable by its owner only. False when the
// folder cannot be made.
bool makePrivateFolder(const QString& path);

}  // namespace zentra::AtomicFile
