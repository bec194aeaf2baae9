#pragma once

#include "correction_level.h"

#include "common/result.h"
#include "picture/module_matrix.h"

#include <cstddef>
#include <string>

// Why a text has no symbol.
struct EncodingFailure {
    enum class Kind {
        Empty,   // nothing to encode
        TooLong, // more than `capacity` bytes, the most a symbol holds at the level
        Failed,  // the encoder failed: `error` holds errno
    };
    Kind kind = Kind::Empty;
    size_t bytes = 0;
    size_t capacity = 0;
    int error = 0;
};

using Encoding = Result<ModuleMatrix, EncodingFailure>;

// Encodes the text, well-formed UTF-8 (convertFromLocale makes it), in byte
// mode at the smallest version that holds it.
Encoding encodeSymbol(const std::string& utf8, CorrectionLevel level);
