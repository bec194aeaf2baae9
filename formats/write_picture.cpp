#include "jpeg_library.h"
#include "writers.h"

Result<PictureWriter, LoadFailure> openPictureWriter(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Png:
        return PictureWriter(writePng);
    case PictureFormat::Bmp:
        return PictureWriter(writeBmp);
    case PictureFormat::Jpeg:
        break;
    }
    Result<JpegLibrary, LoadFailure> jpeg = openJpegLibrary();
    if (!jpeg)
        return jpeg.failure();
    // A writer is copied around as a std::function: the library it holds is shared.
    auto library = std::make_shared<const JpegLibrary>(std::move(*jpeg));
    return PictureWriter(
        [library](PictureRows& picture, FILE* file) { return writeJpeg(*library, picture, file); });
}
