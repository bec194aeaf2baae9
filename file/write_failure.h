#pragma once

#include <cerrno>

// Why the file stage wrote no file.
struct WriteFailure {
    enum class Kind {
        System,         // the system refused: `error` holds its errno
        NotRegularFile, // the name leads to a FIFO, a device or the like
    };
    Kind kind = Kind::System;
    int error = 0;
};

// The system's refusal; a call that failed without saying why counts as an
// I/O error.
inline WriteFailure systemFailure(int error)
{
    return {WriteFailure::Kind::System, error ? error : EIO};
}
