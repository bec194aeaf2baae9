#pragma once

#include "attempt.h"
#include "filesystem.h"
#include "open_target.h"

#include <chrono>
#include <string>

// Rewrites the opened target, which `path` led to, in place with exactly
// `bytes`, as a plain write does. Another process's lock on the file holds
// it until `stopWaiting` at most. Tells to start over, when allowed to, if
// the name no longer leads to the file once it is locked.
Attempt rewriteInPlace(const std::string& path, const Target& target, const std::string& bytes,
                       const Filesystem& filesystem, bool mayStartOver,
                       std::chrono::steady_clock::time_point stopWaiting);
