#pragma once

#include "extension.h"
#include "load_failure.h"
#include "picture_rows.h"

#include "common/result.h"
#include "file/write_failure.h"

#include <cstdio>
#include <functional>
#include <optional>

struct JpegLibrary;

// Each writes the whole picture to the open stream. Why not, when the stream
// did not take every byte.

// 8-bit truecolour RGB, no alpha, not interlaced.
[[nodiscard]] std::optional<WriteFailure> writePng(PictureRows& picture, FILE* file);

// libjpeg's defaults: quality 75, JFIF density 1 x 1 with no unit.
[[nodiscard]] std::optional<WriteFailure> writeJpeg(const JpegLibrary& jpeg, PictureRows& picture, FILE* file);

// 24 bits per pixel, uncompressed, no colour table.
[[nodiscard]] std::optional<WriteFailure> writeBmp(PictureRows& picture, FILE* file);

// The writer of one format, as above.
using PictureWriter = std::function<std::optional<WriteFailure>(PictureRows& picture, FILE* file)>;

// The writer of the given format, with the libraries it calls loaded, so
// that a missing one is known before any file is touched.
Result<PictureWriter, LoadFailure> openPictureWriter(PictureFormat format);
