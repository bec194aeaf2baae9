#include "new_file.h"

#include "file_bytes.h"
#include "file_entry.h"
#include "interrupts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace {

// The filesystem, or an older kernel, has no unnamed files.
bool withoutUnnamedFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The file is created under its name and written there; interrupts remove it
// again, and so does a failure, but only the file this run created.
Attempt writeExclusively(const FileEntry& entry, const std::function<bool(FILE*)>& write)
{
    const int folder = entry.folder.get();
    RemoveOnInterrupt removal; // in place before the file exists
    UniqueFd file;
    struct stat status;
    {
        const DeferInterrupts creating;
        file = UniqueFd(openat(folder, entry.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
        if (!file)
            return errno == EEXIST ? startingOver() : failedWith(errno);
        // Writers of the file in place wait for the whole picture.
        flock(file.get(), LOCK_EX | LOCK_NB);
        if (fstat(file.get(), &status) != 0) {
            const int error = errno;
            unlinkat(folder, entry.name.c_str(), 0);
            return failedWith(error);
        }
        removal.arm(folder, entry.name, status);
    }
    if (const int error = streamInto(file.get(), write)) {
        if (leadsTo(entry, status))
            unlinkat(folder, entry.name.c_str(), 0);
        return failedWith(error);
    }
    return {};
}

} // namespace

Attempt writeNewFile(const std::string& path, const std::function<bool(FILE*)>& write)
{
    const std::optional<FileEntry> entry = entryOfPath(path);
    if (!entry)
        return failedWith(errno);
    const UniqueFd file(openat(entry->folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (!file)
        return withoutUnnamedFiles(errno) ? writeExclusively(*entry, write) : failedWith(errno);
    if (const int error = streamInto(file.get(), write))
        return failedWith(error);
    // Unlike a rename, a link never replaces what has the name meanwhile.
    const std::string source = descriptorPath(file.get());
    if (linkat(AT_FDCWD, source.c_str(), entry->folder.get(), entry->name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return {};
    if (errno == EEXIST)
        return startingOver();
    // Without /proc the unnamed file has no name to be linked by.
    if (errno == ENOENT && access(source.c_str(), F_OK) != 0)
        return writeExclusively(*entry, write);
    return failedWith(errno);
}
