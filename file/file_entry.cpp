/*
 * Splits a path into an open folder and a final name, and checks whether a name still leads to an
 * open file by matching device and inode numbers. locateFile reads the open file's /proc/self/fd
 * link and splits that path with entryOfPath. It keeps the result only if leadsTo still finds the
 * same file there.
 */
#include "file_entry.h"

#include <climits>
#include <fcntl.h>

namespace {

bool isSameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

Result<FileEntry, WriteFailure> entryOfPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "x/" leaves an empty name, so it counts as naming a folder.
    if (name.empty() || name == "." || name == "..")
        return systemFailure(EISDIR);
    // A bare name such as "qrcode.png" is looked up from the current folder.
    if (slash == std::string::npos)
        return FileEntry{UniqueFd(AT_FDCWD), std::move(name)};
    // For "/a.png" the slash is at 0, so the folder is "/" rather than empty; "x/y/a.png" gives
    // "x/y".
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    UniqueFd opened(open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!opened)
        return systemFailure(errno);
    return FileEntry{std::move(opened), std::move(name)};
}

std::optional<FileEntry> locateFile(int file, const struct stat& status)
{
    std::string path(PATH_MAX, '\0');
    const ssize_t length = readlink(descriptorPath(file).c_str(), path.data(), path.size());
    // A length equal to the buffer size may be a cut link, and a target not starting with '/'
    // names no entry in a folder.
    if (length <= 0 || size_t(length) >= path.size() || path.front() != '/')
        return std::nullopt;
    path.resize(size_t(length));
    // A removed file reads as "NAME (deleted)", and a rename may have moved
    // it since: either way the name no longer leads to it.
    Result<FileEntry, WriteFailure> entry = entryOfPath(path);
    if (!entry || !leadsTo(*entry, status))
        return std::nullopt;
    return std::move(*entry);
}

bool leadsTo(int folder, const std::string& name, const struct stat& status)
{
    struct stat found;
    // The entry itself is compared: a symbolic link under that name does not count as leading to
    // its target, unlike pathLeadsTo, which follows links.
    return fstatat(folder, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 && isSameFile(found, status);
}

bool leadsTo(const FileEntry& entry, const struct stat& status)
{
    return leadsTo(entry.folder.get(), entry.name, status);
}

bool pathLeadsTo(const std::string& path, const struct stat& status)
{
    struct stat found;
    return stat(path.c_str(), &found) == 0 && isSameFile(found, status);
}

std::string descriptorPath(int file)
{
    return "/proc/self/fd/" + std::to_string(file);
}
