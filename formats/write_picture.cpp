#include "jpeg_library.h"
#include "stream_bytes.h"
#include "writers.h"

#include <memory>
#include <utility>

namespace {

// What streams bytes made in memory.
StreamWriter bytesWriter(std::vector<uint8_t> bytes)
{
    return [bytes = std::move(bytes)](FILE* file) { return streamBytes(file, bytes.data(), bytes.size()); };
}

} // namespace

Result<PictureEncoder, LoadFailure> openPictureEncoder(PictureFormat format)
{
    switch (format) {
    case PictureFormat::Png:
        return PictureEncoder([](PictureRows& picture) -> Result<StreamWriter, FormatFailure> {
            return bytesWriter(encodePng(picture, looksLikeAnotherType));
        });
    case PictureFormat::Bmp:
        return PictureEncoder([](PictureRows& picture) -> Result<StreamWriter, FormatFailure> {
            return StreamWriter([&picture](FILE* file) { return writeBmp(picture, file); });
        });
    case PictureFormat::Jpeg:
        break;
    }
    Result<JpegLibrary, LoadFailure> jpeg = openJpegLibrary();
    if (!jpeg)
        return jpeg.failure();
    // An encoder is copied around as a std::function: the library it holds is shared.
    auto library = std::make_shared<const JpegLibrary>(std::move(*jpeg));
    return PictureEncoder([library](PictureRows& picture) -> Result<StreamWriter, FormatFailure> {
        Result<JpegBytes, FormatFailure> encoded = encodeJpeg(*library, picture);
        if (!encoded)
            return encoded.failure();
        // A writer is copied as a std::function, which the bytes are not.
        auto bytes = std::make_shared<const JpegBytes>(std::move(*encoded));
        return StreamWriter([bytes](FILE* file) { return streamBytes(file, bytes->data.get(), bytes->size); });
    });
}
