#include "inode_flags.h"

#include "unique_fd.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>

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

bool copyInodeFlags(int original, int copy)
{
    const std::optional<int> wanted = inodeFlags(original);
    const std::optional<int> had = inodeFlags(copy);
    if (!wanted || *wanted == had.value_or(0))
        return true;
    int flags = *wanted;
    return had && ioctl(copy, FS_IOC_SETFLAGS, &flags) == 0 && inodeFlags(copy) == wanted;
}

bool folderIsFixed(int folder)
{
    // The ioctl needs a descriptor opened for reading, not an O_PATH one.
    const UniqueFd readable(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::optional<int> flags = readable ? inodeFlags(readable.get()) : std::nullopt;
    return flags && (*flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}
