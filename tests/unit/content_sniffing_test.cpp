#include "formats/content_sniffing.h"

#include <gtest/gtest.h>
#include <string>

// Where a rule ranked above PNG's looks, and only there: its bytes at the
// first and last offset it allows match, one byte outside them does not, nor
// do bytes cut off by the end of what is given.
TEST(ContentSniffing, ARuleMatchesWithinItsOffsetsOnly)
{
    struct Case {
        std::string bytes;
        size_t at;
        size_t fileSize;
        bool matches;
    } cases[] = {
        {"bjbj", 546, 3000, true}, // a Word document's, at one offset
        {"jbjb", 546, 3000, true},
        {"bjbj", 545, 3000, false},
        {"bjbj", 547, 3000, false},
        {"bjbj", 546, 549, false}, // its last byte not given
        {"bjbj", 546, 550, true},
        {"%PDF-", 41, 3000, true}, // anywhere in the first KiB
        {"%PDF-", 1024, 3000, true},
        {"%PDF-", 1025, 3000, false},
        {"<nzb", 256, 3000, true},
        {"<nzb", 257, 3000, false},
        {"StarWriter", 2089, 3000, true}, // the one that looks furthest
        {"Microsoft Word document data", 2112, sniffedBytes, true},
        {std::string("\316\355ff\314\015\000\013\003s\000\203\000\014\000\015\000\010", 18), 260, 3000, true},
        {"ustar", 257, 3000, false}, // the bytes of a longer rule only
        {"PNG", 1, 3000, false},
    };
    for (const Case& c : cases) {
        std::string file(c.fileSize, '-');
        file.replace(c.at, c.bytes.size(), c.bytes);
        file.resize(c.fileSize);
        EXPECT_EQ(looksLikeAnotherType(reinterpret_cast<const uint8_t*>(file.data()), file.size()), c.matches)
            << c.bytes << " at " << c.at << " of " << c.fileSize;
    }
}
