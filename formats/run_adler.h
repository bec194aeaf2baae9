#pragma once

#include <cstddef>
#include <cstdint>

// How many bytes from bytes[0] on equal it, eight at a time; size at least 1.
size_t equalRunLength(const uint8_t* bytes, size_t size);

// zlib's adler32(adler, bytes, count) over `count` bytes of `value`, in a few
// steps: the run adds count * value to the first sum and the closed form
// count * a + value * count (count + 1) / 2 to the second.
uint32_t adler32OfRun(uint32_t adler, uint8_t value, size_t count);

