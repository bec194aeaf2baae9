#include "symbol/encode.h"
#include "symbol/utf8.h"

#include <gtest/gtest.h>

namespace {

int modulesPerSide(const std::string& text, const char* level, const char* encoding = "UTF-8")
{
    const Encoding result = encodeSymbol(text, level, encoding);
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
    const Encoding upper = encodeSymbol("HELLO", "m", "UTF-8");
    const Encoding lower = encodeSymbol("hello", "m", "UTF-8");
    ASSERT_TRUE(upper.symbol && lower.symbol);
    ASSERT_EQ(upper.symbol->width, lower.symbol->width);
    const size_t size = size_t(upper.symbol->width) * upper.symbol->width;
    EXPECT_NE(std::string(upper.symbol->data, upper.symbol->data + size),
              std::string(lower.symbol->data, lower.symbol->data + size));
}

TEST(EncodeSymbol, ExplainsWhyThereIsNoSymbol)
{
    const std::string latin1Letters(784, '\xE9'); // 1568 bytes once in UTF-8
    struct Case {
        std::string text;
        const char* level;
        const char* encoding;
        const char* problem;
    } const cases[] = {
        {"", "m", "UTF-8", "Error: The text is empty; there is nothing to encode."},
        {"caf\xE9", "m", "UTF-8", "Error: The text is not valid in the locale's character encoding (UTF-8)."},
        {"\xC3", "m", "UTF-8", "Error: The text is not valid in the locale's character encoding (UTF-8)."},
        {"\x81", "m", "CP1252", "Error: The text is not valid in the locale's character encoding (CP1252)."},
        {latin1Letters, "h", "ISO-8859-1",
         "Error: The text is too long for a QR code at level H: it is 1568 bytes in UTF-8, at most 1273 fit."},
    };
    for (const Case& c : cases) {
        const Encoding encoding = encodeSymbol(c.text, c.level, c.encoding);
        EXPECT_FALSE(encoding.symbol);
        EXPECT_EQ(encoding.problem, c.problem);
    }
    EXPECT_EQ(modulesPerSide(latin1Letters, "q", "ISO-8859-1"), 173);
}

TEST(ConvertToUtf8, DecodesTheLocaleEncoding)
{
    EXPECT_EQ(convertToUtf8("caf\xE9", "ISO-8859-1"), "caf\xC3\xA9");
    EXPECT_EQ(convertToUtf8("\x80", "CP1252"), "\xE2\x82\xAC");
    EXPECT_EQ(convertToUtf8("\xC3\xA9\xE2\x82\xAC", "UTF-8"), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(convertToUtf8("\xA4\xA2", "EUC-JP"), "\xE3\x81\x82");
    EXPECT_EQ(convertToUtf8("\xED\xA0\x80", "UTF-8"), std::nullopt); // a lone surrogate
    EXPECT_EQ(convertToUtf8("abc", "NO-SUCH-ENCODING"), std::nullopt);
}
