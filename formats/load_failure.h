#pragma once

#include <string>

// A shared library that could not be loaded or lacks a function we call.
struct LoadFailure {
    std::string library; // as it was asked for: its soname
    std::string reason;  // the dynamic loader's own words
};
