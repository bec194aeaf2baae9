#pragma once

#include "extension.h"
#include "picture/picture.h"

#include <cstdio>

// Each writes the whole picture to the open file and tells whether every
// byte was handed over; on false, errno holds the system's reason when there
// was one.

// 8-bit truecolour RGB, no alpha, not interlaced.
bool writePng(SymbolPicture& picture, FILE* file);

// libjpeg's defaults: quality 75, JFIF density 1 x 1 with no unit.
bool writeJpeg(SymbolPicture& picture, FILE* file);

// 24 bits per pixel, uncompressed, no colour table.
bool writeBmp(SymbolPicture& picture, FILE* file);

// The writer of the given format.
bool writePicture(PictureFormat format, SymbolPicture& picture, FILE* file);
