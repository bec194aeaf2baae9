// Each format's writer against a stream that runs out of room: wherever the
// stream stops taking bytes, short of the whole picture, the writer says so.
#include "drawn_picture.h"

#include "formats/writers.h"
#include "symbol/encode.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

SymbolPicture pictureOf(const std::string& text)
{
    Encoding modules = encodeSymbol(text, CorrectionLevel::M);
    [&] { ASSERT_TRUE(modules); }();
    return drawnPicture(std::move(*modules), 300, 4);
}

PictureWriter writerOf(PictureFormat format)
{
    Result<PictureWriter, LoadFailure> writer = openPictureWriter(format);
    [&] { ASSERT_TRUE(writer) << writer.failure().reason; }();
    return *writer;
}

// The whole picture, as the writer makes it into a stream that grows.
std::string wholePicture(const PictureWriter& writer, const std::string& text)
{
    SymbolPicture picture = pictureOf(text);
    char* buffer = nullptr;
    size_t size = 0;
    FilePtr file(open_memstream(&buffer, &size));
    [&] { ASSERT_TRUE(file); }();
    const std::optional<WriteFailure> failure = writer(picture, file.get());
    file.reset();
    const std::string bytes(buffer, size);
    std::free(buffer);
    EXPECT_FALSE(failure);
    return bytes;
}

// The picture written into `room` bytes and no more, unbuffered so that
// every write reaches the end of the room as it happens.
std::optional<WriteFailure> writeIntoRoom(const PictureWriter& writer, const std::string& text, size_t room)
{
    SymbolPicture picture = pictureOf(text);
    std::vector<char> buffer(room);
    FilePtr file(fmemopen(buffer.data(), room, "wb"));
    [&] { ASSERT_TRUE(file); }();
    setvbuf(file.get(), nullptr, _IONBF, 0);
    return writer(picture, file.get());
}

} // namespace

TEST(PictureWriters, AStreamThatRunsOutOfRoomIsAFailureWhereverItHappens)
{
    const std::string text = "room for a picture";
    for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::Bmp}) {
        const PictureWriter writer = writerOf(format);
        const size_t size = wholePicture(writer, text).size();
        ASSERT_GT(size, 100u);
        // In the signature, in the header, early, midway, and one byte short.
        for (const size_t room : {size_t{1}, size_t{5}, size_t{30}, size_t{100}, size / 2, size - 1}) {
            const std::optional<WriteFailure> failure = writeIntoRoom(writer, text, room);
            ASSERT_TRUE(failure) << "format " << int(format) << ", " << room << " of " << size << " bytes";
            EXPECT_EQ(failure->kind, WriteFailure::Kind::System);
            EXPECT_NE(failure->error, 0);
        }
        EXPECT_FALSE(writeIntoRoom(writer, text, size)) << "format " << int(format);
    }
}
