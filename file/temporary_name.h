#pragma once

#include "write_failure.h"

#include "common/result.h"

#include <string>

// A name for a file on its way into a folder, ".velmora-" and random
// letters, that no one can guess ahead and plant; why not, when the system
// has no randomness to give.
[[nodiscard]] Result<std::string, WriteFailure> unpredictableName();
