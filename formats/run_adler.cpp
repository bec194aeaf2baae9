#include "run_adler.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint64_t adlerBase = 65521;
// Runs are taken at most this long, so that the sums of a run fit in 64 bits
// before they are reduced.
constexpr size_t longestRun = size_t{1} << 24;

} // namespace

size_t equalRunLength(const uint8_t* bytes, size_t size)
{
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
            return end + bit / 8;
        }
        end += 8;
    }
    while (end < size && bytes[end] == bytes[0])
        ++end;
    return end;
}

uint32_t adler32OfRun(uint32_t adler, uint8_t value, size_t count)
{
    uint64_t a = adler & 0xFFFF;
    uint64_t b = adler >> 16;
    while (count > 0) {
        const uint64_t taken = std::min(count, longestRun);
        // Each byte of the run adds the first sum, as it stands after the
        // byte, to the second.
        b = (b + taken * a + value * (taken * (taken + 1) / 2)) % adlerBase;
        a = (a + taken * value) % adlerBase;
        count -= taken;
    }
    return static_cast<uint32_t>(b << 16 | a);
}

