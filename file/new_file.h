#pragma once

#include "attempt.h"
#include "stream_writer.h"

#include <string>
#include <string_view>

// Gives a name that leads nowhere yet a file as `write` makes it, whole
// before the name leads to it, so that a failed or killed run leaves
// nothing, and never removes what the name leads to. A temporary name it may
// need begins with `temporaryPrefix`. Tells to start over when the name
// turns out taken.
Attempt writeNewFile(const std::string& path, std::string_view temporaryPrefix, const StreamWriter& write);
