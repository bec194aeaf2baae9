#pragma once

#include "deflate_bits.h"
#include "picture_rows.h"

#include <cstddef>

// What the stream's first piece must pass: accept() sees it before the sink
// does. While it refuses, the stream is made again another way: its bits
// shifted, and at last (not checked) with its first storedBytes bytes
// stored as they are, only bytes of 0, 2 and 255.
struct FirstPieceCheck {
    std::function<bool(const uint8_t* bytes, size_t size)> accept;
    size_t storedBytes;
};

// The zlib stream a PNG's IDAT chunks carry for the picture: each row a filter
// byte and its 8-bit RGB pixels, compressed. Hands it to the sink in pieces of
// pieceBytes (at least 1), the last one shorter. False when the sink stops it.
[[nodiscard]] bool compressPngRows(PictureRows& picture, size_t pieceBytes, const StreamSink& sink,
                                   const FirstPieceCheck& firstPiece);
