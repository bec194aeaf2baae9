#pragma once

#include <string>

// A name for a file on its way into a folder, ".velmora-" and random
// letters, that no one can guess ahead and plant; empty when the system has
// no randomness to give.
std::string unpredictableName();
