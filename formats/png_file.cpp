#include "content_sniffing.h"
#include "crc32.h"
#include "png_rows.h"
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
// first IDAT chunk's length and type. That chunk reaches past the bytes that
// are looked at, so a stream whose first bytes are stored leaves no chunk's
// length or CRC among them.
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
void appendChunk(std::vector<uint8_t>& file, std::string_view type, const uint8_t* data, size_t size)
{
    assert(type.size() == 4 && size <= maximumChunkBytes);
    const size_t start = file.size();
    file.resize(start + 8);
    putBigEndian(&file[start], static_cast<uint32_t>(size));
    std::copy(type.begin(), type.end(), &file[start + 4]);
    file.insert(file.end(), data, data + size);
    const uint32_t crc = extendCrc32(0, &file[start + 4], 4 + size);
    file.resize(file.size() + 4);
    putBigEndian(&file[file.size() - 4], crc);
}

// The whole file: the signature, the header, the stream in IDAT chunks, the
// end.
std::vector<uint8_t> pngFile(const std::array<uint8_t, 13>& header, const std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> file(signature.begin(), signature.end());
    file.reserve(streamOffset + stream.size() + (stream.size() / idatBytes + 2) * 12);
    appendChunk(file, "IHDR", header.data(), header.size());
    for (size_t at = 0; at < stream.size(); at += idatBytes)
        appendChunk(file, "IDAT", stream.data() + at, std::min(idatBytes, stream.size() - at));
    appendChunk(file, "IEND", nullptr, 0);
    return file;
}

// Whether a program that tells a file's type by its first bytes takes the
// file for a PNG: every byte its rules look at, whatever chunk holds it.
bool sniffedAsPng(const std::vector<uint8_t>& file, const TypeSniffer& sniffer)
{
    return !sniffer(file.data(), std::min(file.size(), sniffedBytes));
}

} // namespace

std::vector<uint8_t> encodePng(PictureRows& picture, const TypeSniffer& sniffer)
{
    // Width and height, then 8 bits a sample, truecolour, deflate, adaptive
    // filtering, not interlaced.
    std::array<uint8_t, 13> header = {0, 0, 0, 0, 0, 0, 0, 0, 8, 2, 0, 0, 0};
    putBigEndian(header.data(), picture.width());
    putBigEndian(header.data() + 4, picture.width());
    const CompressedRows rows(picture);
    for (const StreamWay way : {StreamWay::plain, StreamWay::shifted}) {
        std::vector<uint8_t> file = pngFile(header, rows.stream(way));
        if (sniffedAsPng(file, sniffer))
            return file;
    }
    // Every byte looked at past the fixed ones is then the zlib header, a
    // stored block's header or a filter byte or pixel of black or white,
    // which none of the rules matches: not checked, but held to them here.
    std::vector<uint8_t> file = pngFile(header, rows.streamStoringFirst(sniffedBytes - streamOffset));
    assert(sniffedAsPng(file, looksLikeAnotherType));
    return file;
}
