#include "png_rows.h"
#include "stream_bytes.h"
#include "writers.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string_view>
#include <zlib.h>

namespace {

// The IDAT chunks are at most this long, as libpng's own writer makes them.
constexpr size_t idatBytes = 8192;
// A chunk's length is at most 2^31 - 1 bytes.
constexpr size_t maximumChunkBytes = 0x7FFFFFFF;

void putBigEndian(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// A chunk: its length, its type, its data and the CRC of type and data.
std::optional<WriteFailure> writeChunk(FILE* file, std::string_view type, const uint8_t* data, size_t size)
{
    assert(size <= maximumChunkBytes);
    std::array<uint8_t, 8> head;
    putBigEndian(head.data(), static_cast<uint32_t>(size));
    std::copy(type.begin(), type.end(), head.begin() + 4);
    uLong crc = crc32(0, head.data() + 4, 4);
    if (size > 0)
        crc = crc32(crc, data, static_cast<uInt>(size));
    std::array<uint8_t, 4> tail;
    putBigEndian(tail.data(), static_cast<uint32_t>(crc));
    if (std::optional<WriteFailure> failure = streamBytes(file, head.data(), head.size()))
        return failure;
    if (std::optional<WriteFailure> failure = streamBytes(file, data, size))
        return failure;
    return streamBytes(file, tail.data(), tail.size());
}

} // namespace

std::optional<WriteFailure> writePng(PictureRows& picture, FILE* file)
{
    static constexpr uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Width and height, then 8 bits a sample, truecolour, deflate, adaptive
    // filtering, not interlaced.
    std::array<uint8_t, 13> header = {0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0};
    putBigEndian(header.data(), picture.width());
    putBigEndian(header.data() + 4, picture.width());
    if (std::optional<WriteFailure> failure = streamBytes(file, signature, sizeof signature))
        return failure;
    if (std::optional<WriteFailure> failure = writeChunk(file, "IHDR", header.data(), header.size()))
        return failure;
    // The compression stops at the first chunk the stream refuses.
    std::optional<WriteFailure> idatFailure;
    const auto writeIdat = [&](const uint8_t* bytes, size_t size) {
        idatFailure = writeChunk(file, "IDAT", bytes, size);
        return !idatFailure;
    };
    if (!compressPngRows(picture, idatBytes, writeIdat)) {
        assert(idatFailure);
        return idatFailure;
    }
    return writeChunk(file, "IEND", nullptr, 0);
}
