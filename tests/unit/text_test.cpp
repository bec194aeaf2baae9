/*
 * Tests the option checks and the text helpers under them. checkOptionValues must read the level
 * letter in either case and take the format from the file name's extension, passing text, name,
 * width and border through unchanged; lowerCased changes only A to Z; fileExtension is the
 * lower-cased text after the last dot; formatForExtension knows six lower-case extensions.
 */
#include "cli/checks.h"
#include "formats/extension.h"
#include "common/lowercase.h"

#include <gtest/gtest.h>

TEST(CheckOptionValues, TypesTheLevelAndTheFormatAndKeepsTheRestAsGiven)
{
    struct Case {
        const char* level;
        const char* fileName;
        CorrectionLevel expectedLevel;
        PictureFormat expectedFormat;
    } const cases[] = {
        {"l", "a.png", CorrectionLevel::L, PictureFormat::Png},  {"M", "b.JPG", CorrectionLevel::M, PictureFormat::Jpeg},
        {"q", "c.bmp", CorrectionLevel::Q, PictureFormat::Bmp},  {"H", "d.jfif", CorrectionLevel::H, PictureFormat::Jpeg},
        {"h", "e.Jif", CorrectionLevel::H, PictureFormat::Jpeg}, {"m", "f.jpeg", CorrectionLevel::M, PictureFormat::Jpeg},
    };
    for (const Case& c : cases) {
        // The text ends in 0xFF, a byte that never appears in UTF-8, and it must still come back
        // byte for byte.
        const Result<Request, Refusal> request = checkOptionValues({"Text \xFF", c.fileName, 321, 7, c.level});
        ASSERT_TRUE(request) << c.level << " " << c.fileName;
        EXPECT_EQ(request->level, c.expectedLevel) << c.level;
        EXPECT_EQ(request->format, c.expectedFormat) << c.fileName;
        EXPECT_EQ(request->text, "Text \xFF");
        EXPECT_EQ(request->fileName, c.fileName);
        EXPECT_EQ(request->width, 321u);
        EXPECT_EQ(request->border, 7u);
    }
}

TEST(LowerCased, ChangesOnlyAsciiCapitals)
{
    EXPECT_EQ(lowerCased("AbZ@[`{ 09"), "abz@[`{ 09");
    EXPECT_EQ(lowerCased("\xC0\xC9\xDE\xFF"), "\xC0\xC9\xDE\xFF"); // Latin-1 capitals stay
}

TEST(FileExtension, IsTheLowerCasedTextAfterTheLastDot)
{
    // The last dot counts even inside a directory name, so "out.d/picture" gives "d/picture", and
    // a name ending in a dot or without one gives an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"x.PNG", "png"},         {"x.Jpeg", "jpeg"},       {"archive.tar.png", "png"},
        {".png", "png"},          {"qrcode", ""},           {"picture.", ""},
        {"out.d/picture", "d/picture"}, {"dir/a.JFIF", "jfif"}, {"", ""},
    };
    for (const auto& [name, extension] : cases)
        EXPECT_EQ(fileExtension(name), extension) << name;
}

TEST(FormatForExtension, KnowsExactlySixExtensions)
{
    EXPECT_EQ(formatForExtension("png"), PictureFormat::Png);
    EXPECT_EQ(formatForExtension("bmp"), PictureFormat::Bmp);
    for (const char* jpeg : {"jpg", "jpeg", "jfif", "jif"})
        EXPECT_EQ(formatForExtension(jpeg), PictureFormat::Jpeg) << jpeg;
    for (const char* other : {"", "tif", "gif", "jpe", "PNG", "png ", "pn"})
        EXPECT_FALSE(formatForExtension(other)) << other;
}
