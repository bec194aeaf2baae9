#pragma once

#include "formats/load_failure.h"

#include <cerrno>

// Why a file was not written.
struct WriteFailure {
    enum class Kind {
        System,           // the system refused: `error` holds its errno
        NotRegularFile,   // the name leads to a FIFO, a device or the like
        LibraryNotLoaded, // the format's library is missing: `load` says why
    };
    Kind kind = Kind::System;
    int error = 0;
    LoadFailure load = {};
};

// The system's refusal; a call that failed without saying why counts as an
// I/O error.
inline WriteFailure systemFailure(int error)
{
    return {WriteFailure::Kind::System, error ? error : EIO};
}
