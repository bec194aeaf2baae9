#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

// Writes a file so that it is either wholly replaced or left as it was:
// `write` fills a new temporary file in the target's own folder, which is
// renamed over the target only once it is complete. A symbolic link is
// followed, so the file it points to is replaced and the link stays. Returns
// the system's reason when the file was not written.
std::optional<std::string> replaceFile(const std::string& path, const std::function<bool(FILE*)>& write);
