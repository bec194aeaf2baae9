#include "drawn_picture.h"

#include "formats/png_rows.h"
#include "support/png_stream.h"

#include <gtest/gtest.h>

namespace {

// A symbol whose module (x, y) is dark when pattern(x, y) says so.
template <typename Pattern>
SymbolPicture patterned(uint32_t n, uint32_t width, uint32_t border, Pattern pattern)
{
    ModuleMatrix modules(n);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x)
            modules.row(y)[x] = pattern(x, y);
    return drawnPicture(std::move(modules), width, border);
}

const auto checkerboard = [](uint32_t x, uint32_t y) { return (x + y) % 2 == 0; };

std::string text(const std::vector<uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

void expectRowsInflate(const std::vector<uint8_t>& stream, SymbolPicture& picture, const std::string& what)
{
    std::vector<std::string> rows;
    ASSERT_EQ(inflateRows(text(stream), picture.width(), rows), "") << what;
    for (uint32_t y = 0; y < rows.size(); ++y) {
        const uint8_t* row = picture.row(y);
        EXPECT_EQ(rows[y], std::string(row, row + 3 * picture.width())) << what << ": row " << y;
    }
}

// Where the stream's first `count` bytes are only the zlib header and
// stored blocks, each a zero byte, its length and the length's complement,
// then bytes of 0, 2 and 255: what is wrong, or an empty text. `storedRows`
// is how many of the rows' bytes they hold.
std::string storedStart(const std::vector<uint8_t>& stream, size_t count, size_t& storedRows)
{
    storedRows = 0;
    size_t at = 2;
    while (at < count) {
        if (at + 5 > stream.size() || stream[at] != 0)
            return "no stored block at " + std::to_string(at);
        const size_t length = stream[at + 1] | stream[at + 2] << 8;
        if (size_t(stream[at + 3] | stream[at + 4] << 8) != (~length & 0xFFFF))
            return "a stored block's length and complement disagree at " + std::to_string(at);
        at += 5;
        for (size_t end = at + length; at < end; ++at, ++storedRows)
            if (at >= stream.size() || (stream[at] != 0 && stream[at] != 2 && stream[at] != 255))
                return "a stored byte other than 0, 2 and 255 at " + std::to_string(at);
    }
    return "";
}

} // namespace

// Each way, every picture: the stream inflates to the rows.
TEST(CompressedRows, EveryWayInflatesToTheRows)
{
    const auto bands = [](uint32_t, uint32_t y) { return y % 3 == 0; }; // whole rows alike and unlike
    const auto blank = [](uint32_t, uint32_t) { return false; };        // every row repeats the first
    const auto full = [](uint32_t, uint32_t) { return true; };
    struct Case {
        const char* what;
        SymbolPicture picture;
    } cases[] = {
        {"one pixel a module", patterned(21, 61, 20, checkerboard)},
        {"several pixels a module, not a whole number", patterned(21, 200, 2, checkerboard)},
        {"rows that differ and repeat in bands", patterned(25, 333, 7, bands)},
        {"nothing dark", patterned(21, 100, 2, blank)},
        {"all dark inside the border", patterned(21, 1000, 20, full)},
        {"the largest symbol at the largest width", patterned(177, 1000, 2, checkerboard)},
        {"three pixels", patterned(3, 3, 0, checkerboard)},
    };
    for (Case& c : cases) {
        const CompressedRows rows(c.picture);
        expectRowsInflate(rows.stream(StreamWay::plain), c.picture, std::string(c.what) + ", plain");
        expectRowsInflate(rows.stream(StreamWay::shifted), c.picture, std::string(c.what) + ", shifted");
        expectRowsInflate(rows.streamStoringFirst(2000), c.picture, std::string(c.what) + ", stored start");
    }
}

// Three modules a side at every width to 300 pixels, with and without a
// border: runs of every length, split into copies of every length, joined
// with the filter byte before them or not.
TEST(CompressedRows, RunsOfEveryLengthInflate)
{
    for (uint32_t border = 0; border < 2; ++border) {
        for (uint32_t width = 3 + 2 * border; width <= 300; ++width) {
            SymbolPicture picture = patterned(3, width, border, checkerboard);
            expectRowsInflate(CompressedRows(picture).stream(StreamWay::plain), picture,
                              std::to_string(width) + " pixels, border " + std::to_string(border));
        }
    }
}

// The other ways change the stream's first bytes: shifted, each bit two
// places further along, at no cost in size; storing the first bytes, only
// stored blocks' headers and bytes of 0, 2 and 255 up to where asked, empty
// blocks after rows too short to reach it.
TEST(CompressedRows, TheOtherWaysMakeOtherFirstBytes)
{
    SymbolPicture pictures[] = {patterned(21, 100, 10, checkerboard), patterned(177, 1000, 2, checkerboard),
                                patterned(3, 3, 0, checkerboard), patterned(21, 25, 2, checkerboard)};
    for (SymbolPicture& picture : pictures) {
        const std::string what = std::to_string(picture.width()) + " pixels";
        const CompressedRows rows(picture);
        const std::vector<uint8_t> plain = rows.stream(StreamWay::plain);
        const std::vector<uint8_t> shifted = rows.stream(StreamWay::shifted);
        EXPECT_EQ(text(shifted).substr(0, 2), text(plain).substr(0, 2)) << what << ": the zlib header";
        EXPECT_NE(shifted[2], plain[2]) << what;
        EXPECT_LE(shifted.size(), plain.size() + 2) << what;

        const size_t rowBytes = picture.width() * (1 + 3 * size_t{picture.width()});
        for (const size_t count : {size_t{7}, size_t{2000}}) {
            const std::vector<uint8_t> stored = rows.streamStoringFirst(count);
            size_t storedRows = 0;
            EXPECT_EQ(storedStart(stored, count, storedRows), "") << what << ", " << count << " bytes";
            EXPECT_GE(storedRows, std::min(count, rowBytes)) << what << ", " << count << " bytes";
        }
    }
}
