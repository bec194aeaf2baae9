#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 of PNG's chunks (and zlib's crc32): `crc` is the CRC of the bytes
// before, 0 at the start.
uint32_t extendCrc32(uint32_t crc, const uint8_t* bytes, size_t size);
