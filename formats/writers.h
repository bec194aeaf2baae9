#pragma once

#include "extension.h"
#include "load_failure.h"

#include "common/result.h"
#include "picture/picture.h"

#include <cstdio>
#include <functional>

struct JpegLibrary;

// Each writes the whole picture to the open file and tells whether every
// byte was handed over; on false, errno holds the system's reason when there
// was one.

// 8-bit truecolour RGB, no alpha, not interlaced.
bool writePng(SymbolPicture& picture, FILE* file);

// libjpeg's defaults: quality 75, JFIF density 1 x 1 with no unit.
bool writeJpeg(const JpegLibrary& jpeg, SymbolPicture& picture, FILE* file);

// 24 bits per pixel, uncompressed, no colour table.
bool writeBmp(SymbolPicture& picture, FILE* file);

// The writer of one format, as above.
using PictureWriter = std::function<bool(SymbolPicture& picture, FILE* file)>;

// The writer of the given format, with the libraries it calls loaded, so
// that a missing one is known before any file is touched.
Result<PictureWriter, LoadFailure> openPictureWriter(PictureFormat format);
