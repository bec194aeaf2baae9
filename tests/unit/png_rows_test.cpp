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

Compressed compress(SymbolPicture& picture, size_t pieceBytes)
{
    Compressed result;
    result.done = compressPngRows(picture, pieceBytes, [&](const uint8_t* bytes, size_t size) {
        result.stream.append(reinterpret_cast<const char*>(bytes), size);
        result.pieces.push_back(size);
        return true;
    });
    return result;
}

void expectRowsInflate(SymbolPicture& picture, const std::string& what)
{
    Compressed compressed = compress(picture, 8192);
    ASSERT_TRUE(compressed.done) << what;
    std::vector<std::string> rows;
    ASSERT_EQ(inflateRows(compressed.stream, picture.width(), rows), "") << what;
    for (uint32_t y = 0; y < picture.width(); ++y) {
        const uint8_t* row = picture.row(y);
        ASSERT_EQ(rows[y], std::string(row, row + 3 * picture.width())) << what << ": row " << y;
    }
    for (size_t i = 0; i + 1 < compressed.pieces.size(); ++i)
        EXPECT_EQ(compressed.pieces[i], 8192u) << what;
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
    EXPECT_FALSE(compressPngRows(picture, 64, [&](const uint8_t*, size_t) { return ++calls < 3; }));
    EXPECT_EQ(calls, 3);
}
