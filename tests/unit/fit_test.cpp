#include "picture/picture.h"
#include "symbol/encode.h"

#include <gtest/gtest.h>

namespace {

ModuleMatrix modulesOf(const std::string& utf8, CorrectionLevel level)
{
    Encoding encoding = encodeSymbol(utf8, level);
    EXPECT_TRUE(encoding) << utf8;
    return encoding ? std::move(*encoding) : ModuleMatrix(1);
}

} // namespace

// A picture is drawn at every width that holds the symbol and its border on
// both sides, and refused below it; a border wider than half the picture is
// refused too, not wrapped (width - 2 * border would wrap to about 4e9
// pixels in 32 bits).
TEST(RenderSymbolPicture, DrawsEveryWidthThatHoldsTheSymbolAndItsBorderAndRefusesTheRest)
{
    // 784 bytes at level H: 141 modules per side; one byte at M: 21.
    const ModuleMatrix large = modulesOf(std::string(784, 'a'), CorrectionLevel::H);
    const ModuleMatrix small = modulesOf("x", CorrectionLevel::M);
    ASSERT_EQ(large.modulesPerSide(), 141u);
    ASSERT_EQ(small.modulesPerSide(), 21u);
    struct Case {
        const ModuleMatrix& modules;
        uint32_t width;
        uint32_t border;
        bool drawn;
    } const cases[] = {
        {large, 100, 2, false},  {large, 144, 2, false}, {large, 145, 2, true},   {large, 990, 2, true},
        {large, 180, 20, false}, {large, 181, 20, true}, {large, 1000, 20, true}, {small, 21, 0, true},
        {small, 21, 1, false},   {small, 0, 0, false},   {small, 100, 40, false}, {small, 100, 51, false},
        {small, 100, 0x80000000u, false},
    };
    for (const Case& c : cases) {
        const uint32_t modules = c.modules.modulesPerSide();
        const Result<SymbolPicture, PictureFailure> picture = renderSymbolPicture(c.modules, c.width, c.border);
        ASSERT_EQ(bool(picture), c.drawn) << modules << " modules, " << c.width << " " << c.border;
        if (picture)
            EXPECT_EQ(picture->width(), c.width);
        else
            EXPECT_EQ(picture.failure().modulesPerSide, modules);
    }
}

TEST(ModuleMatrix, HoldsAtLeastOneModule)
{
    EXPECT_DEATH(ModuleMatrix(0), "modulesPerSide > 0");
}
