/*
 * Checks the built-in deflate code tables by writing one block with them by hand and inflating it
 * with zlib. The block holds a header, every literal byte from 0 to 255, then for each copy length
 * a literal followed by a copy code, then the end code. zlib must produce exactly the expected
 * bytes and consume the whole stream.
 */
#include "formats/row_code.h"

#include <gtest/gtest.h>
#include <string>
#include <zlib.h>

// Every literal byte and every copy length, written with the built-in code
// into a raw deflate stream and inflated by zlib.
TEST(RowCode, EveryLiteralAndEveryCopyLengthInflate)
{
    std::string stream;
    const StreamSink keep = [&](const uint8_t* bytes, size_t size) {
        stream.append(reinterpret_cast<const char*>(bytes), size);
        return true;
    };
    std::string expected;
    DeflateBits bits(100, keep);
    ASSERT_TRUE(writeBlockHeader(bits));
    for (unsigned byte = 0; byte < 256; ++byte) {
        ASSERT_TRUE(bits.put(literalCodes[byte].bits, literalCodes[byte].count));
        expected += char(byte);
    }
    for (unsigned length = shortestCopy; length <= longestCopy; ++length) {
        // Odd lengths repeat zeros and even ones 255, so neighbouring runs differ; the literal
        // gives the copy a byte to repeat, which is why expected grows by 1 + length.
        const uint8_t byte = length % 2 ? 0 : 255;
        ASSERT_TRUE(bits.put(literalCodes[byte].bits, literalCodes[byte].count));
        ASSERT_TRUE(bits.put(copyCodes[length].bits, copyCodes[length].count));
        expected += std::string(1 + length, char(byte));
    }
    ASSERT_TRUE(bits.put(blockEndCode.bits, blockEndCode.count) && bits.padToByte() && bits.finish());

    z_stream inflater{};
    // A window size of -15 makes zlib read raw deflate, with no zlib header or Adler-32 trailer.
    ASSERT_EQ(inflateInit2(&inflater, -15), Z_OK);
    // One spare byte of room lets output longer than expected show up as a mismatch instead of
    // being cut off.
    std::string inflated(expected.size() + 1, '\0');
    inflater.next_in = reinterpret_cast<Bytef*>(stream.data());
    inflater.avail_in = static_cast<uInt>(stream.size());
    inflater.next_out = reinterpret_cast<Bytef*>(inflated.data());
    inflater.avail_out = static_cast<uInt>(inflated.size());
    EXPECT_EQ(inflate(&inflater, Z_FINISH), Z_STREAM_END) << (inflater.msg ? inflater.msg : "");
    EXPECT_EQ(inflater.avail_in, 0u) << "bytes after the block";
    inflated.resize(inflated.size() - inflater.avail_out);
    inflateEnd(&inflater);
    EXPECT_EQ(inflated, expected);
}
