#pragma once

#include "attempt.h"

#include <string>

// Gives a name that leads nowhere yet a file holding exactly `picture`, made
// whole before the name leads to it, so that a failed or killed run leaves
// nothing. Starts over when the name turns out taken.
Attempt writeNewFile(const std::string& path, const std::string& picture);
