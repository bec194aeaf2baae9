#pragma once

#include "filesystem.h"
#include "write_failure.h"

#include <optional>
#include <sys/types.h>

// What a new file's data needs before a rename puts it in place of another,
// so that a crash soon after never leaves the name with an empty or partly
// written file.
enum class DataSafety {
    Nothing,        // nothing to lose, or nothing kept across a crash anyway
    StartWriteback, // the filesystem orders started writeback before the rename
    Flush,          // only fdatasync makes the data durable first
};

// For a file replacing one of `replacedSize` bytes on `filesystem`. An empty
// file has nothing to lose.
DataSafety safetyBeforeRename(const Filesystem& filesystem, off_t replacedSize);

// Gives the open file's data the safety asked for; why not, when the system
// refused.
[[nodiscard]] std::optional<WriteFailure> makeSafe(int file, DataSafety safety);
