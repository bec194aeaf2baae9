// Drives one fuzz input through the stages main() runs after parsing: the
// option checks, the conversion, the encoding, the row renderer (which
// refuses a symbol that does not fit) and a writer; a PNG written to memory is read back with zlib and
// held against the rows. The input is laid out as
//
//   byte 0      bits 0-1 and 4: the text's encoding, bit 4 high (UTF-8,
//               ISO-8859-1, EUC-JP, GB18030, SHIFT_JIS, TCVN5712-1,
//               BIG5-HKSCS, and ISO-2022-CN, whose shift states no locale has)
//               bits 2-3: where the picture goes: 0 or 1 a growing memory
//               stream, 2 a memory stream of `capacity` bytes that the writer
//               may run out of, 3 saveSymbolPicture into a fresh folder
//   bytes 1-4   width, unsigned 32-bit little-endian
//   bytes 5-8   border, likewise
//   bytes 9-10  capacity, unsigned 16-bit little-endian
//   the rest    text, level and file name, split at NUL bytes (an argument
//               never holds one); missing fields are empty
//
// Shorter inputs are padded with zero bytes. Whatever the text, the encoder
// gets well-formed UTF-8 or nothing, and a text of ASCII bytes alone reaches
// it unchanged in every encoding a locale can have.
#include "cli/checks.h"
#include "formats/extension.h"
#include "formats/save.h"
#include "formats/writers.h"
#include "picture/picture.h"
#include "symbol/convert.h"
#include "symbol/encode.h"
#include "support/png_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Input {
    std::string encoding;
    bool localeCharset = true; // no shift states
    unsigned sink = 0;
    uint32_t width = 0;
    uint32_t border = 0;
    size_t capacity = 0;
    std::string text;
    std::string level;
    std::string fileName;
};

uint32_t littleEndian(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | bytes[i];
    return value;
}

Input decode(const uint8_t* data, size_t size)
{
    static constexpr const char* encodings[] = {"UTF-8",     "ISO-8859-1", "EUC-JP",     "GB18030",
                                                "SHIFT_JIS", "TCVN5712-1", "BIG5-HKSCS", "ISO-2022-CN"};
    constexpr size_t headerSize = 11;
    uint8_t header[headerSize] = {};
    std::copy(data, data + std::min(size, headerSize), header);

    Input input;
    const unsigned encoding = (header[0] & 3) | (header[0] >> 2 & 4);
    input.encoding = encodings[encoding];
    input.localeCharset = encoding != 7;
    input.sink = header[0] >> 2 & 3;
    input.width = littleEndian(header + 1, 4);
    input.border = littleEndian(header + 5, 4);
    input.capacity = littleEndian(header + 9, 2);

    std::string* fields[] = {&input.text, &input.level, &input.fileName};
    size_t field = 0;
    for (size_t i = headerSize; i < size && field < 3; ++i) {
        if (data[i] == 0)
            ++field;
        else
            fields[field]->push_back(static_cast<char>(data[i]));
    }
    return input;
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "stages_fuzzer: %s\n", what);
    std::abort();
}

// Well-formed UTF-8 by the table of the Unicode standard (its Table 3-7):
// the second byte's range depends on the first.
bool isWellFormed(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<uint8_t>(text[i]);
        size_t length = 4;
        uint8_t low = 0x80, high = 0xBF;
        if (lead <= 0x7F)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead == 0xE0)
            length = 3, low = 0xA0;
        else if (lead == 0xED)
            length = 3, high = 0x9F;
        else if (lead >= 0xE1 && lead <= 0xEF)
            length = 3;
        else if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
        else if (lead < 0xF1 || lead > 0xF3)
            return false;
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<uint8_t>(text[i + k]);
            if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

bool isAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char byte) { return static_cast<uint8_t>(byte) < 0x80; });
}

// Every row is pure black or white, and the border all white.
void checkRows(SymbolPicture& picture, uint32_t border)
{
    const uint32_t width = picture.width();
    for (uint32_t y = 0; y < width; ++y) {
        const uint8_t* row = picture.row(y);
        const bool borderRow = y < border || y >= width - border;
        for (uint32_t x = 0; x < width * 3; ++x) {
            if (row[x] != 0 && row[x] != 255)
                fail("a pixel is neither black nor white");
            const bool inBorder = borderRow || x < border * 3 || x >= (width - border) * 3;
            if (inBorder && row[x] != 255)
                fail("a border pixel is not white");
        }
    }
}

// A PNG's chunks hold together and its zlib stream inflates to exactly the
// picture's rows.
void checkPng(const std::string& bytes, SymbolPicture& picture)
{
    const PngContent png = readPngContent(bytes);
    if (!png.problem.empty())
        fail(("the PNG does not hold together: " + png.problem).c_str());
    if (png.width != picture.width() || png.chunkTypes.front() != "IHDR" || png.chunkTypes.back() != "IEND")
        fail("the PNG's header or chunks are wrong");
    for (uint32_t y = 0; y < picture.width(); ++y) {
        if (std::memcmp(png.rows[y].data(), picture.row(y), 3 * size_t{picture.width()}) != 0)
            fail("a PNG row differs from the picture's");
    }
}

// A complete picture starts with its format's signature; a BMP has an exact
// size; a PNG holds the rows.
void checkPicture(PictureFormat format, const std::string& bytes, SymbolPicture& picture)
{
    const uint32_t width = picture.width();
    const uint32_t stride = (width * 3 + 3) & ~3u;
    const bool whole = (format == PictureFormat::Png && bytes.starts_with("\x89PNG\r\n\x1A\n")) ||
                       (format == PictureFormat::Jpeg && bytes.starts_with("\xFF\xD8\xFF")) ||
                       (format == PictureFormat::Bmp && bytes.size() == 54 + size_t{stride} * width);
    if (!whole)
        fail("a written picture is not whole");
    if (format == PictureFormat::Png)
        checkPng(bytes, picture);
}

struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileClose>;

StreamWriter openWriter(PictureFormat format, SymbolPicture& picture)
{
    Result<PictureEncoder, LoadFailure> encoder = openPictureEncoder(format);
    if (!encoder)
        fail(("a library could not be loaded: " + encoder.failure().reason).c_str());
    Result<StreamWriter, FormatFailure> writer = (*encoder)(picture);
    if (!writer)
        fail(("the encoder refused the picture: " + writer.failure().reason).c_str());
    return *writer;
}

void writeToGrowingMemory(PictureFormat format, SymbolPicture& picture)
{
    char* buffer = nullptr;
    size_t size = 0;
    FilePtr file(open_memstream(&buffer, &size));
    if (!file)
        fail("open_memstream failed");
    const bool written = !openWriter(format, picture)(file.get());
    file.reset(); // sets buffer and size
    const std::unique_ptr<char, decltype(&std::free)> owned(buffer, std::free);
    if (!written)
        fail("writing to memory failed");
    checkPicture(format, std::string(buffer, size), picture);
}

void writeToBoundedMemory(PictureFormat format, SymbolPicture& picture, size_t capacity)
{
    std::vector<char> buffer(capacity + 1);
    FilePtr file(fmemopen(buffer.data(), buffer.size(), "wb"));
    if (!file)
        fail("fmemopen failed");
    setvbuf(file.get(), nullptr, _IONBF, 0);
    const bool written = !openWriter(format, picture)(file.get()) && std::fflush(file.get()) == 0;
    const long used = std::ftell(file.get());
    if (written && used >= 0 && static_cast<size_t>(used) <= capacity)
        checkPicture(format, std::string(buffer.data(), static_cast<size_t>(used)), picture);
}

// The name stays one entry of a fresh folder: every '/' becomes '_'.
void saveInFreshFolder(SymbolPicture& picture, PictureFormat format, std::string name)
{
    std::replace(name.begin(), name.end(), '/', '_');
    char pattern[] = "/tmp/stages-fuzzer-XXXXXX";
    if (!mkdtemp(pattern))
        fail("mkdtemp failed");
    const std::filesystem::path folder = pattern;
    const bool saved = !saveSymbolPicture(picture, format, (folder / name).string());
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        entries.push_back(entry.path());
    std::filesystem::remove_all(folder);
    if (saved ? entries != std::vector{folder / name} : !entries.empty())
        fail("the folder does not hold exactly what was saved");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Input input = decode(data, size);
    const Result<Request, Refusal> request =
        checkOptionValues({input.text, input.fileName, input.width, input.border, input.level});
    if (!request)
        return 0;
    const Conversion utf8 = convertToUtf8(request->text, input.encoding);
    if (!utf8) {
        if (input.localeCharset && isAscii(input.text))
            fail("a text of ASCII bytes was refused");
        return 0;
    }
    if (!isWellFormed(*utf8))
        fail("the encoder would get ill-formed UTF-8");
    if (input.localeCharset && isAscii(input.text) && *utf8 != input.text)
        fail("ASCII bytes were changed");
    Encoding symbol = encodeSymbol(*utf8, request->level);
    if (!symbol)
        return 0;
    const uint32_t modules = symbol->modulesPerSide();
    Result<SymbolPicture, PictureFailure> rendered =
        renderSymbolPicture(std::move(*symbol), request->width, request->border);
    const bool fits = modules + 2 * request->border <= request->width;
    if (bool(rendered) != fits)
        fail(fits ? "a symbol that fits was refused" : "a symbol that does not fit was drawn");
    if (!rendered)
        return 0;
    SymbolPicture& picture = *rendered;
    if (picture.width() != request->width)
        fail("the picture has the wrong width");
    checkRows(picture, request->border);
    const PictureFormat format = request->format;
    switch (input.sink) {
    case 0:
    case 1:
        writeToGrowingMemory(format, picture);
        break;
    case 2:
        writeToBoundedMemory(format, picture, input.capacity);
        break;
    case 3:
        saveInFreshFolder(picture, format, input.fileName);
        break;
    }
    return 0;
}
