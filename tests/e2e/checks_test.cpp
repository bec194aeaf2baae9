// Values the parser accepts but the program refuses, checked before anything
// is encoded or written.
#include "support/run_program.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The brief usage exactly as the parser itself prints it in its failure
// report for a command line, so the refusal report can never drift from it.
std::string parsersBriefUsage()
{
    const Outcome failure = runVelmora({"--no-such-option"});
    const std::string heading = "Brief USAGE: \n";
    const size_t start = failure.err.find(heading);
    const size_t end = failure.err.find("\n\n", start);
    if (start == std::string::npos || end == std::string::npos)
        return "<no brief usage in: " + failure.err + ">";
    return failure.err.substr(start + heading.size(), end + 1 - start - heading.size());
}

std::string refusal(const std::string& label)
{
    return "PARSE ERROR: Argument: " + label +
           "\n"
           "             Missing a value for this argument!\n"
           " \n"
           "Brief USAGE:\n" +
           parsersBriefUsage() +
           " \n"
           "For complete USAGE and HELP type:\n"
           "   velmora --help\n";
}

const std::string tooLong = "Error: The string you entered is too long. The maximum length is 784 characters.\n";

struct Case {
    std::vector<std::string> args; // "-d x" goes first unless they hold a -d
    std::string refusal; // empty: accepted
    std::string written = "qrcode.png";
};

void expectRun(const Case& c)
{
    ScratchFolder folder;
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "-d") == args.end())
        args.insert(args.begin(), {"-d", "x"});
    const Outcome outcome = runVelmora(args, {.workDir = folder.path()});
    std::string shown;
    for (const auto& a : c.args)
        shown += "[" + a.substr(0, 20) + "]";
    if (c.refusal.empty()) {
        EXPECT_EQ(outcome.status, 0) << shown << outcome.out;
        EXPECT_EQ(outcome.out + outcome.err, "") << shown;
        EXPECT_EQ(folder.entries(), std::vector<std::string>{c.written}) << shown;
    } else {
        EXPECT_EQ(outcome.status, 1) << shown;
        EXPECT_EQ(outcome.out, c.refusal) << shown;
        EXPECT_EQ(outcome.err, "") << shown;
        EXPECT_TRUE(folder.entries().empty()) << shown;
    }
}

} // namespace

TEST(Checks, TextLengthCountsTheBytesAsTyped)
{
    const Case cases[] = {
        {{"-d", std::string(784, 'a')}, ""},
        {{"-d", std::string(785, 'a')}, tooLong},
        {{"-d", std::string(785, 'a'), "-w", "50", "-l", "x"}, tooLong}, // only the first failing check reports
    };
    for (const Case& c : cases)
        expectRun(c);
}

TEST(Checks, NumbersMustLieInTheirRanges)
{
    const std::string width = refusal("-w (--width)");
    const std::string border = refusal("-b (--border)");
    const Case cases[] = {
        {{"-w", "100"}, ""},      {{"-w", "1000"}, ""},       {{"-w", "0"}, width},
        {{"-w", "99"}, width},    {{"-w", "1001"}, width},    {{"-w", "-5"}, width},
        {{"-w", "4294967295"}, width},
        {{"-b", "2"}, ""},        {{"-b", "20"}, ""},         {{"-b", "0"}, border},
        {{"-b", "1"}, border},    {{"-b", "21"}, border},     {{"-b", "-1"}, border},
        {{"-w", "50", "-b", "50"}, width}, // only the first failing check reports
        {{"-b", "50", "-l", "x"}, border},
    };
    for (const Case& c : cases)
        expectRun(c);
}

TEST(Checks, FileTypeIsTheExtensionAfterTheLastDot)
{
    const std::string type = refusal("-f (--filename)");
    const Case cases[] = {
        {{"-f", "x.PNG"}, "", "x.PNG"},
        {{"-f", "x.Jpeg"}, "", "x.Jpeg"},
        {{"-f", "archive.tar.png"}, "", "archive.tar.png"},
        {{"-f", ".png"}, "", ".png"},
        {{"-f", "x.jfif"}, "", "x.jfif"},
        {{"-f", "x.JIF"}, "", "x.JIF"},
        {{"-f", "x.bmp"}, "", "x.bmp"},
        {{"-f", "qrcode"}, type},
        {{"-f", "picture."}, type},
        {{"-f", "out.d/picture"}, type},
        {{"-f", "x.tif"}, type},
        {{"-f", "x.gif"}, type},
        {{"-f", "x.jpe"}, type},
        {{"-f", "x.png "}, type},
    };
    for (const Case& c : cases)
        expectRun(c);
}

TEST(Checks, LevelIsOneLetterInEitherCase)
{
    const std::string level = refusal("-l (--level)");
    const Case cases[] = {
        {{"-l", "H"}, ""},     {{"-l", "m"}, ""},     {{"-l", "Q"}, ""},      {{"-l", "l"}, ""},
        {{"-l", "x"}, level},  {{"-l", "hi"}, level}, {{"-l", "M "}, level},  {{"-l", ""}, level},
    };
    for (const Case& c : cases)
        expectRun(c);
}

TEST(Checks, TheRefusalQuotesTheParsersBriefUsage)
{
    // Pinned once in full, so a change to the option table shows here too.
    EXPECT_EQ(parsersBriefUsage(), "   velmora  -d <string> [-f <fileNameString>] [-w <int>] [-l <string>] [-b\n"
                                   "            <int>] [--] [--version] [-h]\n");
}
