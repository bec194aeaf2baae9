#pragma once

#include "stream_writer.h"
#include "write_failure.h"

#include <optional>
#include <string>

// Writes a file as a plain write would (open, truncate, write), keeping
// everything such a write keeps, and more safely where that loses nothing:
//
// - A name that leads nowhere gets a file only whole: the picture fills an
//   unnamed file in the folder, which is then linked under the name. Where
//   the filesystem has no unnamed files, it fills one under a random
//   temporary name, which is linked (or renamed without replacing) to the
//   name and then goes; the name itself is never removed.
// - Anything else the name leads to is opened by the kernel, symbolic links
//   followed with the protections the system enforces, and so is an existing
//   file, never removed: it is replaced whole by an unnamed file, durable
//   before the rename, that takes over its owner, group, permission bits,
//   extended attributes and inode flags as they are once the picture is
//   ready, less what a write takes away, and is renamed over it.
// - Where a replacement would lose something or has no room, the file is
//   rewritten in place: the picture is made in memory, its room claimed
//   (or, where overwriting takes new room, the file emptied), and the file
//   cut to its size. Other processes' locks hold this lockWaitLimit at
//   most, all tries together; a name that no longer leads to the locked
//   file is taken anew.
//
// Returns why, when the file was not written.
[[nodiscard]] std::optional<WriteFailure> replaceFile(const std::string& path, const StreamWriter& write);
