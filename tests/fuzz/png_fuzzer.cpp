// Drives the PNG's compression over small pictures in memory: each way of
// making the zlib stream is inflated by zlib and every row compared with the
// picture's own, and so is the file the PNG encoder makes when the type
// check refuses its first tries. The input is laid out as
//
//   byte 0      modules per side, 1 to 64
//   byte 1      width in pixels beyond the modules and twice the border, 0 to 63
//   byte 2      border in pixels, 0 to 15 (low four bits); how many times
//               the type check refuses the file, 0 to 2 (the next two
//               bits, 3 taken as 0)
//   byte 3      how many bytes the stream storing its first bytes stores,
//               1 to 255, or 2099 (what the type check looks at) when 0
//   the rest    the modules, a bit each row after row, repeated to fill
//
// Shorter inputs are padded with zero bytes.
#include "formats/png_rows.h"
#include "formats/writers.h"
#include "picture/picture.h"
#include "support/png_stream.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void expectRows(const std::string& stream, SymbolPicture& picture)
{
    std::vector<std::string> rows;
    if (!inflateRows(stream, picture.width(), rows).empty())
        std::abort();
    for (uint32_t y = 0; y < picture.width(); ++y)
        if (rows[y] != std::string(reinterpret_cast<const char*>(picture.row(y)), 3 * size_t{picture.width()}))
            std::abort();
}

std::string text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto byte = [&](size_t at) -> uint32_t { return at < size ? data[at] : 0; };
    const uint32_t modules = 1 + byte(0) % 64;
    const uint32_t border = byte(2) % 16;
    const uint32_t refusals = (byte(2) >> 4 & 3) % 3;
    const uint32_t width = 2 * border + modules + byte(1) % 64;
    const size_t storedBytes = byte(3) == 0 ? 2099 : byte(3);
    ModuleMatrix matrix(modules);
    const size_t bits = size > 4 ? 8 * (size - 4) : 0;
    for (size_t i = 0; i < size_t{modules} * modules && bits > 0; ++i)
        matrix.row(static_cast<uint32_t>(i / modules))[i % modules] = data[4 + i % bits / 8] >> (i % bits % 8) & 1;
    Result<SymbolPicture, PictureFailure> drawn = renderSymbolPicture(std::move(matrix), width, border);
    if (!drawn)
        std::abort();
    SymbolPicture& picture = *drawn;

    const CompressedRows rows(picture);
    expectRows(text(rows.stream(StreamWay::plain)), picture);
    expectRows(text(rows.stream(StreamWay::shifted)), picture);
    expectRows(text(rows.streamStoringFirst(storedBytes)), picture);

    uint32_t checks = 0;
    const std::vector<uint8_t> file =
        encodePng(picture, [&](const uint8_t*, size_t) { return ++checks <= refusals; });
    const PngContent png = readPngContent(text(file));
    if (!png.problem.empty() || png.width != width)
        std::abort();
    for (uint32_t y = 0; y < width; ++y)
        if (png.rows[y] != std::string(reinterpret_cast<const char*>(picture.row(y)), 3 * size_t{width}))
            std::abort();
    return 0;
}
