#include "open_target.h"

#include <cerrno>
#include <fcntl.h>

Result<Target, WriteFailure> openTarget(const std::string& path)
{
    // Opening a FIFO for writing waits for a reader, and opening a device can
    // act on it: neither is a file to hold these bytes.
    struct stat existing;
    if (stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode))
        return WriteFailure{WriteFailure::Kind::NotRegularFile};
    // O_NONBLOCK keeps a FIFO that appears in the meantime from blocking the
    // open (without a reader it answers ENXIO); the file type is checked
    // again on what was opened.
    constexpr int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC;
    Target target;
    target.file = UniqueFd(open(path.c_str(), flags | O_NONBLOCK, 0666));
    // Another process's lease on the file: it has been told to let go, and
    // the open waits for that as a plain open does.
    if (!target.file && errno == EWOULDBLOCK)
        target.file = UniqueFd(open(path.c_str(), flags, 0666));
    if (!target.file || fstat(target.file.get(), &target.status) != 0)
        return systemFailure(errno);
    if (!S_ISREG(target.status.st_mode))
        return WriteFailure{WriteFailure::Kind::NotRegularFile};
    fcntl(target.file.get(), F_SETFL, fcntl(target.file.get(), F_GETFL) & ~O_NONBLOCK);
    return target;
}
