/*
 * Counts how many leading bytes of a buffer equal its first byte, comparing eight bytes at a time.
 */
#include "run_adler.h"

#include <bit>
#include <cassert>
#include <cstring>

size_t equalRunLength(const uint8_t* bytes, size_t size)
{
    assert(size >= 1);
    uint64_t pattern;
    std::memset(&pattern, bytes[0], sizeof pattern);
    size_t end = 1;
    while (end + 8 <= size) {
        uint64_t word;
        std::memcpy(&word, bytes + end, sizeof word);
        if (const uint64_t differs = word ^ pattern) {
            // The first byte that differs, in memory order.
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(differs)
                                                                       : std::countl_zero(differs);
            // For example, when the word's third byte is the first to differ, bit falls in 16 to
            // 23 and end + 2 is returned.
            return end + bit / 8;
        }
        end += 8;
    }
    // The last fewer than eight bytes are compared one at a time.
    while (end < size && bytes[end] == bytes[0])
        ++end;
    return end;
}
