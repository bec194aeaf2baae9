// The text as typed in the user's locale reaches the symbol as UTF-8, with
// every ASCII character unchanged, or is refused with the reason.
#include "support/picture_reader.h"
#include "support/private_mount.h"
#include "support/run_program.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>

namespace {

// Locales in legacy charsets, built into a folder of their own (LOCPATH).
class LegacyLocales {
public:
    LegacyLocales()
    {
        for (const auto& [source, charset, name] : locales) {
            // With -c, status 1 means warnings only: the locale is written.
            const std::string command =
                "localedef -c -i " + source + " -f " + charset + " " + (folder_ / name) + " >/dev/null 2>&1";
            const int status = std::system(command.c_str());
            built_ = built_ && WIFEXITED(status) && WEXITSTATUS(status) <= 1 &&
                     std::filesystem::exists(folder_ / name + "/LC_CTYPE");
        }
    }
    bool built() const { return built_; }
    RunOptions in(const std::string& name, const std::string& workDir) const
    {
        return {.workDir = workDir, .environment = {"LOCPATH=" + folder_.path(), "LC_ALL=" + name}};
    }

private:
    struct Locale {
        std::string source, charset, name;
    };
    static inline const Locale locales[] = {
        {"ja_JP", "SHIFT_JIS", "ja_JP.SJIS"},
        {"vi_VN", "TCVN5712-1", "vi_VN.TCVN"},
        {"fr_FR", "ISO-8859-1", "fr_FR.ISO-8859-1"},
    };
    ScratchFolder folder_;
    bool built_ = true;
};

} // namespace

TEST(Locale, AsciiCharactersReachTheSymbolUnchangedAndTheRestAsUtf8)
{
    const LegacyLocales locales;
    ASSERT_TRUE(locales.built()) << "localedef from the locales package is needed";
    struct Case {
        const char* locale;
        std::string text;
        std::string symbol;
    } const cases[] = {
        // glibc's Shift_JIS reads 0x5C as a yen sign and 0x7E as an overline,
        // which would break the address; inside a character 0x5C stays.
        {"ja_JP.SJIS", "https://example.com/~user/a\\b", "https://example.com/~user/a\\b"},
        {"ja_JP.SJIS", "~\x95\x5C\\\x82\xA0", "~\xE8\xA1\xA8\\\xE3\x81\x82"},
        // TCVN5712-1 has capitals on some control bytes; a tone mark after a
        // letter still makes one character.
        {"vi_VN.TCVN", "a\x01" "b", "a\x01" "b"},
        {"vi_VN.TCVN", "\x01\x02\x04\x05\x06\x11\x17 A\xB3", "\x01\x02\x04\x05\x06\x11\x17 \xC3\x81"},
        {"fr_FR.ISO-8859-1", "caf\xE9 ~\\", "caf\xC3\xA9 ~\\"},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        const Outcome outcome = runVelmora({"-d", c.text}, locales.in(c.locale, folder.path()));
        ASSERT_EQ(outcome.status, 0) << c.locale << ": " << outcome.out << outcome.err;
        EXPECT_EQ(scanPicture(folder / "qrcode.png").bytes, c.symbol) << c.locale;
    }
    // A text the charset cannot decode is still refused.
    const Outcome cut = runVelmora({"-d", "ab\x95", "-f", "no.png"}, locales.in("ja_JP.SJIS", folder.path()));
    EXPECT_EQ(cut.status, 1);
    EXPECT_EQ(cut.out, "Error: The text is not valid in the locale's character encoding (SHIFT_JIS).\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "no.png"));
}

TEST(Locale, UtfEightThatIsNotWellFormedIsRefused)
{
    const std::string forms[] = {
        "\xF8\x88\x80\x80\x80",     // 5-byte form
        "\xFD\xBF\xBF\xBF\xBF\xBF", // 6-byte form
        "\xF4\x90\x80\x80",         // above U+10FFFF
        "\xED\xA0\x80",             // a surrogate
        "\xC0\xAF",                 // over-long '/'
        "\xE0\x80\xAF",             // over-long '/'
    };
    ScratchFolder folder;
    for (const char* locale : {"LC_ALL=C.UTF-8", "LC_ALL=C"}) {
        for (const std::string& form : forms) {
            const Outcome outcome =
                runVelmora({"-d", "a" + form + "z"}, {.workDir = folder.path(), .environment = {locale}});
            EXPECT_EQ(outcome.status, 1) << locale << ": " << testing::PrintToString(form);
            EXPECT_EQ(outcome.out, "Error: The text is not valid in the locale's character encoding (UTF-8).\n");
            EXPECT_EQ(outcome.err, "");
        }
    }
    EXPECT_TRUE(folder.entries().empty());
}

TEST(Locale, AConverterTheSystemCannotOpenIsNamedNotBlamedOnTheText)
{
    const LegacyLocales locales;
    ASSERT_TRUE(locales.built()) << "localedef from the locales package is needed";
    // An empty folder over glibc's converter modules.
    const std::string converters = GLIBC_CONVERTERS;
    if (!std::filesystem::exists(converters + "/gconv-modules.cache"))
        GTEST_SKIP() << "glibc's converters are not in " << converters << " here";
    const ScratchFolder empty;
    const PrivateMount noConverters(empty.path(), converters, nullptr, MS_BIND, nullptr);
    if (!noConverters.mounted())
        GTEST_SKIP() << noConverters.failure() << ", to hide glibc's converters";
    ScratchFolder folder;
    const Outcome accented = runVelmora({"-d", "caf\xE9"}, locales.in("fr_FR.ISO-8859-1", folder.path()));
    EXPECT_EQ(accented.status, 1);
    EXPECT_EQ(accented.out, "Error: The conversion from the locale's character encoding (ISO-8859-1) to UTF-8 could "
                            "not be set up: the system does not support it.\n");
    EXPECT_TRUE(folder.entries().empty());
    // ASCII text is the same in every charset and needs no converter.
    const Outcome ascii = runVelmora({"-d", "hello"}, locales.in("fr_FR.ISO-8859-1", folder.path()));
    EXPECT_EQ(ascii.status, 0) << ascii.out;
    EXPECT_EQ(scanPicture(folder / "qrcode.png").bytes, "hello");
}
