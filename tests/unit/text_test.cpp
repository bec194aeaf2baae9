#include "symbol/encode.h"
#include "formats/extension.h"
#include "symbol/lowercase.h"

#include <gtest/gtest.h>

TEST(LevelFromLetter, MapsEachLetterInEitherCaseAndAnythingElseToL)
{
    const std::pair<const char*, QRecLevel> cases[] = {
        {"l", QR_ECLEVEL_L}, {"m", QR_ECLEVEL_M}, {"q", QR_ECLEVEL_Q}, {"h", QR_ECLEVEL_H},
        {"L", QR_ECLEVEL_L}, {"M", QR_ECLEVEL_M}, {"Q", QR_ECLEVEL_Q}, {"H", QR_ECLEVEL_H},
        {"x", QR_ECLEVEL_L}, {"hh", QR_ECLEVEL_L}, {"h ", QR_ECLEVEL_L}, {"", QR_ECLEVEL_L},
    };
    for (const auto& [letter, level] : cases)
        EXPECT_EQ(levelFromLetter(letter), level) << '"' << letter << '"';
}

TEST(LowerCased, ChangesOnlyAsciiCapitals)
{
    EXPECT_EQ(lowerCased("AbZ@[`{ 09"), "abz@[`{ 09");
    EXPECT_EQ(lowerCased("\xC0\xC9\xDE\xFF"), "\xC0\xC9\xDE\xFF"); // Latin-1 capitals stay
}

TEST(FileExtension, IsTheLowerCasedTextAfterTheLastDot)
{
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
