#include "content_sniffing.h"
#include "crc32.h"
#include "png_rows.h"
#include "stream_bytes.h"
#include "writers.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string_view>
#include <vector>

namespace {

// The IDAT chunks are at most this long, as libpng's own writer makes them.
constexpr size_t idatBytes = 8192;
// A chunk's length is at most 2^31 - 1 bytes.
[[maybe_unused]] constexpr size_t maximumChunkBytes = 0x7FFFFFFF;

constexpr std::array<uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Where the zlib stream starts: after the signature, the header chunk and the
// first IDAT chunk's length and type. That chunk holds all the bytes that are
// looked at.
constexpr size_t streamOffset = signature.size() + 8 + 13 + 4 + 8;
static_assert(streamOffset + idatBytes >= sniffedBytes);

void putBigEndian(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// A chunk: its length and type, its data, then the CRC of type and data.
std::array<uint8_t, 8> chunkHead(std::string_view type, size_t size)
{
    assert(size <= maximumChunkBytes);
    std::array<uint8_t, 8> head;
    putBigEndian(head.data(), static_cast<uint32_t>(size));
    std::copy(type.begin(), type.end(), head.begin() + 4);
    return head;
}

std::array<uint8_t, 4> chunkTail(const std::array<uint8_t, 8>& head, const uint8_t* data, size_t size)
{
    std::array<uint8_t, 4> tail;
    putBigEndian(tail.data(), extendCrc32(extendCrc32(0, head.data() + 4, 4), data, size));
    return tail;
}

std::optional<WriteFailure> writeChunk(FILE* file, std::string_view type, const uint8_t* data, size_t size)
{
    const std::array<uint8_t, 8> head = chunkHead(type, size);
    const std::array<uint8_t, 4> tail = chunkTail(head, data, size);
    if (std::optional<WriteFailure> failure = streamBytes(file, head.data(), head.size()))
        return failure;
    if (std::optional<WriteFailure> failure = streamBytes(file, data, size))
        return failure;
    return streamBytes(file, tail.data(), tail.size());
}

// Whether a program that tells a file's type by its first bytes takes the
// file for a PNG, with this header and this first IDAT chunk.
bool sniffedAsPng(const std::array<uint8_t, 13>& header, const uint8_t* idat, size_t size)
{
    std::vector<uint8_t> start(signature.begin(), signature.end());
    const auto append = [&start](const auto& bytes) { start.insert(start.end(), bytes.begin(), bytes.end()); };
    const std::array<uint8_t, 8> headerHead = chunkHead("IHDR", header.size());
    append(headerHead);
    append(header);
    append(chunkTail(headerHead, header.data(), header.size()));
    append(chunkHead("IDAT", size));
    start.insert(start.end(), idat, idat + std::min(size, sniffedBytes - streamOffset));
    return !looksLikeAnotherType(start.data(), start.size());
}

} // namespace

std::optional<WriteFailure> writePng(PictureRows& picture, FILE* file)
{
    // Width and height, then 8 bits a sample, truecolour, deflate, adaptive
    // filtering, not interlaced.
    std::array<uint8_t, 13> header = {0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0};
    putBigEndian(header.data(), picture.width());
    putBigEndian(header.data() + 4, picture.width());
    if (std::optional<WriteFailure> failure = streamBytes(file, signature.data(), signature.size()))
        return failure;
    if (std::optional<WriteFailure> failure = writeChunk(file, "IHDR", header.data(), header.size()))
        return failure;
    // The compression stops at the first chunk the stream refuses.
    std::optional<WriteFailure> idatFailure;
    const auto writeIdat = [&](const uint8_t* bytes, size_t size) {
        idatFailure = writeChunk(file, "IDAT", bytes, size);
        return !idatFailure;
    };
    const FirstPieceCheck sniffed = {
        [&header](const uint8_t* bytes, size_t size) { return sniffedAsPng(header, bytes, size); },
        sniffedBytes - streamOffset};
    if (!compressPngRows(picture, idatBytes, writeIdat, sniffed)) {
        assert(idatFailure);
        return idatFailure;
    }
    return writeChunk(file, "IEND", nullptr, 0);
}
