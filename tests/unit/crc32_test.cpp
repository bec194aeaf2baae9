#include "formats/crc32.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <zlib.h>

TEST(Crc32, MatchesZlibsCrc32WhereverThePiecesBreak)
{
    std::mt19937 random(32);
    std::string bytes(4099, '\0');
    for (char& byte : bytes)
        byte = char(random());
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // Every length around the eight-byte words and the tables' last lookups,
    // from starts that are and are not on a word, continued from a CRC of
    // bytes before as a chunk's type comes before its data.
    for (const size_t start : {0, 1, 3, 8, 13}) {
        for (size_t size = 0; size <= 40; ++size) {
            const uint32_t before = static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(start)));
            const uLong expected = crc32(before, data + start, static_cast<uInt>(size));
            ASSERT_EQ(extendCrc32(before, data + start, size), expected) << start << " + " << size;
        }
        const size_t rest = bytes.size() - start;
        EXPECT_EQ(extendCrc32(0, data + start, rest), crc32(0, data + start, static_cast<uInt>(rest))) << start;
    }
    EXPECT_EQ(extendCrc32(0, nullptr, 0), 0u);
    // The check value of the CRC-32 that PNG and zlib use.
    EXPECT_EQ(extendCrc32(0, reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
}
