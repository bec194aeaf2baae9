// The command line as the parser answers it: help, version and parse errors.
#include "support/run_program.h"

#include <gtest/gtest.h>

namespace {

const std::string briefUsage = "   velmora  -d <string> [-f <fileNameString>] [-w <int>] [-l <string>] [-b\n"
                               "            <int>] [--] [--version] [-h]\n";

std::string failureReport(const std::string& argument, const std::string& error)
{
    return "PARSE ERROR: " + argument + "\n             " + error + "\n\nBrief USAGE: \n" + briefUsage +
           "\nFor complete USAGE and HELP type: \n   velmora --help\n\n";
}

} // namespace

TEST(CommandLine, HelpListsTheOptionsNewestFirstAndEndsWithTheExample)
{
    ScratchFolder folder;
    const std::string help = "\nUSAGE: \n\n" + briefUsage +
                             "\n\nWhere: \n\n"
                             "   -d <string>,  --data <string>\n"
                             "     (required)  Barcode data.\n\n"
                             "   -f <fileNameString>,  --filename <fileNameString>\n"
                             "     Save the image filename.{image type:png,jpg,bmp} default: qrcode.png\n\n"
                             "   -w <int>,  --width <int>\n"
                             "     Save the image width.{100--1000Pixel} default: 200Pixel\n\n"
                             "   -l <string>,  --level <string>\n"
                             "     Qr-code level.{l,m,q,h} default: m\n\n"
                             "   -b <int>,  --border <int>\n"
                             "     Width of border.{2--20Pixel} default: 2Pixel\n\n"
                             "   --,  --ignore_rest\n"
                             "     Ignores the rest of the labeled arguments following this flag.\n\n"
                             "   --version\n"
                             "     Displays version information and exits.\n\n"
                             "   -h,  --help\n"
                             "     Displays usage information and exits.\n\n\n"
                             "   Example: velmora.exe -d \"https://example.com\" -f youqrcode.png\n\n";
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"-d", "x", "-h"}}) {
        const Outcome outcome = runVelmora(args, {.workDir = folder.path()});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, help);
        EXPECT_EQ(outcome.err, "");
    }
    EXPECT_TRUE(folder.entries().empty());
}

TEST(CommandLine, VersionEndsTheRunBeforeAnythingIsWritten)
{
    ScratchFolder folder;
    const Outcome outcome = runVelmora({"-d", "x", "--version"}, {.workDir = folder.path()});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, "\nvelmora  version: " VELMORA_VERSION "\n\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(folder.entries().empty());
}

TEST(CommandLine, ParseErrorsAreReportedOnStandardErrorWithStatusOne)
{
    struct Case {
        std::vector<std::string> args;
        std::string argument;
        std::string error;
    } const cases[] = {
        {{}, " ", "Required argument missing: data"},
        {{"-q", "--version"}, "Argument: -q", "Couldn't find match for argument"},
        {{"-d", "x", "-w", "abc"}, "Argument: -w (--width)", "Couldn't read argument value from string 'abc'"},
        {{"-d", "x", "-b", "4294967296"}, "Argument: -b (--border)",
         "Couldn't read argument value from string '4294967296'"},
        {{"-d", "x", "-w", "100 200"}, "Argument: -w (--width)",
         "More than one valid value parsed from string '100 200'"},
        {{"-d", "x", "-d", "y"}, "Argument: -d (--data)", "Argument already set!"},
        {{"-d"}, "Argument: -d (--data)", "Missing a value for this argument!"},
        {{"--", "-d", "x"}, " ", "Required argument missing: data"},
    };
    ScratchFolder folder;
    for (const Case& c : cases) {
        const Outcome outcome = runVelmora(c.args, {.workDir = folder.path()});
        EXPECT_EQ(outcome.status, 1) << c.error;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, failureReport(c.argument, c.error));
    }
    EXPECT_TRUE(folder.entries().empty());
}

TEST(CommandLine, ValuesAreTakenAsTheParserReadsThem)
{
    // Each of these parses and writes qrcode.png: a value starting with '-',
    // arguments ignored after "--", an empty -w or -b keeping its default,
    // empty or lone "-" arguments skipped, and the blank-separated form.
    const std::vector<std::vector<std::string>> runs = {
        {"-d", "-x"},
        {"-d", "x", "--", "-q"},
        {"-d", "x", "-w", "", "-b", ""},
        {"-d", "x", "", "-"},
        {"-d x", "--width 300"},
    };
    for (const auto& args : runs) {
        ScratchFolder folder;
        const Outcome outcome = runVelmora(args, {.workDir = folder.path()});
        EXPECT_EQ(outcome.status, 0) << args[0] << ' ' << args[1];
        EXPECT_EQ(outcome.out + outcome.err, "");
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"qrcode.png"});
    }
}
