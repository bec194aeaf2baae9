#include "whole_replacement.h"

#include "file_attributes.h"
#include "file_bytes.h"
#include "inode_flags.h"
#include "interrupts.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>

namespace {

// A temporary name no one can guess ahead and plant.
std::string unpredictableName()
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    unsigned char noise[12];
    if (getrandom(noise, sizeof noise, 0) != ssize_t(sizeof noise))
        return {};
    std::string name = ".velmora-";
    for (const unsigned char byte : noise)
        name += digits[byte % 64];
    return name;
}

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The original's owner, mode, attributes and flags as they are now, with the
// picture ready: what its owner changed during the run stays changed. Any
// such change moves the original's ctime, and then they are taken again.
bool takeOverLatestAttributes(int original, int copy)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        struct stat before, after;
        if (fstat(original, &before) != 0 || !takeOverAttributes(original, before, copy) ||
            fstat(original, &after) != 0)
            return false;
        if (sameTime(before.st_ctim, after.st_ctim))
            return true;
    }
    return false;
}

// Gives the finished copy the entry's name in one step: it is linked under a
// temporary name, then renamed over the entry. Interrupts wait meanwhile, so
// that only SIGKILL between the two can leave the temporary name behind.
bool putInPlace(int copy, const FileEntry& entry)
{
    const DeferInterrupts whole;
    const std::string source = descriptorPath(copy);
    const int folder = entry.folder.get();
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string name = unpredictableName();
        if (name.empty())
            return false;
        if (linkat(AT_FDCWD, source.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        if (renameat(folder, name.c_str(), folder, entry.name.c_str()) == 0)
            return true;
        unlinkat(folder, name.c_str(), 0);
        return false;
    }
    return false;
}

} // namespace

bool replaceWhole(int original, const FileEntry& entry, const std::function<bool(FILE*)>& write)
{
    // A folder that keeps every name it is given would keep the temporary one.
    if (folderIsFixed(entry.folder.get()))
        return false;
    const UniqueFd copy(openat(entry.folder.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    return copy && streamInto(copy.get(), write) == 0 && takeOverLatestAttributes(original, copy.get()) &&
           putInPlace(copy.get(), entry);
}
