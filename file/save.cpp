#include "save.h"

#include "replace_file.h"

#include "formats/writers.h"

std::optional<WriteFailure> saveSymbolPicture(SymbolPicture& picture, PictureFormat format,
                                              const std::string& fileName)
{
    // Loaded before the file is opened: a library that is missing leaves
    // nothing behind to clean up.
    const Result<PictureWriter, LoadFailure> writer = openPictureWriter(format);
    if (!writer)
        return WriteFailure{WriteFailure::Kind::LibraryNotLoaded, 0, writer.failure()};
    return replaceFile(fileName, [&](FILE* file) { return (*writer)(picture, file); });
}
