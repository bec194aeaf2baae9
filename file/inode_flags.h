#pragma once

// Inode flags (those chattr sets): no-dump, no-atime, synchronous writes,
// compression and the like. A plain write keeps them, since it keeps the inode.

// Gives `copy` exactly the inode flags of `original`. False when it cannot,
// as where the filesystem or the user may not set one of them.
bool copyInodeFlags(int original, int copy);

// Whether entries of the folder can be neither renamed nor removed
// (append-only or immutable), so that a temporary name could not go again.
bool folderIsFixed(int folder);
