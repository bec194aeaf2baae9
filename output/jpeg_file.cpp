#include "writers.h"

#include <csetjmp>
#include <memory>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

namespace {

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's default would print and exit(); the caller reports the failure itself.
[[noreturn]] void jumpOnError(j_common_ptr compressor)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(compressor->err)->jump, 1);
}

void ignoreMessage(j_common_ptr) {}

struct JpegDestroy {
    void operator()(jpeg_compress_struct* compressor) const { jpeg_destroy_compress(compressor); }
};
using JpegPtr = std::unique_ptr<jpeg_compress_struct, JpegDestroy>;

void writeAllRows(jpeg_compress_struct* compressor, SymbolPicture& picture)
{
    for (uint32_t y = 0; y < picture.width(); ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.row(y));
        jpeg_write_scanlines(compressor, &row, 1);
    }
}

// Holds no object with a destructor, so an error's longjmp skips none.
bool compress(jpeg_compress_struct* compressor, JpegErrors* errors, SymbolPicture& picture, FILE* file)
{
    if (setjmp(errors->jump))
        return false;
    jpeg_create_compress(compressor);
    jpeg_stdio_dest(compressor, file);
    compressor->image_width = picture.width();
    compressor->image_height = picture.width();
    compressor->input_components = 3;
    compressor->in_color_space = JCS_RGB;
    jpeg_set_defaults(compressor);
    jpeg_start_compress(compressor, TRUE);
    writeAllRows(compressor, picture);
    jpeg_finish_compress(compressor);
    return true;
}

} // namespace

bool writeJpeg(SymbolPicture& picture, FILE* file)
{
    jpeg_compress_struct compressor{};
    JpegErrors errors{};
    compressor.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jumpOnError;
    errors.manager.output_message = ignoreMessage;
    // Destroying a compressor that was never created is a no-op.
    JpegPtr destroyer(&compressor);
    return compress(&compressor, &errors, picture, file);
}
