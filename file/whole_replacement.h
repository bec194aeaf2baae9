#pragma once

#include "file_entry.h"
#include "filesystem.h"
#include "open_target.h"
#include "stream_writer.h"
#include "write_failure.h"

#include <chrono>
#include <optional>
#include <string_view>

// Replaces the opened `original`, linked at `entry`, with a new file as
// `write` makes it and with everything of the original that a plain write
// keeps, in one step: readers, and the disk after a crash, show the old file
// or the new one, never a mix. What changes on the original up to the
// rename is honoured, a new hard link to it included. Where the entry no
// longer leads to the original when the new file takes it, the entry is
// left to whatever has it, and the bytes go into the original instead, as
// into the file a plain write opened. A temporary name it needs begins with
// `temporaryPrefix`. Other runs replacing a file in the same folder hold it
// until `stopWaiting` at most. Why not, when that cannot be done without losing
// something, or without room for a second copy; the original and its folder
// are then as they were.
[[nodiscard]] std::optional<WriteFailure> replaceWhole(const Target& original, const FileEntry& entry,
                                                       std::string_view temporaryPrefix, const StreamWriter& write,
                                                       const Filesystem& filesystem,
                                                       std::chrono::steady_clock::time_point stopWaiting);
