#include "whole_replacement.h"

#include "durability.h"
#include "file_attributes.h"
#include "file_bytes.h"
#include "inode_flags.h"
#include "interrupts.h"
#include "retry_limits.h"
#include "temporary_name.h"

#include "common/result.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>

namespace {

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The original's owner, mode, attributes and flags as they are now, with the
// picture ready: what its owner changed during the run stays changed. Any
// such change moves the original's ctime, and then they are taken again.
// The original's status they were taken from, or why they could not be
// given.
[[nodiscard]] Result<struct stat, WriteFailure> takeOverLatestAttributes(int original, int copy)
{
    for (int take = 0; take < attributeTakes; ++take) {
        struct stat before, after;
        if (fstat(original, &before) != 0)
            return systemFailure(errno);
        if (std::optional<WriteFailure> failure = takeOverAttributes(original, before, copy))
            return *failure;
        if (fstat(original, &after) != 0)
            return systemFailure(errno);
        if (sameTime(before.st_ctim, after.st_ctim))
            return before;
    }
    // Changed as often as they were taken.
    return systemFailure(EAGAIN);
}

// A crash soon after the rename must not leave the name with an empty file
// where the old picture was: unless the filesystem writes the data before
// the rename itself, it is made durable first. An empty original has
// nothing to lose.
[[nodiscard]] std::optional<WriteFailure> makeDurable(int copy, const struct stat& original)
{
    if (original.st_size == 0 || renameOrdersData(copy) || fdatasync(copy) == 0)
        return std::nullopt;
    return systemFailure(errno);
}

// Gives the finished copy the entry's name in one step: it is linked under a
// temporary name, then renamed over the entry. Every signal that can wait
// does meanwhile, so that only SIGKILL between the two can leave the
// temporary name behind.
[[nodiscard]] std::optional<WriteFailure> putInPlace(int copy, const FileEntry& entry)
{
    const HoldSignals whole;
    const std::string source = descriptorPath(copy);
    const int folder = entry.folder.get();
    for (int attempt = 0; attempt < temporaryNameTries; ++attempt) {
        const Result<std::string, WriteFailure> name = unpredictableName();
        if (!name)
            return name.failure();
        if (linkat(AT_FDCWD, source.c_str(), folder, name->c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return systemFailure(errno);
        }
        if (renameat(folder, name->c_str(), folder, entry.name.c_str()) == 0)
            return std::nullopt;
        const int error = errno;
        unlinkat(folder, name->c_str(), 0);
        return systemFailure(error);
    }
    return systemFailure(EEXIST);
}

[[nodiscard]] Result<std::string, WriteFailure> contentOf(int file)
{
    std::string bytes;
    char block[65536];
    for (off_t offset = 0;;) {
        const ssize_t got = pread(file, block, sizeof block, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return systemFailure(errno);
        if (got == 0)
            return bytes;
        bytes.append(block, size_t(got));
        offset += got;
    }
}

// The original, now detached, once more: what changed on it between the
// last look and the rename is honoured as a plain write, which keeps the
// file, would have. A new owner, mode or attribute (the rename itself moves
// its ctime too) is given to the copy; a name linked to it meanwhile gets
// the picture as well, written into the original in place.
void honourLateChanges(int original, const struct stat& taken, int copy)
{
    struct stat now;
    if (fstat(original, &now) != 0)
        return;
    if (!sameTime(now.st_ctim, taken.st_ctim))
        (void)takeOverAttributes(original, now, copy);
    if (now.st_nlink == 0)
        return;
    const Result<std::string, WriteFailure> picture = contentOf(copy);
    const HoldSignals whole;
    if (picture)
        (void)fillFile(original, *picture);
}

} // namespace

std::optional<WriteFailure> replaceWhole(int original, const FileEntry& entry, const StreamWriter& write)
{
    // A folder that keeps every name it is given would keep the temporary one.
    if (folderIsFixed(entry.folder.get()))
        return systemFailure(EPERM);
    const UniqueFd copy(openat(entry.folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!copy)
        return systemFailure(errno);
    if (std::optional<WriteFailure> failure = streamInto(copy.get(), write))
        return failure;
    struct stat status;
    if (fstat(original, &status) != 0)
        return systemFailure(errno);
    if (std::optional<WriteFailure> failure = makeDurable(copy.get(), status))
        return failure;
    const Result<struct stat, WriteFailure> taken = takeOverLatestAttributes(original, copy.get());
    if (!taken)
        return taken.failure();
    if (std::optional<WriteFailure> failure = putInPlace(copy.get(), entry))
        return failure;
    honourLateChanges(original, *taken, copy.get());
    return std::nullopt;
}
