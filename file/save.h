#pragma once

#include "write_failure.h"

#include "formats/extension.h"
#include "picture/picture.h"

#include <optional>
#include <string>

// Writes the picture in the given format under the file name exactly as
// given. Returns why, when the file was not written.
std::optional<WriteFailure> saveSymbolPicture(SymbolPicture& picture, PictureFormat format,
                                              const std::string& fileName);
