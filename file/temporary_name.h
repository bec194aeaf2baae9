#pragma once

#include "write_failure.h"

#include "common/result.h"

#include <string>
#include <string_view>

// A name for a file on its way into a folder, `prefix` and random letters,
// that no one can guess ahead and plant; why not, when the system has no
// randomness to give.
[[nodiscard]] Result<std::string, WriteFailure> unpredictableName(std::string_view prefix);
