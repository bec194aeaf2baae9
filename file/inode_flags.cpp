#include "inode_flags.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>

namespace {

// Nothing where the filesystem keeps no such flags.
std::optional<int> inodeFlags(int file)
{
    int flags = 0;
    if (ioctl(file, FS_IOC_GETFLAGS, &flags) != 0)
        return std::nullopt;
    return flags;
}

} // namespace

std::optional<WriteFailure> copyInodeFlags(int original, int copy)
{
    const std::optional<int> wanted = inodeFlags(original);
    const std::optional<int> had = inodeFlags(copy);
    if (!wanted || *wanted == had.value_or(0))
        return std::nullopt;
    int flags = *wanted;
    if (!had || ioctl(copy, FS_IOC_SETFLAGS, &flags) != 0)
        return systemFailure(had ? errno : ENOTTY);
    // A flag the filesystem does not keep is dropped without an error.
    if (inodeFlags(copy) != wanted)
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
