#pragma once

// Reading a file the user did not just choose (a recent project, a thumbnail's source): only a
// regular file (a symbolic link counts by what it points at) and only up to a size cap. A FIFO,
// a device or a socket named like a project is never read, and opening one never waits for a
// writer, so a swapped path cannot hang the reader.

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace zentra {

struct RegularFileRead {
    enum class Outcome { read, missing, notRegular, tooLarge, unreadable };
    Outcome outcome = Outcome::missing;
    QByteArray bytes;  // the whole file when `read`
};

RegularFileRead readRegularFile(const QString& path, std::int64_t maximumBytes);

}  // namespace zentra
