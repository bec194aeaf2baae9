#pragma once

#include "unique_fd.h"
#include "write_failure.h"

#include "common/result.h"

#include <string>
#include <sys/stat.h>

// The file a name leads to, opened for writing the way a plain write opens
// it: the kernel follows symbolic links with every protection the system
// enforces and decides whether we may write, and a dangling link's file is
// created. Nothing is truncated.
struct Target {
    UniqueFd file;
    struct stat status;
};

// The opened target, or why it could not be opened. FIFOs, devices and the
// like are refused without being opened for writing.
[[nodiscard]] Result<Target, WriteFailure> openTarget(const std::string& path);
