#pragma once

#include "request.h"

#include "common/result.h"

#include <cstdint>
#include <string>

// The values as the parser delivers them.
struct OptionValues {
    std::string text;
    std::string fileName;
    uint32_t width;
    uint32_t border;
    std::string level;
};

// The options whose values have limits of their own.
enum class Option { Text, Width, Border, FileName, Level };

// Why a request was refused: the first value out of bounds.
struct Refusal {
    enum class Kind {
        TextTooLong, // more than maximumTextBytes
        BadValue,    // `option` holds a value out of its bounds
    };
    Kind kind;
    Option option;
};

// The limits the parser cannot express, checked in a fixed order: the text's
// length, the width, the border, the file type, the level.
Result<Request, Refusal> checkOptionValues(const OptionValues& values);
