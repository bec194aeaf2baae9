/*
 * Reads and sets a file's inode flags and its FS_IOC_FSGETXATTR layout through ioctls. Each setter
 * first reads what the file has, does nothing when that already matches, and reads back after
 * setting, so that a flag the filesystem dropped without a word still counts as a failure. The
 * immutable and append-only flags stay out of what setLayout sets and are carried over from what
 * the file had. layoutOf masks the flags the filesystem only reports. folderIsFixed asks statx
 * instead of an ioctl.
 */
#include "inode_flags.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace {

// Flags that refuse the writes still to come; they follow with the inode
// flags once the data is in.
constexpr std::uint32_t refusingWrites = FS_XFLAG_IMMUTABLE | FS_XFLAG_APPEND;
// Set by the filesystem alone, to tell.
constexpr std::uint32_t toldOnly = FS_XFLAG_HASATTR;

} // namespace

std::optional<int> inodeFlags(int file)
{
    int flags = 0;
    if (ioctl(file, FS_IOC_GETFLAGS, &flags) != 0)
        return std::nullopt;
    return flags;
}

std::optional<WriteFailure> setInodeFlags(int file, int flags)
{
    const std::optional<int> had = inodeFlags(file);
    // There is nothing to do when the flags already match, or when the filesystem keeps none and
    // none are wanted. Asking for flags where none are kept fails as ENOTTY below.
    if (had == flags || (!had && flags == 0))
        return std::nullopt;
    if (!had || ioctl(file, FS_IOC_SETFLAGS, &flags) != 0)
        return systemFailure(had ? errno : ENOTTY);
    // The set succeeded, but the flags read back differ, so the filesystem kept some other value;
    // EOPNOTSUPP reports that.
    if (inodeFlags(file) != flags)
        return systemFailure(EOPNOTSUPP);
    return std::nullopt;
}

std::optional<Layout> layoutOf(int file)
{
    fsxattr attributes{};
    if (ioctl(file, FS_IOC_FSGETXATTR, &attributes) != 0)
        return std::nullopt;
    return Layout{attributes.fsx_xflags & ~toldOnly, attributes.fsx_extsize, attributes.fsx_projid,
                  attributes.fsx_cowextsize};
}

std::optional<WriteFailure> setLayout(int file, const Layout& layout)
{
    const auto settable = [](Layout any) {
        any.flags &= ~refusingWrites;
        return any;
    };
    const Layout wanted = settable(layout);
    const std::optional<Layout> had = layoutOf(file);
    if (!had)
        return wanted == Layout{} ? std::nullopt : std::optional(systemFailure(ENOTTY));
    if (settable(*had) == wanted)
        return std::nullopt;
    fsxattr attributes{};
    if (ioctl(file, FS_IOC_FSGETXATTR, &attributes) != 0)
        return systemFailure(errno);
    // Immutable and append-only are kept as the file had them, so this set neither adds nor clears
    // them.
    attributes.fsx_xflags = wanted.flags | (had->flags & refusingWrites);
    attributes.fsx_extsize = wanted.extentSize;
    attributes.fsx_projid = wanted.project;
    attributes.fsx_cowextsize = wanted.copyExtentSize;
    if (ioctl(file, FS_IOC_FSSETXATTR, &attributes) != 0)
        return systemFailure(errno);
    const std::optional<Layout> now = layoutOf(file);
    if (!now || settable(*now) != wanted)
        return systemFailure(EOPNOTSUPP);
    return std::nullopt;
}

bool folderIsFixed(int folder)
{
    // statx tells without opening the folder, which needs no read permission.
    struct statx status;
    constexpr auto fixed = STATX_ATTR_APPEND | STATX_ATTR_IMMUTABLE;
    return statx(folder, "", AT_EMPTY_PATH, 0, &status) == 0 && (status.stx_attributes & fixed) != 0;
}
