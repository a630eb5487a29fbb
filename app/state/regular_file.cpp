#include "app/state/regular_file.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zentra {

RegularFileRead readRegularFile(const QString& path, std::int64_t maximumBytes) {
    using O = RegularFileRead::Outcome;
    RegularFileRead result;
    const QByteArray native = QFile::encodeName(path);
    // Non-blocking, so a FIFO opens at once (and is then refused by its type).
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.outcome = errno == ENOENT || errno == ENOTDIR ? O::missing : O::unreadable;
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        result.outcome = O::unreadable;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        result.outcome = O::notRegular;
        return result;
    }
    if (info.st_size > maximumBytes) {
        ::close(fd);
        result.outcome = O::tooLarge;
        return result;
    }
    // One byte more than the size seen: a file that grew past the cap since is refused, not read whole.
    QByteArray bytes(static_cast<qsizetype>(info.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            result.outcome = O::unreadable;
            return result;
        }
        if (n == 0) break;
        filled += n;
    }
    ::close(fd);
    if (filled > maximumBytes) {
        result.outcome = O::tooLarge;
        return result;
    }
    bytes.truncate(filled);
    result.bytes = std::move(bytes);
    result.outcome = O::read;
    return result;
}

}  // namespace zentra
