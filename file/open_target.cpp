#include "open_target.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>

std::optional<Target> openTarget(const std::string& path, WriteFailure& failure)
{
    // Opening a FIFO for writing waits for a reader, and opening a device can
    // act on it; a picture belongs in neither.
    struct stat existing;
    if (stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode)) {
        failure = {WriteFailure::Kind::NotRegularFile};
        return std::nullopt;
    }

    // O_NONBLOCK keeps a FIFO that appears in the meantime from blocking the
    // open; the file type is checked again on what was opened.
    constexpr int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    Target target;
    target.file = UniqueFd(open(path.c_str(), flags | O_CREAT | O_EXCL, 0666));
    target.created = target.createdAtName = bool(target.file);
    if (!target.file) {
        if (errno != EEXIST) {
            failure = systemFailure(errno);
            return std::nullopt;
        }
        // Something has the name: a file, or a symbolic link, which may lead
        // to a file that does not exist yet and that this open then creates.
        const bool existed = stat(path.c_str(), &existing) == 0;
        target.file = UniqueFd(open(path.c_str(), flags | O_CREAT, 0666));
        if (!target.file) {
            failure = systemFailure(errno);
            return std::nullopt;
        }
        target.created = !existed;
    }
    if (fstat(target.file.get(), &target.status) != 0) {
        failure = systemFailure(errno);
        return std::nullopt;
    }
    if (!S_ISREG(target.status.st_mode)) {
        failure = {WriteFailure::Kind::NotRegularFile};
        return std::nullopt;
    }
    fcntl(target.file.get(), F_SETFL, fcntl(target.file.get(), F_GETFL) & ~O_NONBLOCK);
    return target;
}

bool leadsTo(const FileEntry& entry, const struct stat& status)
{
    struct stat found;
    return fstatat(entry.folder.get(), entry.name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
           found.st_dev == status.st_dev && found.st_ino == status.st_ino;
}

std::optional<FileEntry> locateFile(int file, const struct stat& status)
{
    std::string path(PATH_MAX, '\0');
    const ssize_t length =
        readlink(("/proc/self/fd/" + std::to_string(file)).c_str(), path.data(), path.size());
    if (length <= 0 || size_t(length) >= path.size() || path.front() != '/')
        return std::nullopt;
    path.resize(size_t(length));

    const size_t slash = path.rfind('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    FileEntry entry{UniqueFd(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), path.substr(slash + 1)};
    // A removed file reads as "NAME (deleted)", and a rename may have moved
    // it since: either way the name no longer leads to it.
    if (!entry.folder || !leadsTo(entry, status))
        return std::nullopt;
    return entry;
}
