#pragma once

#include "unique_fd.h"
#include "write_failure.h"

#include <optional>
#include <string>
#include <sys/stat.h>

// The file a name leads to, opened for writing the way a plain write opens
// it: the kernel follows symbolic links with every protection the system
// enforces and decides whether we may write. Nothing is truncated.
struct Target {
    UniqueFd file;
    struct stat status;
    bool created = false;       // the open made the file, so a failed run removes it
    bool createdAtName = false; // ... and made it at the name itself, no link between
};

// The opened target, or why it could not be opened. FIFOs, devices and the
// like are refused without being opened for writing.
std::optional<Target> openTarget(const std::string& path, WriteFailure& failure);

// Where an open file is linked: a folder and a name in it that both lead to
// that very file, found from the open file itself rather than by walking a
// name again. The folder may be AT_FDCWD, which is negative and so is never
// closed.
struct FileEntry {
    UniqueFd folder;
    std::string name;
};

// Nothing when the kernel cannot say where the file is (no /proc, a path
// longer than PATH_MAX, or the file moved or removed meanwhile).
std::optional<FileEntry> locateFile(int file, const struct stat& status);

// Whether the entry still leads to the file with this status.
bool leadsTo(const FileEntry& entry, const struct stat& status);

