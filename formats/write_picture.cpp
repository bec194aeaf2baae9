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
        Result<std::vector<uint8_t>, FormatFailure> bytes = encodeJpeg(*library, picture);
        if (!bytes)
            return bytes.failure();
        return bytesWriter(std::move(*bytes));
    });
}
