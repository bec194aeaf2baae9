#pragma once

#include "file_entry.h"
#include "stream_writer.h"
#include "write_failure.h"

#include <optional>

// Replaces the file `original`, linked at `entry`, with a new one as `write`
// makes it and with everything of the original that a plain write keeps, in
// one step: readers, and the disk after a crash, show the old file or the
// new one, never a mix. What changes on the original up to the rename is
// honoured, a new hard link to it included. Why not, when that cannot be
// done without losing something, or without room for a second copy; the
// original and its folder are then as they were.
[[nodiscard]] std::optional<WriteFailure> replaceWhole(int original, const FileEntry& entry,
                                                       const StreamWriter& write);
