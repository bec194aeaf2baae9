#pragma once

#include <cstddef>
#include <cstdint>

// zlib's adler32(adler, bytes, size), worked out a run of equal bytes at a
// time: a row of a QR picture is a few long runs of 0 and 255, and a run of
// n bytes of value v adds n * v to the Adler-32's first sum and the closed
// form n * a + v * n (n + 1) / 2 to its second, in a few steps for the run.
uint32_t adler32OfRuns(uint32_t adler, const uint8_t* bytes, size_t size);
