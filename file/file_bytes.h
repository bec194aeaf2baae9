#pragma once

#include "stream_writer.h"
#include "write_failure.h"

#include "common/result.h"

#include <optional>
#include <string>

// Runs `write` on a stream over `file`, which stays open, without a second
// descriptor. Why not, when the writer or the stream failed, wherever in the
// stream that was.
[[nodiscard]] std::optional<WriteFailure> streamInto(int file, const StreamWriter& write);

// The whole file as `write` makes it, held in memory, or why it could not be
// made.
[[nodiscard]] Result<std::string, WriteFailure> writeToMemory(const StreamWriter& write);

// Makes the open file hold exactly `bytes`. Room is claimed first, so that a
// full disk or a file-size limit stops the write before the file changes,
// and bytes written over old ones are durable before it returns. Where
// overwriting takes new room (copy-on-write), or where room cannot be claimed
// but emptying the file would make it, the file is emptied first instead, as
// a plain write empties it. Why not, when the file does not hold them.
[[nodiscard]] std::optional<WriteFailure> fillFile(int file, const std::string& bytes);
