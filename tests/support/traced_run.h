#pragma once

#include "run_program.h"

#include <string>
#include <vector>

// Whether this process may run the program under strace.
bool canRunTraced();

// Runs velmora under strace, whose options widen a race, fail a call or
// write down the calls made.
Outcome runTraced(const std::vector<std::string>& straceOptions, const std::vector<std::string>& args,
                  RunOptions options = {});
