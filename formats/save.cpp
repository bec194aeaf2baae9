#include "save.h"

#include "writers.h"

#include "file/replace_file.h"

#include <cerrno>

std::optional<SaveFailure> saveSymbolPicture(PictureRows& picture, PictureFormat format, const std::string& fileName)
{
    // Loaded before the file is opened: a library that is missing leaves
    // nothing behind to clean up.
    const Result<PictureWriter, LoadFailure> writer = openPictureWriter(format);
    if (!writer)
        return writer.failure();
    std::optional<WriteFailure> failure = replaceFile(fileName, [&](FILE* file) {
        const std::optional<WriteFailure> streamed = (*writer)(picture, file);
        // replaceFile takes the reason a writer stopped from errno.
        if (streamed)
            errno = streamed->error;
        return !streamed;
    });
    if (failure)
        return *failure;
    return std::nullopt;
}
