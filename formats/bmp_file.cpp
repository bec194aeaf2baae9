#include "stream_bytes.h"
#include "writers.h"

#include <array>
#include <cassert>
#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t fileHeaderSize = 14;
constexpr uint32_t infoHeaderSize = 40;
constexpr uint32_t pixelsPerMetre = 2835; // 72 dpi

constexpr uint64_t fileBytes(uint64_t width)
{
    return fileHeaderSize + infoHeaderSize + width * ((width * 3 + 3) & ~uint64_t{3});
}

// The header holds the file's size in 32 bits.
constexpr uint32_t widestPicture = 37837;
static_assert(fileBytes(widestPicture) <= UINT32_MAX && fileBytes(widestPicture + 1) > UINT32_MAX);

void putLittleEndian(uint8_t* at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

std::optional<WriteFailure> writeBmp(PictureRows& picture, FILE* file)
{
    const uint32_t width = picture.width();
    assert(width <= widestPicture);
    const uint32_t stride = (width * 3 + 3) & ~3u; // rows are padded to 4 bytes
    const uint32_t pixelBytes = stride * width;

    std::array<uint8_t, fileHeaderSize + infoHeaderSize> header{};
    uint8_t* h = header.data();
    h[0] = 'B';
    h[1] = 'M';
    putLittleEndian(h + 2, fileHeaderSize + infoHeaderSize + pixelBytes, 4);
    putLittleEndian(h + 10, fileHeaderSize + infoHeaderSize, 4);
    putLittleEndian(h + 14, infoHeaderSize, 4);
    putLittleEndian(h + 18, width, 4);
    putLittleEndian(h + 22, width, 4); // positive height: rows run bottom-up
    putLittleEndian(h + 26, 1, 2);     // planes
    putLittleEndian(h + 28, 24, 2);    // bits per pixel
    putLittleEndian(h + 30, 0, 4);     // BI_RGB, uncompressed
    putLittleEndian(h + 34, pixelBytes, 4);
    putLittleEndian(h + 38, pixelsPerMetre, 4);
    putLittleEndian(h + 42, pixelsPerMetre, 4);
    if (std::optional<WriteFailure> failure = streamBytes(file, header.data(), header.size()))
        return failure;

    // Black and white read the same as BGR and RGB, so rows go out as rendered.
    std::vector<uint8_t> padded(stride, 0);
    for (uint32_t y = width; y-- > 0;) {
        const uint8_t* row = picture.row(y);
        std::copy(row, row + size_t{width} * 3, padded.begin());
        if (std::optional<WriteFailure> failure = streamBytes(file, padded.data(), stride))
            return failure;
    }
    return std::nullopt;
}
