#pragma once

#include "picture/picture.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// Takes the next piece of a compressed stream; false stops the compression.
using StreamSink = std::function<bool(const uint8_t* bytes, size_t size)>;

// The zlib stream a PNG's IDAT chunks carry for the picture: each row a filter
// byte and its 8-bit RGB pixels, compressed. Hands it to the sink in pieces of
// pieceBytes, the last one shorter. False when zlib or the sink fails.
bool compressPngRows(SymbolPicture& picture, size_t pieceBytes, const StreamSink& sink);
