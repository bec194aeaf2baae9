#pragma once

#include "file/write_failure.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <optional>

// Hands the bytes to the stream. Why not, when the stream took fewer; a
// stream that gives no reason for it (a short write) fails with EIO.
[[nodiscard]] inline std::optional<WriteFailure> streamBytes(FILE* file, const void* bytes, size_t size)
{
    errno = 0;
    if (size == 0 || std::fwrite(bytes, 1, size, file) == size)
        return std::nullopt;
    return systemFailure(errno);
}
