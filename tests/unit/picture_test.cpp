#include "drawn_picture.h"

#include <gtest/gtest.h>

namespace {

// A symbol of n modules whose columns alternate dark and light, so every
// module column shows as one run of pixels in each row.
SymbolPicture stripes(uint32_t n, uint32_t width, uint32_t border)
{
    ModuleMatrix modules(n);
    for (uint32_t y = 0; y < n; ++y)
        for (uint32_t x = 0; x < n; ++x)
            modules.row(y)[x] = x % 2 == 0;
    return drawnPicture(std::move(modules), width, border);
}

// Lengths of the runs of equal pixels in a row, the border included.
std::vector<uint32_t> runs(SymbolPicture& picture, uint32_t y)
{
    const uint8_t* row = picture.row(y);
    std::vector<uint32_t> lengths;
    for (uint32_t x = 0; x < picture.width(); ++x) {
        if (x == 0 || row[3 * x] != row[3 * (x - 1)])
            lengths.push_back(0);
        ++lengths.back();
    }
    return lengths;
}

} // namespace

TEST(RenderSymbolPicture, ModuleWidthsFollowTheNearestNeighbourRule)
{
    struct Case {
        uint32_t modules, width, border;
        std::vector<uint32_t> first; // the border, then the first module columns
        std::vector<uint32_t> last;  // the last module columns, then the border
    } const cases[] = {
        {21, 200, 2, {2, 10, 9, 10, 9, 9, 10, 9, 9, 10, 9, 9, 10, 9, 9, 10, 9, 9, 10, 9, 9, 9}, {9, 9, 9, 2}},
        {61, 101, 20, {20, 1, 1, 1}, {1, 1, 20}},   // one pixel per module
        {21, 103, 20, {20, 4, 3, 3}, {3, 3, 2, 20}}, // three pixels, not a power of two
        {21, 104, 10, {10, 4, 4, 4}, {4, 4, 4, 10}}, // four pixels
        {177, 1000, 2, {2, 6, 6, 5, 6, 6, 5}, {2}},
    };
    for (const Case& c : cases) {
        SymbolPicture picture = stripes(c.modules, c.width, c.border);
        ASSERT_EQ(picture.width(), c.width);
        const std::vector<uint32_t> row = runs(picture, c.width / 2);
        ASSERT_EQ(row.size(), c.modules + 2) << c.modules << " modules at " << c.width;
        EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), row.begin())) << c.modules << " at " << c.width;
        EXPECT_TRUE(std::equal(c.last.rbegin(), c.last.rend(), row.rbegin())) << c.modules << " at " << c.width;
    }
}

TEST(RenderSymbolPicture, RowsRepeatTheModuleRowTheyShowAndBordersAreWhite)
{
    // Module rows alternate dark and light. At three pixels per module the
    // first module is four pixels tall and the last two, as the columns are.
    const uint32_t n = 21, width = 103, border = 20;
    std::vector<uint32_t> heights = {4};
    heights.insert(heights.end(), 19, 3);
    heights.push_back(2);
    std::vector<int> shown(border, -1); // the module row each picture row shows; -1 in the border
    for (size_t module = 0; module < heights.size(); ++module)
        shown.insert(shown.end(), heights[module], int(module));
    shown.insert(shown.end(), border, -1);
    ASSERT_EQ(shown.size(), width);

    ModuleMatrix modules(n);
    for (uint32_t y = 0; y < n; ++y)
        std::fill_n(modules.row(y), n, y % 2 == 0);
    SymbolPicture picture = drawnPicture(std::move(modules), width, border);
    for (uint32_t y = 0; y < width; ++y) {
        const uint8_t* row = picture.row(y);
        const bool dark = shown[y] >= 0 && shown[y] % 2 == 0;
        for (uint32_t x = 0; x < width; ++x) {
            const bool insideX = x >= border && x < width - border;
            const uint8_t expected = dark && insideX ? 0 : 255;
            ASSERT_EQ(row[3 * x], expected) << x << "," << y;
            ASSERT_EQ(row[3 * x + 1], expected);
            ASSERT_EQ(row[3 * x + 2], expected);
        }
        EXPECT_EQ(picture.repeatsRowAbove(y), y > 0 && shown[y] == shown[y - 1]) << y;
    }
}
