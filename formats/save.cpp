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
    // Loaded, and the picture encoded, before the file is opened: a library
    // that is missing or refuses the picture leaves nothing behind to clean
    // up.
    const Result<PictureEncoder, LoadFailure> encoder = openPictureEncoder(format);
    if (!encoder)
        return encoder.failure();
    const Result<StreamWriter, FormatFailure> writer = (*encoder)(picture);
    if (!writer)
        return writer.failure();
    if (std::optional<WriteFailure> failure = replaceFile(fileName, temporaryPrefix, *writer))
        return *failure;
    return std::nullopt;
}
