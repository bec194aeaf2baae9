#pragma once

#include "load_failure.h"

#include "common/result.h"

#include <cstdio>
#include <memory>
// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

struct LibraryClose {
    void operator()(void* library) const;
};
using LibraryPtr = std::unique_ptr<void, LibraryClose>;

// libjpeg is opened when a JPEG is written rather than linked: a run that
// writes a PNG or a BMP, or only prints its version, then neither maps it nor
// binds its symbols at start-up. These are the functions the writer calls.
struct JpegLibrary {
    LibraryPtr library;
    decltype(&jpeg_std_error) stdError = nullptr;
    decltype(&jpeg_CreateCompress) createCompress = nullptr;
    decltype(&jpeg_set_defaults) setDefaults = nullptr;
    decltype(&jpeg_start_compress) startCompress = nullptr;
    decltype(&jpeg_write_scanlines) writeScanlines = nullptr;
    decltype(&jpeg_finish_compress) finishCompress = nullptr;
    decltype(&jpeg_destroy_compress) destroyCompress = nullptr;
};

// The shared library the build was made against, by its soname, or why it
// or one of its functions cannot be found.
Result<JpegLibrary, LoadFailure> openJpegLibrary();
