/*
 * Checks that encodeSymbol picks the smallest symbol that holds a text at each correction level,
 * that texts differing only in letter case give different symbols, and why it gives no symbol for
 * an empty or too long text. The modulesPerSide helper turns a result into its side length, and
 * each case compares that to the side length the level should need.
 */
#include "symbol/encode.h"

#include <gtest/gtest.h>

namespace {

// Returns 0 when there is no symbol, a count that no case expects, so a failure shows up as a
// wrong side length rather than a crash.
int modulesPerSide(const std::string& utf8, CorrectionLevel level)
{
    const Encoding result = encodeSymbol(utf8, level);
    return result ? int(result->modulesPerSide()) : 0;
}

} // namespace

TEST(EncodeSymbol, TakesTheSmallestVersionThatHoldsTheText)
{
    // Each case sits at a boundary. At H, 7 bytes still fit 21 modules per side and 8 need 25. At
    // L, 17 fit 21 and 18 need 25. One 784-byte text grows from 93 to 141 modules as the level
    // rises from L to H.
    struct Case {
        size_t bytes;
        CorrectionLevel level;
        int modules;
    } const cases[] = {
        {1, CorrectionLevel::L, 21},   {1, CorrectionLevel::M, 21},    {1, CorrectionLevel::Q, 21},    {1, CorrectionLevel::H, 21},
        {7, CorrectionLevel::H, 21},   {8, CorrectionLevel::H, 25},    {17, CorrectionLevel::L, 21},   {18, CorrectionLevel::L, 25},
        {784, CorrectionLevel::L, 93}, {784, CorrectionLevel::M, 109}, {784, CorrectionLevel::Q, 125}, {784, CorrectionLevel::H, 141},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modulesPerSide(std::string(c.bytes, 'a'), c.level), c.modules) << c.bytes << " at " << int(c.level);
}

TEST(EncodeSymbol, KeepsTheCaseOfTheText)
{
    // Both texts have the same length and the same level, so they get the same size. Only the
    // modules tell them apart.
    const Encoding upper = encodeSymbol("HELLO", CorrectionLevel::M);
    const Encoding lower = encodeSymbol("hello", CorrectionLevel::M);
    ASSERT_TRUE(upper && lower);
    const uint32_t n = upper->modulesPerSide();
    ASSERT_EQ(n, lower->modulesPerSide());
    // At least one row must differ. Equal matrices would mean the letter case was lost.
    bool differ = false;
    for (uint32_t y = 0; y < n; ++y)
        differ = differ || !std::equal(upper->row(y), upper->row(y) + n, lower->row(y));
    EXPECT_TRUE(differ);
}

TEST(EncodeSymbol, TellsWhyThereIsNoSymbol)
{
    std::string letters;
    for (int i = 0; i < 784; ++i)
        letters += "\xC3\xA9"; // 1568 bytes
    // The empty text fails with capacity 0. The 1568 bytes of two-byte letters overflow H's
    // largest capacity of 1273. 2332 bytes are one more than the 2331 that M holds.
    struct Case {
        std::string utf8;
        CorrectionLevel level;
        EncodingFailure::Kind kind;
        size_t capacity; // of a largest symbol at the level, when the text is too long for it
    } const cases[] = {
        {"", CorrectionLevel::M, EncodingFailure::Kind::Empty, 0},
        {letters, CorrectionLevel::H, EncodingFailure::Kind::TooLong, 1273},
        {std::string(2332, 'a'), CorrectionLevel::M, EncodingFailure::Kind::TooLong, 2331},
    };
    for (const Case& c : cases) {
        const Encoding encoding = encodeSymbol(c.utf8, c.level);
        ASSERT_FALSE(encoding) << c.utf8.size();
        EXPECT_EQ(encoding.failure().kind, c.kind) << c.utf8.size();
        EXPECT_EQ(encoding.failure().capacity, c.capacity) << c.utf8.size();
        // The failure reports the refused text's byte count only when the kind is TooLong.
        if (c.kind == EncodingFailure::Kind::TooLong) {
            EXPECT_EQ(encoding.failure().bytes, c.utf8.size());
        }
    }
    // The letters refused at H still fit at Q in a 173-module symbol. 2331 bytes exactly fill M's
    // largest symbol of 177 modules.
    EXPECT_EQ(modulesPerSide(letters, CorrectionLevel::Q), 173);
    EXPECT_EQ(modulesPerSide(std::string(2331, 'a'), CorrectionLevel::M), 177);
}
