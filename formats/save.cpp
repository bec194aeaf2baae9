#include "save.h"

#include "writers.h"

#include "file/replace_file.h"

#include <string_view>

namespace {

// A file on its way in may show for a moment under a hidden name of its
// own: one that says whose it is.
constexpr std::string_view temporaryPrefix = ".velmora-";

} // namespace

std::optional<SaveFailure> saveSymbolPicture(PictureRows& picture, PictureFormat format, const std::string& fileName)
{
    // Loaded before the file is opened: a library that is missing leaves
    // nothing behind to clean up.
    const Result<PictureWriter, LoadFailure> writer = openPictureWriter(format);
    if (!writer)
        return writer.failure();
    std::optional<WriteFailure> failure =
        replaceFile(fileName, temporaryPrefix, [&](FILE* file) { return (*writer)(picture, file); });
    if (failure)
        return *failure;
    return std::nullopt;
}
