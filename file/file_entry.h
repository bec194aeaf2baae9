#pragma once

#include "unique_fd.h"
#include "write_failure.h"

#include "common/result.h"

#include <optional>
#include <string>
#include <sys/stat.h>

// A name in a folder: the folder open (O_PATH) and the last part of the name.
// The folder may be AT_FDCWD, which is negative and so is never closed.
struct FileEntry {
    UniqueFd folder;
    std::string name;
};

// The folder a path names its file in, and the file's own name there.
// Why not, when the path ends in a folder ("x/", ".", "..") or the folder
// cannot be opened.
[[nodiscard]] Result<FileEntry, WriteFailure> entryOfPath(const std::string& path);

// Where an open file is linked: a folder and a name in it that lead to that
// very file, found from the open file itself rather than by walking a name
// again, so that a symbolic link on the way is no matter. Nothing when the
// kernel cannot say (no /proc, a path longer than PATH_MAX, or the file
// moved or removed meanwhile).
std::optional<FileEntry> locateFile(int file, const struct stat& status);

// Whether `name` in `folder`, or the entry, still leads to the file with
// this status.
bool leadsTo(int folder, const std::string& name, const struct stat& status);
bool leadsTo(const FileEntry& entry, const struct stat& status);

// Whether `path`, its links followed, still leads to the file with this status.
bool pathLeadsTo(const std::string& path, const struct stat& status);

// The name by which the kernel reaches an open file, as linkat needs it.
std::string descriptorPath(int file);
