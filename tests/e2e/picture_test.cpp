// Pictures as a reader sees them: decoded by zxing-cpp, read back by
// stb_image, libpng and zlib, and held against the symbol libqrencode makes
// of the same bytes.
#include "support/picture_reader.h"
#include "support/png_stream.h"
#include "support/run_program.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <qrencode.h>

namespace {

const char* const levelLetters = "LMQH";

// Pixels per module, left to right (and top to bottom), as runs of
// {how many modules, how many pixels each}.
using ModuleSizes = std::vector<std::pair<int, int>>;

// A whole number k of pixels per module: exact when k is a power of two;
// otherwise the fixed-point step falls just short, so the first module is one
// pixel wider and the last one narrower.
ModuleSizes whole(int modules, int k)
{
    if ((k & (k - 1)) == 0)
        return {{modules, k}};
    return {{1, k + 1}, {modules - 2, k}, {1, k - 1}};
}

// 21 modules on 196 pixels, worked out by hand from the 16.16 step 7021.
const ModuleSizes twentyOneOn196 = {{1, 10}, {1, 9}, {1, 10}, {2, 9}, {1, 10}, {2, 9}, {1, 10},
                                    {2, 9},  {1, 10}, {2, 9}, {1, 10}, {2, 9}, {1, 10}, {3, 9}};

// The picture the rules call for: black exactly where the symbol is dark,
// each module drawn at the sizes given, inside a white border.
class ExpectedPicture {
public:
    ExpectedPicture(const std::string& utf8, QRecLevel level, int width, int border, const ModuleSizes& sizes)
        : symbol_(QRcode_encodeString8bit(utf8.c_str(), 0, level), QRcode_free), width_(width)
    {
        module_.assign(border, -1);
        int module = 0;
        for (const auto& [count, pixels] : sizes) {
            for (int i = 0; i < count; ++i, ++module)
                module_.insert(module_.end(), pixels, module);
        }
        module_.insert(module_.end(), border, -1);
        modules_ = module;
    }

    // The symbol was made and the sizes cover it and the picture exactly.
    bool made() const { return symbol_ && symbol_->width == modules_ && int(module_.size()) == width_; }
    int width() const { return width_; }

    bool dark(int x, int y) const
    {
        const int column = module_[x], row = module_[y];
        return column >= 0 && row >= 0 && (symbol_->data[row * symbol_->width + column] & 1);
    }

    std::string row(int y) const
    {
        std::string pixels;
        for (int x = 0; x < width_; ++x)
            pixels.append(3, dark(x, y) ? '\0' : '\xFF');
        return pixels;
    }

private:
    std::unique_ptr<QRcode, decltype(&QRcode_free)> symbol_;
    int width_;
    std::vector<int> module_; // the module column (or row) each pixel shows; -1 in the border
    int modules_ = 0;
};

void expectExactPixels(const std::string& path, const ExpectedPicture& expected, Pixels (*read)(const std::string&))
{
    ASSERT_TRUE(expected.made()) << path << ": the sizes do not cover the symbol and the picture ";
    const Pixels pixels = read(path);
    ASSERT_EQ(pixels.width, expected.width()) << path;
    ASSERT_EQ(pixels.height, expected.width()) << path;
    for (int y = 0; y < expected.width(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const uint8_t* pixel = pixels.at(x, y);
            const uint8_t value = expected.dark(x, y) ? 0 : 255;
            ASSERT_TRUE(pixel[0] == value && pixel[1] == value && pixel[2] == value)
                << path << ": pixel " << x << "," << y << " should be " << int(value);
        }
    }
}

// What a strict reader checks and stb_image does not: the CRC of every chunk,
// the order of the chunks, the zlib stream's end, length and Adler-32, and
// the rows inside it, each filter undone; pngcheck checks the file besides.
void expectIntactPng(const std::string& path, const ExpectedPicture& expected)
{
    ASSERT_TRUE(expected.made());
    const PngContent png = readPngContent(readFile(path));
    ASSERT_EQ(png.problem, "") << path;
    const std::vector<std::string>& types = png.chunkTypes;
    ASSERT_GE(types.size(), 3u) << path;
    EXPECT_EQ(types.front(), "IHDR") << path;
    EXPECT_EQ(types.back(), "IEND") << path;
    for (size_t i = 1; i + 1 < types.size(); ++i)
        EXPECT_EQ(types[i], "IDAT") << path << ": chunk " << i;
    ASSERT_EQ(png.rows.size(), size_t(expected.width())) << path;
    for (int y = 0; y < expected.width(); ++y)
        ASSERT_EQ(png.rows[y], expected.row(y)) << path << ": row " << y;
    EXPECT_EQ(std::system(("pngcheck -q " + path + " >&2").c_str()), 0) << path;
}

uint32_t littleEndian(const std::string& bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

} // namespace

TEST(Picture, EveryFormatScansBackToTheTextsUtf8Bytes)
{
    struct Case {
        std::string text;
        std::string level;
        std::string file;
        std::string width;
        std::string border;
    } const cases[] = {
        {"HELLO", "Q", "Out.PNG", "300", "4"},
        {"https://example.com/path?q=1", "l", "a.png", "200", "2"},
        {"Gr\xC3\xBC\xC3\x9F" "e, \xE6\x9D\xB1\xE4\xBA\xAC \xE2\x9C\x93", "m", "b.bmp", "250", "10"},
        {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "H", "c.jpg", "400", "20"},
        {"jpeg text", "q", "d.JPEG", "200", "2"},
        {"jfif text", "h", "e.jfif", "200", "2"},
        {"jif text", "m", "f.jif", "200", "2"},
        {std::string(784, 'A') , "h", "g.png", "1000", "2"},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        const Outcome outcome = runVelmora({"-d", c.text, "-l", c.level, "-f", c.file, "-w", c.width, "-b", c.border},
                                           {.workDir = folder.path()});
        ASSERT_EQ(outcome.status, 0) << c.file << ": " << outcome.out << outcome.err;
        EXPECT_EQ(outcome.out + outcome.err, "");
        const Scan scan = scanPicture(folder / c.file);
        ASSERT_TRUE(scan.found) << c.file;
        EXPECT_EQ(scan.bytes, c.text) << c.file;
        EXPECT_EQ(scan.level, std::string(1, char(std::toupper(c.level[0])))) << c.file;
        EXPECT_EQ(readPicture(folder / c.file).width, std::stoi(c.width)) << c.file;
    }
}

TEST(Picture, PngAndBmpHoldExactlyTheSampledSymbol)
{
    struct Case {
        std::string text;
        QRecLevel level;
        int width;
        int border;
        ModuleSizes sizes;
    } const cases[] = {
        {"A", QR_ECLEVEL_M, 200, 2, twentyOneOn196},
        {std::string(220, 'x'), QR_ECLEVEL_M, 101, 20, whole(61, 1)}, // one pixel a module
        {"B", QR_ECLEVEL_L, 103, 20, {{1, 4}, {19, 3}, {1, 2}}},       // three pixels, not a whole multiple
        {std::string(784, 'z'), QR_ECLEVEL_L, 970, 20, whole(93, 10)},
        {"\xC3\xA9t\xC3\xA9", QR_ECLEVEL_H, 329, 7, whole(21, 15)},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        for (const char* file : {"p.png", "p.bmp"}) {
            const Outcome outcome = runVelmora({"-d", c.text, "-l", std::string(1, levelLetters[c.level]), "-f", file,
                                                "-w", std::to_string(c.width), "-b", std::to_string(c.border)},
                                               {.workDir = folder.path()});
            ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
            const ExpectedPicture expected(c.text, c.level, c.width, c.border, c.sizes);
            expectExactPixels(folder / file, expected, readPicture);
            if (std::string(file).ends_with(".png"))
                expectExactPixels(folder / file, expected, readPngWithLibpng);
        }
    }
}

TEST(Picture, PngChunksChecksumsAndRowsHold)
{
    struct Case {
        std::string text;
        QRecLevel level;
        int width;
        int border;
        ModuleSizes sizes;
    } const cases[] = {
        {"HELLO", QR_ECLEVEL_M, 200, 2, twentyOneOn196},
        {"B", QR_ECLEVEL_L, 100, 8, whole(21, 4)},                       // one IDAT chunk
        {std::string(784, 'z'), QR_ECLEVEL_L, 970, 20, whole(93, 10)},  // several IDAT chunks
        {std::string(700, '7'), QR_ECLEVEL_H, 999, 20, whole(137, 7)},  // 7 pixels a module, two not
        {"C", QR_ECLEVEL_Q, 104, 10, whole(21, 4)},                      // 4 pixels a module, all alike
        {std::string(220, 'x'), QR_ECLEVEL_M, 101, 20, whole(61, 1)},   // one pixel a module: no row repeats
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        ASSERT_EQ(runVelmora({"-d", c.text, "-l", std::string(1, levelLetters[c.level]), "-w", std::to_string(c.width),
                              "-b", std::to_string(c.border), "-f", "c.png"},
                             {.workDir = folder.path()})
                      .status,
                  0);
        expectIntactPng(folder / "c.png", ExpectedPicture(c.text, c.level, c.width, c.border, c.sizes));
    }
}

// The PNG encoder against the BMP writer, which writes the same rows
// uncompressed: at every level, widths from 100 to 1000, most of them with
// module sizes that are not whole numbers, and borders 2 to 20, the PNG's
// pixels as libpng reads them (CRC errors fatal) and as zlib inflates them
// must be the BMP's as stb_image reads it; pngcheck passes the file and
// zxing-cpp decodes it.
TEST(Picture, PngHoldsTheBmpsPixelsAtEveryLevelWidthAndBorder)
{
    const int widths[] = {100, 117, 150, 199, 256, 333, 487, 512, 640, 777, 901, 999, 1000};
    ScratchFolder folder;
    int index = 0;
    for (const char* level : {"l", "m", "q", "h"}) {
        for (const int width : widths) {
            const std::string border = std::to_string(2 + index++ * 5 % 19);
            std::string text;
            while (text.size() < size_t(width) / 10)
                text += "velmora ";
            const std::string what = std::string(level) + ", " + std::to_string(width) + " px, border " + border;
            for (const char* file : {"r.png", "r.bmp"}) {
                const Outcome outcome = runVelmora(
                    {"-d", text, "-l", level, "-w", std::to_string(width), "-b", border, "-f", file},
                    {.workDir = folder.path()});
                ASSERT_EQ(outcome.status, 0) << what << ": " << outcome.out << outcome.err;
            }
            const Pixels reference = readPicture(folder / "r.bmp");
            ASSERT_EQ(reference.width, width) << what;
            EXPECT_TRUE(readPngWithLibpng(folder / "r.png").rgb == reference.rgb) << what << ": libpng";
            const PngContent png = readPngContent(readFile(folder / "r.png"));
            ASSERT_EQ(png.problem, "") << what;
            std::string rows;
            for (const std::string& row : png.rows)
                rows += row;
            EXPECT_TRUE(rows == std::string(reference.rgb.begin(), reference.rgb.end())) << what << ": zlib";
            EXPECT_EQ(std::system(("pngcheck -q " + (folder / "r.png") + " >&2").c_str()), 0) << what;
            const Scan scan = scanPicture(folder / "r.png");
            EXPECT_TRUE(scan.found && scan.bytes == text) << what;
        }
    }
}

// The JPEG against the BMP, which writes the same rows uncompressed, both
// read by stb_image: every sample of every pixel within jpegTolerance of the
// BMP's (black or white), at every level, at widths whose modules are one
// pixel, a few, not a whole number, and whose rows end inside an 8 x 8 block
// or on its edge, and at borders from 2 to 20. Rows declared in another
// colour space, or handed over out of place, land far past it; zxing-cpp
// reads such a picture all the same. (Samples in BGR order would not show:
// black and white read the same either way.)
TEST(Picture, JpegHoldsTheBmpsPixelsWithinWhatQuality75Keeps)
{
    // At quality 75, black and white edges ring by up to 39 in these
    // pictures; rows taken for YCbCr turn black green and white pink, over
    // 150 away.
    constexpr int jpegTolerance = 64;
    struct Case {
        std::string text;
        const char* level;
        int width;
        int border;
    } const cases[] = {
        {std::string(220, 'x'), "m", 101, 20}, // one pixel a module
        {"B", "l", 103, 20},                   // three pixels a module, not a whole multiple
        {"velmora", "q", 200, 2},
        {"an eight-pixel edge", "h", 256, 8},
        {std::string(100, 'j'), "m", 333, 7},
        {std::string(784, 'A'), "h", 1000, 2}, // the largest symbol, 141 modules
        {"\xC3\xA9t\xC3\xA9", "l", 999, 13},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        const std::string what = std::string(c.level) + ", " + std::to_string(c.width) + " px, border " +
                                 std::to_string(c.border);
        for (const char* file : {"r.jpg", "r.bmp"}) {
            const Outcome outcome = runVelmora({"-d", c.text, "-l", c.level, "-w", std::to_string(c.width), "-b",
                                                std::to_string(c.border), "-f", file},
                                               {.workDir = folder.path()});
            ASSERT_EQ(outcome.status, 0) << what << ": " << outcome.out << outcome.err;
        }
        const Pixels bmp = readPicture(folder / "r.bmp");
        const Pixels jpeg = readPicture(folder / "r.jpg");
        ASSERT_EQ(bmp.width, c.width) << what;
        ASSERT_EQ(jpeg.width, c.width) << what;
        ASSERT_EQ(jpeg.height, c.width) << what;
        int furthest = 0;
        for (size_t i = 0; i < bmp.rgb.size(); ++i) {
            ASSERT_TRUE(bmp.rgb[i] == 0 || bmp.rgb[i] == 255) << what << ": BMP sample " << i;
            furthest = std::max(furthest, std::abs(int(jpeg.rgb[i]) - int(bmp.rgb[i])));
        }
        EXPECT_LE(furthest, jpegTolerance) << what;
    }
}

TEST(Picture, FilesCarryTheFormatsProperties)
{
    ScratchFolder folder;
    for (const char* file : {"x.png", "x.bmp", "x.jpg"})
        ASSERT_EQ(runVelmora({"-d", "props", "-f", file, "-w", "201"}, {.workDir = folder.path()}).status, 0);

    const std::string png = readFile(folder / "x.png");
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_EQ(int(png[24]), 8) << "bit depth";
    EXPECT_EQ(int(png[25]), 2) << "colour type RGB, no alpha";
    EXPECT_EQ(int(png[28]), 0) << "not interlaced";

    const std::string bmp = readFile(folder / "x.bmp");
    const uint32_t stride = (201 * 3 + 3) & ~3u;
    ASSERT_EQ(bmp.size(), 54 + stride * 201);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(littleEndian(bmp, 2, 4), bmp.size());
    EXPECT_EQ(littleEndian(bmp, 10, 4), 54u) << "no colour table";
    EXPECT_EQ(littleEndian(bmp, 28, 2), 24u) << "bits per pixel";
    EXPECT_EQ(littleEndian(bmp, 30, 4), 0u) << "uncompressed";

    const std::string jpeg = readFile(folder / "x.jpg");
    ASSERT_GT(jpeg.size(), 20u);
    EXPECT_EQ(jpeg.substr(0, 4), "\xFF\xD8\xFF\xE0");
    EXPECT_EQ(jpeg.substr(6, 5), std::string("JFIF\0", 5));
    EXPECT_EQ(int(jpeg[13]), 0) << "density without a unit";
    EXPECT_EQ(jpeg.substr(14, 4), std::string("\0\1\0\1", 4)) << "density 1 x 1";
    // Quality 75 halves the standard luminance table, whose first entry is 16.
    const size_t table = jpeg.find("\xFF\xDB");
    ASSERT_NE(table, std::string::npos);
    EXPECT_EQ(int(jpeg[table + 5]), 8);
}

TEST(Picture, TextInALegacyLocaleIsEncodedAsUtf8)
{
    ScratchFolder folder;
    ScratchFolder locales;
    ASSERT_EQ(std::system(("localedef -c -i fr_FR -f ISO-8859-1 " + (locales / "fr_FR.ISO-8859-1") +
                           " >/dev/null 2>&1")
                              .c_str()) >> 8 & 0xFF,
              0)
        << "localedef from the locales package is needed";
    const RunOptions latin1{.workDir = folder.path(),
                            .environment = {"LOCPATH=" + locales.path(), "LC_ALL=fr_FR.ISO-8859-1"}};

    ASSERT_EQ(runVelmora({"-d", "caf\xE9", "-f", "cafe.png"}, latin1).status, 0);
    EXPECT_EQ(scanPicture(folder / "cafe.png").bytes, "caf\xC3\xA9");

    // 784 letters pass the length limit but grow to 1568 bytes in UTF-8.
    const std::string letters(784, '\xE9');
    ASSERT_EQ(runVelmora({"-d", letters, "-l", "q", "-w", "1000", "-f", "long.png"}, latin1).status, 0);
    const Scan scan = scanPicture(folder / "long.png");
    // The largest picture velmora can be made to write still compresses well.
    EXPECT_LE(readFile(folder / "long.png").size(), 32u * 1024);
    EXPECT_EQ(scan.bytes.size(), 1568u);
    const Outcome tooLong = runVelmora({"-d", letters, "-l", "h", "-w", "1000", "-f", "none.png"}, latin1);
    EXPECT_EQ(tooLong.status, 1);
    EXPECT_EQ(tooLong.out,
              "Error: The text is too long for a QR code at level H: it is 1568 bytes in UTF-8, at most 1273 fit.\n");
    EXPECT_EQ(folder.entries(), (std::vector<std::string>{"cafe.png", "long.png"}));
}

TEST(Picture, ASymbolThatJustFitsIsDrawnOnePixelPerModule)
{
    ScratchFolder folder;
    const Outcome outcome =
        runVelmora({"-d", std::string(784, 'a'), "-l", "h", "-w", "145", "-b", "2"}, {.workDir = folder.path()});
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_EQ(scanPicture(folder / "qrcode.png").bytes, std::string(784, 'a'));
}
