#include "symbol/encode.h"

#include <gtest/gtest.h>

namespace {

int modulesPerSide(const std::string& utf8, QRecLevel level)
{
    const Encoding result = encodeSymbol(utf8, level);
    return result ? (*result)->width : 0;
}

} // namespace

TEST(EncodeSymbol, TakesTheSmallestVersionThatHoldsTheText)
{
    struct Case {
        size_t bytes;
        QRecLevel level;
        int modules;
    } const cases[] = {
        {1, QR_ECLEVEL_L, 21},   {1, QR_ECLEVEL_M, 21},    {1, QR_ECLEVEL_Q, 21},    {1, QR_ECLEVEL_H, 21},
        {7, QR_ECLEVEL_H, 21},   {8, QR_ECLEVEL_H, 25},    {17, QR_ECLEVEL_L, 21},   {18, QR_ECLEVEL_L, 25},
        {784, QR_ECLEVEL_L, 93}, {784, QR_ECLEVEL_M, 109}, {784, QR_ECLEVEL_Q, 125}, {784, QR_ECLEVEL_H, 141},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modulesPerSide(std::string(c.bytes, 'a'), c.level), c.modules) << c.bytes << " at " << c.level;
}

TEST(EncodeSymbol, KeepsTheCaseOfTheText)
{
    const Encoding upper = encodeSymbol("HELLO", QR_ECLEVEL_M);
    const Encoding lower = encodeSymbol("hello", QR_ECLEVEL_M);
    ASSERT_TRUE(upper && lower);
    ASSERT_EQ((*upper)->width, (*lower)->width);
    const size_t size = size_t((*upper)->width) * (*upper)->width;
    EXPECT_NE(std::string((*upper)->data, (*upper)->data + size), std::string((*lower)->data, (*lower)->data + size));
}

TEST(EncodeSymbol, TellsWhyThereIsNoSymbol)
{
    std::string letters;
    for (int i = 0; i < 784; ++i)
        letters += "\xC3\xA9"; // 1568 bytes
    struct Case {
        std::string utf8;
        QRecLevel level;
        EncodingFailure::Kind kind;
        size_t capacity; // of a largest symbol at the level, when the text is too long for it
    } const cases[] = {
        {"", QR_ECLEVEL_M, EncodingFailure::Kind::Empty, 0},
        {letters, QR_ECLEVEL_H, EncodingFailure::Kind::TooLong, 1273},
        {std::string(2332, 'a'), QR_ECLEVEL_M, EncodingFailure::Kind::TooLong, 2331},
    };
    for (const Case& c : cases) {
        const Encoding encoding = encodeSymbol(c.utf8, c.level);
        ASSERT_FALSE(encoding) << c.utf8.size();
        EXPECT_EQ(encoding.failure().kind, c.kind) << c.utf8.size();
        EXPECT_EQ(encoding.failure().capacity, c.capacity) << c.utf8.size();
        if (c.kind == EncodingFailure::Kind::TooLong) {
            EXPECT_EQ(encoding.failure().bytes, c.utf8.size());
        }
    }
    EXPECT_EQ(modulesPerSide(letters, QR_ECLEVEL_Q), 173);
    EXPECT_EQ(modulesPerSide(std::string(2331, 'a'), QR_ECLEVEL_M), 177);
}
