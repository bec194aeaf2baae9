#pragma once

#include "write_failure.h"

#include <cstdio>
#include <functional>
#include <optional>

// What a caller writes a file with: it streams the file's bytes, and says why
// when it could not.
using StreamWriter = std::function<std::optional<WriteFailure>(FILE* file)>;
