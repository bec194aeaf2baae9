#include "whole_replacement.h"

#include "durability.h"
#include "file_attributes.h"
#include "file_bytes.h"
#include "interrupts.h"
#include "lock.h"
#include "retry_limits.h"
#include "temporary_name.h"

#include "common/result.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The original's attributes as they are now, with the new file ready, given
// to the copy: what its owner changed during the run stays changed. Taken
// again while they change as they are given, judged by the values
// themselves, since a change time may not tell (whole-second timestamps).
// Starts from `first`, taken earlier. The attributes given, or why they
// could not be.
[[nodiscard]] Result<Attributes, WriteFailure> takeOverLatestAttributes(int original, Attributes first, int copy)
{
    for (int take = 0; take < attributeTakes; ++take) {
        if (std::optional<WriteFailure> failure = giveAttributes(first, copy))
            return *failure;
        Result<Attributes, WriteFailure> now = readAttributes(original);
        if (!now)
            return now.failure();
        if (*now == first)
            return first;
        first = std::move(*now);
    }
    // Changed as often as they were taken.
    return systemFailure(EAGAIN);
}

// Where the copy went when it was given the entry's name.
enum class Placed {
    Replaced,  // it has the name, and the original went
    Displaced, // the name led elsewhere by then, and is left as it was
};

// Removes the temporary name, if it still leads to `status`'s file.
void removeTemporary(int folder, const std::string& name, const struct stat& status)
{
    if (leadsTo(folder, name, status))
        unlinkat(folder, name.c_str(), 0);
}

// Gives the finished copy the entry's name: it is linked under a temporary
// name, which then trades places with the entry. What comes out is looked
// at: the original goes; anything else, put there by another program since
// the original was opened, is traded back untouched. Where the filesystem
// cannot trade, the entry is looked at just before a rename over it. Every
// signal that can wait does meanwhile, so that only SIGKILL can leave the
// temporary name behind.
//
// Runs replacing files in one folder take turns here, under a lock on the
// folder (where it can be read), until `stopWaiting` at most: each other's
// new files are then never what comes out of a trade, which one would trade
// back into a name another has taken since.
[[nodiscard]] Result<Placed, WriteFailure> putInPlace(int copy, const struct stat& original, const FileEntry& entry,
                                                      std::string_view prefix,
                                                      std::chrono::steady_clock::time_point stopWaiting)
{
    const UniqueFd lock(openat(entry.folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (lock)
        lockUntil(lock.get(), stopWaiting);
    const HoldSignals whole;
    struct stat copyStatus;
    if (fstat(copy, &copyStatus) != 0)
        return systemFailure(errno);
    const std::string source = descriptorPath(copy);
    const int folder = entry.folder.get();
    for (int attempt = 0; attempt < temporaryNameTries; ++attempt) {
        Result<std::string, WriteFailure> name = unpredictableName(prefix);
        if (!name)
            return name.failure();
        if (linkat(AT_FDCWD, source.c_str(), folder, name->c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return systemFailure(errno);
        }
        const char* const from = name->c_str();
        const char* const to = entry.name.c_str();
        if (renameat2(folder, from, folder, to, RENAME_EXCHANGE) == 0) {
            if (leadsTo(folder, *name, original)) {
                unlinkat(folder, from, 0);
                return Placed::Replaced;
            }
            // Another program's file, traded back to its name.
            renameat2(folder, from, folder, to, RENAME_EXCHANGE);
            removeTemporary(folder, *name, copyStatus);
            return Placed::Displaced;
        }
        const int error = errno;
        if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
            removeTemporary(folder, *name, copyStatus);
            // Nothing has the entry's name any more: the original was moved
            // away.
            if (error == ENOENT)
                return Placed::Displaced;
            return systemFailure(error);
        }
        // No exchange here: a look just before the rename.
        if (!leadsTo(entry, original)) {
            removeTemporary(folder, *name, copyStatus);
            return Placed::Displaced;
        }
        if (renameat(folder, from, folder, to) == 0)
            return Placed::Replaced;
        const int renameError = errno;
        removeTemporary(folder, *name, copyStatus);
        return systemFailure(renameError);
    }
    return systemFailure(EEXIST);
}

// The original, now detached, once more: what changed on it between the
// last look and the rename is honoured as a plain write, which keeps the
// file, would have. A new owner, mode or attribute is given to the copy; a
// name linked to it meanwhile gets the new bytes as well, written into the
// original in place.
void honourLateChanges(int original, const Attributes& taken, int copy, const Filesystem& filesystem)
{
    const Result<Attributes, WriteFailure> now = readAttributes(original);
    if (now && *now != taken)
        (void)giveAttributes(*now, copy);
    struct stat status;
    if (fstat(original, &status) != 0 || status.st_nlink == 0)
        return;
    const Result<std::string, WriteFailure> bytes = contentOf(copy);
    const HoldSignals whole;
    if (bytes)
        (void)rewriteBytes(original, *bytes, filesystem);
}

} // namespace

std::optional<WriteFailure> replaceWhole(const Target& original, const FileEntry& entry,
                                         std::string_view temporaryPrefix, const StreamWriter& write,
                                         const Filesystem& filesystem,
                                         std::chrono::steady_clock::time_point stopWaiting)
{
    const int source = original.file.get();
    const UniqueFd copy(openat(entry.folder.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!copy)
        return systemFailure(errno);
    Result<Attributes, WriteFailure> first = readAttributes(source);
    if (!first)
        return first.failure();
    // The extent-size hints take only on a file without data.
    if (std::optional<WriteFailure> failure = giveLayout(*first, copy.get()))
        return failure;
    if (std::optional<WriteFailure> failure = streamInto(copy.get(), write))
        return failure;
    struct stat status;
    if (fstat(source, &status) != 0)
        return systemFailure(errno);
    if (std::optional<WriteFailure> failure = makeSafe(copy.get(), safetyBeforeRename(filesystem, status.st_size)))
        return failure;
    const Result<Attributes, WriteFailure> taken = takeOverLatestAttributes(source, std::move(*first), copy.get());
    if (!taken)
        return taken.failure();
    const Result<Placed, WriteFailure> placed = putInPlace(copy.get(), original.status, entry, temporaryPrefix, stopWaiting);
    if (!placed)
        return placed.failure();
    if (*placed == Placed::Replaced) {
        honourLateChanges(source, *taken, copy.get(), filesystem);
        return std::nullopt;
    }
    // As a plain write, which wrote into the file it opened wherever that
    // file went.
    const Result<std::string, WriteFailure> bytes = contentOf(copy.get());
    if (!bytes)
        return bytes.failure();
    const HoldSignals whole;
    return rewriteBytes(source, *bytes, filesystem);
}
