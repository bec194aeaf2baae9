#include "replace_file.h"

#include "attempt.h"
#include "file_bytes.h"
#include "file_entry.h"
#include "filesystem.h"
#include "in_place.h"
#include "inode_flags.h"
#include "new_file.h"
#include "open_target.h"
#include "retry_limits.h"
#include "whole_replacement.h"
#include "write_way.h"

#include <cassert>
#include <cerrno>
#include <chrono>
#include <sys/stat.h>

namespace {

bool nameIsFree(const std::string& path)
{
    struct stat found;
    return lstat(path.c_str(), &found) != 0 && errno == ENOENT;
}

// The entry that leads to the opened target, where a new file could take its
// place: nothing when other names would keep the old file.
std::optional<FileEntry> locateEntry(const std::string& path, const Target& target)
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

Attempt writeExistingFile(const std::string& path, std::string_view temporaryPrefix, const StreamWriter& write,
                          bool mayStartOver, std::chrono::steady_clock::time_point stopWaiting)
{
    const Result<Target, WriteFailure> target = openTarget(path);
    if (!target)
        return target.failure();
    const std::optional<FileEntry> entry = locateEntry(path, *target);
    const TargetFacts facts{target->status.st_nlink, entry.has_value(), entry && folderIsFixed(entry->folder.get())};
    const Filesystem filesystem = lookAtFilesystem(target->file.get());
    if (chooseWay(facts) == WriteWay::ReplaceWhole &&
        !replaceWhole(*target, *entry, temporaryPrefix, write, filesystem, stopWaiting))
        return Written::Done;
    // Whatever kept the file from being replaced whole, it is written in
    // place instead, once all its bytes are ready. That is the plain write,
    // and where it fails, its reason is the one a plain write would give: a
    // replacement's may only say that the filesystem has no unnamed files.
    const Result<std::string, WriteFailure> bytes = writeToMemory(write);
    if (!bytes)
        return bytes.failure();
    return rewriteInPlace(path, *target, *bytes, filesystem, mayStartOver, stopWaiting);
}

Attempt writeOnce(const std::string& path, std::string_view temporaryPrefix, const StreamWriter& write,
                  bool mayStartOver, std::chrono::steady_clock::time_point stopWaiting)
{
    if (nameIsFree(path)) {
        const Attempt attempt = writeNewFile(path, temporaryPrefix, write);
        if (!attempt || *attempt != Written::NameChanged)
            return attempt;
    }
    return writeExistingFile(path, temporaryPrefix, write, mayStartOver, stopWaiting);
}

} // namespace

std::optional<WriteFailure> replaceFile(const std::string& path, std::string_view temporaryPrefix,
                                        const StreamWriter& write)
{
    const auto stopWaiting = std::chrono::steady_clock::now() + lockWaitLimit;
    for (int attempt = 1;; ++attempt) {
        const Attempt outcome = writeOnce(path, temporaryPrefix, write, attempt < nameTries, stopWaiting);
        if (!outcome)
            return outcome.failure();
        if (*outcome == Written::Done)
            return std::nullopt;
        assert(attempt < nameTries);
    }
}
