#pragma once

#include "stream_writer.h"
#include "write_failure.h"

#include <optional>
#include <string>
#include <string_view>

// Writes a file as a plain write would (open, truncate, write), keeping
// everything such a write keeps, and more safely where that loses nothing:
//
// - A name that leads nowhere gets a file only whole: the bytes fill an
//   unnamed file in the folder, which is then linked under the name. Where
//   the filesystem has no unnamed files, they fill one under a random name
//   beginning with `temporaryPrefix`, which is linked (or renamed without
//   replacing) to the name and then goes; the name itself is never removed.
// - Anything else the name leads to is opened by the kernel, symbolic links
//   followed with the protections the system enforces, and so is an existing
//   file, never removed: it is replaced whole by an unnamed file, safe
//   against a crash before the rename, that takes over its owner, group,
//   permission bits, extended attributes, inode flags and layout as they are
//   once the bytes are ready, less what a write takes away, and trades
//   places with it. Should the name lead elsewhere by then, whatever has it
//   stays, and the bytes go into the file opened, as a plain write's would.
// - Where a replacement would lose something or has no room, the file is
//   rewritten in place: the bytes are made in memory, their room claimed,
//   and the file emptied and written. Other processes' locks hold this
//   lockWaitLimit at most, all tries together; a name that no longer leads
//   to the locked file is taken anew.
//
// Returns why, when the file was not written: where a replacement and then
// the rewrite in place failed, why the rewrite in place did, as a plain
// write's reason.
[[nodiscard]] std::optional<WriteFailure> replaceFile(const std::string& path, std::string_view temporaryPrefix,
                                                      const StreamWriter& write);
