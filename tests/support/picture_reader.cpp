#include "picture_reader.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <stb/stb_image.h>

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

Scan scanPicture(const std::string& path)
{
    const Pixels pixels = readPicture(path);
    if (pixels.rgb.empty())
        return {};
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    const ZXing::Result result =
        ZXing::ReadBarcode({pixels.rgb.data(), pixels.width, pixels.height, ZXing::ImageFormat::RGB}, hints);
    if (!result.isValid())
        return {};
    const auto& bytes = result.bytes();
    return {true, std::string(bytes.begin(), bytes.end()), result.ecLevel()};
}
