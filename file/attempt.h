#pragma once

#include "write_failure.h"

#include "common/result.h"

// What one try at writing a file came to, when nothing refused it: the file
// is written, or the name turned out to lead elsewhere by now and is to be
// taken anew.
enum class Written {
    Done,
    NameChanged,
};

using Attempt = Result<Written, WriteFailure>;
