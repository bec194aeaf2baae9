#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// What the decisions on how to write a file need to know of the filesystem
// it is on, looked at once per run.
struct Filesystem {
    // Whether a crash forgets every file anyway (tmpfs, ramfs), so that
    // making data durable gains nothing.
    bool forgetsOnCrash = false;
    // Whether data whose writeback has started reaches the disk before a
    // rename made afterwards does: btrfs, and ext4 with a journal in ordered
    // or journalled data mode. Both start that writeback themselves when a
    // file is renamed over another; elsewhere, and where the answer is not
    // known, only fdatasync makes data durable first.
    bool ordersStartedWriteback = false;
    // Whether overwriting a file's bytes takes new room (btrfs, bcachefs,
    // NILFS), so that room for a write cannot be claimed ahead.
    bool copiesOnWrite = false;
    // The room left to this user, in blocks of blockSize bytes; none known
    // where blockSize is 0.
    std::uint64_t blockSize = 0;
    std::uint64_t freeBlocks = 0;
};

// The filesystem as its type (statfs's f_type) and its room tell, with, for
// ext4, the options the filesystem itself reports (one a line, as in
// /proc/fs/ext4/DEVICE/options): nothing where they could not be read.
Filesystem describeFilesystem(long type, std::uint64_t blockSize, std::uint64_t freeBlocks,
                              std::optional<std::string_view> ext4Options);

// The filesystem `file` is on. Asks the kernel a fixed number of questions,
// whatever the number of mounts; what it cannot answer counts as the
// cautious answer.
Filesystem lookAtFilesystem(int file);
