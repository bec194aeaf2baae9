#pragma once

#include "deflate_bits.h"

#include <cassert>
#include <cstdint>
#include <span>
#include <vector>

// What a deflate block holds, before its code is chosen: literal bytes
// (0 to 255) and copies of the byte before (distance 1), 3 to 258 bytes long
// (copyToken(length)).
using DeflateTokens = std::vector<uint16_t>;

constexpr unsigned shortestCopy = 3;
constexpr unsigned longestCopy = 258;

constexpr uint16_t copyToken(unsigned length)
{
    assert(length >= shortestCopy && length <= longestCopy);
    return static_cast<uint16_t>(256 + length);
}

// The tokens as the last block of a deflate stream, with Huffman codes
// fitted to them (lengths up to 15 bits), the end-of-block code after them.
void writeDeflateBlock(DeflateBits& bits, std::span<const uint16_t> tokens);

// The bytes the first tokens stand for: whole tokens, until there are at
// least `count` bytes or no tokens left. Returns how many tokens it took.
size_t expandTokens(std::span<const uint16_t> tokens, size_t count, std::vector<uint8_t>& bytes);

// The bytes as they are, in a block that is not the last (a stored block),
// at most 65,535 of them. Its header is a zero byte, the bytes' count and
// that count's complement.
void writeStoredBlock(DeflateBits& bits, std::span<const uint8_t> bytes);
