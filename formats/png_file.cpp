#include "png_rows.h"
#include "writers.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <zlib.h>

namespace {

// The IDAT chunks are at most this long, as libpng's own writer makes them.
constexpr size_t idatBytes = 8192;

void putBigEndian(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// A chunk: its length, its type, its data and the CRC of type and data.
bool writeChunk(FILE* file, std::string_view type, const uint8_t* data, size_t size)
{
    std::array<uint8_t, 8> head;
    putBigEndian(head.data(), static_cast<uint32_t>(size));
    std::copy(type.begin(), type.end(), head.begin() + 4);
    uLong crc = crc32(0, head.data() + 4, 4);
    if (size > 0)
        crc = crc32(crc, data, static_cast<uInt>(size));
    std::array<uint8_t, 4> tail;
    putBigEndian(tail.data(), static_cast<uint32_t>(crc));
    return std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
           (size == 0 || std::fwrite(data, 1, size, file) == size) &&
           std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
}

} // namespace

bool writePng(SymbolPicture& picture, FILE* file)
{
    static constexpr uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Width and height, then 8 bits a sample, truecolour, deflate, adaptive
    // filtering, not interlaced.
    std::array<uint8_t, 13> header = {0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0};
    putBigEndian(header.data(), picture.width());
    putBigEndian(header.data() + 4, picture.width());
    const auto writeIdat = [file](const uint8_t* bytes, size_t size) { return writeChunk(file, "IDAT", bytes, size); };
    return std::fwrite(signature, 1, sizeof signature, file) == sizeof signature &&
           writeChunk(file, "IHDR", header.data(), header.size()) && compressPngRows(picture, idatBytes, writeIdat) &&
           writeChunk(file, "IEND", nullptr, 0);
}
