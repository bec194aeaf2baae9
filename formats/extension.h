#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The lower-cased text after the last dot of the name (directory parts
// included), empty when there is no dot.
std::string fileExtension(const std::string& fileName);

enum class PictureFormat { Png, Jpeg, Bmp };

// Every extension a picture's name may end in, lower-cased, and the format
// it names, in the order a refusal lists them.
constexpr std::pair<std::string_view, PictureFormat> pictureExtensions[] = {
    {"png", PictureFormat::Png},   {"jpg", PictureFormat::Jpeg}, {"jpeg", PictureFormat::Jpeg},
    {"jfif", PictureFormat::Jpeg}, {"jif", PictureFormat::Jpeg}, {"bmp", PictureFormat::Bmp},
};

// The format an extension names, from the table above. Nothing for any other.
std::optional<PictureFormat> formatForExtension(const std::string& extension);
