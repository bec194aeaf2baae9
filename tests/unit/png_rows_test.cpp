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

struct Compressed {
    bool done = false;
    std::string stream;
    std::vector<size_t> pieces;
};

const FirstPieceCheck acceptAll = {[](const uint8_t*, size_t) { return true; }, 2000};

Compressed compress(SymbolPicture& picture, size_t pieceBytes, const FirstPieceCheck& acceptFirstPiece = acceptAll)
{
    Compressed result;
    const StreamSink keep = [&](const uint8_t* bytes, size_t size) {
        result.stream.append(reinterpret_cast<const char*>(bytes), size);
        result.pieces.push_back(size);
        return true;
    };
    result.done = compressPngRows(picture, pieceBytes, keep, acceptFirstPiece);
    return result;
}

Compressed expectRowsInflate(SymbolPicture& picture, const std::string& what,
                             const FirstPieceCheck& acceptFirstPiece = acceptAll)
{
    Compressed compressed = compress(picture, 8192, acceptFirstPiece);
    EXPECT_TRUE(compressed.done) << what;
    std::vector<std::string> rows;
    EXPECT_EQ(inflateRows(compressed.stream, picture.width(), rows), "") << what;
    for (uint32_t y = 0; y < rows.size(); ++y) {
        const uint8_t* row = picture.row(y);
        EXPECT_EQ(rows[y], std::string(row, row + 3 * picture.width())) << what << ": row " << y;
    }
    for (size_t i = 0; i + 1 < compressed.pieces.size(); ++i)
        EXPECT_EQ(compressed.pieces[i], 8192u) << what;
    return compressed;
}

} // namespace

TEST(CompressPngRows, TheStreamInflatesToTheRows)
{
    const auto checkerboard = [](uint32_t x, uint32_t y) { return (x + y) % 2 == 0; };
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
    };
    for (Case& c : cases)
        expectRowsInflate(c.picture, c.what);
}

// Three modules a side at every width to 300 pixels, with and without a
// border: runs of every length, split into copies of every length, joined
// with the filter byte before them or not.
TEST(CompressPngRows, RunsOfEveryLengthInflate)
{
    const auto checkerboard = [](uint32_t x, uint32_t y) { return (x + y) % 2 == 0; };
    for (uint32_t border = 0; border < 2; ++border) {
        for (uint32_t width = 3 + 2 * border; width <= 300; ++width) {
            SymbolPicture picture = patterned(3, width, border, checkerboard);
            expectRowsInflate(picture, std::to_string(width) + " pixels, border " + std::to_string(border));
        }
    }
}

TEST(CompressPngRows, StopsWhenTheSinkRefuses)
{
    SymbolPicture picture = patterned(177, 1000, 2, [](uint32_t x, uint32_t y) { return x * y % 3 == 0; });
    int calls = 0;
    EXPECT_FALSE(compressPngRows(picture, 64, [&](const uint8_t*, size_t) { return ++calls < 3; }, acceptAll));
    EXPECT_EQ(calls, 3);
}

// A first piece refused (as one a content sniffer would take for another
// type) is made again with its bits shifted, which changes its bytes and
// not its size; refused again, it is made with its first bytes stored as
// they are, and that goes out unchecked.
TEST(CompressPngRows, ARefusedFirstPieceIsMadeAgainAnotherWay)
{
    const auto checkerboard = [](uint32_t x, uint32_t y) { return (x + y) % 2 == 0; };
    SymbolPicture pictures[] = {patterned(21, 100, 10, checkerboard), patterned(177, 1000, 2, checkerboard),
                                patterned(3, 3, 0, checkerboard)};
    for (SymbolPicture& picture : pictures) {
        std::vector<std::string> seen;
        size_t refusals = 0;
        const FirstPieceCheck check = {[&](const uint8_t* bytes, size_t size) {
                                           seen.emplace_back(reinterpret_cast<const char*>(bytes), size);
                                           return seen.size() > refusals;
                                       },
                                       2000};
        const std::string what = std::to_string(picture.width()) + " pixels";
        const Compressed plain = expectRowsInflate(picture, what + ", accepted", check);
        ASSERT_EQ(seen.size(), 1u);
        seen.clear();
        refusals = 1;
        const Compressed shifted = expectRowsInflate(picture, what + ", refused once", check);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], plain.stream.substr(0, seen[0].size()));
        EXPECT_EQ(shifted.stream.substr(0, 2), plain.stream.substr(0, 2)) << what << ": the zlib header";
        EXPECT_NE(shifted.stream.substr(2, 1), plain.stream.substr(2, 1)) << what;
        EXPECT_LE(shifted.stream.size(), plain.stream.size() + 2) << what;
        seen.clear();
        refusals = 2;
        const Compressed stored = expectRowsInflate(picture, what + ", refused twice", check);
        ASSERT_EQ(seen.size(), 2u);
        // The zlib header, the stored block's header (its length and the
        // length's complement), then the rows' first bytes as they are.
        const size_t rowBytes = picture.width() * (1 + 3 * size_t{picture.width()});
        const size_t length = uint8_t(stored.stream[3]) | uint8_t(stored.stream[4]) << 8;
        EXPECT_GE(length, std::min<size_t>(2000, rowBytes)) << what;
        EXPECT_EQ(stored.stream.substr(7, length).find_first_not_of(std::string("\0\2\xFF", 3)), std::string::npos)
            << what;
    }
}