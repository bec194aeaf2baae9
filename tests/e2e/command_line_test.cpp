// The command line as the parser answers it: help, version and parse errors.
#include "support/picture_reader.h"
#include "support/run_program.h"

#include <gtest/gtest.h>

namespace {

// The brief usage as the parser prints it, wrapped after -b; the help text and every parse-error
// report both embed it, so one change to the options updates both expectations.
const std::string briefUsage = "   velmora  -d <string> [-f <fileNameString>] [-w <int>] [-l <string>] [-b\n"
                               "            <int>] [--] [--version] [-h]\n";

// Builds the whole standard-error text of a parse error: the label line starting "PARSE ERROR: ",
// the error on the next line indented beneath it, a blank line, the brief usage, then the pointer
// to --help. For example, argument "Argument: -q" with error "Couldn't find match for argument"
// gives a report whose first line names -q and whose second holds that error.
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
    // Long form, short form, and -h after a valid -d: help wins over the data in all three,
    // printing the same text on standard output with status 0 and nothing on standard error.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"-d", "x", "-h"}}) {
        const Outcome outcome = runVelmora(args, {.workDir = folder.path()});
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, help);
        EXPECT_EQ(outcome.err, "");
    }
    // The third run carries data, yet help must end it before any picture is made, so the shared
    // folder stays empty.
    EXPECT_TRUE(folder.entries().empty());
}

TEST(CommandLine, VersionEndsTheRunBeforeAnythingIsWritten)
{
    ScratchFolder folder;
    // --version comes after valid data: it must still end the run with status 0 and no file.
    const Outcome outcome = runVelmora({"-d", "x", "--version"}, {.workDir = folder.path()});
    EXPECT_EQ(outcome.status, 0);
    // VELMORA_VERSION is a string macro joined to the literals at compile time, so the expectation
    // follows whatever version the build defines.
    EXPECT_EQ(outcome.out, "\nvelmora  version: " VELMORA_VERSION "\n\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(folder.entries().empty());
}

// No arguments at all report a blank argument; an unknown -q fails before --version is acted on;
// "abc" is no number; 4294967296 is 2^32 and does not fit the border; "100 200" yields two values;
// -d is given twice; -d has no value; and after "--" the -d is ignored, so the data counts as
// missing.
TEST(CommandLine, ParseErrorsAreReportedOnStandardErrorWithStatusOne)
{
    // argument is the text after "PARSE ERROR: " on the first line, and error is the indented line
    // below it.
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
    // One folder serves every case, so the final check proves that no failing run left a file.
    ScratchFolder folder;
    for (const Case& c : cases) {
        const Outcome outcome = runVelmora(c.args, {.workDir = folder.path()});
        // The error text is streamed so a failed check names its case.
        EXPECT_EQ(outcome.status, 1) << c.error;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, failureReport(c.argument, c.error));
    }
    EXPECT_TRUE(folder.entries().empty());
}

namespace {

// A picture as independent readers see it.
struct Written {
    std::string file;
    std::string text;
    int width;
    int border; // white pixels before the finder pattern's dark corner
    std::string level;
    // A defaulted comparison over all five fields lets EXPECT_EQ compare a whole read-back
    // picture; the operator<< below makes gtest print a mismatch as one readable line.
    bool operator==(const Written&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Written& w)
{
    return out << w.file << " \"" << w.text << "\" " << w.width << "px border " << w.border << " level " << w.level;
}

Written readBack(const ScratchFolder& folder)
{
    const std::vector<std::string> entries = folder.entries();
    // Anything but exactly one file yields a Written whose file field reads like "<0 files>",
    // which matches no expected value and shows the count in the failure.
    if (entries.size() != 1)
        return {"<" + std::to_string(entries.size()) + " files>", "", 0, 0, ""};
    const std::string path = folder / entries[0];
    const Pixels pixels = readPicture(path);
    int border = 0;
    // Walks the diagonal from the top-left corner while the first channel is 255. With a border of
    // 2, the pixels at (0,0) and (1,1) are white and (2,2) is dark, giving 2. The width bound
    // stops the loop on an all-white picture.
    while (border < pixels.width && pixels.at(border, border)[0] == 255)
        ++border;
    // The text and level come from the scanner and the width from the decoded pixels, so each
    // value is checked by a reader other than velmora.
    const Scan scan = scanPicture(path);
    return {entries[0], scan.bytes, pixels.width, border, scan.level};
}

} // namespace

TEST(CommandLine, DefaultsAndValuesAreTakenAsTheParserReadsThem)
{
    struct Case {
        std::vector<std::string> args;
        Written expected;
    } const cases[] = {
        // Each option left out: 200 pixels, a border of 2, level M, qrcode.png.
        {{"-d", "x"}, {"qrcode.png", "x", 200, 2, "M"}},
        // A value starting with '-', even one gluing letters to -h, is a value.
        {{"-d", "-x"}, {"qrcode.png", "-x", 200, 2, "M"}},
        {{"-d", "-lh"}, {"qrcode.png", "-lh", 200, 2, "M"}},
        // Arguments after "--" are ignored; an empty -w or -b keeps its
        // default; empty or lone "-" arguments are skipped.
        {{"-d", "x", "--", "-q", "-lh"}, {"qrcode.png", "x", 200, 2, "M"}},
        {{"-d", "x", "-w", "", "-b", ""}, {"qrcode.png", "x", 200, 2, "M"}},
        {{"-d", "x", "", "-"}, {"qrcode.png", "x", 200, 2, "M"}},
        // An option and its value in one argument, split at the blank.
        {{"-d x", "--width 300"}, {"qrcode.png", "x", 300, 2, "M"}},
        {{"-d", "y", "-w 300", "-b 5", "-l Q", "-f y.bmp"}, {"y.bmp", "y", 300, 5, "Q"}},
        {{"--data", "z", "--level", "h", "--border", "20", "--width", "1000", "--filename", "z.png"},
         {"z.png", "z", 1000, 20, "H"}},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh folder, since readBack needs exactly one file in it.
        ScratchFolder folder;
        const Outcome outcome = runVelmora(c.args, {.workDir = folder.path()});
        const std::string shown = testing::PrintToString(c.args);
        EXPECT_EQ(outcome.status, 0) << shown;
        // Joining both streams makes any output on either one fail the check.
        EXPECT_EQ(outcome.out + outcome.err, "") << shown;
        EXPECT_EQ(readBack(folder), c.expected) << shown;
    }
}

TEST(CommandLine, ATokenGluingOtherLettersToASwitchIsAnUnmatchedArgument)
{
    // The parser alone would read each of these as -h: the usage, status 0
    // and no picture, a failure passing for success.
    const std::vector<std::string> runs[] = {
        {"-d", "hi", "-lh", "-f", "x.png"},
        {"-dhello"},
        {"-d", "x", "-wh"},
        {"-d", "x", "-hd"},
        {"-d", "x", "-\xC3\xA9h"},
        {"-d", "x", "-h-"},
    };
    ScratchFolder folder;
    for (const auto& args : runs) {
        // The offending token is the only argument of a one-argument run and otherwise the third,
        // as each run above places it.
        const std::string token = args.size() == 1 ? args[0] : args[2];
        const Outcome outcome = runVelmora(args, {.workDir = folder.path()});
        EXPECT_EQ(outcome.status, 1) << token;
        EXPECT_EQ(outcome.out, "") << token;
        EXPECT_EQ(outcome.err, failureReport("Argument: " + token, "Couldn't find match for argument")) << token;
    }
    // A row of switches alone stays the parser's.
    const Outcome twice = runVelmora({"-d", "x", "-hh"}, {.workDir = folder.path()});
    // Two h's alone in one token are left to the parser, which reports -h as set twice rather than
    // as an unmatched argument; the status is still 1.
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.err, failureReport("Argument: -h (--help)", "Argument already set!"));
    EXPECT_TRUE(folder.entries().empty());
}
