#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Decoded with stb_image, a reader independent of the code under test.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // empty when the file could not be read

    const uint8_t* at(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

Pixels readPicture(const std::string& path);

// An 8-bit RGB PNG read with libpng's own reader, which checks every chunk's
// CRC (a wrong one fails the read in any chunk) and the zlib stream, to the
// end of the file. Empty pixels when it fails or the file is not of that kind.
Pixels readPngWithLibpng(const std::string& path);

// What zxing-cpp finds in the picture: the raw bytes of the QR code's content
// (no character-set conversion) and its error-correction level letter.
struct Scan {
    bool found = false;
    std::string bytes;
    std::string level;
};

Scan scanPicture(const std::string& path);
