#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A PNG of 8-bit RGB rows taken apart with zlib alone, independently of the
// code that wrote it: its chunks with their CRCs, and the rows its zlib
// stream holds, unfiltered.
struct PngContent {
    std::string problem; // empty when everything holds
    uint32_t width = 0;
    std::vector<std::string> chunkTypes;
    std::vector<std::string> rows; // 3 * width bytes each
};

PngContent readPngContent(const std::string& png);

// The rows of `width` pixels that a zlib stream of filtered rows holds,
// unfiltered into `rows`; returns what is wrong, or an empty text.
std::string inflateRows(const std::string& stream, uint32_t width, std::vector<std::string>& rows);
