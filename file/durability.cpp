#include "durability.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

DataSafety safetyBeforeRename(const Filesystem& filesystem, off_t replacedSize)
{
    if (replacedSize == 0 || filesystem.forgetsOnCrash)
        return DataSafety::Nothing;
    // What btrfs and ext4 do themselves for a rename over a file; the
    // exchange that puts the file in place does not do it for us.
    if (filesystem.ordersStartedWriteback)
        return DataSafety::StartWriteback;
    return DataSafety::Flush;
}

std::optional<WriteFailure> makeSafe(int file, DataSafety safety)
{
    switch (safety) {
    case DataSafety::Nothing:
        return std::nullopt;
    case DataSafety::StartWriteback:
        if (sync_file_range(file, 0, 0, SYNC_FILE_RANGE_WRITE) == 0)
            return std::nullopt;
        break;
    case DataSafety::Flush:
        if (fdatasync(file) == 0)
            return std::nullopt;
        break;
    }
    return systemFailure(errno);
}
