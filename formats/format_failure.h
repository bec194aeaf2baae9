#pragma once

#include <string>

// A picture its format's encoder did not make: the library refused it, in
// its own words (libjpeg's message for one of its errors, its running out of
// memory and a picture too large for the format among them).
struct FormatFailure {
    std::string library; // as it was loaded: its soname
    std::string reason;  // the library's own words
};
