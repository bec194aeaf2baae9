// Drives the PNG rows' compression over small pictures in memory: the stream
// is inflated by zlib and every row compared with the picture's own. The
// input is laid out as
//
//   byte 0      modules per side, 1 to 64
//   byte 1      width in pixels beyond the modules and twice the border, 0 to 63
//   byte 2      border in pixels, 0 to 15 (low four bits); how many times
//               the stream's first piece is refused, 0 to 2 (the next two
//               bits, 3 taken as 0)
//   byte 3      piece size, 1 to 256 bytes, or 8192 when 0
//   the rest    the modules, a bit each row after row, repeated to fill
//
// Shorter inputs are padded with zero bytes.
#include "formats/png_rows.h"
#include "picture/picture.h"
#include "support/png_stream.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto byte = [&](size_t at) -> uint32_t { return at < size ? data[at] : 0; };
    const uint32_t modules = 1 + byte(0) % 64;
    const uint32_t border = byte(2) % 16;
    const uint32_t refusals = (byte(2) >> 4 & 3) % 3;
    const uint32_t width = 2 * border + modules + byte(1) % 64;
    const size_t pieceBytes = byte(3) == 0 ? 8192 : byte(3);
    ModuleMatrix matrix(modules);
    const size_t bits = size > 4 ? 8 * (size - 4) : 0;
    for (size_t i = 0; i < size_t{modules} * modules && bits > 0; ++i)
        matrix.row(static_cast<uint32_t>(i / modules))[i % modules] = data[4 + i % bits / 8] >> (i % bits % 8) & 1;
    Result<SymbolPicture, PictureFailure> drawn = renderSymbolPicture(std::move(matrix), width, border);
    if (!drawn)
        std::abort();
    SymbolPicture& picture = *drawn;

    std::string stream;
    bool shortPiece = false;
    uint32_t checks = 0;
    // Stored bytes that reach past the first piece, or stop within it.
    const FirstPieceCheck check = {[&](const uint8_t*, size_t) { return ++checks > refusals; }, pieceBytes / 2 + 3};
    const auto keep = [&](const uint8_t* bytes, size_t length) {
        // Only the last piece may be shorter; a short one before it is caught here.
        if (shortPiece || length == 0 || length > pieceBytes)
            std::abort();
        shortPiece = length < pieceBytes;
        stream.append(reinterpret_cast<const char*>(bytes), length);
        return true;
    };
    const bool done = compressPngRows(picture, pieceBytes, keep, check);
    std::vector<std::string> rows;
    if (!done || !inflateRows(stream, width, rows).empty())
        std::abort();
    for (uint32_t y = 0; y < width; ++y)
        if (rows[y] != std::string(reinterpret_cast<const char*>(picture.row(y)), 3 * size_t{width}))
            std::abort();
    return 0;
}
