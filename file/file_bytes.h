#pragma once

#include "filesystem.h"
#include "stream_writer.h"
#include "write_failure.h"

#include "common/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

// Runs `write` on a stream over `file`, which stays open, without a second
// descriptor. Why not, when the writer or the stream failed, wherever in the
// stream that was.
[[nodiscard]] std::optional<WriteFailure> streamInto(int file, const StreamWriter& write);

// The whole file as `write` makes it, held in memory, or why it could not be
// made.
[[nodiscard]] Result<std::string, WriteFailure> writeToMemory(const StreamWriter& write);

// The whole content of an open file, or why it could not be read.
[[nodiscard]] Result<std::string, WriteFailure> contentOf(int file);

// How new bytes go into a file in place. As a plain write does, the old
// bytes go first: a crash leaves the old file, an empty one or the new one,
// never the old cut to the new length.
struct InPlacePlan {
    // Room for the new bytes is claimed while the old ones still stand, so
    // that a full disk or quota stops the write before anything changes.
    // Not where overwriting takes new room (copy-on-write, or blocks shared
    // with another file): the old bytes' room comes free only as they go.
    bool claimRoom;
    // The file has bytes to go; a file already empty is not cut again,
    // which some filesystems refuse.
    bool emptyFirst;
    // The new bytes' writeback starts once they are in, as ext4 and XFS
    // start it themselves when a file emptied by a truncate is closed, so
    // that a crash soon after finds them, also where ext4 was told not to
    // (noauto_da_alloc). Nothing is waited for. Not where a crash forgets
    // everything anyway.
    bool startWriteback;
    friend bool operator==(const InPlacePlan&, const InPlacePlan&) = default;
};

InPlacePlan planInPlace(const Filesystem& filesystem, bool sharesBlocks, off_t currentSize);

// Whether the file, once emptied, leaves room for `size` bytes: the
// filesystem's free blocks and the file's own (`ownBlocks` of 512 bytes, as
// stat counts them). No where the room is not known.
bool roomOnceEmptied(const Filesystem& filesystem, std::uint64_t ownBlocks, std::uint64_t size);

// Makes the open file hold exactly `bytes`, following planInPlace. Why not,
// when the file does not hold them; where room or the file-size limit is
// short, the file is left as it was.
[[nodiscard]] std::optional<WriteFailure> rewriteBytes(int file, const std::string& bytes,
                                                       const Filesystem& filesystem);
