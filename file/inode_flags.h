#pragma once

#include "write_failure.h"

#include <cstdint>
#include <optional>

// Inode flags (those chattr sets): no-dump, no-atime, synchronous writes,
// immutable, no copy-on-write and the like, as FS_IOC_GETFLAGS shows them.
// Nothing where the filesystem keeps no such flags.
std::optional<int> inodeFlags(int file);

// Gives `file` exactly these flags. Why not, as where the filesystem or the
// user may not set one of them, or drops one without a word.
[[nodiscard]] std::optional<WriteFailure> setInodeFlags(int file, int flags);

// What FS_IOC_FSGETXATTR shows beyond those flags: the project ID, which
// decides whose quota a file's blocks count against, the extent-size hints
// and XFS's own flags (realtime, extent-size, no-defrag, filestream...).
struct Layout {
    std::uint32_t flags = 0; // FS_XFLAG_*, less those that only tell
    std::uint32_t extentSize = 0;
    std::uint32_t project = 0;
    std::uint32_t copyExtentSize = 0;
    friend bool operator==(const Layout&, const Layout&) = default;
};

// Nothing where the filesystem keeps none.
std::optional<Layout> layoutOf(int file);

// Gives `file` this layout, but for the immutable and append-only flags,
// which the inode flags carry once the data is in. The extent-size hints and
// the realtime flag take only on a file without data yet. Why not, when
// refused.
[[nodiscard]] std::optional<WriteFailure> setLayout(int file, const Layout& layout);

// Whether entries of the folder can be neither renamed nor removed
// (append-only or immutable), so that a temporary name could not go again.
bool folderIsFixed(int folder);
