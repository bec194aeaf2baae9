#include "writers.h"

bool writePicture(PictureFormat format, SymbolPicture& picture, FILE* file)
{
    switch (format) {
    case PictureFormat::Png:
        return writePng(picture, file);
    case PictureFormat::Jpeg:
        return writeJpeg(picture, file);
    case PictureFormat::Bmp:
        return writeBmp(picture, file);
    }
    return false;
}
