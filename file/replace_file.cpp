#include "replace_file.h"

#include "file_bytes.h"
#include "file_entry.h"
#include "in_place.h"
#include "new_file.h"
#include "open_target.h"
#include "whole_replacement.h"

#include <cerrno>
#include <chrono>
#include <sys/stat.h>

namespace {

// How often a run takes a name anew when it changes under it; the last try
// writes whatever the name led to, as a plain write would.
constexpr int tries = 8;

// How long one run waits, all its tries together, for other processes'
// locks on the file it writes in place.
constexpr std::chrono::seconds lockWaitLimit{3};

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
    std::optional<FileEntry> entry = entryOfPath(path);
    if (!entry || !leadsTo(*entry, target.status))
        return std::nullopt;
    return entry;
}

Attempt writeExistingFile(const std::string& path, const std::function<bool(FILE*)>& write, bool mayStartOver,
                          std::chrono::steady_clock::time_point stopWaiting)
{
    WriteFailure failure;
    const std::optional<Target> target = openTarget(path, failure);
    if (!target)
        return {failure};
    const std::optional<FileEntry> entry = replaceableEntry(path, *target);
    if (entry && replaceWhole(target->file.get(), *entry, write))
        return {};
    // In place, the file changes only once the whole picture is ready.
    int error = 0;
    const std::optional<std::string> picture = writeToMemory(write, error);
    if (!picture)
        return failedWith(error);
    return rewriteInPlace(path, *target, *picture, mayStartOver, stopWaiting);
}

Attempt writeOnce(const std::string& path, const std::function<bool(FILE*)>& write, bool mayStartOver,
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

std::optional<WriteFailure> replaceFile(const std::string& path, const std::function<bool(FILE*)>& write)
{
    const auto stopWaiting = std::chrono::steady_clock::now() + lockWaitLimit;
    for (int attempt = 1;; ++attempt) {
        const Attempt outcome = writeOnce(path, write, attempt < tries, stopWaiting);
        if (!outcome.startOver)
            return outcome.failure;
    }
}
