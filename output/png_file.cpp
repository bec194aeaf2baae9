#include "writers.h"

#include <csetjmp>
#include <memory>
#include <png.h>
#include <zlib.h>

namespace {

struct PngDestroy {
    png_infop info = nullptr;
    void operator()(png_structp png) { png_destroy_write_struct(&png, &info); }
};
using PngPtr = std::unique_ptr<png_struct, PngDestroy>;

// Errors return through the jump set in writeRows; libpng's own handler would
// print to stderr first, and the caller reports the failure itself.
void jumpOnError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

void writeAllRows(png_structp png, SymbolPicture& picture)
{
    for (uint32_t y = 0; y < picture.width(); ++y)
        png_write_row(png, picture.row(y));
}

// Holds no object with a destructor, so an error's longjmp skips none.
bool writeRows(png_structp png, png_infop info, SymbolPicture& picture, FILE* file)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, picture.width(), picture.width(), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    // Rows of a QR picture repeat in runs of one module: "Up" turns each
    // repeat into zeros, which run-length deflate squeezes quickly and well.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_strategy(png, Z_RLE);
    // Run-length deflate never looks in zlib's hash table, yet zlib rewrites
    // it each time its window slides, every 32 KiB of rows. At memory level 4
    // the table is 1/16 of the default size, which takes a fifth off the
    // instructions of a 1000-pixel picture; lower levels also shorten zlib's
    // blocks, and the file grows.
    png_set_compression_mem_level(png, 4);
    png_write_info(png, info);
    writeAllRows(png, picture);
    png_write_end(png, info);
    return true;
}

} // namespace

bool writePng(SymbolPicture& picture, FILE* file)
{
    PngPtr png(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, ignoreWarning));
    if (!png)
        return false;
    png.get_deleter().info = png_create_info_struct(png.get());
    if (!png.get_deleter().info)
        return false;
    return writeRows(png.get(), png.get_deleter().info, picture, file);
}
