#include "durability.h"

#include "unique_fd.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/magic.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace {

// The filesystem on `device` as /proc/self/mountinfo lists it, a line a mount:
//   ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [TAGS...] - TYPE SOURCE SUPEROPTIONS
// its type and the options of the filesystem itself, which every mount of
// it shares. Read with plain calls: this runs on every replacement, and
// streams would cost more than the rest of the look.
struct Filesystem {
    std::string_view type;
    std::string_view options;
};

std::string mountTable()
{
    std::string table;
    const UniqueFd file(open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    char block[4096];
    ssize_t got = 0;
    while (file && ((got = read(file.get(), block, sizeof block)) > 0 || (got < 0 && errno == EINTR)))
        table.append(block, size_t(std::max<ssize_t>(got, 0)));
    return table;
}

// The next field of `line` from `at`, which moves past it.
std::string_view nextField(std::string_view line, size_t& at)
{
    const size_t start = std::min(line.find_first_not_of(' ', at), line.size());
    at = std::min(line.find(' ', start), line.size());
    return line.substr(start, at - start);
}

bool findFilesystem(std::string_view table, dev_t device, Filesystem& found)
{
    const std::string wanted = std::to_string(major(device)) + ":" + std::to_string(minor(device));
    for (size_t start = 0; start < table.size();) {
        const size_t end = std::min(table.find('\n', start), table.size());
        const std::string_view line = table.substr(start, end - start);
        start = end + 1;
        size_t at = 0;
        nextField(line, at); // ID
        nextField(line, at); // PARENT
        if (nextField(line, at) != wanted)
            continue;
        const size_t separator = line.find(" - ");
        if (separator == std::string_view::npos)
            return false;
        at = separator + 3;
        found.type = nextField(line, at);
        nextField(line, at); // SOURCE
        found.options = nextField(line, at);
        return !found.type.empty();
    }
    return false;
}

bool hasOption(std::string_view options, std::string_view option)
{
    for (size_t start = 0; start <= options.size();) {
        const size_t end = std::min(options.find(',', start), options.size());
        if (options.substr(start, end - start) == option)
            return true;
        start = end + 1;
    }
    return false;
}

// ext4 flushes a file's delayed blocks as it is renamed over another
// (auto_da_alloc), and in ordered or journalled mode its journal commits the
// rename only after them.
bool ext4OrdersData(dev_t device)
{
    const std::string table = mountTable();
    Filesystem filesystem;
    return findFilesystem(table, device, filesystem) && filesystem.type == "ext4" &&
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

bool forgetsOnCrash(int file)
{
    struct statfs filesystem;
    return fstatfs(file, &filesystem) == 0 &&
           (filesystem.f_type == TMPFS_MAGIC || filesystem.f_type == RAMFS_MAGIC);
}
