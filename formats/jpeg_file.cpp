#include "jpeg_library.h"
#include "writers.h"

#include <csetjmp>
#include <cstdlib>
// The codes of libjpeg's messages; jpeglib.h comes first.
#include <jerror.h>

namespace {

// Room the compressed picture starts with, doubled whenever it fills up.
constexpr size_t firstRoom = size_t{16} << 10;

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg's default would print and exit(); the caller reports the failure itself.
[[noreturn]] void jumpOnError(j_common_ptr compressor)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(compressor->err)->jump, 1);
}

void ignoreMessage(j_common_ptr) {}

// Where the compressed picture goes: the compressor's client data.
struct Destination {
    JpegBytes bytes;
    size_t room = 0;
};

Destination& destinationOf(j_compress_ptr compressor)
{
    return *static_cast<Destination*>(compressor->client_data);
}

// Memory that runs out is libjpeg's own error, as when it allocates.
[[noreturn]] void outOfMemory(j_compress_ptr compressor)
{
    compressor->err->msg_code = JERR_OUT_OF_MEMORY;
    compressor->err->msg_parm.i[0] = 0;
    compressor->err->error_exit(reinterpret_cast<j_common_ptr>(compressor));
    std::abort(); // error_exit does not come back
}

void startBytes(j_compress_ptr compressor)
{
    Destination& destination = destinationOf(compressor);
    destination.bytes.data.reset(static_cast<uint8_t*>(std::malloc(firstRoom)));
    if (!destination.bytes.data)
        outOfMemory(compressor);
    destination.room = firstRoom;
    compressor->dest->next_output_byte = destination.bytes.data.get();
    compressor->dest->free_in_buffer = firstRoom;
}

// Called with the whole room full. realloc grows a large block in place,
// remapping its pages rather than copying them, so that the memory taken is
// about what the picture holds.
boolean growBytes(j_compress_ptr compressor)
{
    Destination& destination = destinationOf(compressor);
    const size_t full = destination.room;
    auto* const grown = static_cast<uint8_t*>(std::realloc(destination.bytes.data.get(), 2 * full));
    if (!grown)
        outOfMemory(compressor);
    static_cast<void>(destination.bytes.data.release());
    destination.bytes.data.reset(grown);
    destination.room = 2 * full;
    compressor->dest->next_output_byte = grown + full;
    compressor->dest->free_in_buffer = full;
    return TRUE;
}

void endBytes(j_compress_ptr compressor)
{
    Destination& destination = destinationOf(compressor);
    destination.bytes.size = destination.room - compressor->dest->free_in_buffer;
}

struct JpegDestroy {
    decltype(&jpeg_destroy_compress) destroy;
    void operator()(jpeg_compress_struct* compressor) const { destroy(compressor); }
};
using JpegPtr = std::unique_ptr<jpeg_compress_struct, JpegDestroy>;

void writeAllRows(const JpegLibrary& jpeg, jpeg_compress_struct* compressor, PictureRows& picture)
{
    for (uint32_t y = 0; y < picture.width(); ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(picture.row(y));
        jpeg.writeScanlines(compressor, &row, 1);
    }
}

// The error libjpeg raised, in its own words.
FormatFailure libraryFailure(j_compress_ptr compressor)
{
    char message[JMSG_LENGTH_MAX] = {};
    compressor->err->format_message(reinterpret_cast<j_common_ptr>(compressor), message);
    return {VELMORA_JPEG_LIBRARY, message};
}

// Holds no object with a destructor until an error's longjmp has come back,
// so that the jump skips none.
[[nodiscard]] std::optional<FormatFailure> compress(const JpegLibrary& jpeg, jpeg_compress_struct* compressor,
                                                    JpegErrors* errors, jpeg_destination_mgr* destination,
                                                    PictureRows& picture)
{
    if (setjmp(errors->jump))
        return libraryFailure(compressor);
    // What the jpeg_create_compress macro expands to.
    jpeg.createCompress(compressor, JPEG_LIB_VERSION, sizeof(jpeg_compress_struct));
    compressor->dest = destination;
    compressor->image_width = picture.width();
    compressor->image_height = picture.width();
    compressor->input_components = 3;
    compressor->in_color_space = JCS_RGB;
    jpeg.setDefaults(compressor);
    jpeg.startCompress(compressor, TRUE);
    writeAllRows(jpeg, compressor, picture);
    jpeg.finishCompress(compressor);
    return std::nullopt;
}

} // namespace

Result<JpegBytes, FormatFailure> encodeJpeg(const JpegLibrary& jpeg, PictureRows& picture)
{
    Destination output;
    jpeg_destination_mgr destination{};
    destination.init_destination = startBytes;
    destination.empty_output_buffer = growBytes;
    destination.term_destination = endBytes;
    jpeg_compress_struct compressor{};
    compressor.client_data = &output;
    JpegErrors errors{};
    compressor.err = jpeg.stdError(&errors.manager);
    errors.manager.error_exit = jumpOnError;
    errors.manager.output_message = ignoreMessage;
    // Destroying a compressor that was never created is a no-op.
    JpegPtr destroyer(&compressor, JpegDestroy{jpeg.destroyCompress});
    if (std::optional<FormatFailure> failure = compress(jpeg, &compressor, &errors, &destination, picture))
        return *failure;
    return std::move(output.bytes);
}
