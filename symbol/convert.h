#pragma once

#include "common/result.h"

#include <string>

// Why a text has no UTF-8.
struct ConversionFailure {
    enum class Kind {
        NotValid,    // the text is not valid in its encoding
        Unsupported, // the system has no converter from the encoding
        NotSetUp,    // the converter could not be opened: `error` holds errno
        Failed,      // the converter failed: `error` holds errno
    };
    Kind kind = Kind::NotValid;
    std::string encoding; // as iconv names it
    int error = 0;
};

// The text as UTF-8 for the encoder.
using Conversion = Result<std::string, ConversionFailure>;

// Converts text from `encoding` (as iconv names it) to valid UTF-8. Every byte
// 0x00-0x7F that stands as a character of its own comes through unchanged,
// also where glibc's converter maps it elsewhere (0x5C and 0x7E in SHIFT_JIS,
// control bytes in TCVN5712-1, the national variants of ISO 646); the rest is
// converted. A failure when the text is not valid in the encoding, or when the
// system cannot convert from it.
Conversion convertToUtf8(const std::string& text, const std::string& encoding);

// Converts text typed in the user's locale (LC_ALL, LC_CTYPE, LANG). The
// C/POSIX locale counts as UTF-8, which is what terminals and scripts actually
// send there.
Conversion convertFromLocale(const std::string& text);
