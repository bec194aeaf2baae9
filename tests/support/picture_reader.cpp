#include "picture_reader.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <cstdio>
#include <memory>
#include <png.h>
#include <stb/stb_image.h>

namespace {

// zxing-cpp 2.2 renamed its reader settings, and 3.0 dropped the old name.
#if __has_include(<ZXing/ReaderOptions.h>)
using ReaderSettings = ZXing::ReaderOptions;
#else
using ReaderSettings = ZXing::DecodeHints;
#endif

// A type of its own: a pointer to fclose would drop the attributes that
// glibc 2.42 gives it, and g++ warns of that.
struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};

struct PngReadDestroy {
    png_infop info = nullptr;
    void operator()(png_structp png) { png_destroy_read_struct(&png, &info, nullptr); }
};

void jumpOnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Holds no object with a destructor, so an error's longjmp skips none.
bool readPng(png_structp png, png_infop info, FILE* file, Pixels& pixels)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_read_info(png, info);
    if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB ||
        png_get_interlace_type(png, info) != PNG_INTERLACE_NONE)
        return false;
    pixels.width = int(png_get_image_width(png, info));
    pixels.height = int(png_get_image_height(png, info));
    pixels.rgb.resize(size_t(pixels.width) * pixels.height * 3);
    for (int y = 0; y < pixels.height; ++y)
        png_read_row(png, pixels.rgb.data() + size_t(y) * pixels.width * 3, nullptr);
    png_read_end(png, nullptr);
    return true;
}

} // namespace

Pixels readPicture(const std::string& path)
{
    Pixels pixels;
    int channels = 0;
    stbi_uc* data = stbi_load(path.c_str(), &pixels.width, &pixels.height, &channels, 3);
    if (!data)
        return pixels;
    pixels.rgb.assign(data, data + size_t(pixels.width) * pixels.height * 3);
    stbi_image_free(data);
    return pixels;
}

Pixels readPngWithLibpng(const std::string& path)
{
    Pixels pixels;
    const std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    // Warnings fail the read too: a file this writer makes should raise none.
    std::unique_ptr<png_struct, PngReadDestroy> png(
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, jumpOnError));
    if (!file || !png || !(png.get_deleter().info = png_create_info_struct(png.get())) ||
        !readPng(png.get(), png.get_deleter().info, file.get(), pixels))
        return {};
    return pixels;
}

Scan scanPicture(const std::string& path)
{
    const Pixels pixels = readPicture(path);
    if (pixels.rgb.empty())
        return {};
    ReaderSettings settings;
    settings.setFormats(ZXing::BarcodeFormat::QRCode);
    settings.setTryHarder(true);
    const auto result =
        ZXing::ReadBarcode({pixels.rgb.data(), pixels.width, pixels.height, ZXing::ImageFormat::RGB}, settings);
    if (!result.isValid())
        return {};
    const auto& bytes = result.bytes();
    return {true, std::string(bytes.begin(), bytes.end()), result.ecLevel()};
}
