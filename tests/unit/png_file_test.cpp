// The PNG file as a program that tells a file's type by its first bytes sees
// it: the check sees exactly those bytes, chunk heads and CRCs included, and
// a file it refuses is made again with other bytes.
#include "drawn_picture.h"

#include "formats/content_sniffing.h"
#include "formats/writers.h"
#include "support/png_stream.h"
#include "symbol/encode.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

SymbolPicture pictureOf(const std::string& text, uint32_t width, uint32_t border)
{
    Encoding modules = encodeSymbol(text, CorrectionLevel::M);
    [&] { ASSERT_TRUE(modules); }();
    return drawnPicture(std::move(*modules), width, border);
}

// The file's first `size` bytes hold a zlib stream from this offset on.
constexpr size_t streamOffset = 41;

} // namespace

// A short file lies wholly within the bytes the rules look at: its IDAT
// chunk's CRC and the IEND chunk too, which the check sees. Refused once,
// the file is made again shifted, and the check sees that file's bytes;
// refused twice, its first bytes are stored, as many as the rules look at,
// and the rules themselves leave them alone.
TEST(EncodePng, TheCheckSeesTheFilesFirstBytesCrcsIncludedAndARefusedFileIsMadeAnew)
{
    struct Case {
        const char* what;
        SymbolPicture picture;
        bool whollyLookedAt;
    } cases[] = {
        {"a short file", pictureOf("short", 100, 2), true},
        {"a file longer than what is looked at", pictureOf(std::string(300, 'x'), 1000, 4), false},
    };
    for (Case& c : cases) {
        for (size_t refusals = 0; refusals <= 2; ++refusals) {
            const std::string what = std::string(c.what) + ", refused " + std::to_string(refusals) + " times";
            std::vector<std::string> seen;
            const TypeSniffer sniffer = [&](const uint8_t* bytes, size_t size) {
                seen.emplace_back(reinterpret_cast<const char*>(bytes), size);
                return seen.size() <= refusals;
            };
            const std::vector<uint8_t> bytes = encodePng(c.picture, sniffer);
            const std::string file(bytes.begin(), bytes.end());
            ASSERT_EQ(seen.size(), std::min<size_t>(refusals + 1, 2)) << what;
            if (refusals < 2) {
                EXPECT_EQ(file.size() < sniffedBytes, c.whollyLookedAt) << what;
                EXPECT_EQ(seen.back(), file.substr(0, sniffedBytes)) << what;
            } else {
                EXPECT_FALSE(looksLikeAnotherType(bytes.data(), std::min(bytes.size(), sniffedBytes))) << what;
                EXPECT_EQ(file.substr(streamOffset + 2, 1), std::string(1, '\0')) << what << ": a stored block";
            }
            if (refusals > 0) {
                EXPECT_NE(file.substr(0, sniffedBytes), seen[0]) << what;
            }
            const PngContent png = readPngContent(file);
            ASSERT_EQ(png.problem, "") << what;
            ASSERT_EQ(png.rows.size(), c.picture.width()) << what;
            for (uint32_t y = 0; y < c.picture.width(); ++y)
                ASSERT_EQ(png.rows[y], std::string(reinterpret_cast<const char*>(c.picture.row(y)),
                                                   3 * size_t{c.picture.width()}))
                    << what << ": row " << y;
        }
    }
}
