#include "cli/report.h"
#include "picture/picture.h"
#include "symbol/encode.h"

#include <gtest/gtest.h>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

SymbolPtr symbolOf(const std::string& utf8, QRecLevel level)
{
    Encoding encoding = encodeSymbol(utf8, level);
    return encoding ? std::move(*encoding) : nullptr;
}

// What a run is told when the picture is refused; empty when it is drawn.
std::string renderTelling(SymbolPtr symbol, uint32_t width, uint32_t border)
{
    const Result<SymbolPicture, PictureFailure> picture = renderSymbolPicture(std::move(symbol), width, border);
    if (picture)
        return picture->width() == width ? "" : "drawn at the wrong width";
    std::ostringstream said;
    std::streambuf* const standardOutput = std::cout.rdbuf(said.rdbuf());
    reportPictureFailure(picture.failure(), width, border);
    std::cout.rdbuf(standardOutput);
    return said.str();
}

} // namespace

TEST(RenderSymbolPicture, RefusesTooSmallAWidthAndTheRunNamesTheWidthThatScansReliably)
{
    // 784 bytes at level h: 141 modules per side, which scan reliably from
    // 7 x 141 = 987 pixels plus the border.
    const std::string refusal = "Error: The width 100 is too small for this text: its symbol has 141 modules per "
                                "side and needs a width of at least ";
    struct Case {
        uint32_t width;
        uint32_t border;
        std::string said;
    } const cases[] = {
        {100, 2, refusal + "145 pixels with a border of 2; 991 or more scans reliably.\n"},
        {100, 6, refusal + "153 pixels with a border of 6; 999 or more scans reliably.\n"},
        {100, 7,
         refusal + "155 pixels with a border of 7; even the largest width, 1000, gives it fewer than the 7 pixels "
                   "per module that scan reliably.\n"},
        // Every width that holds the symbol is drawn, without a word.
        {145, 2, ""},
        {990, 2, ""},
        {181, 20, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(renderTelling(symbolOf(std::string(784, 'a'), QR_ECLEVEL_H), c.width, c.border), c.said)
            << c.width << " " << c.border;
}

TEST(RenderSymbolPicture, ABorderWiderThanHalfThePictureIsRefusedNotWrapped)
{
    // width - 2 * border would wrap to about 4e9 pixels in 32 bits.
    const std::pair<uint32_t, uint32_t> sizes[] = {{100, 51}, {100, 40}, {21, 1}, {0, 0}, {100, 0x80000000u}};
    for (const auto& [width, border] : sizes) {
        const Result<SymbolPicture, PictureFailure> picture =
            renderSymbolPicture(symbolOf("x", QR_ECLEVEL_M), width, border);
        ASSERT_FALSE(picture) << width << " " << border;
        EXPECT_EQ(picture.failure().modulesPerSide, 21u);
    }
    EXPECT_TRUE(renderSymbolPicture(symbolOf("x", QR_ECLEVEL_M), 21, 0));
}

TEST(SymbolPicture, RefusesABorderThatLeavesNoRoomAndModulesThatAreNotSquare)
{
    const std::vector<uint8_t> modules(21 * 21, 1);
    EXPECT_THROW(SymbolPicture(modules, 21, 100, 50), std::invalid_argument);
    EXPECT_THROW(SymbolPicture(modules, 21, 100, 0x80000000u), std::invalid_argument);
    EXPECT_THROW(SymbolPicture(modules, 22, 100, 2), std::invalid_argument);
    EXPECT_THROW(SymbolPicture({}, 0, 100, 2), std::invalid_argument);
    EXPECT_NO_THROW(SymbolPicture(modules, 21, 100, 49)); // two pixels for 21 modules
}
