#include "jpeg_library.h"
#include "writers.h"

#include <cerrno>
#include <csetjmp>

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
    decltype(&jpeg_destroy_compress) destroy;
    void operator()(jpeg_compress_struct* compressor) const { destroy(compressor); }
};
using JpegPtr = std::unique_ptr<jpeg_compress_struct, JpegDestroy>;

void writeAllRows(const JpegLibrary& jpeg, jpeg_compress_struct* compressor, PictureRows& picture)
{
    for (uint32_t y = 0; y < picture.width(); ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.row(y));
        jpeg.writeScanlines(compressor, &row, 1);
    }
}

// Holds no object with a destructor, so an error's longjmp skips none. The
// library stops at a write the stream refused, whose errno is then the reason.
std::optional<WriteFailure> compress(const JpegLibrary& jpeg, jpeg_compress_struct* compressor, JpegErrors* errors,
                                     PictureRows& picture, FILE* file)
{
    if (setjmp(errors->jump))
        return systemFailure(errno);
    // What the jpeg_create_compress macro expands to.
    jpeg.createCompress(compressor, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    jpeg.stdioDest(compressor, file);
    compressor->image_width = picture.width();
    compressor->image_height = picture.width();
    compressor->input_components = 3;
    compressor->in_color_space = JCS_RGB;
    jpeg.setDefaults(compressor);
    jpeg.startCompress(compressor, TRUE);
    writeAllRows(jpeg, compressor, picture);
    jpeg.finishCompress(compressor);
    return std::nullopt;
}

} // namespace

std::optional<WriteFailure> writeJpeg(const JpegLibrary& jpeg, PictureRows& picture, FILE* file)
{
    jpeg_compress_struct compressor{};
    JpegErrors errors{};
    compressor.err = jpeg.stdError(&errors.manager);
    errors.manager.error_exit = jumpOnError;
    errors.manager.output_message = ignoreMessage;
    // Destroying a compressor that was never created is a no-op.
    JpegPtr destroyer(&compressor, JpegDestroy{jpeg.destroyCompress});
    errno = 0; // a failure that leaves no errno counts as an I/O error
    return compress(jpeg, &compressor, &errors, picture, file);
}
