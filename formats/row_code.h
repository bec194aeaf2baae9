#pragma once

#include "deflate_bits.h"

#include <array>
#include <cstdint>

// One dynamic-Huffman deflate block with a code built in for the rows of a
// QR picture: the bytes 0 and 255 (black and white, and filter None), the
// filter byte 2 (Up), copies of the byte before (distance 1) of every
// length, and every other byte at 14 or 15 bits so that any row can still be
// written.

// Bits as they go out, first bit lowest.
struct Code {
    uint32_t bits;
    uint32_t count;
};

constexpr unsigned shortestCopy = 3;
constexpr unsigned longestCopy = 258;

extern const std::array<Code, 256> literalCodes;
// By length, the copy's length symbol, its extra bits and the distance.
extern const std::array<Code, longestCopy + 1> copyCodes;
extern const Code blockEndCode;

// The block's start: the last block, its code lengths.
bool writeBlockHeader(DeflateBits& bits);
