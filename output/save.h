#pragma once

#include "picture/picture.h"

#include <optional>
#include <string>

// Writes the picture under the file name exactly as given, in the format its
// extension names. Returns the system's reason when the file was not written.
std::optional<std::string> saveSymbolPicture(SymbolPicture& picture, const std::string& fileName);

// Tells the user that the file was not written, and why.
void reportWriteFailure(const std::string& fileName, const std::string& reason);
