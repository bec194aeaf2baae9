/*
 * Picks the picture format from the file name's extension, writes the picture through replaceFile,
 * and tells the user when a write failed.
 */
#include "save.h"

#include "extension.h"
#include "replace_file.h"
#include "writers.h"

#include <iostream>

std::optional<std::string> saveSymbolPicture(SymbolPicture& picture, const std::string& fileName)
{
    const std::optional<PictureFormat> format = formatForExtension(fileExtension(fileName));
    if (!format)
        return "Unsupported picture type";
    // An unknown extension returns before replaceFile runs, so no file is touched.
    return replaceFile(fileName, [&](FILE* file) { return writePicture(*format, picture, file); });
}

void reportWriteFailure(const std::string& fileName, const std::string& reason)
{
    std::cerr << "velmora: cannot write '" << fileName << "': " << reason << std::endl;
    std::cout << "Cannot write to the file. Device is read-only or does not exist?" << std::endl;
}
