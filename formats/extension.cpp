/*
 * Lower-cases a name and takes its text after the last dot, then looks that text up in the picture
 * extension table by exact match.
 */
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
    // The comparison is exact, so an extension that is not already lower-cased, such as "PNG",
    // finds nothing.
    for (const auto& [name, format] : pictureExtensions) {
        if (extension == name)
            return format;
    }
    return std::nullopt;
}
