/*
 * Reads a PNG apart from the writer under test. It checks the signature and each chunk's CRC,
 * joins the IDAT data, inflates it with zlib and undoes each row's filter to give rows of 8-bit
 * RGB bytes. readPngContent walks the chunks and hands the stream and the IHDR width to
 * inflateRows, which returns an empty string on success or says what is wrong.
 */
#include "png_stream.h"

#include <cstdlib>
#include <zlib.h>

namespace {

uint32_t bigEndian(const std::string& bytes, size_t at)
{
    // The four bytes are read most significant first: 00 00 01 2C gives 300.
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

uint8_t paeth(int left, int up, int upLeft)
{
    const int estimate = left + up - upLeft;
    const int toLeft = std::abs(estimate - left);
    const int toUp = std::abs(estimate - up);
    const int toUpLeft = std::abs(estimate - upLeft);
    // Ties go to left, then up. With left 10, up 20 and upLeft 15, the estimate is 15 and the
    // distances are 5, 5 and 0, so upLeft wins.
    if (toLeft <= toUp && toLeft <= toUpLeft)
        return uint8_t(left);
    return uint8_t(toUp <= toUpLeft ? up : upLeft);
}

// Undoes one of PNG's five filters, three bytes to a pixel.
bool unfilter(uint8_t type, std::string& row, const std::string& above)
{
    for (size_t i = 0; i < row.size(); ++i) {
        // The first pixel of a row has no left or up-left neighbour, and each counts as 0. The
        // first row's above is all zeros.
        const uint8_t left = i >= 3 ? uint8_t(row[i - 3]) : 0;
        const uint8_t up = uint8_t(above[i]);
        const uint8_t upLeft = i >= 3 ? uint8_t(above[i - 3]) : 0;
        uint8_t predicted = 0;
        switch (type) {
        case 0: predicted = 0; break;
        case 1: predicted = left; break;
        case 2: predicted = up; break;
        // The sum is taken in int before halving, so 200 and 100 give 150 and not a wrapped value.
        // The addition below wraps modulo 256.
        case 3: predicted = uint8_t((left + up) / 2); break;
        case 4: predicted = paeth(left, up, upLeft); break;
        default: return false;
        }
        row[i] = char(uint8_t(row[i]) + predicted);
    }
    return true;
}

} // namespace

std::string inflateRows(const std::string& stream, uint32_t width, std::vector<std::string>& rows)
{
    // One byte of room beyond the rows catches a stream that holds more.
    const size_t rowBytes = 1 + 3 * size_t(width);
    // Rows are counted as width too, so the picture is taken as square. Width 2 gives 7-byte rows
    // (a filter byte and 6 colour bytes), 14 bytes expected and a 15-byte buffer.
    std::string filtered(rowBytes * width + 1, '\0');
    uLongf filteredLength = filtered.size();
    uLong streamLength = stream.size();
    if (uncompress2(reinterpret_cast<Bytef*>(filtered.data()), &filteredLength,
                    reinterpret_cast<const Bytef*>(stream.data()), &streamLength) != Z_OK)
        return "the zlib stream is broken, or its Adler-32 is wrong";
    // uncompress2 sets streamLength to the bytes it consumed, so a smaller count means data
    // follows the stream's end.
    if (streamLength != stream.size())
        return "bytes after the end of the zlib stream";
    if (filteredLength != rowBytes * width)
        return "the stream holds " + std::to_string(filteredLength) + " bytes, not " +
               std::to_string(rowBytes * width);
    rows.clear();
    std::string above(3 * size_t(width), '\0');
    for (uint32_t y = 0; y < width; ++y) {
        std::string row = filtered.substr(y * rowBytes + 1, rowBytes - 1);
        if (!unfilter(uint8_t(filtered[y * rowBytes]), row, above))
            return "row " + std::to_string(y) + " has an unknown filter type";
        rows.push_back(row);
        above = row;
    }
    return "";
}

PngContent readPngContent(const std::string& png)
{
    PngContent content;
    if (png.substr(0, 8) != "\x89PNG\r\n\x1A\n") {
        content.problem = "no PNG signature";
        return content;
    }
    std::string stream;
    for (size_t at = 8; at < png.size();) {
        // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, which is 12
        // bytes beyond its data. The first test keeps the read of the length inside the string.
        if (at + 12 > png.size() || at + 12 + bigEndian(png, at) > png.size()) {
            content.problem = "a chunk is cut short";
            return content;
        }
        const uint32_t length = bigEndian(png, at);
        const std::string typeAndData = png.substr(at + 4, 4 + length);
        const std::string type = typeAndData.substr(0, 4);
        if (crc32(0, reinterpret_cast<const Bytef*>(typeAndData.data()), typeAndData.size()) !=
            bigEndian(png, at + 8 + length)) {
            // The number is the count of chunks already accepted, so the first chunk is 0.
            content.problem = "wrong CRC in chunk " + std::to_string(content.chunkTypes.size()) + ", " + type;
            return content;
        }
        content.chunkTypes.push_back(type);
        if (type == "IHDR" && length >= 4)
            content.width = bigEndian(typeAndData, 4);
        if (type == "IDAT")
            stream += typeAndData.substr(4);
        at += 12 + length;
    }
    if (content.width == 0 || content.width > 100000) {
        content.problem = "no believable width in the header";
        return content;
    }
    content.problem = inflateRows(stream, content.width, content.rows);
    return content;
}
