#pragma once

#include "write_failure.h"

#include <optional>

// Inode flags (those chattr sets): no-dump, no-atime, synchronous writes,
// compression and the like. A plain write keeps them, since it keeps the inode.

// Gives `copy` exactly the inode flags of `original`. Why not, as where the
// filesystem or the user may not set one of them.
[[nodiscard]] std::optional<WriteFailure> copyInodeFlags(int original, int copy);

// Whether entries of the folder can be neither renamed nor removed
// (append-only or immutable), so that a temporary name could not go again.
bool folderIsFixed(int folder);
