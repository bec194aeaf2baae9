#pragma once

#include "write_failure.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

// Writes a file as a plain write would (open, truncate, write), keeping
// everything such a write keeps, and more safely where that loses nothing:
//
// - The name is opened by the kernel, which follows symbolic links with the
//   protections the system enforces and decides whether we may write.
// - A new file is written where the open created it; if the run fails or is
//   interrupted, it is removed again.
// - An existing file is replaced whole: `write` fills an unnamed file in the
//   same folder, which takes over the old file's owner, group, permission
//   bits and extended attributes (ACLs among them) and is then renamed over
//   it. Failing or interrupted, the old file stays as it was.
// - Where a replacement would lose something (a file with several hard
//   links, a folder we may not write, an owner we may not give a file, a
//   filesystem without unnamed files), the file is rewritten in place: the
//   picture is made in memory first, so the file changes only once all of it
//   is ready, and only an I/O error while it is written can leave it short.
//
// Returns why, when the file was not written.
std::optional<WriteFailure> replaceFile(const std::string& path, const std::function<bool(FILE*)>& write);
