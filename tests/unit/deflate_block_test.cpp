#include "formats/deflate_block.h"
#include "formats/huffman_lengths.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>
#include <zlib.h>

namespace {

// The block as a raw deflate stream, inflated by zlib; what is wrong, or
// an empty text.
std::string inflateBlock(const DeflateTokens& tokens, std::string& inflated)
{
    DeflateBits bits;
    writeDeflateBlock(bits, tokens);
    bits.padToByte();
    std::vector<uint8_t> stream = std::move(bits).finish();
    z_stream inflater{};
    if (inflateInit2(&inflater, -15) != Z_OK)
        return "no inflater";
    std::string out(tokens.size() * 258 + 1, '\0');
    inflater.next_in = reinterpret_cast<Bytef*>(stream.data());
    inflater.avail_in = static_cast<uInt>(stream.size());
    inflater.next_out = reinterpret_cast<Bytef*>(out.data());
    inflater.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&inflater, Z_FINISH);
    std::string problem;
    if (status != Z_STREAM_END)
        problem = std::string("zlib: ") + (inflater.msg ? inflater.msg : std::to_string(status));
    else if (inflater.avail_in != 0)
        problem = "bytes after the block";
    out.resize(out.size() - inflater.avail_out);
    inflateEnd(&inflater);
    inflated = out;
    return problem;
}

} // namespace

TEST(DeflateBlock, TokensInflateToTheirBytes)
{
    struct Case {
        const char* what;
        DeflateTokens tokens;
        std::string bytes;
    } cases[] = {{"nothing", {}, ""}, {"every literal and copy length", {}, ""}, {"counts far apart", {}, ""}};
    for (unsigned byte = 0; byte < 256; ++byte) {
        cases[1].tokens.push_back(uint16_t(byte));
        cases[1].bytes += char(byte);
    }
    for (unsigned length = shortestCopy; length <= longestCopy; ++length) {
        const uint8_t byte = length % 2 ? 0 : 255;
        cases[1].tokens.insert(cases[1].tokens.end(), {byte, copyToken(length)});
        cases[1].bytes += std::string(1 + length, char(byte));
    }
    // Counts that grow like Fibonacci numbers make a Huffman code deeper than
    // deflate's 15 bits: 1 (the end of the block), 1, 2, 3, 5, ...
    for (unsigned byte = 0, count = 1, before = 2; byte < 25; ++byte) {
        cases[2].tokens.insert(cases[2].tokens.end(), count, uint16_t(byte));
        cases[2].bytes += std::string(count, char(byte));
        count = std::exchange(before, before + count);
    }
    for (const Case& c : cases) {
        std::string inflated;
        ASSERT_EQ(inflateBlock(c.tokens, inflated), "") << c.what;
        EXPECT_EQ(inflated, c.bytes) << c.what;
    }
}

TEST(HuffmanLengths, CompleteWithinTheLimitAndShortestForTheMostFrequent)
{
    std::vector<uint32_t> fibonacci(40);
    for (size_t i = 0, count = 1, before = 1; i < fibonacci.size(); ++i)
        fibonacci[i] = uint32_t(count = std::exchange(before, before + count));
    const std::vector<uint32_t> cases[] = {
        {5, 0, 0, 7},                 // two symbols: a bit each
        {1, 1, 1, 1, 1, 1, 1, 1, 1},  // not a power of two
        fibonacci,                    // a tree 39 deep, cut to 15
        {1000000, 1, 1, 1, 0, 2, 3},
    };
    for (const std::vector<uint32_t>& counts : cases) {
        const std::vector<uint8_t> lengths = huffmanLengths(counts, 15);
        ASSERT_EQ(lengths.size(), counts.size());
        double kraft = 0;
        for (size_t i = 0; i < counts.size(); ++i) {
            EXPECT_EQ(lengths[i] == 0, counts[i] == 0) << "symbol " << i;
            EXPECT_LE(lengths[i], 15) << "symbol " << i;
            if (lengths[i] > 0)
                kraft += 1.0 / double(1u << lengths[i]);
            for (size_t j = 0; j < counts.size(); ++j) {
                if (counts[i] > counts[j] && counts[j] > 0) {
                    EXPECT_LE(lengths[i], lengths[j]) << "symbols " << i << " and " << j;
                }
            }
        }
        EXPECT_EQ(kraft, 1.0);
    }
}

TEST(HuffmanLengths, FewerThanTwoSymbolsBreakTheRule)
{
    // One symbol makes no tree and none makes 2 * 0 - 1 nodes: a caller's
    // mistake, stopped where it happens.
    EXPECT_DEATH(huffmanLengths({0, 7, 0}, 15), "symbols.size\\(\\) >= 2");
    EXPECT_DEATH(huffmanLengths({0, 0}, 15), "symbols.size\\(\\) >= 2");
}

// Bits go out first bit lowest, four bytes at a time and the rest when
// padded. A fixed width over 32 bits does not compile (the DeflateBits
// build probes); a code's width, known at run time, is checked where it is
// put, and so is every value against its width.
TEST(DeflateBits, PacksBitsLowestFirstAndTakesNoneAboveTheirCount)
{
    DeflateBits bits;
    bits.put<3>(0b101);
    bits.putCode(0b11, 2);
    bits.put<32>(0x89ABCDEF);
    bits.put<10>(0x3FF);
    bits.padToByte();
    EXPECT_EQ(bits.byteCount(), 6u);
    EXPECT_EQ(std::move(bits).finish(), (std::vector<uint8_t>{0xFD, 0xBD, 0x79, 0x35, 0xF1, 0x7F}));

    DeflateBits refused;
    EXPECT_DEATH(refused.putCode(0, 33), "count <= room");
    EXPECT_DEATH(refused.putCode(4, 2), "bits >> count == 0");
    EXPECT_DEATH(refused.put<2>(4), "bits >> count == 0");
    refused.putCode(0xFFFFFFFF, 32);
}
