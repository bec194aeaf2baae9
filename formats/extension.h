#pragma once

#include <optional>
#include <string>

// The lower-cased text after the last dot of the name (directory parts
// included), empty when there is no dot.
std::string fileExtension(const std::string& fileName);

enum class PictureFormat { Png, Jpeg, Bmp };

// The format an extension names: png; jpg, jpeg, jfif, jif; bmp. Nothing for
// any other.
std::optional<PictureFormat> formatForExtension(const std::string& extension);
