/*
 * Opens the JPEG library by its soname at run time and binds each compressor function the writer
 * calls through dlsym. The handle lives in the returned JpegLibrary and is closed through
 * LibraryClose when that value goes, including on failure here.
 */
#include "jpeg_library.h"

#include <dlfcn.h>

namespace {

template <typename Function>
bool findFunction(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

} // namespace

void LibraryClose::operator()(void* library) const
{
    dlclose(library);
}

Result<JpegLibrary, LoadFailure> openJpegLibrary()
{
    JpegLibrary jpeg;
    // RTLD_NOW resolves the library's own symbols at once, so a broken library fails here rather
    // than mid-compression.
    jpeg.library.reset(dlopen(VELMORA_JPEG_LIBRARY, RTLD_NOW | RTLD_LOCAL));
    void* const library = jpeg.library.get();
    // The && chain stops at the first name not found, so dlerror then reports that one; a null
    // handle skips every lookup.
    const bool found = library && findFunction(library, "jpeg_std_error", jpeg.stdError) &&
                       findFunction(library, "jpeg_CreateCompress", jpeg.createCompress) &&
                       findFunction(library, "jpeg_set_defaults", jpeg.setDefaults) &&
                       findFunction(library, "jpeg_start_compress", jpeg.startCompress) &&
                       findFunction(library, "jpeg_write_scanlines", jpeg.writeScanlines) &&
                       findFunction(library, "jpeg_finish_compress", jpeg.finishCompress) &&
                       findFunction(library, "jpeg_destroy_compress", jpeg.destroyCompress);
    if (found)
        return jpeg;
    // dlopen and dlsym leave their reason for dlerror, which hands it out once.
    const char* const reason = dlerror();
    return LoadFailure{VELMORA_JPEG_LIBRARY, reason ? reason : "no reason given"};
}
