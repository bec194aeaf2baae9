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

TEST(RenderSymbolPicture, DrawsEveryWidthThatHoldsTheSymbolAndRefusesTheRest)
{
    // 784 bytes at level H: 141 modules per side.
    const ModuleMatrix modules = modulesOf(std::string(784, 'a'), CorrectionLevel::H);
    ASSERT_EQ(modules.modulesPerSide(), 141u);
    struct Case {
        uint32_t width;
        uint32_t border;
        bool drawn;
    } const cases[] = {
        {100, 2, false}, {144, 2, false}, {145, 2, true},   {990, 2, true},
        {180, 20, false}, {181, 20, true}, {1000, 20, true},
    };
    for (const Case& c : cases) {
        const Result<SymbolPicture, PictureFailure> picture = renderSymbolPicture(modules, c.width, c.border);
        ASSERT_EQ(bool(picture), c.drawn) << c.width << " " << c.border;
        if (picture)
            EXPECT_EQ(picture->width(), c.width);
        else
            EXPECT_EQ(picture.failure().modulesPerSide, 141u);
    }
}

TEST(RenderSymbolPicture, ABorderWiderThanHalfThePictureIsRefusedNotWrapped)
{
    // width - 2 * border would wrap to about 4e9 pixels in 32 bits.
    const std::pair<uint32_t, uint32_t> sizes[] = {{100, 51}, {100, 40}, {21, 1}, {0, 0}, {100, 0x80000000u}};
    for (const auto& [width, border] : sizes) {
        const Result<SymbolPicture, PictureFailure> picture =
            renderSymbolPicture(modulesOf("x", CorrectionLevel::M), width, border);
        ASSERT_FALSE(picture) << width << " " << border;
        EXPECT_EQ(picture.failure().modulesPerSide, 21u);
    }
    EXPECT_TRUE(renderSymbolPicture(modulesOf("x", CorrectionLevel::M), 21, 0));
}

TEST(ModuleMatrix, HoldsAtLeastOneModule)
{
    EXPECT_DEATH(ModuleMatrix(0), "modulesPerSide > 0");
}
