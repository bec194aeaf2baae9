// A row of a QR picture repeats the one above it for the whole height of a
// module, so most of a picture's rows are repeats. Under PNG's filter Up a
// repeat is its filter byte and zeros, known without looking at the pixels;
// a run of repeats compresses to the same bytes wherever it stands, so each
// run length is compressed once and its bytes reused, and its Adler-32 is
// combined into the stream's rather than summed over every byte. zlib thus
// sees the rows that differ from the one above, and one run of each length.
//
// That takes raw deflate, with the zlib header and Adler-32 trailer written
// here, and a full flush after every row that differs and every run: a full
// flush ends on a byte boundary and nothing after it refers back, so each
// piece can be put anywhere in the stream.
#define ZLIB_CONST
#include "png_rows.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <vector>
#include <zlib.h>

namespace {

constexpr uint8_t filterNone = 0;
constexpr uint8_t filterUp = 2;

// Run-length deflate finds the long runs of equal bytes a QR picture is made
// of, quickly; it never needs more than the byte before.
constexpr int windowBits = 15;
// Every full flush clears zlib's hash table, which run-length deflate never
// uses, so it is kept small. The level also sets how many symbols a block
// holds before zlib starts another, with a new code table.
constexpr int memoryLevel = 3;

struct DeflateEnd {
    void operator()(z_stream* stream) const
    {
        deflateEnd(stream);
        delete stream;
    }
};
using DeflatePtr = std::unique_ptr<z_stream, DeflateEnd>;

DeflatePtr startRawDeflate()
{
    auto stream = std::make_unique<z_stream>();
    if (deflateInit2(stream.get(), Z_BEST_SPEED, Z_DEFLATED, -windowBits, memoryLevel, Z_RLE) != Z_OK)
        return nullptr;
    return DeflatePtr(stream.release());
}

// Appends to `out` what zlib makes of the bytes under `flush`.
bool deflateInto(z_stream& stream, const uint8_t* bytes, size_t size, int flush, std::vector<uint8_t>& out)
{
    constexpr size_t step = 4096;
    stream.next_in = bytes;
    stream.avail_in = static_cast<uInt>(size);
    do {
        const size_t used = out.size();
        out.resize(used + step);
        stream.next_out = out.data() + used;
        stream.avail_out = step;
        const int status = deflate(&stream, flush);
        out.resize(out.size() - stream.avail_out);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            return false;
    } while (stream.avail_out == 0);
    return stream.avail_in == 0;
}

// The stream so far, handed on whenever a whole piece is there.
class PieceBuffer {
public:
    PieceBuffer(size_t pieceBytes, const StreamSink& sink) : pieceBytes_(pieceBytes), sink_(sink)
    {
        bytes_.reserve(pieceBytes);
    }

    bool append(const uint8_t* bytes, size_t size)
    {
        while (size > 0) {
            const size_t taken = std::min(size, pieceBytes_ - bytes_.size());
            bytes_.insert(bytes_.end(), bytes, bytes + taken);
            bytes += taken;
            size -= taken;
            if (bytes_.size() == pieceBytes_ && !handOn())
                return false;
        }
        return true;
    }
    bool append(const std::vector<uint8_t>& bytes) { return append(bytes.data(), bytes.size()); }

    bool finish() { return bytes_.empty() || handOn(); }

private:
    bool handOn()
    {
        const bool taken = sink_(bytes_.data(), bytes_.size());
        bytes_.clear();
        return taken;
    }

    size_t pieceBytes_;
    const StreamSink& sink_;
    std::vector<uint8_t> bytes_;
};

// Runs of repeated rows, compressed, by their number of rows.
struct RepeatedRun {
    std::vector<uint8_t> compressed;
    uLong adler;
};

class RowCompressor {
public:
    RowCompressor(z_stream& stream, uint32_t width)
        : stream_(stream), repeatedRow_(1 + 3 * size_t{width}), rowAdler_(0)
    {
        repeatedRow_[0] = filterUp;
        rowAdler_ = adler32(adler32(0, nullptr, 0), repeatedRow_.data(), static_cast<uInt>(repeatedRow_.size()));
    }

    // A row unlike the one above, under filter None: its own bytes.
    bool drawnRow(const uint8_t* pixels, std::vector<uint8_t>& out, uLong& adler)
    {
        const size_t size = repeatedRow_.size() - 1;
        adler = adler32(adler32(adler, &filterNone, 1), pixels, static_cast<uInt>(size));
        return deflateInto(stream_, &filterNone, 1, Z_NO_FLUSH, out) &&
               deflateInto(stream_, pixels, size, Z_FULL_FLUSH, out);
    }

    // `count` rows that repeat the one above, compressed the first time a
    // run of that length comes.
    const RepeatedRun* repeatedRows(uint32_t count)
    {
        auto [run, added] = runs_.try_emplace(count);
        if (added && !compressRun(count, run->second)) {
            runs_.erase(run);
            return nullptr;
        }
        return &run->second;
    }

private:
    bool compressRun(uint32_t count, RepeatedRun& run)
    {
        run.adler = adler32(0, nullptr, 0);
        for (uint32_t i = 0; i < count; ++i) {
            const int flush = i + 1 == count ? Z_FULL_FLUSH : Z_NO_FLUSH;
            if (!deflateInto(stream_, repeatedRow_.data(), repeatedRow_.size(), flush, run.compressed))
                return false;
            run.adler = adler32_combine(run.adler, rowAdler_, static_cast<z_off_t>(repeatedRow_.size()));
        }
        return true;
    }

    z_stream& stream_;
    std::vector<uint8_t> repeatedRow_; // filter Up, then zeros
    uLong rowAdler_;
    std::map<uint32_t, RepeatedRun> runs_;
};

// The header's check bits make it a multiple of 31; no preset dictionary.
std::array<uint8_t, 2> zlibHeader()
{
    const unsigned method = (windowBits - 8) << 4 | Z_DEFLATED;
    const unsigned flags = 31 - (method << 8) % 31;
    return {static_cast<uint8_t>(method), static_cast<uint8_t>(flags)};
}

std::array<uint8_t, 4> bigEndian(uLong value)
{
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

} // namespace

bool compressPngRows(SymbolPicture& picture, size_t pieceBytes, const StreamSink& sink)
{
    const DeflatePtr stream = startRawDeflate();
    if (!stream)
        return false;
    PieceBuffer out(pieceBytes, sink);
    RowCompressor rows(*stream, picture.width());
    uLong adler = adler32(0, nullptr, 0);
    const auto header = zlibHeader();
    if (!out.append(header.data(), header.size()))
        return false;

    std::vector<uint8_t> compressed;
    const uint32_t height = picture.width();
    for (uint32_t y = 0; y < height;) {
        if (!picture.repeatsRowAbove(y)) {
            compressed.clear();
            if (!rows.drawnRow(picture.row(y), compressed, adler) || !out.append(compressed))
                return false;
            ++y;
            continue;
        }
        uint32_t count = 1;
        while (y + count < height && picture.repeatsRowAbove(y + count))
            ++count;
        const RepeatedRun* run = rows.repeatedRows(count);
        if (!run || !out.append(run->compressed))
            return false;
        adler = adler32_combine(adler, run->adler, static_cast<z_off_t>(count * (1 + 3 * size_t{picture.width()})));
        y += count;
    }

    compressed.clear();
    if (!deflateInto(*stream, nullptr, 0, Z_FINISH, compressed) || !out.append(compressed))
        return false;
    const auto trailer = bigEndian(adler);
    return out.append(trailer.data(), trailer.size()) && out.finish();
}
