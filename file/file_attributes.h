#pragma once

#include "write_failure.h"

#include <optional>
#include <sys/stat.h>

// Gives `copy` everything of `original` that survives a plain write into the
// original by this process: its owner and group, permission bits, its ACLs
// and other extended attributes and its inode flags, exactly, less the
// set-user-ID and set-group-ID bits and the capabilities such a write
// clears. Why not, when any of them cannot be given, as when a user may not
// give a file away or set a privileged attribute.
[[nodiscard]] std::optional<WriteFailure> takeOverAttributes(int original, const struct stat& status, int copy);
