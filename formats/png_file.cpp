#include "png_rows.h"
#include "writers.h"

#include <csetjmp>
#include <memory>
#include <png.h>

namespace {

// libpng's own writer starts a new IDAT chunk every 8 KiB; so does this one.
constexpr size_t idatBytes = 8192;

struct PngDestroy {
    png_infop info = nullptr;
    void operator()(png_structp png) { png_destroy_write_struct(&png, &info); }
};
using PngPtr = std::unique_ptr<png_struct, PngDestroy>;

// Errors return through the jump set in the function that called libpng;
// libpng's own handler would print to stderr first, and the caller reports
// the failure itself.
void jumpOnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// The signature and the header. Holds no object with a destructor, so an
// error's longjmp skips none; so does writeChunk.
bool writeHeader(png_structp png, png_infop info, uint32_t width, FILE* file)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, width, width, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    return true;
}

bool writeChunk(png_structp png, const char* type, const uint8_t* data, size_t size)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_write_chunk(png, reinterpret_cast<png_const_bytep>(type), data, size);
    return true;
}

} // namespace

// libpng frames the file: signature, header, every chunk and its CRC. The
// rows inside the IDAT chunks are compressed by compressPngRows, which knows
// that they repeat.
bool writePng(SymbolPicture& picture, FILE* file)
{
    PngPtr png(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, ignoreWarning));
    if (!png)
        return false;
    png.get_deleter().info = png_create_info_struct(png.get());
    if (!png.get_deleter().info || !writeHeader(png.get(), png.get_deleter().info, picture.width(), file))
        return false;
    const auto writeIdat = [&](const uint8_t* bytes, size_t size) {
        return writeChunk(png.get(), "IDAT", bytes, size);
    };
    return compressPngRows(picture, idatBytes, writeIdat) && writeChunk(png.get(), "IEND", nullptr, 0);
}
