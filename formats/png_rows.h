#pragma once

#include "deflate_block.h"
#include "picture_rows.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// How a zlib stream of the same rows can be made with other bytes.
enum class StreamWay {
    plain,
    // Behind an empty block (fixed codes, end-of-block: 10 bits), which puts
    // every later bit two places further along its byte: other bytes, at
    // no cost in size.
    shifted,
};

// The zlib stream a PNG's IDAT chunks carry for the picture: each row a
// filter byte and its 8-bit RGB pixels, compressed. The rows are taken once,
// and the stream made from them any of several ways.
class CompressedRows {
public:
    explicit CompressedRows(PictureRows& picture);

    std::vector<uint8_t> stream(StreamWay way) const;

    // The stream with the rows' first bytes stored as they are and the rest
    // compressed after them: its first `bytes` bytes are the zlib header and
    // stored blocks alone, each a zero byte, its length and the length's
    // complement, then the rows' bytes (only 0, 2 and 255); rows too short to
    // fill them are followed by empty blocks (bytes 0 and 255).
    std::vector<uint8_t> streamStoringFirst(size_t bytes) const;

private:
    DeflateTokens tokens_;
    uint32_t adler_;
};
