#include "symbol/convert.h"
#include "symbol/utf8.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iconv.h>
#include <memory>
#include <set>
#include <sstream>
#include <zlib.h>

namespace {

// Every charset a locale can be made with: the names of glibc's charmaps (as
// files and as the code set they declare, which a locale reports) and the
// charsets Debian lists as supported.
std::set<std::string> localeCharsets()
{
    std::set<std::string> names;
    std::istringstream listed(
        [] {
            std::ifstream supported("/usr/share/i18n/SUPPORTED");
            std::ostringstream text;
            text << supported.rdbuf();
            return text.str();
        }());
    for (std::string locale, charset; listed >> locale >> charset;)
        names.insert(charset);
    std::error_code noFolder;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/share/i18n/charmaps", noFolder)) {
        const std::string file = entry.path().filename().string();
        if (!file.ends_with(".gz"))
            continue;
        names.insert(file.substr(0, file.size() - 3));
        std::unique_ptr<gzFile_s, int (*)(gzFile)> charmap(gzopen(entry.path().c_str(), "rb"), gzclose);
        char line[512];
        while (charmap && gzgets(charmap.get(), line, sizeof line)) {
            std::istringstream words(line);
            std::string key, value;
            if (words >> key >> value && key == "<code_set_name>") {
                names.insert(value);
                break;
            }
            if (key == "CHARMAP")
                break;
        }
    }
    return names;
}

bool iconvKnows(const std::string& charset)
{
    const iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

} // namespace

TEST(IsValidUtf8, AcceptsExactlyTheWellFormedForms)
{
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"plain \x7F", true},
        {"\xC2\x80 \xDF\xBF", true},                 // U+0080, U+07FF
        {"\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80", true}, // U+0800, U+D7FF, U+E000
        {"\xF0\x90\x80\x80 \xF4\x8F\xBF\xBF", true},  // U+10000, U+10FFFF
        {"\xC0\x80", false},                          // over-long NUL
        {"\xC1\xBF", false},                          // over-long U+007F
        {"\xE0\x9F\xBF", false},                      // over-long U+07FF
        {"\xF0\x8F\xBF\xBF", false},                  // over-long U+FFFF
        {"\xED\xA0\x80", false},                      // U+D800
        {"\xED\xBF\xBF", false},                      // U+DFFF
        {"\xF4\x90\x80\x80", false},                  // U+110000
        {"\xF7\xBF\xBF\xBF", false},                  // U+1FFFFF
        {"\xF8\x88\x80\x80\x80", false},              // 5-byte form
        {"\xFD\xBF\xBF\xBF\xBF\xBF", false},          // 6-byte form
        {"\xFE", false},
        {"\xFF", false},
        {"\x80", false},                              // continuation without a lead
        {"a\xC3", false},                             // cut short at the end
        {"\xE2\x82z", false},                         // cut short by an ASCII byte
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(isValidUtf8(text), valid) << testing::PrintToString(std::string(text));
}

TEST(ConvertToUtf8, KeepsEveryAsciiCharacterAndConvertsTheRest)
{
    struct Case {
        const char* encoding;
        std::string text;
        std::string utf8;
    } const cases[] = {
        {"ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
        {"CP1252", "\x80", "\xE2\x82\xAC"},
        {"EUC-JP", "\xA4\xA2", "\xE3\x81\x82"},
        {"UTF-8", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        // glibc maps 0x5C to U+00A5 and 0x7E to U+203E, but a 0x5C inside a
        // character stays part of it.
        {"SHIFT_JIS", "https://example.com/~user/a\\b\xC9", "https://example.com/~user/a\\b\xEF\xBE\x89"},
        {"SHIFT_JIS", "\x95\x5C\\\x81\x5F~\x82\xA0~", "\xE8\xA1\xA8\\\xEF\xBC\xBC~\xE3\x81\x82~"},
        {"SHIFT_JISX0213", "\\\x81\x7E~", "\\\xC3\x97~"},
        {"JOHAB", "\\\x89\x5C\\", "\\\xEA\xB2\xA6\\"},
        {"BIG5", "\xA5\x5C\\", "\xE5\x8A\x9F\\"},
        {"GB18030", "\x81\x30\x81\x30""0\x81\x40@", "\xC2\x80""0\xE4\xB8\x82@"},
        // Control bytes are capitals to glibc; a tone mark after a letter
        // still makes one precomposed character.
        {"TCVN5712-1", "a\x01" "b\x17", "a\x01" "b\x17"},
        {"TCVN5712-1", "A\xB3\x01" "a\xB0", "\xC3\x81\x01\xC3\xA0"},
        {"VISCII", "\x02\x05\x06\x14\x19\x1E", "\x02\x05\x06\x14\x19\x1E"},
        {"ISO_6937", "\xC2" "e e", "\xC3\xA9 e"},
        {"DIN_66003", "[\\]{|}~@", "[\\]{|}~@"},
        {"ANSI_X3.110-1983", "#$", "#$"}, // bytes glibc refuses alone
        {"EBCDIC-US", "A\xC1", "AA"},
        // Shift states survive: escape sequences and shifted ASCII bytes are
        // the converter's.
        {"ISO-2022-JP", "a\x1B$B0!\x1B(Bb", "a\xE4\xBA\x9C" "b"},
        {"ISO-2022-JP", "\x1B(J\\", "\xC2\xA5"},
        {"ISO-2022-KR", "\x1B$)C\x0E\x30\x21\x0F" "a", "\xEA\xB0\x80" "a"},
        {"ISO-2022-CN", "\x1B$)A\x0E\x30\x21\x0F" "a", "\xE5\x95\x8A" "a"},
    };
    for (const Case& c : cases) {
        const Conversion conversion = convertToUtf8(c.text, c.encoding);
        ASSERT_TRUE(conversion) << c.encoding << ": " << testing::PrintToString(c.text);
        EXPECT_EQ(*conversion, c.utf8) << c.encoding;
    }
}

TEST(ConvertToUtf8, RefusesTextTheEncodingCannotDecode)
{
    const std::pair<const char*, std::string> cases[] = {
        {"UTF-8", "caf\xE9"},
        {"UTF-8", "\xED\xA0\x80"},
        {"UTF-8", "\xF4\x90\x80\x80"},
        {"UTF-8", "\xF8\x88\x80\x80\x80"},
        {"UTF-8", "\xFD\xBF\xBF\xBF\xBF\xBF"},
        {"UTF-8", "\xC0\xAF"},
        {"CP1252", "\x81"},
        {"SHIFT_JIS", "ab\x95"},   // ends inside a character
        {"SHIFT_JIS", "\\\x95\xFF"}, // no such character
        {"JOHAB", "\\\x88\x5C"},
        {"ISO-2022-JP", "\x1B$B0"},
    };
    for (const auto& [encoding, text] : cases) {
        const Conversion conversion = convertToUtf8(text, encoding);
        ASSERT_FALSE(conversion) << encoding << ": " << testing::PrintToString(text);
        EXPECT_EQ(conversion.failure().kind, ConversionFailure::Kind::NotValid) << encoding;
        EXPECT_EQ(conversion.failure().encoding, encoding);
    }
}

TEST(ConvertToUtf8, TellsAConverterTheSystemLacksFromBadText)
{
    const Conversion conversion = convertToUtf8("caf\xE9", "NO-SUCH-ENCODING");
    ASSERT_FALSE(conversion);
    EXPECT_EQ(conversion.failure().kind, ConversionFailure::Kind::Unsupported);
    EXPECT_EQ(conversion.failure().encoding, "NO-SUCH-ENCODING");
}

TEST(ConvertToUtf8, KeepsAsciiInEveryCharsetALocaleCanHave)
{
    std::string ascii;
    for (int byte = 0x01; byte < 0x80; ++byte)
        ascii += static_cast<char>(byte);
    const std::set<std::string> charsets = localeCharsets();
    ASSERT_GT(charsets.size(), 100u) << "the locales package's charmaps are needed";
    for (const std::string& charset : charsets) {
        if (!iconvKnows(charset))
            continue; // a charmap glibc has no converter for: no locale text can be converted from it
        const Conversion same = convertToUtf8(ascii, charset);
        EXPECT_TRUE(same && *same == ascii) << charset;
        // And between characters that are not ASCII, where the converter has
        // a character in hand.
        const Conversion high = convertToUtf8("\xE0", charset);
        if (high) {
            const Conversion between = convertToUtf8("\xE0" + ascii + "\xE0", charset);
            EXPECT_TRUE(between && *between == *high + ascii + *high) << charset;
        }
    }
}
