#include "symbol/encode.h"

#include <gtest/gtest.h>

namespace {

int modulesPerSide(const std::string& utf8, const char* level)
{
    const Encoding result = encodeSymbol(utf8, level);
    return result.symbol ? result.symbol->width : 0;
}

} // namespace

TEST(EncodeSymbol, TakesTheSmallestVersionThatHoldsTheText)
{
    struct Case {
        size_t bytes;
        const char* level;
        int modules;
    } const cases[] = {
        {1, "l", 21},   {1, "m", 21},    {1, "q", 21},    {1, "h", 21},  {7, "h", 21},  {8, "h", 25},
        {17, "l", 21},  {18, "l", 25},   {784, "l", 93},  {784, "m", 109}, {784, "q", 125}, {784, "H", 141},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modulesPerSide(std::string(c.bytes, 'a'), c.level), c.modules) << c.bytes << " at " << c.level;
}

TEST(EncodeSymbol, KeepsTheCaseOfTheText)
{
    const Encoding upper = encodeSymbol("HELLO", "m");
    const Encoding lower = encodeSymbol("hello", "m");
    ASSERT_TRUE(upper.symbol && lower.symbol);
    ASSERT_EQ(upper.symbol->width, lower.symbol->width);
    const size_t size = size_t(upper.symbol->width) * upper.symbol->width;
    EXPECT_NE(std::string(upper.symbol->data, upper.symbol->data + size),
              std::string(lower.symbol->data, lower.symbol->data + size));
}

TEST(EncodeSymbol, ExplainsWhyThereIsNoSymbol)
{
    std::string letters;
    for (int i = 0; i < 784; ++i)
        letters += "\xC3\xA9"; // 1568 bytes
    struct Case {
        std::string utf8;
        const char* level;
        const char* problem;
    } const cases[] = {
        {"", "m", "Error: The text is empty; there is nothing to encode."},
        {letters, "h", "Error: The text is too long for a QR code at level H: it is 1568 bytes in UTF-8, at most 1273 fit."},
    };
    for (const Case& c : cases) {
        const Encoding encoding = encodeSymbol(c.utf8, c.level);
        EXPECT_FALSE(encoding.symbol);
        EXPECT_EQ(encoding.problem, c.problem);
    }
    EXPECT_EQ(modulesPerSide(letters, "q"), 173);
}
