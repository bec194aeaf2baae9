#pragma once

#include "content_sniffing.h"
#include "extension.h"
#include "format_failure.h"
#include "load_failure.h"
#include "picture_rows.h"

#include "common/result.h"
#include "file/stream_writer.h"
#include "file/write_failure.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct JpegLibrary;

// A PNG and a JPEG are made whole in memory (up to some 27 KB and 420 KB)
// before any file is touched, so that their encoders' failures are known
// first and the file stage sees only a stream's; a BMP, three bytes a pixel,
// streams from the rows.

// 8-bit truecolour RGB, no alpha, not interlaced. Its zlib stream is made
// the first way (StreamWay) that leaves the file's first sniffedBytes bytes,
// its first IDAT chunk's CRC and the IEND chunk among them when the stream
// is short, to the sniffer as a PNG, or else with its first bytes stored,
// which no rule matches.
std::vector<uint8_t> encodePng(PictureRows& picture, const TypeSniffer& sniffer);

// A JPEG's bytes, in memory from C's allocator.
struct FreeBytes {
    void operator()(uint8_t* bytes) const { std::free(bytes); }
};
struct JpegBytes {
    std::unique_ptr<uint8_t, FreeBytes> data;
    size_t size = 0;
};

// libjpeg's defaults: quality 75, JFIF density 1 x 1 with no unit.
Result<JpegBytes, FormatFailure> encodeJpeg(const JpegLibrary& jpeg, PictureRows& picture);

// 24 bits per pixel, uncompressed, no colour table. Why not, when the stream
// did not take every byte.
[[nodiscard]] std::optional<WriteFailure> writeBmp(PictureRows& picture, FILE* file);

// The encoder of one format: the picture made into what streams it into a
// file, as often as the file stage asks; a BMP's streams from the picture,
// which must outlive it.
using PictureEncoder = std::function<Result<StreamWriter, FormatFailure>(PictureRows& picture)>;

// The encoder of the given format, with the libraries it calls loaded, so
// that a missing one is known before any file is touched.
Result<PictureEncoder, LoadFailure> openPictureEncoder(PictureFormat format);
