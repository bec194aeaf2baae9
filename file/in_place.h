#pragma once

#include "attempt.h"
#include "open_target.h"

#include <chrono>
#include <string>

// Rewrites the opened target, which `path` led to, in place with exactly
// `picture`, as a plain write does. Another process's lock on the file holds
// it until `stopWaiting` at most. Starts over, when allowed to, if the name
// no longer leads to the file once it is locked.
Attempt rewriteInPlace(const std::string& path, const Target& target, const std::string& picture, bool mayStartOver,
                       std::chrono::steady_clock::time_point stopWaiting);
