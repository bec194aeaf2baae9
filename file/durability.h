#pragma once

// Whether the filesystem of `file` writes a file's data to disk before a
// rename that puts it in place of another file, so that a crash never
// leaves the name with an empty or partly written file: btrfs does, and
// ext4 with auto_da_alloc (its default) in ordered or journalled data mode;
// tmpfs and ramfs keep nothing across a crash anyway. Elsewhere, XFS
// among them, only fdatasync makes the data durable first.
bool renameOrdersData(int file);

// Whether the filesystem of `file` keeps nothing across a crash (tmpfs,
// ramfs), so that making data durable would gain nothing.
bool forgetsOnCrash(int file);
