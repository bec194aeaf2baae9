#include "filesystem.h"

#include "unique_fd.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Not all of these are in the oldest <linux/magic.h> supported.
constexpr long bcachefsMagic = 0xca451a4e;
constexpr long nilfsMagic = 0x3434;

bool hasLine(std::string_view text, std::string_view wanted)
{
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (text.substr(start, end - start) == wanted)
            return true;
        start = end + 1;
    }
    return false;
}

// ext4 names its data mode only where it has a journal; without one, data
// and metadata reach the disk in no set order.
bool ext4OrdersStartedWriteback(std::string_view options)
{
    return hasLine(options, "data=ordered") || hasLine(options, "data=journal");
}

// ext4 reports every option, defaults and those of the superblock included,
// under the name of its block device, which sysfs gives for the device
// number. Nothing where either cannot be read (no /proc or /sys mounted, a
// device sysfs does not list).
std::optional<std::string> ext4Options(dev_t device)
{
    const std::string number = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    char target[PATH_MAX];
    const ssize_t length = readlink(("/sys/dev/block/" + number).c_str(), target, sizeof target);
    if (length <= 0 || size_t(length) >= sizeof target)
        return std::nullopt;
    const std::string_view link(target, size_t(length));
    const std::string_view name = link.substr(link.rfind('/') + 1);
    const UniqueFd file(open(("/proc/fs/ext4/" + std::string(name) + "/options").c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        return std::nullopt;
    std::string options;
    char block[4096];
    for (;;) {
        const ssize_t got = read(file.get(), block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            return options;
        options.append(block, size_t(got));
    }
}

} // namespace

Filesystem describeFilesystem(long type, std::uint64_t blockSize, std::uint64_t freeBlocks,
                              std::optional<std::string_view> ext4Options)
{
    Filesystem filesystem;
    filesystem.blockSize = blockSize;
    filesystem.freeBlocks = freeBlocks;
    switch (type) {
    case long(TMPFS_MAGIC):
    case long(RAMFS_MAGIC):
        filesystem.forgetsOnCrash = true;
        break;
    case long(BTRFS_SUPER_MAGIC):
        filesystem.ordersStartedWriteback = true;
        filesystem.copiesOnWrite = true;
        break;
    case long(EXT4_SUPER_MAGIC): // ext2 and ext3 too
        filesystem.ordersStartedWriteback = ext4Options && ext4OrdersStartedWriteback(*ext4Options);
        break;
    case bcachefsMagic:
    case nilfsMagic:
        filesystem.copiesOnWrite = true;
        break;
    default:
        break;
    }
    return filesystem;
}

Filesystem lookAtFilesystem(int file)
{
    struct statfs filesystem;
    if (fstatfs(file, &filesystem) != 0)
        return {};
    const auto blockSize = filesystem.f_bsize > 0 ? std::uint64_t(filesystem.f_bsize) : 0;
    std::optional<std::string> options;
    struct stat status;
    if (long(filesystem.f_type) == long(EXT4_SUPER_MAGIC) && fstat(file, &status) == 0)
        options = ext4Options(status.st_dev);
    return describeFilesystem(long(filesystem.f_type), blockSize, std::uint64_t(filesystem.f_bavail), options);
}
