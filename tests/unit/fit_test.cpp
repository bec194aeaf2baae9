#include "cli/checks.h"
#include "symbol/encode.h"

#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

namespace {

struct Fit {
    bool fits;
    std::string said;
};

Fit checkFit(const QRcode& symbol, uint32_t width, uint32_t border)
{
    std::ostringstream said;
    std::streambuf* const standardOutput = std::cout.rdbuf(said.rdbuf());
    const bool fits = checkSymbolFits(symbol, width, border);
    std::cout.rdbuf(standardOutput);
    return {fits, said.str()};
}

} // namespace

TEST(CheckSymbolFits, RefusesTooSmallAWidthAndNamesTheWidthThatScansReliably)
{
    // 784 bytes at level h: 141 modules per side, which scan reliably from
    // 7 x 141 = 987 pixels plus the border.
    const Encoding encoding = encodeSymbol(std::string(784, 'a'), "h");
    ASSERT_EQ(encoding.symbol->width, 141);
    const std::string refusal = "Error: The width 100 is too small for this text: its symbol has 141 modules per "
                                "side and needs a width of at least ";
    struct Case {
        uint32_t width;
        uint32_t border;
        Fit expected;
    } const cases[] = {
        {100, 2, {false, refusal + "145 pixels with a border of 2; 991 or more scans reliably.\n"}},
        {100, 6, {false, refusal + "153 pixels with a border of 6; 999 or more scans reliably.\n"}},
        {100, 7,
         {false, refusal + "155 pixels with a border of 7; even the largest width, 1000, gives it fewer than the 7 "
                           "pixels per module that scan reliably.\n"}},
        // Every width that holds the symbol is drawn, without a word.
        {145, 2, {true, ""}},
        {990, 2, {true, ""}},
        {181, 20, {true, ""}},
    };
    for (const Case& c : cases) {
        const Fit fit = checkFit(*encoding.symbol, c.width, c.border);
        EXPECT_EQ(fit.fits, c.expected.fits) << c.width << " " << c.border;
        EXPECT_EQ(fit.said, c.expected.said);
    }
}
