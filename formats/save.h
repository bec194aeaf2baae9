#pragma once

#include "extension.h"
#include "format_failure.h"
#include "load_failure.h"
#include "picture_rows.h"

#include "file/write_failure.h"

#include <optional>
#include <string>
#include <variant>

// Why a picture was not saved: its format's library could not be loaded, or
// refused the picture, or the file was not written.
using SaveFailure = std::variant<LoadFailure, FormatFailure, WriteFailure>;

// Writes the picture in the given format under the file name exactly as
// given. Returns why, when the file was not written.
[[nodiscard]] std::optional<SaveFailure> saveSymbolPicture(PictureRows& picture, PictureFormat format,
                                                           const std::string& fileName);
