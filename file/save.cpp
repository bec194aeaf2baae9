#include "save.h"

#include "replace_file.h"

#include "formats/writers.h"

std::optional<WriteFailure> saveSymbolPicture(SymbolPicture& picture, PictureFormat format,
                                              const std::string& fileName)
{
    return replaceFile(fileName, [&](FILE* file) { return writePicture(format, picture, file); });
}
