#include "extension.h"

#include "common/lowercase.h"

std::string fileExtension(const std::string& fileName)
{
    const std::string lowered = lowerCased(fileName);
    const size_t dot = lowered.rfind('.');
    return dot == std::string::npos ? std::string() : lowered.substr(dot + 1);
}

std::optional<PictureFormat> formatForExtension(const std::string& extension)
{
    if (extension == "png")
        return PictureFormat::Png;
    if (extension == "jpg" || extension == "jpeg" || extension == "jfif" || extension == "jif")
        return PictureFormat::Jpeg;
    if (extension == "bmp")
        return PictureFormat::Bmp;
    return std::nullopt;
}
