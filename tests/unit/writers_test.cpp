// Each format's encoder and the stream it hands the file stage: wherever a
// stream stops taking bytes, short of the whole picture, the writer says so;
// a picture the encoder's library refuses is that library's failure, in its
// own words, and no file is touched.
#include "drawn_picture.h"

#include "cli/report.h"
#include "formats/save.h"
#include "formats/writers.h"
#include "symbol/encode.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <sstream>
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

StreamWriter writerOf(PictureFormat format, PictureRows& picture)
{
    Result<PictureEncoder, LoadFailure> encoder = openPictureEncoder(format);
    [&] { ASSERT_TRUE(encoder) << encoder.failure().reason; }();
    Result<StreamWriter, FormatFailure> writer = (*encoder)(picture);
    [&] { ASSERT_TRUE(writer) << writer.failure().reason; }();
    return *writer;
}

// The whole picture, as the writer streams it into a stream that grows.
std::string wholePicture(const StreamWriter& writer)
{
    char* buffer = nullptr;
    size_t size = 0;
    FilePtr file(open_memstream(&buffer, &size));
    [&] { ASSERT_TRUE(file); }();
    const std::optional<WriteFailure> failure = writer(file.get());
    file.reset();
    const std::string bytes(buffer, size);
    std::free(buffer);
    EXPECT_FALSE(failure);
    return bytes;
}

// The picture written into `room` bytes and no more, unbuffered so that
// every write reaches the end of the room as it happens.
std::optional<WriteFailure> writeIntoRoom(const StreamWriter& writer, size_t room)
{
    std::vector<char> buffer(room);
    FilePtr file(fmemopen(buffer.data(), room, "wb"));
    [&] { ASSERT_TRUE(file); }();
    setvbuf(file.get(), nullptr, _IONBF, 0);
    return writer(file.get());
}

// Rows of white, as wide as asked: libjpeg refuses some widths before it
// reads a row.
class WhiteRows : public PictureRows {
public:
    explicit WhiteRows(uint32_t width) : width_(width), row_(3 * size_t{width}, 255) {}
    uint32_t width() const override { return width_; }
    const uint8_t* row(uint32_t) override { return row_.data(); }
    bool repeatsRowAbove(uint32_t y) const override { return y > 0; }

private:
    uint32_t width_;
    std::vector<uint8_t> row_;
};

} // namespace

TEST(PictureWriters, AStreamThatRunsOutOfRoomIsAFailureWhereverItHappens)
{
    SymbolPicture picture = pictureOf("room for a picture");
    for (const PictureFormat format : {PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::Bmp}) {
        const StreamWriter writer = writerOf(format, picture);
        const size_t size = wholePicture(writer).size();
        ASSERT_GT(size, 100u);
        // In the signature, in the header, early, midway, and one byte short.
        for (const size_t room : {size_t{1}, size_t{5}, size_t{30}, size_t{100}, size / 2, size - 1}) {
            const std::optional<WriteFailure> failure = writeIntoRoom(writer, room);
            ASSERT_TRUE(failure) << "format " << int(format) << ", " << room << " of " << size << " bytes";
            EXPECT_EQ(failure->kind, WriteFailure::Kind::System);
            EXPECT_NE(failure->error, 0);
        }
        EXPECT_FALSE(writeIntoRoom(writer, size)) << "format " << int(format);
        // The file stage may stream a picture more than once.
        EXPECT_EQ(wholePicture(writer).size(), size) << "format " << int(format);
    }
}

// libjpeg's own errors (here a picture it cannot hold) come back as the
// library's failure with its message, before any file is opened, and are
// reported in those words, not as a system's error.
TEST(PictureWriters, APictureLibjpegRefusesIsItsFailureInItsOwnWordsAndNoFileIsTouched)
{
    struct Case {
        uint32_t width;
        std::string reason;
    } const cases[] = {
        {0, "Empty JPEG image (DNL not supported)"},
        {65501, "Maximum supported image dimension is 65500 pixels"},
    };
    std::string pattern = testing::TempDir() + "refused-jpeg-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern.data()));
    const std::filesystem::path folder = pattern;
    for (const Case& c : cases) {
        WhiteRows picture(c.width);
        const std::string name = (folder / "x.jpg").string();
        const std::optional<SaveFailure> failure = saveSymbolPicture(picture, PictureFormat::Jpeg, name);
        ASSERT_TRUE(failure) << c.width;
        const auto* refused = std::get_if<FormatFailure>(&*failure);
        ASSERT_TRUE(refused) << c.width << ": failure " << failure->index();
        EXPECT_EQ(refused->library, VELMORA_JPEG_LIBRARY);
        EXPECT_EQ(refused->reason, c.reason);
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << c.width;

        std::ostringstream out, err;
        std::streambuf* const oldOut = std::cout.rdbuf(out.rdbuf());
        std::streambuf* const oldErr = std::cerr.rdbuf(err.rdbuf());
        reportWriteFailure(name, *failure);
        std::cout.rdbuf(oldOut);
        std::cerr.rdbuf(oldErr);
        EXPECT_EQ(err.str(), "velmora: cannot write '" + name + "': " VELMORA_JPEG_LIBRARY
                             " could not make the picture: " + c.reason + "\n");
        EXPECT_EQ(out.str(), "Cannot write to the file. Device is read-only or does not exist?\n");
    }
    std::filesystem::remove_all(folder);
}
