/*
 * Walks a file's extents with FIEMAP, in batches of 64, and tells whether any extent is marked
 * shared.
 */
#include "shared_blocks.h"

#include <cstddef>
#include <cstdint>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <vector>

bool hasSharedBlocks(int file)
{
    constexpr size_t batch = 64;
    // fiemap ends in an array of its extents, which the kernel fills.
    std::vector<std::uint64_t> buffer((sizeof(fiemap) + batch * sizeof(fiemap_extent)) / sizeof(std::uint64_t) + 1);
    auto* const map = reinterpret_cast<fiemap*>(buffer.data());
    for (std::uint64_t start = 0;;) {
        *map = fiemap{};
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_extent_count = batch;
        // A failed ioctl, or no extents at all (an empty file), counts as nothing shared.
        if (ioctl(file, FS_IOC_FIEMAP, map) != 0 || map->fm_mapped_extents == 0)
            return false;
        for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& extent = map->fm_extents[i];
            if (extent.fe_flags & FIEMAP_EXTENT_SHARED)
                return true;
            if (extent.fe_flags & FIEMAP_EXTENT_LAST)
                return false;
        }
        const fiemap_extent& last = map->fm_extents[map->fm_mapped_extents - 1];
        // The next batch starts where the last mapped extent ends.
        start = last.fe_logical + last.fe_length;
    }
}
