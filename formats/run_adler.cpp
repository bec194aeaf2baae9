#include "run_adler.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint64_t adlerBase = 65521;
// Runs are taken at most this long, so that the sums of a run fit in 64 bits
// before they are reduced.
constexpr size_t longestRun = size_t{1} << 24;

// Where the run of bytes equal to bytes[0] ends, eight bytes at a time.
size_t runEnd(const uint8_t* bytes, size_t size)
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

} // namespace

uint32_t adler32OfRuns(uint32_t adler, const uint8_t* bytes, size_t size)
{
    uint64_t a = adler & 0xFFFF;
    uint64_t b = adler >> 16;
    for (size_t start = 0; start < size;) {
        const size_t end = start + runEnd(bytes + start, std::min(size - start, longestRun));
        const uint64_t count = end - start;
        const uint64_t value = bytes[start];
        // Each byte of the run adds the first sum, as it stands after the
        // byte, to the second.
        b = (b + count * a + value * (count * (count + 1) / 2)) % adlerBase;
        a = (a + count * value) % adlerBase;
        start = end;
    }
    return static_cast<uint32_t>(b << 16 | a);
}
