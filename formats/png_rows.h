#pragma once

#include "deflate_bits.h"
#include "picture_rows.h"

#include <cstddef>

// The zlib stream a PNG's IDAT chunks carry for the picture: each row a filter
// byte and its 8-bit RGB pixels, compressed. Hands it to the sink in pieces of
// pieceBytes (at least 1), the last one shorter. False when the sink stops it.
[[nodiscard]] bool compressPngRows(PictureRows& picture, size_t pieceBytes, const StreamSink& sink);
