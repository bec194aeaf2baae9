#pragma once

#include <optional>
#include <string>

// The text as UTF-8 for the encoder, or, when there is none, a one-line
// explanation for the user.
struct Conversion {
    std::optional<std::string> utf8;
    std::string problem;
};

// Converts text from `encoding` (as iconv names it) to valid UTF-8. Every byte
// 0x00-0x7F that stands as a character of its own comes through unchanged,
// also where glibc's converter maps it elsewhere (0x5C and 0x7E in SHIFT_JIS,
// control bytes in TCVN5712-1, the national variants of ISO 646); the rest is
// converted. No UTF-8 when the text is not valid in the encoding, or when the
// system cannot convert from it (the problem then gives its reason).
Conversion convertToUtf8(const std::string& text, const std::string& encoding);

// Converts text typed in the user's locale (LC_ALL, LC_CTYPE, LANG). The
// C/POSIX locale counts as UTF-8, which is what terminals and scripts actually
// send there.
Conversion convertFromLocale(const std::string& text);
