#pragma once

#include "deflate_bits.h"
#include "picture/picture.h"

#include <cstddef>

// The zlib stream a PNG's IDAT chunks carry for the picture: each row a filter
// byte and its 8-bit RGB pixels, compressed. Hands it to the sink in pieces of
// pieceBytes, the last one shorter. False when the sink fails.
bool compressPngRows(SymbolPicture& picture, size_t pieceBytes, const StreamSink& sink);
