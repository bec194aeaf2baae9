#pragma once

#include <string_view>

// Whether the bytes are well-formed UTF-8 as the Unicode standard defines it:
// no over-long forms, no surrogates (U+D800 to U+DFFF), nothing above
// U+10FFFF and no 5- or 6-byte forms. glibc's converters let some of these
// through, and a symbol must never hold them.
bool isValidUtf8(std::string_view text);
