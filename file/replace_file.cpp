#include "replace_file.h"

#include "file_bytes.h"
#include "file_entry.h"
#include "in_place.h"
#include "new_file.h"
#include "open_target.h"
#include "retry_limits.h"
#include "whole_replacement.h"

#include <cerrno>
#include <chrono>
#include <sys/stat.h>

namespace {

bool nameIsFree(const std::string& path)
{
    struct stat found;
    return lstat(path.c_str(), &found) != 0 && errno == ENOENT;
}

// Where the target could be replaced by a new file: the entry that leads to
// it. Nothing when its other hard links would keep the old picture.
std::optional<FileEntry> replaceableEntry(const std::string& path, const Target& target)
{
    if (target.status.st_nlink != 1)
        return std::nullopt;
    // Through a symbolic link the file is where the kernel found it.
    struct stat name;
    if (lstat(path.c_str(), &name) == 0 && S_ISLNK(name.st_mode))
        return locateFile(target.file.get(), target.status);
    Result<FileEntry, WriteFailure> entry = entryOfPath(path);
    if (!entry || !leadsTo(*entry, target.status))
        return std::nullopt;
    return std::move(*entry);
}

Attempt writeExistingFile(const std::string& path, const StreamWriter& write, bool mayStartOver,
                          std::chrono::steady_clock::time_point stopWaiting)
{
    const Result<Target, WriteFailure> target = openTarget(path);
    if (!target)
        return {target.failure()};
    // Whatever keeps the file from being replaced whole, it is written in
    // place instead.
    const std::optional<FileEntry> entry = replaceableEntry(path, *target);
    if (entry && !replaceWhole(target->file.get(), *entry, write))
        return {};
    // In place, the file changes only once the whole picture is ready.
    const Result<std::string, WriteFailure> picture = writeToMemory(write);
    if (!picture)
        return {picture.failure()};
    return rewriteInPlace(path, *target, *picture, mayStartOver, stopWaiting);
}

Attempt writeOnce(const std::string& path, const StreamWriter& write, bool mayStartOver,
                  std::chrono::steady_clock::time_point stopWaiting)
{
    if (nameIsFree(path)) {
        Attempt attempt = writeNewFile(path, write);
        if (!attempt.startOver)
            return attempt;
    }
    return writeExistingFile(path, write, mayStartOver, stopWaiting);
}

} // namespace

std::optional<WriteFailure> replaceFile(const std::string& path, const StreamWriter& write)
{
    const auto stopWaiting = std::chrono::steady_clock::now() + lockWaitLimit;
    for (int attempt = 1;; ++attempt) {
        const Attempt outcome = writeOnce(path, write, attempt < nameTries, stopWaiting);
        if (!outcome.startOver)
            return outcome.failure;
    }
}
