// Slicing by eight, as libdeflate and zlib do it: eight tables, each giving
// what a byte contributes when it sits 0 to 7 bytes before the end of an
// eight-byte word, so that a word takes eight lookups and no dependent shift
// chain between its bytes.
#include "crc32.h"

#include <array>

namespace {

constexpr uint32_t reversedPolynomial = 0xEDB88320;
constexpr size_t slices = 8;

using CrcTables = std::array<std::array<uint32_t, 256>, slices>;

constexpr CrcTables crcTables = [] {
    CrcTables tables{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc >> 1 ^ (crc & 1 ? reversedPolynomial : 0);
        tables[0][byte] = crc;
    }
    for (size_t slice = 1; slice < slices; ++slice)
        for (size_t byte = 0; byte < 256; ++byte) {
            const uint32_t before = tables[slice - 1][byte];
            tables[slice][byte] = before >> 8 ^ tables[0][before & 0xFF];
        }
    return tables;
}();

uint32_t littleEndian32(const uint8_t* bytes)
{
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

} // namespace

uint32_t extendCrc32(uint32_t crc, const uint8_t* bytes, size_t size)
{
    const CrcTables& t = crcTables;
    crc = ~crc;
    for (; size >= slices; bytes += slices, size -= slices) {
        const uint32_t low = crc ^ littleEndian32(bytes);
        const uint32_t high = littleEndian32(bytes + 4);
        crc = t[7][low & 0xFF] ^ t[6][low >> 8 & 0xFF] ^ t[5][low >> 16 & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][high >> 8 & 0xFF] ^ t[1][high >> 16 & 0xFF] ^ t[0][high >> 24];
    }
    for (; size > 0; ++bytes, --size)
        crc = crc >> 8 ^ t[0][(crc ^ *bytes) & 0xFF];
    return ~crc;
}
