// Arguments a shell script or a careless user may pass: odd file names, huge
// values and every byte value in the text. Each run either writes a picture
// that scans back to the text's UTF-8 bytes or says why not, with status 1.
#include "support/picture_reader.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

namespace {

// Text that uses every byte a valid UTF-8 text can hold above 0x7F: U+0080 to
// U+00BF bring each continuation byte, and one character per lead byte.
std::string everyUtf8ByteAbove0x7F()
{
    std::string text;
    auto put = [&](uint32_t c) {
        if (c < 0x800) {
            text += char(0xC0 | c >> 6);
        } else if (c < 0x10000) {
            text += char(0xE0 | c >> 12);
            text += char(0x80 | (c >> 6 & 0x3F));
        } else {
            text += char(0xF0 | c >> 18);
            text += char(0x80 | (c >> 12 & 0x3F));
            text += char(0x80 | (c >> 6 & 0x3F));
        }
        text += char(0x80 | (c & 0x3F));
    };
    for (uint32_t c = 0x80; c < 0xC0; ++c)
        put(c);
    for (uint32_t lead = 0xC3; lead <= 0xDF; ++lead)
        put((lead - 0xC0) << 6);
    for (uint32_t lead = 0xE0; lead <= 0xEF; ++lead)
        put(lead == 0xE0 ? 0x800 : (lead - 0xE0) << 12); // ED 80 80 is U+D000, below the surrogates
    for (uint32_t lead = 0xF0; lead <= 0xF4; ++lead)
        put(lead == 0xF0 ? 0x10000 : (lead - 0xF0) << 18);
    return text;
}

} // namespace

TEST(AwkwardInput, AnyFileNameIsWrittenByteForByte)
{
    // After -f, a name starting with '-' is the value, not an option.
    const std::string names[] = {
        "with space.png",    " leading and trailing .bmp", "-dash.png",      "--help.jpg", "-h.png",
        "gr\xC3\xBC\xC3\x9F.png", "\xE6\x9D\xB1\xE4\xBA\xAC.jpeg",  "\xFF\xFE\x80.bmp", "line\nbreak.png",
    };
    for (const std::string& name : names) {
        ScratchFolder folder;
        const Outcome outcome = runVelmora({"-d", "named", "-f", name}, {.workDir = folder.path()});
        EXPECT_EQ(outcome.status, 0) << name;
        EXPECT_EQ(outcome.out + outcome.err, "") << name;
        EXPECT_EQ(folder.entries(), std::vector<std::string>{name});
        EXPECT_EQ(scanPicture(folder / name).bytes, "named") << name;
    }
}

TEST(AwkwardInput, AHundredKilobyteArgumentIsRefused)
{
    const std::string huge(100000, '7');
    struct Case {
        std::vector<std::string> args;
        std::string outStart;
        std::string errStart;
    } const cases[] = {
        {{"-d", huge}, "Error: The string you entered is too long. The maximum length is 784 characters.\n",
         "velmora: -d: the text is 100000 bytes as typed;"},
        {{"-d", "x", "-f", huge + ".png"}, "Cannot write to the file.", "velmora: cannot write '" + huge},
        {{"-d", "x", "-l", huge}, "PARSE ERROR: Argument: -l (--level)\n", "velmora: -l '" + huge + "': the level"},
        {{"-d", "x", "-w", huge}, "", "PARSE ERROR: Argument: -w (--width)\n"},
        {{"-d", "x", huge}, "", "PARSE ERROR: Argument: " + huge + "\n"},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        const Outcome outcome = runVelmora(c.args, {.workDir = folder.path()});
        EXPECT_EQ(outcome.status, 1) << c.outStart << c.errStart;
        EXPECT_TRUE(outcome.out.starts_with(c.outStart)) << outcome.out.substr(0, 200);
        EXPECT_TRUE(outcome.err.starts_with(c.errStart)) << outcome.err.substr(0, 200);
    }
    EXPECT_TRUE(folder.entries().empty());
}

TEST(AwkwardInput, EveryByteValueIsEncodedOrExplained)
{
    // The C locale counts as UTF-8, so both locales take the same bytes.
    std::string ascii;
    for (int byte = 0x01; byte <= 0x7F; ++byte)
        ascii += char(byte);
    for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
        ScratchFolder folder;
        const RunOptions options{.workDir = folder.path(), .environment = {locale}};
        for (const std::string& text : {ascii, everyUtf8ByteAbove0x7F()}) {
            const Outcome outcome = runVelmora({"-d", text, "-w", "400"}, options);
            ASSERT_EQ(outcome.status, 0) << locale << ": " << outcome.out << outcome.err;
            EXPECT_EQ(scanPicture(folder / "qrcode.png").bytes, text) << locale;
        }
        // Alone between ASCII letters, no byte above 0x7F is valid UTF-8.
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const Outcome outcome = runVelmora({"-d", std::string("a") + char(byte) + "z", "-f", "no.png"}, options);
            EXPECT_EQ(outcome.status, 1) << locale << " byte " << byte;
            EXPECT_EQ(outcome.out, "Error: The text is not valid in the locale's character encoding (UTF-8).\n");
            EXPECT_EQ(outcome.err, "");
        }
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"qrcode.png"});
    }
}
