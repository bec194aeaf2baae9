#include "durability.h"

#include <fstream>
#include <linux/magic.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {

// The line of /proc/self/mountinfo of the filesystem on `device`:
//   ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [TAGS...] - TYPE SOURCE SUPEROPTIONS
// Its type and the options of the filesystem itself, which every mount of
// it shares; nothing when no line names the device.
struct Filesystem {
    std::string type;
    std::string options;
};

bool findFilesystem(dev_t device, Filesystem& found)
{
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, numbers;
        if (!(fields >> id >> parent >> numbers) || numbers != wanted)
            continue;
        const size_t separator = line.find(" - ");
        if (separator == std::string::npos)
            return false;
        std::istringstream tail(line.substr(separator + 3));
        std::string source;
        return bool(tail >> found.type >> source >> found.options);
    }
    return false;
}

bool hasOption(const std::string& options, const std::string& option)
{
    return ("," + options + ",").find("," + option + ",") != std::string::npos;
}

// ext4 flushes a file's delayed blocks as it is renamed over another
// (auto_da_alloc), and in ordered or journalled mode its journal commits the
// rename only after them.
bool ext4OrdersData(dev_t device)
{
    Filesystem filesystem;
    return findFilesystem(device, filesystem) && filesystem.type == "ext4" &&
           !hasOption(filesystem.options, "noauto_da_alloc") && !hasOption(filesystem.options, "data=writeback");
}

} // namespace

bool renameOrdersData(int file)
{
    struct statfs filesystem;
    struct stat status;
    if (fstatfs(file, &filesystem) != 0 || fstat(file, &status) != 0)
        return false;
    switch (filesystem.f_type) {
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
        return true;
    case EXT4_SUPER_MAGIC: // ext2 and ext3 too
        return ext4OrdersData(status.st_dev);
    default:
        return false;
    }
}
