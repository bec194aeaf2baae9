#include "save.h"

#include "writers.h"

#include "file/replace_file.h"

std::optional<SaveFailure> saveSymbolPicture(PictureRows& picture, PictureFormat format, const std::string& fileName)
{
    // Loaded before the file is opened: a library that is missing leaves
    // nothing behind to clean up.
    const Result<PictureWriter, LoadFailure> writer = openPictureWriter(format);
    if (!writer)
        return writer.failure();
    std::optional<WriteFailure> failure =
        replaceFile(fileName, [&](FILE* file) { return (*writer)(picture, file); });
    if (failure)
        return *failure;
    return std::nullopt;
}
